/*
 * Tests the plain rules behind the SIRE book: reading a period from a file name, cooldown and
 * period texts, marking rows as saved, filtering a processed result, cell texts, and searching the
 * saved book. Rows are bare JSON objects made by small helpers, so no window or network is needed.
 * The rules are mainly free functions checked through what they return, but sireAnotarEnLibro
 * changes the result it is given. SireLibroGuardado keeps state: cargar must fill it before
 * filtrar has rows to sort, search and limit.
 */
#include "features/modules/sire/domain/sire_libro_guardado.h"
#include "features/modules/sire/domain/sire_libro_reglas.h"

#include <QJsonArray>
#include <QTest>
#include "test_main.h"

namespace tst_sire_libro_reglas {

namespace {

// A null crc leaves the row_crc key out, while an empty string keeps the key with an empty value.
// So fila(QString()) is a row without a row_crc and fila("") is a row whose row_crc is blank.
QJsonObject fila(const QString &crc)
{
    QJsonObject o;
    if (!crc.isNull())
        o.insert("row_crc", crc);
    return o;
}

// A row with no row_crc comes out as an empty string, because toString on a missing JSON value
// gives one. Order is kept, so a comparison checks both which rows came back and how they were
// sorted.
QStringList crcs(const QList<QJsonObject> &filas)
{
    QStringList out;
    for (const QJsonObject &f : filas)
        out << f.value("row_crc").toString();
    return out;
}

// A saved book of `n` purchases: every tenth annulled (true or 1 in turn),
// one more with the text "TRUE", dates spread over March.
QList<QJsonObject> libro(int n)
{
    QList<QJsonObject> filas;
    for (int i = 0; i < n; ++i) {
        QJsonObject o;
        o.insert("row_crc", QString::number(i));
        o.insert("tipo", "01");
        // Series cycle through F001, F002 and F003, so row 4 is F002 with number 1004. The search
        // by type, series and number relies on that being a single row.
        o.insert("serie", "F00" + QString::number(i % 3 + 1));
        o.insert("numero", QString::number(1000 + i));
        // Even and odd rows belong to two different suppliers, so in a book of 120 each supplier
        // has 60 rows.
        o.insert("ruc_proveedor", i % 2 ? "20100070970" : "20601234567");
        o.insert("razon_social_proveedor", i % 2 ? "Transportes Ñandú S.A.C." : "Grifo El Camión E.I.R.L.");
        // The day is padded to two digits so that dates sort correctly as text. It runs from 1 to
        // 28 and starts over: rows 0 and 28 both fall on 2025-03-01, which gives the sort equal
        // dates to handle.
        o.insert("fecha_emision", QString("2025-03-%1").arg(i % 28 + 1, 2, 10, QChar('0')));
        // Rows 0, 20, 40 and so on get true, and rows 10, 30, 50 and so on get the number 1. A
        // rule that knew only one of the two forms would find just half of them.
        if (i % 10 == 0)
            o.insert("anulado", (i / 10) % 2 ? QJsonValue(1) : QJsonValue(true));
        // Row 5 is not a multiple of ten, so this text does not overwrite one of the marks above.
        if (i == 5)
            o.insert("anulado", "TRUE");
        filas.append(o);
    }
    return filas;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot of the same name without that ending runs once per row; QFETCH needs the column name and
// type exactly as addColumn gave them.
class TstSireLibroReglas : public QObject
{
    Q_OBJECT

private slots:
    void periodoDelNombre_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("periodo");
        QTest::newRow("plain name") << "compras_202503.zip" << "202503";
        QTest::newRow("LE prefix without RUC") << "LE_compras_202503.zip" << "202503";
        // After LE come the 11 digits of the RUC, then 202503; the digits behind the period are
        // ignored.
        QTest::newRow("SUNAT LE name with RUC 20601234567")
            << "LE2060123456720250300080400021112.zip" << "202503";
        QTest::newRow("lower-case le") << "le20601234567202411001401.zip" << "202411";
        // The first six digits of this RUC, 206012, would pass for December 2060, so a period must
        // not be cut out of a longer run of digits.
        QTest::newRow("RUC alone never a period") << "propuesta_20601234567.zip" << QString();
        QTest::newRow("RUC then a period apart") << "20601234567_ventas_202512.zip" << "202512";
        QTest::newRow("month 13") << "compras_202513.zip" << QString();
        // The six digits after the RUC are 202513. A bad month means no period, and no other
        // digits of the run are used in its place.
        QTest::newRow("LE name with month 13") << "LE2060123456720251300080400021112.zip" << QString();
        // The first six digits would be a valid 202503, but a run of seven is refused whole.
        QTest::newRow("seven digits") << "compras_2025031.zip" << QString();
        QTest::newRow("no digits") << "compras.zip" << QString();
        QTest::newRow("first of two") << "x_202401_202502.zip" << "202401";
    }

    void periodoDelNombre()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, periodo);
        const std::optional<QString> leido = sireInferirPeriodoDesdeNombreArchivo(nombre);
        QCOMPARE(leido.value_or(QString()), periodo);
        // QString treats null and empty as equal, so the comparison above would also accept a
        // period that is present but empty. This line checks the optional itself.
        QCOMPARE(leido.has_value(), !periodo.isNull());
    }

