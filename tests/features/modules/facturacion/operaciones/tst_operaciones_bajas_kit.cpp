/*
 * Checks the pure text, number and cell-building helpers behind the voids tab and its tables,
 * comparing their results with fixed Spanish labels, widths, fonts and colours. Four helpers run
 * table-driven: a data slot fills named rows, and the matching test slot fetches one row per run
 * and compares. The other checks call the helpers directly and read the returned cell's text,
 * tooltip, colour and font, with a throwaway widget as context. A small builder supplies receipts
 * both to the eligibility rows and to the cell checks, and the final test works on a real table
 * view.
 */
#include "ui_test_main.h"

#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_textos.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_celdas.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tabla_kit.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QWidget>

namespace tst_operaciones_bajas_kit {

namespace {

OperacionesBajaComprobante filaBaja(bool elegible, const QString &estado, const std::optional<QString> &motivo)
{
    OperacionesBajaComprobante fila;
    // The reasons in the data rows carry this same number as a prefix ("F001-00000012: ..."), so
    // change both together or the prefix will no longer belong to the receipt under test.
    fila.documento.numeroCompleto = QStringLiteral("F001-00000012");
    fila.documento.sunatStatus = estado;
    fila.elegible = elegible;
    fila.motivoNoElegible = motivo;
    return fila;
}

} // namespace

class TestOperacionesBajasKit : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its data function purely by the "_data" suffix, and finds both
    // through the meta-object. Renaming one half of a pair breaks it: the test would run once
    // without data and its QFETCH would fail.
    void motivoElegibilidad_data();
    void motivoElegibilidad();
    void descripcionSunatUtil_data();
    void descripcionSunatUtil();
    void estadoChipBoleta_data();
    void estadoChipBoleta();
    void scrollMaximo_data();
    void scrollMaximo();
    void lineasYCodigos();
    void celdaTablaTooltipDesde37();
    void celdaLeadingYElegibilidad();
    void tablaAnulacionesSuma1134();
};

void TestOperacionesBajasKit::motivoElegibilidad_data()
{
    // Values in each newRow are matched to these columns by position and type, so a new column
    // means extending the rows in the same order.
    QTest::addColumn<bool>("elegible");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("elegible") << true << "ACEPTADO" << "" << "Elegible";
    // Pins the precedence: the reason speaks of the deadline, yet the label comes from the state.
    // With ACEPTADO the "plazo" row below shows that a deadline reason does decide the label.
    QTest::newRow("anulado gana al motivo") << false << "ANULADO" << "F001-00000012: fuera del plazo" << "Anulado";
    QTest::newRow("en proceso") << false << "anulacion_en_proceso" << "" << "RA pendiente";
    QTest::newRow("no aceptado") << false << "PENDIENTE" << "F001-00000012: la factura debe estar aceptada por SUNAT"
                                 << "Debe estar aceptado";
    QTest::newRow("plazo") << false << "ACEPTADO" << "Fuera del plazo de 7 días" << "Fuera de plazo";
    QTest::newRow("curso") << false << "ACEPTADO" << "Hay una anulación en curso" << "RA pendiente";
    QTest::newRow("tipo") << false << "ACEPTADO" << "Solo facturas y notas" << "Tipo no admite baja";
    QTest::newRow("boletas") << false << "ACEPTADO" << "Las boletas se anulan por RC" << "Usar RC (boletas)";
    // A reason matching no known wording is shown as it is, minus the receipt number and
    // surrounding spaces: "F001-00000012:  Serie inválida " becomes "Serie inválida".
    QTest::newRow("otro sin prefijo") << false << "ACEPTADO" << "F001-00000012:  Serie inválida " << "Serie inválida";
    QTest::newRow("sin motivo") << false << "ACEPTADO" << "" << "No elegible";
}

void TestOperacionesBajasKit::motivoElegibilidad()
{
    QFETCH(bool, elegible);
    QFETCH(QString, estado);
    QFETCH(QString, motivo);
    QFETCH(QString, esperado);
    // A QString column cannot hold an absent value, so an empty cell stands for nullopt. The rows
    // therefore exercise a missing reason, not a present but empty one.
    const auto fila = filaBaja(elegible, estado, motivo.isEmpty() ? std::nullopt : std::optional<QString>(motivo));
    QCOMPARE(motivoElegibilidadTabla(fila), esperado);
}

void TestOperacionesBajasKit::descripcionSunatUtil_data()
{
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<bool>("util");
    QTest::newRow("en blanco") << "   " << "RECHAZADO" << false;
    QTest::newRow("aceptada cualquier texto") << "Error 2324" << "ACEPTADO" << false;
    QTest::newRow("nombra aceptación") << "La Comunicación aceptada" << "RECHAZADO" << false;
    // The word "pendiente" discards a description while the state is PENDIENTE, as in the next
    // row, but a rejection keeps it because there the text tells the user what to correct.
    QTest::newRow("rechazo con pendiente") << "Quedó pendiente de corregir" << "RECHAZADO" << true;
    QTest::newRow("pendiente") << "Ticket pendiente" << "PENDIENTE" << false;
    QTest::newRow("enviado") << "Documento enviado" << "PENDIENTE" << false;
    QTest::newRow("en proceso") << "En proceso de validación" << "PENDIENTE" << false;
    QTest::newRow("sin palabras") << "El RUC no coincide" << "PENDIENTE" << true;
}

