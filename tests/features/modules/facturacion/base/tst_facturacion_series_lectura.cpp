/*
 * Checks how invoice series are read from service JSON and how the next number and the preselected
 * series are derived from them. Rows of JSON text pass through seriesObj into the two readers, one
 * for the series response and one for the branch list, and the results are compared with the
 * expected columns. The preview and preselection tests skip the parsing and use hand-built values.
 * The tests share no state, so they can run in any order.
 */
#include "features/modules/facturacion/base/domain/facturacion_series_lectura.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_facturacion_series_lectura {

namespace {

// Text that does not parse, or whose root is not an object, yields an empty object without an
// error, so a typo in a row shows up as missing series.
QJsonObject seriesObj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class TestFacturacionSeriesLectura : public QObject
{
    Q_OBJECT
private slots:
    void respuestaSeries_data();
    void respuestaSeries();
    void numeroComprobante_data();
    void numeroComprobante();
    void sucursales_data();
    void sucursales();
    void preview_data();
    void preview();
    void preseleccion_data();
    void preseleccion();
};

void TestFacturacionSeriesLectura::respuestaSeries_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("series");
    QTest::addColumn<QString>("numeros"); // "serie=numero;…" sorted
    QTest::addColumn<QString>("correlativos");
    // The next number is the correlative plus one, padded to eight digits: 123 becomes
    // F001-00000124.
    QTest::newRow("correlative gives the next number")
        << "{\"items\":[{\"serie\":\"F001\",\"correlativo\":123}]}" << QStringList{"F001"} << "F001=F001-00000124"
        << "F001=123";
    // An explicit next number wins over the correlative: 5 alone would give 6, but the result uses
    // 7. The correlative may also arrive as text with blanks around it.
    QTest::newRow("next number padded")
        << "{\"items\":[{\"serie\":\"F001\",\"correlativo\":\" 5 \",\"siguiente_numero\":\"F001-7\"}]}"
        << QStringList{"F001"} << "F001=F001-00000007" << "F001=5";
    // Only four-character codes survive, so F01 and F00012 are dropped, and the bare string is
    // skipped because it is not an object. Without a correlative, that map stays empty.
    QTest::newRow("lower and upper case once, short series dropped")
        << "{\"items\":[{\"serie\":\"fc01\"},{\"serie\":\"FC01\",\"siguiente_numero\":\"fc01-9\"},{\"serie\":\"F01\"},"
           "{\"serie\":\"F00012\"},\"x\"]}"
        << QStringList{"FC01"} << "FC01=FC01-00000009" << "";
    // The series is listed once, while its number follows the last entry: 40 gives 41.
    QTest::newRow("later entry overwrites")
        << "{\"items\":[{\"serie\":\"B001\",\"correlativo\":1},{\"serie\":\"B001\",\"correlativo\":40}]}"
        << QStringList{"B001"} << "B001=B001-00000041" << "B001=40";
    QTest::newRow("unreadable correlative, odd next kept")
        << "{\"items\":[{\"serie\":\"F002\",\"correlativo\":\"x\",\"siguiente_numero\":\"pendiente\"}]}"
        << QStringList{"F002"} << "F002=pendiente" << "";
    QTest::newRow("items not a list") << "{\"items\":{\"serie\":\"F001\"}}" << QStringList{} << "" << "";
}

void TestFacturacionSeriesLectura::respuestaSeries()
{
    QFETCH(QString, json);
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid while seriesObj copies it.
    const SeriesComprobanteRegistro r = facturacion_series::leerRespuestaSeries(seriesObj(json.toUtf8().constData()));
    QTEST(r.series, "series");
    QStringList numeros, correlativos;
    for (auto it = r.numeros.cbegin(); it != r.numeros.cend(); ++it)
        numeros << it.key() + QLatin1Char('=') + it.value();
    for (auto it = r.correlativos.cbegin(); it != r.correlativos.cend(); ++it)
        correlativos << it.key() + QLatin1Char('=') + QString::number(it.value());
    // Sorting makes the joined text independent of the order in which the maps are iterated.
    numeros.sort();
    correlativos.sort();
    QTEST(numeros.join(QLatin1Char(';')), "numeros");
    QTEST(correlativos.join(QLatin1Char(';')), "correlativos");
}

void TestFacturacionSeriesLectura::numeroComprobante_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("salida");
    QTest::newRow("lower series") << " f001-124 " << "F001-00000124";
    // Formatting a number that is already padded leaves it as it was, so applying it twice does no
    // harm.
    QTest::newRow("leading zeros") << "B001-00000003" << "B001-00000003";
    QTest::newRow("no hyphen") << " F001 " << "F001";
    // A tail that is not a number is kept as written, with no padding and no error.
    QTest::newRow("not a number") << "F001-abc" << "F001-abc";
}

void TestFacturacionSeriesLectura::numeroComprobante()
{
    QFETCH(QString, entrada);
    QTEST(facturacion_series::formatearNumeroComprobante(entrada), "salida");
}