    // From 60 seconds up the text is minutes and padded seconds, so 65 gives 1:05; below 60 it is
    // the bare number with an s. The rows 60 and 59 sit on the two sides of that change.
    void cooldownTexto_data()
    {
        QTest::addColumn<int>("segundos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("60") << 60 << "1:00";
        QTest::newRow("59") << 59 << "59s";
        QTest::newRow("90") << 90 << "1:30";
        QTest::newRow("65") << 65 << "1:05";
        QTest::newRow("1") << 1 << "1s";
        QTest::newRow("0") << 0 << "0s";
    }

    void cooldownTexto()
    {
        QFETCH(int, segundos);
        QFETCH(QString, texto);
        QCOMPARE(sireFormatoCooldown(segundos), texto);
    }

    void periodos_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("lee");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("march") << "2025-03" << true << "Marzo 2025";
        QTest::newRow("december") << "2024-12" << true << "Diciembre 2024";
        QTest::newRow("month 13") << "2025-13" << false << QString();
        QTest::newRow("no dash") << "202503" << false << QString();
        QTest::newRow("three parts") << "2025-03-01" << false << QString();
        QTest::newRow("letters") << "abcd-03" << false << QString();
    }

    void periodos()
    {
        QFETCH(QString, texto);
        QFETCH(bool, lee);
        QFETCH(QString, etiqueta);
        const auto leido = sireLeerMesYyyyMm(texto);
        QCOMPARE(leido.has_value(), lee);
        // The pair holds the year first, then the month. sirePeriodo must give the same text
        // without its dash, so 2025-03 becomes 202503. Refused texts have no pair to format.
        if (leido) {
            QCOMPARE(sirePeriodoEtiqueta(leido->first, leido->second), etiqueta);
            QCOMPARE(sirePeriodo(leido->first, leido->second), QString(texto).remove('-'));
        }
        // A month without a name falls back to the digits: year 2025 and month 0 give 202500, with
        // the month still padded.
        QCOMPARE(sirePeriodoEtiqueta(2025, 0), QStringLiteral("202500"));
    }