void TestOperacionesBajasKit::descripcionSunatUtil()
{
    QFETCH(QString, descripcion);
    QFETCH(QString, estado);
    QFETCH(bool, util);
    QCOMPARE(operacionesSunatDescripcionEsUtil(descripcion, estado), util);
    // Repeated for each row's state, so an absent description must be useless whatever the state
    // is.
    QVERIFY(!operacionesSunatDescripcionEsUtil(std::nullopt, estado));
}

void TestOperacionesBajasKit::estadoChipBoleta_data()
{
    QTest::addColumn<bool>("aceptada");
    QTest::addColumn<QString>("comunicacion");
    QTest::addColumn<QString>("propio");
    QTest::addColumn<QString>("esperado");
    // The accepted flag outranks both texts, even a communication marked "rechazado". Without it
    // the communication's state comes first, then the receipt's own, then "pendiente"; blank text
    // counts as missing and the chosen one is trimmed.
    QTest::newRow("aceptada gana") << true << "rechazado" << "aceptado" << "anulado";
    QTest::newRow("ambos en blanco") << false << "  " << "" << "pendiente";
    QTest::newRow("el de la comunicación") << false << " en_proceso " << "aceptado" << "en_proceso";
    QTest::newRow("el propio sin el otro") << false << "" << "aceptado" << "aceptado";
}

void TestOperacionesBajasKit::estadoChipBoleta()
{
    QFETCH(bool, aceptada);
    QFETCH(QString, comunicacion);
    QFETCH(QString, propio);
    QFETCH(QString, esperado);
    QCOMPARE(operacionesComunicacionEstadoChipBoleta(aceptada, comunicacion, propio), esperado);
}

void TestOperacionesBajasKit::scrollMaximo_data()
{
    QTest::addColumn<double>("alto");
    QTest::addColumn<bool>("conPie");
    QTest::addColumn<double>("maximo");
    // The footer costs 76 here: 0.92 × 500 = 460 without it, 384 with it. The decimals matter,
    // since the column is double and an int literal would not match its type.
    QTest::newRow("500 con pie") << 500.0 << true << 384.0;
    QTest::newRow("500 sin pie: el tope 0.92") << 500.0 << false << 460.0;
    // The footer would push the result under 160, so the minimum holds; it fits because the cap is
    // 0.92 × 200 = 184.
    QTest::newRow("200 con pie: el mínimo") << 200.0 << true << 160.0;
    // 0.92 × 150 = 138 < 160: the minimum gives way to the maximum.
    QTest::newRow("150: el tope gana al mínimo") << 150.0 << false << 138.0;
}

void TestOperacionesBajasKit::scrollMaximo()
{
    QFETCH(double, alto);
    QFETCH(bool, conPie);
    QFETCH(double, maximo);
    // QCOMPARE compares doubles approximately, so rounding in products such as 0.92 × 150 does not
    // fail the row.
    QCOMPARE(operacionesComunicacionScrollMaximo(alto, conPie), maximo);
}

void TestOperacionesBajasKit::lineasYCodigos()
{
    // When nothing is loading, a supplied message is returned verbatim. With 3 documents and an
    // empty message, the line falls back to the retry text; while loading, a count of 0 drops the
    // number from the wording.
    QCOMPARE(operacionesComprobantesAnuladosLinea(0, false, QStringLiteral("Sin documentos")), QStringLiteral("Sin documentos"));
    QCOMPARE(operacionesComprobantesAnuladosLinea(0, true, QString()), QStringLiteral("Cargando documentos…"));
    QCOMPARE(operacionesComprobantesAnuladosLinea(3, true, QString()), QStringLiteral("Cargando 3 documento(s)…"));
    QCOMPARE(operacionesComprobantesAnuladosLinea(3, false, QString()),
             QStringLiteral("No se pudo listar el detalle. Reintentá."));
    QCOMPARE(bajaDocTipoCodigoCorto(std::nullopt), QStringLiteral("?"));
    QCOMPARE(bajaDocTipoCodigoCorto(FactDocumentType::guiaTransportista), QStringLiteral("GRT"));
    QCOMPARE(bajaDocTipoCodigoCorto(FactDocumentType::notaCredito), QStringLiteral("NC"));
    QCOMPARE(operacionesBajasCantidadComprobantes(0), QStringLiteral("0 comprobantes"));
    QCOMPARE(operacionesBajasCantidadComprobantes(1), QStringLiteral("1 comprobante"));
    QCOMPARE(operacionesBajasCantidadComprobantes(3), QStringLiteral("3 comprobantes"));
}