void TestFacturacionSeriesLectura::sucursales_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<bool>("todas");
    QTest::addColumn<QStringList>("series");
    // The field may be a comma-separated string or a JSON array, with blanks around the codes.
    // FC0001 and XX have the wrong length and are dropped in both modes.
    const char *dos = "{\"items\":[{\"series_nota_credito\":\"fc01, FC0001 ,FC02\"},"
                      "{\"series_nota_credito\":[\"FC01\",\" bc01 \"]},{\"series_boleta\":\"B002, B003,XX\"},"
                      "{\"series_boleta\":\"B009\"}]}";
    // Series keep the order in which they first appear: FC01 and FC02 come from the first branch,
    // the second FC01 is a repeat, and bc01 is added as BC01.
    QTest::newRow("notes: every branch, upper-cased, once")
        << dos << "series_nota_credito" << true << QStringList{"FC01", "FC02", "BC01"};
    // Reading stops at the first branch that has series, so BC01 is absent, and fc01 keeps its
    // lower case.
    QTest::newRow("wizard: first branch with series, as written")
        << dos << "series_nota_credito" << false << QStringList{"fc01", "FC02"};
    // The first two branches lack this field and are passed over; the third supplies the result,
    // so B009 from the fourth is not reached.
    QTest::newRow("wizard boleta") << dos << "series_boleta" << false << QStringList{"B002", "B003"};
    QTest::newRow("notes boleta across branches") << dos << "series_boleta" << true
                                                  << QStringList{"B002", "B003", "B009"};
    QTest::newRow("no field anywhere") << dos << "series_nota_debito" << true << QStringList{};
    QTest::newRow("items not a list") << "{\"items\":3}" << "series_nota_debito" << true << QStringList{};
}

void TestFacturacionSeriesLectura::sucursales()
{
    QFETCH(QString, json);
    QFETCH(QString, campo);
    QFETCH(bool, todas);
    QTEST(facturacion_series::seriesDesdeSucursales(
              seriesObj(json.toUtf8().constData()), campo,
              todas ? SeriesDeSucursales::todasEnMayusculas : SeriesDeSucursales::primeraConSeries),
          "series");
}

void TestFacturacionSeriesLectura::preview_data()
{
    QTest::addColumn<bool>("cargando");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("texto");
    // Loading takes precedence, even though the number of F001 is already known.
    QTest::newRow("loading") << true << "F001" << "…";
    QTest::newRow("no series") << false << " " << "—";
    // The series is upper-cased before the lookup, so f001 finds the entry for F001.
    QTest::newRow("next number known") << false << "f001" << "F001-00000124";
    // Without a stored number the preview is built from the correlative: 9 plus 1, padded to eight
    // digits.
    QTest::newRow("correlative only") << false << "FC01" << "FC01-00000010";
    QTest::newRow("nothing known") << false << "FC09" << "—";
}

void TestFacturacionSeriesLectura::preview()
{
    QFETCH(bool, cargando);
    QFETCH(QString, serie);
    SeriesComprobanteRegistro r;
    // Each series covers one source: F001 has only a number, FC01 only a correlative, and FC09 is
    // listed with neither.
    r.series = {"F001", "FC01", "FC09"};
    r.numeros.insert(QStringLiteral("F001"), QStringLiteral("F001-00000124"));
    r.correlativos.insert(QStringLiteral("FC01"), 9);
    QTEST(facturacion_series::previewNumeroComprobante(cargando, serie, r), "texto");
}

void TestFacturacionSeriesLectura::preseleccion_data()
{
    QTest::addColumn<QStringList>("series");
    QTest::addColumn<QString>("serieOrigen");
    QTest::addColumn<int>("tipo"); // -1 none
    QTest::addColumn<QString>("elegida");
    const QStringList mezcla{"BC01", "FC01", "FC02"};
    // BC01 is first in the list, but the choice goes to the first series starting with F.
    QTest::newRow("factura skips a boleta series first") << mezcla << "F001" << int(FactDocumentType::factura)
                                                         << "FC01";
    QTest::newRow("boleta takes its letter") << QStringList{"FC01", "BC01"} << "B001"
                                             << int(FactDocumentType::boleta) << "BC01";
    // Without a matching letter the first series is taken, so a list that is not empty still gives
    // a choice.
    QTest::newRow("no series of that letter: the first") << QStringList{"FC01", "FC02"} << "B001"
                                                         << int(FactDocumentType::boleta) << "FC01";
    // With no source series, the document type alone supplies the letter.
    QTest::newRow("blank source series: the type's letter") << mezcla << "" << int(FactDocumentType::factura)
                                                            << "FC01";
    QTest::newRow("no type nor series: the first") << mezcla << "" << -1 << "BC01";
    QTest::newRow("empty list") << QStringList{} << "F001" << int(FactDocumentType::factura) << "";
}

void TestFacturacionSeriesLectura::preseleccion()
{
    QFETCH(QStringList, series);
    QFETCH(QString, serieOrigen);
    QFETCH(int, tipo);
    std::optional<FactDocumentType> t;
    // The value -1 leaves t empty, which stands for an unknown document type.
    if (tipo >= 0)
        t = FactDocumentType(static_cast<FactDocumentType::Value>(tipo));
    // A missing choice becomes a null QString, so the empty-list row can be compared as plain
    // text.
    QTEST(facturacion_series::seriePreseleccionada(series, serieOrigen, t).value_or(QString()), "elegida");
}

// The test class is declared in a .cpp file, so the moc output has to be included at the end for
// its Q_OBJECT code to be compiled.
KORVAN_TEST_MAIN(TestFacturacionSeriesLectura)

} // namespace tst_facturacion_series_lectura

#include "tst_facturacion_series_lectura.moc"