    void anotarEnLibro()
    {
        SireProcesarResult r;
        r.registros = {fila("a"), fila("b"), fila(QString())};
        r.registrosNuevos = {fila("b"), fila(""), fila("c")};
        // A row counts as saved when it has a row_crc that is not among those of the new rows.
        // Only a passes: b is new and the third row has nothing to compare. The new rows get false
        // as well, the blank one included.
        sireAnotarEnLibro(r);
        QCOMPARE(r.registros.at(0).value("en_libro"), QJsonValue(true));   // not new: in the book
        QCOMPARE(r.registros.at(1).value("en_libro"), QJsonValue(false));  // new
        QCOMPARE(r.registros.at(2).value("en_libro"), QJsonValue(false));  // no row_crc
        QCOMPARE(r.registrosNuevos.at(0).value("en_libro"), QJsonValue(false));
        QCOMPARE(r.registrosNuevos.at(1).value("en_libro"), QJsonValue(false));
        QCOMPARE(r.registrosNuevos.at(2).value("en_libro"), QJsonValue(false));
    }

    void filtrosResumen_data()
    {
        QTest::addColumn<int>("errores");
        QTest::addColumn<bool>("conFilasError");
        QTest::addColumn<int>("filtro");
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QString>("tipoSerie");

        const int todos = int(SireFiltroResumen::todos);
        const int errores = int(SireFiltroResumen::errores);
        QTest::newRow("todos: new rows then the error row")
            << 1 << true << todos << QStringList{"n1", "n2", "n3", "e1"} << QString();
        QTest::newRow("nuevos") << 1 << true << int(SireFiltroResumen::nuevos) << QStringList{"n1", "n2", "n3"}
                                << QString();
        QTest::newRow("errores with their rows") << 1 << true << errores << QStringList{"e1"} << QString();
        // The count reports errors but no error rows came along, so the filter makes one row that
        // explains it, whatever the count. That row has no row_crc, hence the single empty string.
        QTest::newRow("two errors without rows")
            << 2 << false << errores << QStringList{""}
            << "2 filas no se pudieron procesar. El archivo no trajo el detalle.";
        QTest::newRow("one error without rows")
            << 1 << false << errores << QStringList{""} << "1 fila no se pudo procesar. El archivo no trajo el detalle.";
        QTest::newRow("no errors") << 0 << false << errores << QStringList{} << QString();
        QTest::newRow("advertencias") << 0 << false << int(SireFiltroResumen::advertencias) << QStringList{"w1"}
                                      << QString();
    }

    void filtrosResumen()
    {
        QFETCH(int, errores);
        QFETCH(bool, conFilasError);
        QFETCH(int, filtro);
        QFETCH(QStringList, filas);
        QFETCH(QString, tipoSerie);
        SireProcesarResult r;
        r.nuevos = 3;
        r.errores = errores;
        r.registrosNuevos = {fila("n1"), fila("n2"), fila("n3")};
        if (conFilasError)
            r.registrosErrores = {QJsonObject{{"row_crc", "e1"}, {"motivo", "RUC inválido"}}};
        r.registrosAdvertencias = {fila("w1")};
        const QList<QJsonObject> lista = sireFilasResumenFiltradas(r, SireFiltroResumen(filtro));
        QCOMPARE(crcs(lista), filas);
        // Only cases that expect a message go in here, so at(0) is not called on the empty list of
        // the "no errors" case.
        if (!tipoSerie.isEmpty()) {
            QCOMPARE(sireTipoSerieNumero(lista.at(0)), tipoSerie);
            QCOMPARE(sireEstadoTexto(sireEstadoFila(lista.at(0))), QStringLiteral("Error"));
        }
        QCOMPARE(sireEtiquetaGuardar(r), QStringLiteral("Guardar 3 en BD"));
        // registros is empty in this test, so the three rows to save are the new ones; error and
        // warning rows are left out.
        QCOMPARE(sireFilasParaGuardar(r).size(), 3);
    }