void TestOperacionesBajasKit::celdaTablaTooltipDesde37()
{
    QWidget context;
    QCOMPARE(operacionesCeldaTabla(&context, QStringLiteral("   "), 96).texto, QStringLiteral("—"));
    // Boundary pair: 36 characters give no tooltip and 37 do. An invalid QVariant for the role is
    // how a Qt item says it has none.
    const auto corta = operacionesCeldaTabla(&context, QString(36, QLatin1Char('x')), 220);
    QVERIFY(!corta.tooltip);
    QVERIFY(!corta.dato(Qt::ToolTipRole).isValid());
    // The leading space must not reach the tooltip, which is expected to hold just the 37
    // characters.
    const auto larga = operacionesCeldaTabla(&context, QStringLiteral(" ") + QString(37, QLatin1Char('x')), 220);
    QCOMPARE(larga.dato(Qt::ToolTipRole).toString(), QString(37, QLatin1Char('x')));
    QCOMPARE(operacionesCeldaTabla(&context, QStringLiteral("a"), 140, 600).fuente.weight(), QFont::DemiBold);
}

void TestOperacionesBajasKit::celdaLeadingYElegibilidad()
{
    QWidget context;
    const auto activa = operacionesTablaCeldaLeading(&context, true);
    const auto inerte = operacionesTablaCeldaLeading(&context, false, QStringLiteral("Continuar RA"));
    QCOMPARE(activa.tooltip, QStringLiteral("Ver detalle"));
    QCOMPARE(inerte.dato(Qt::ToolTipRole).toString(), QStringLiteral("Continuar RA"));
    // 0.28 × 255 = 71.4, which rounds to an alpha of 71; the active cell stays opaque.
    QCOMPARE(inerte.color.alpha(), qRound(0.28 * 255));
    QCOMPARE(activa.color.alpha(), 255);

    const auto noAceptada = filaBaja(false, QStringLiteral("PENDIENTE"),
                                     QStringLiteral("F001-00000012: la factura debe estar aceptada por SUNAT"));
    const auto celda = operacionesBajasCeldaElegibilidad(&context, noAceptada);
    QCOMPARE(celda.texto, QStringLiteral("Debe estar aceptado"));
    // The cell shows the short label while its tooltip keeps the full reason, receipt number
    // included, so shortening loses nothing.
    QCOMPARE(celda.tooltip.value_or(QString()), *noAceptada.motivoNoElegible);
    QCOMPARE(celda.fuente.weight(), QFont::Medium);
    const auto elegible = operacionesBajasCeldaElegibilidad(&context, filaBaja(true, QStringLiteral("ACEPTADO"), std::nullopt));
    QVERIFY(!elegible.tooltip);
    QCOMPARE(elegible.fuente.weight(), QFont::DemiBold);

    OperacionBaja baja;
    // A code of "0" is a real value and must survive trimming; the dash is reserved for a missing
    // code, as the default-built item below shows.
    baja.sunatCodigo = QStringLiteral(" 0 ");
    const auto item = OperacionAnulacionItem::ra(baja);
    QCOMPARE(operacionesBajasCeldaCodigoSunat(&context, item).texto, QStringLiteral("0"));
    QCOMPARE(operacionesBajasCeldaCodigoSunat(&context, OperacionAnulacionItem::ra(OperacionBaja())).texto, QStringLiteral("—"));
    QCOMPARE(operacionesBajasCeldaTipoListado(&context, item).color, QColor(0xFF6366F1u));
}

void TestOperacionesBajasKit::tablaAnulacionesSuma1134()
{
    // The voids communications columns: their widths add up to the table's minimum.
    const QList<int> anchos = operacionesAnchosColumnas({54, 140, 96, 120, 72, 128, 96, 220});
    int suma = 0;
    for (int a : anchos)
        suma += a;
    QCOMPARE(suma, operacionesDataTableMinWidth());

    // A narrower set is widened at its last column up to the minimum.
    QWidget parent;
    QStandardItemModel model(0, 3);
    auto *table = new QTableView;
    // The model goes in before the widths because a header ignores resizing of sections that do
    // not exist yet.
    table->setModel(&model);
    for (int c = 0; c < 3; ++c)
        table->setColumnWidth(c, 100);
    operacionesDataTableShell(&parent, table, 500);
    // Three columns of 100 make 300 against a minimum of 500; the missing 200 goes to the last
    // one, 100 + 200 = 300.
    QCOMPARE(table->columnWidth(2), 300);
    QVERIFY(!table->showGrid());
}

// Stays inside the namespace so the unqualified class name resolves. The moc include after it is
// needed because a Q_OBJECT class defined in a .cpp has its meta-object code compiled in the same
// unit, after the class.
KORVAN_UI_TEST_MAIN(TestOperacionesBajasKit)

} // namespace tst_operaciones_bajas_kit

#include "tst_operaciones_bajas_kit.moc"