    void yaEnBdYAlternar()
    {
        SireProcesarResult r;
        r.registros = {fila("a"), fila("b"), fila(QString())};
        r.registrosNuevos = {fila("b")};
        // Without its own row_crc a row cannot be matched with a new one, and this filter then
        // counts it as already in the database. sireAnotarEnLibro decides the opposite for the
        // same row.
        QCOMPARE(crcs(sireFilasResumenFiltradas(r, SireFiltroResumen::enBd)), (QStringList{"a", ""}));
        QCOMPARE(sireFilasParaGuardar(r).size(), 3);
        SireFiltroResumen f = sireAlternarFiltro(SireFiltroResumen::todos, SireFiltroResumen::enBd);
        QCOMPARE(f, SireFiltroResumen::enBd);
        f = sireAlternarFiltro(f, SireFiltroResumen::enBd);
        QCOMPARE(f, SireFiltroResumen::todos);
        QCOMPARE(sireFiltroSubtitulo(f), QStringLiteral("Lo obtenido al descargar"));
        QCOMPARE(sireAlternarFiltro(SireFiltroResumen::errores, SireFiltroResumen::todos), SireFiltroResumen::todos);
        // The label follows the nuevos count and not the list: registrosNuevos still holds b, yet
        // a count of 0 changes the text.
        r.nuevos = 0;
        QCOMPARE(sireEtiquetaGuardar(r), QStringLiteral("Actualizar anulados en BD"));
    }

    void celdas_data()
    {
        QTest::addColumn<QJsonObject>("datos");
        QTest::addColumn<QString>("tipoSerie");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QString>("estado");

        // Spaces around type and series are trimmed, a numeric total gets two decimals, and a
        // missing currency reads as PEN.
        QTest::newRow("number total") << QJsonObject{{"tipo", " 01"}, {"serie", "F001 "}, {"numero", "45"}, {"total", 1180}}
                                      << "01 F001-45" << "1180.00" << "PEN" << "Vigente";
        // A total that arrives as text is shown as it came, so 1,180.5 keeps its comma and its
        // single decimal.
        QTest::newRow("text total kept") << QJsonObject{{"tipo", "03"}, {"serie", "B001"}, {"numero", "7"},
                                                        {"total", "1,180.5"}, {"moneda", "USD"}}
                                         << "03 B001-7" << "1,180.5" << "USD" << "Vigente";
        QTest::newRow("no total") << QJsonObject{{"tipo", "01"}, {"serie", "F1"}, {"numero", "1"}} << "01 F1-1" << "—"
                                  << "PEN" << "Vigente";
        // The state shown in a cell accepts the text TRUE as annulled, while the saved book's
        // search for "anul" does not. Using one rule for both would break one of these tests.
        QTest::newRow("annulled by text TRUE") << QJsonObject{{"tipo", "01"}, {"serie", "F1"}, {"numero", "2"},
                                                              {"anulado", "TRUE"}}
                                               << "01 F1-2" << "—" << "PEN" << "Anulado";
        // A motivo turns the row into an error row: the trimmed reason takes the place of the
        // document, with the line number in front when csv_row_n is there.
        QTest::newRow("error row with its line") << QJsonObject{{"motivo", " Sin RUC "}, {"csv_row_n", 12}}
                                                 << "Fila 12 · Sin RUC" << "—" << "PEN" << "Error";
        QTest::newRow("error row without its line") << QJsonObject{{"motivo", "Sin RUC"}} << "Sin RUC" << "—" << "PEN"
                                                    << "Error";
    }

    void celdas()
    {
        QFETCH(QJsonObject, datos);
        QFETCH(QString, tipoSerie);
        QFETCH(QString, total);
        QFETCH(QString, moneda);
        QFETCH(QString, estado);
        QCOMPARE(sireTipoSerieNumero(datos), tipoSerie);
        QCOMPARE(sireMontoTexto(datos.value("total")), total);
        QCOMPARE(sireMoneda(datos), moneda);
        QCOMPARE(sireEstadoTexto(sireEstadoFila(datos)), estado);
    }

    void origen()
    {
        const QJsonObject nuevo{{"en_libro", false}, {"en_app", true}};
        QCOMPARE(sireOrigenTooltip(nuevo, false), QStringLiteral("Nuevo, aún no guardado. Está en Facturación."));
        // The second argument wins over the row's own mark: en_libro is false here, yet the text
        // says the row is in the book.
        QCOMPARE(sireOrigenTooltip(nuevo, true), QStringLiteral("En el libro SIRE. Está en Facturación."));
        QCOMPARE(sireOrigenTooltip(QJsonObject{{"en_libro", true}}, false),
                 QStringLiteral("En el libro SIRE. No está en Facturación."));
    }

    void libroGuardado_data()
    {
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<int>("limite");
        QTest::addColumn<int>("mostradas");

        QTest::newRow("default limit") << "" << 25 << 25;
        QTest::newRow("show all") << "" << 0 << 120;
        QTest::newRow("limit 10") << "" << 10 << 10;
        // Rows 0, 10, …, 110 are annulled (true or 1); row 5's "TRUE" is not found by this rule.
        QTest::newRow("anul") << "anul" << 0 << 12;
        QTest::newRow("ANUL folded") << "  ANUL " << 0 << 12;
        QTest::newRow("supplier name with accents kept") << "ñandú" << 0 << 60;
        QTest::newRow("accents are not dropped") << "nandu" << 0 << 0;
        QTest::newRow("document") << "20601234567" << 0 << 60;
        QTest::newRow("type series number") << "01 f002 1004" << 0 << 1;
        // Day 7 falls on rows 6, 34, 62, 90 and 118. The search matches the date as day/month/year
        // although the row stores 2025-03-07.
        QTest::newRow("a day by date") << "07/03/2025" << 0 << 5;
        QTest::newRow("nothing") << "zzz" << 25 << 0;
    }

    void libroGuardado()
    {
        QFETCH(QString, busqueda);
        QFETCH(int, limite);
        QFETCH(int, mostradas);
        SireLibroGuardado l(true);
        l.cargar(libro(120));
        const QList<SireFila> filas = l.filtrar(busqueda, limite);
        QCOMPARE(filas.size(), mostradas);
        QCOMPARE(l.total(), 120);
        // Dates written year first compare correctly as text, and >= allows rows of the same day
        // side by side.
        for (int i = 1; i < filas.size(); ++i)
            QVERIFY(filas.at(i - 1).datos.value("fecha_emision").toString() >= filas.at(i).datos.value("fecha_emision").toString());
        if (busqueda.trimmed().toLower() == "anul")
            for (const SireFila &f : filas)
                QVERIFY(sireFilaAnuladaEstricta(f.datos));
    }

    void libroGuardadoTextoYOrden()
    {
        QCOMPARE(SireLibroGuardado::textoMostrando(25, 120), QStringLiteral("Mostrando 25 de 120 registro(s)."));
        SireLibroGuardado l(false);
        // Filtering before any load is allowed and gives an empty list.
        QVERIFY(l.filtrar("", 25).isEmpty());
        // This book is built with false and its rows carry nro_doc_cliente, the field in which the
        // search for 10 must find two rows. The first row has neither that field nor a date.
        l.cargar({QJsonObject{{"row_crc", "x"}}, QJsonObject{{"fecha_emision", "2025-03-02"}, {"nro_doc_cliente", "10"}},
                  QJsonObject{{"fecha_emision", "2025-03-09"}, {"nro_doc_cliente", "10"}}});
        const QList<SireFila> filas = l.filtrar("", 0);
        // Newest first; the row without a date last; ids are places in the load.
        QCOMPARE(filas.at(0).lugar, 2);
        QCOMPARE(filas.at(1).lugar, 1);
        QCOMPARE(filas.at(2).lugar, 0);
        QCOMPARE(l.filtrar("10", 0).size(), 2);
    }
};

KORVAN_TEST_MAIN(TstSireLibroReglas)

} // namespace tst_sire_libro_reglas

#include "tst_sire_libro_reglas.moc"
