/*
 * Checks the data behind a tab of void operations: RA and RC records merged into one dated list,
 * the title and label of an entry, the rows built from a period's vouchers, and the rules that
 * decide when a refresh is shown or skipped. The tests are direct calls on values built in place,
 * with the current time passed in where a deadline counts. The named namespace is closed and
 * reopened once, because the metatype declaration between the two parts has to stand at global
 * scope.
 */
#include "features/modules/facturacion/models/operaciones_bajas_tab.h"

#include <QTest>
#include "test_main.h"

namespace tst_operaciones_bajas_tab {

namespace {

OperacionBaja bajaDel(const QString &fecha, qint64 id)
{
    OperacionBaja b;
    b.id = id;
    b.fecha = fecha;
    return b;
}

// The kind is always set to a void here, so a test that needs a summary without one resets it
// afterwards.
OperacionResumen resumenDel(const QString &fecha, qint64 id)
{
    OperacionResumen r;
    r.id = id;
    r.fechaReferencia = fecha;
    r.tipo = ResumenRcTipo::anulacion;
    return r;
}

// Expects an item that holds a baja or a resumen. With neither, the second branch would
// dereference an empty optional, so the bare RC item of the title rows must not be passed here.
QString fechaDe(const OperacionAnulacionItem &item)
{
    return item.baja ? item.baja->fecha : item.resumen->fechaReferencia;
}

} // namespace

} // namespace tst_operaciones_bajas_tab

// Lets the item type serve as a test data column. The macro specialises a Qt template, so it must
// stay outside the namespace and ahead of the addColumn call that uses the type.
Q_DECLARE_METATYPE(OperacionAnulacionItem)

namespace tst_operaciones_bajas_tab {

class TstOperacionesBajasTab : public QObject
{
    Q_OBJECT
private slots:
    void combinarOrdenaPorFecha();
    void tituloYTipo_data();
    void tituloYTipo();
    void filasDelPeriodo();
    void refrescoVisible_data();
    void refrescoVisible();
    void refrescoOmitido_data();
    void refrescoOmitido();
};

// Merges both kinds newest first: 10 March (RA), 5 March (RC), 2 March (RA), then the record
// without a date.
void TstOperacionesBajasTab::combinarOrdenaPorFecha()
{
    const QList<OperacionAnulacionItem> items = OperacionAnulacionItem::combinar(
        {bajaDel(QStringLiteral("2025-03-02"), 1), bajaDel(QStringLiteral("2025-03-10"), 2), bajaDel(QString(), 3)},
        {resumenDel(QStringLiteral("2025-03-05"), 4)});
    QCOMPARE(items.size(), 4);
    QCOMPARE(fechaDe(items.at(0)), QStringLiteral("2025-03-10"));
    QCOMPARE(fechaDe(items.at(1)), QStringLiteral("2025-03-05"));
    // The kind and the filled member go together: an RC entry has no baja, and an RA entry has no
    // resumen.
    QCOMPARE(items.at(1).tipo, OperacionAnulacionTipo::rcAnulacion);
    QVERIFY(!items.at(1).baja);
    QCOMPARE(fechaDe(items.at(2)), QStringLiteral("2025-03-02"));
    QCOMPARE(items.at(2).tipo, OperacionAnulacionTipo::ra);
    QVERIFY(!items.at(2).resumen);
    // No date sorts last.
    QCOMPARE(items.at(3).baja->id, std::optional<qint64>(3));
    QVERIFY(OperacionAnulacionItem::combinar({}, {}).isEmpty());
}

// The RA items build on one another, each adding a field that outranks the earlier ones. The title
// is the identifier if there is one, else the description, else the date, else a fixed text.
void TstOperacionesBajasTab::tituloYTipo_data()
{
    QTest::addColumn<OperacionAnulacionItem>("item");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("tipo");

    // Fields that hold only spaces count as missing, so this item falls through to the fixed text.
    OperacionBaja blanca;
    blanca.descripcion = QStringLiteral("  ");
    blanca.identifier = QStringLiteral(" ");
    QTest::newRow("RA without anything") << OperacionAnulacionItem::ra(blanca) << "Comunicación RA" << "Com. baja";
    OperacionBaja conFecha = blanca;
    // The outer spaces must not reach the title, which is why the values in these rows are padded.
    conFecha.fecha = QStringLiteral(" 2025-03-10 ");
    QTest::newRow("RA with a date") << OperacionAnulacionItem::ra(conFecha) << "RA 2025-03-10" << "Com. baja";
    OperacionBaja conDescripcion = conFecha;
    conDescripcion.descripcion = QStringLiteral(" Error en RUC ");
    QTest::newRow("RA description") << OperacionAnulacionItem::ra(conDescripcion) << "Error en RUC" << "Com. baja";
    OperacionBaja conIdentificador = conDescripcion;
    conIdentificador.identifier = QStringLiteral(" RA-20250310-1 ");
    QTest::newRow("RA identifier") << OperacionAnulacionItem::ra(conIdentificador) << "RA-20250310-1" << "Com. baja";
    QTest::newRow("RC summary")
        << OperacionAnulacionItem::rc(resumenDel(QStringLiteral("2025-03-09"), 1)) << "RC 2025-03-09" << "Anulación";
    // With neither a date nor a kind, the title loses its date and the label changes from
    // Anulación to Envío.
    OperacionResumen envio = resumenDel(QString(), 2);
    envio.tipo.reset();
    QTest::newRow("RC summary without kind") << OperacionAnulacionItem::rc(envio) << "Resumen RC" << "Envío";
    // An item with both members empty must still produce a title and a label, without reading the
    // missing summary.
    QTest::newRow("RC item without summary")
        << OperacionAnulacionItem{OperacionAnulacionTipo::rcAnulacion, std::nullopt, std::nullopt} << "RC anulación"
        << "Anulación";
}

void TstOperacionesBajasTab::tituloYTipo()
{
    QFETCH(OperacionAnulacionItem, item);
    QFETCH(QString, titulo);
    QFETCH(QString, tipo);
    QCOMPARE(item.tituloListado(), titulo);
    QCOMPARE(item.tipoListadoLabel(), tipo);
}

// Each row joins the eligibility result and the notice of one voucher, in input order. The three
// vouchers share date, client and total but differ in type, so none is taken for a copy of another
// and the factura keeps its ok notice.
void TstOperacionesBajasTab::filasDelPeriodo()
{
    SunatDocumento factura;
    factura.id = 11;
    factura.tipoDocumento = FactDocumentType::factura;
    factura.serie = QStringLiteral("F001");
    factura.correlativo = QStringLiteral("5");
    factura.numeroCompleto = QStringLiteral("F001-5");
    factura.sunatStatus = QStringLiteral("ACEPTADO");
    factura.fechaEmision = QStringLiteral("2025-03-09");
    SunatDocumento sinTipo = factura;
    sinTipo.id = 12;
    sinTipo.tipoDocumento.reset();
    sinTipo.sunatStatus = QStringLiteral("OBSERVADO");
    SunatDocumento boleta = factura;
    boleta.id = 13;
    boleta.tipoDocumento = FactDocumentType::boleta;
    boleta.serie = QStringLiteral("B001");
    boleta.numeroCompleto = QStringLiteral("B001-5");
    boleta.sunatStatus = QStringLiteral("PENDIENTE");

    // This is 10:00 in Lima on 10 March, so the factura of 9 March is well inside the seven-day
    // window.
    const QDateTime ahora(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC);
    const QList<OperacionesBajaComprobante> filas =
        OperacionesBajaComprobante::desdeDocumentos({factura, sinTipo, boleta}, ahora);
    QCOMPARE(filas.size(), 3);

    QCOMPARE(filas.at(0).documento, factura);
    QVERIFY(filas.at(0).elegible);
    QCOMPARE(filas.at(0).canal, std::optional<OperacionesBajaCanal>(OperacionesBajaCanal::ra));
    QVERIFY(!filas.at(0).motivoNoElegible);
    QCOMPARE(filas.at(0).aviso->tipo(), QStringLiteral("ok"));

    // Looked up under "??:12".
    QVERIFY(!filas.at(1).elegible);
    QVERIFY(!filas.at(1).canal);
    QCOMPARE(filas.at(1).motivoNoElegible, std::optional<QString>(QStringLiteral("F001-5: tipo no admite baja.")));
    // Notice and eligibility are independent: a voucher that cannot be voided still shows its
    // observation.
    QCOMPARE(filas.at(1).aviso->tipo(), QStringLiteral("sunat_observacion"));

    QCOMPARE(filas.at(2).canal, std::optional<OperacionesBajaCanal>(OperacionesBajaCanal::rc));
    QCOMPARE(filas.at(2).motivoNoElegible,
             std::optional<QString>(QStringLiteral("B001-5: debe estar aceptada por SUNAT (actual: PENDIENTE).")));
    QVERIFY(OperacionesBajaComprobante::desdeDocumentos({}, ahora).isEmpty());
}

// A refresh stays hidden only when it is silent and the tab has already been shown. A silent first
// load is visible because there is nothing on screen yet.
void TstOperacionesBajasTab::refrescoVisible_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("yaMostrado");
    QTest::addColumn<bool>("visible");
    QTest::newRow("visible refresh of a loaded tab") << false << true << true;
    QTest::newRow("visible first load") << false << false << true;
    QTest::newRow("silent first load still shows") << true << false << true;
    QTest::newRow("silent refresh of a loaded tab") << true << true << false;
}

void TstOperacionesBajasTab::refrescoVisible()
{
    QFETCH(bool, silent);
    QFETCH(bool, yaMostrado);
    QFETCH(bool, visible);
    QCOMPARE(operaciones_bajas_refresco::esVisible(silent, yaMostrado), visible);
}

void TstOperacionesBajasTab::refrescoOmitido_data()
{
    // Requests: loadingBajas, bajasLoaded, force, loadingComprobantes.
    // Vouchers: loadingComprobantes, force, hayComprobantes, hayError.
    QTest::addColumn<bool>("deComprobantes");
    // The columns a to d change meaning with deComprobantes, following the two orders listed
    // above.
    QTest::addColumn<bool>("a");
    QTest::addColumn<bool>("b");
    QTest::addColumn<bool>("c");
    QTest::addColumn<bool>("d");
    QTest::addColumn<bool>("omitir");
    // A request already running is reason enough to skip another, and force does not override it.
    // Force only overrides the check for data already loaded.
    QTest::newRow("requests: one running, even with force") << false << true << false << true << false << true;
    QTest::newRow("requests: loaded, no force") << false << false << true << false << false << true;
    // Loaded requests are fetched again without force while the vouchers are still loading; the
    // row above differs only in that flag and is skipped.
    QTest::newRow("requests: loaded, vouchers still loading") << false << false << true << false << true << false;
    QTest::newRow("requests: loaded, forced") << false << false << true << true << false << false;
    QTest::newRow("requests: not loaded") << false << false << false << false << false << false;
    QTest::newRow("vouchers: one running, even with force") << true << true << true << false << false << true;
    QTest::newRow("vouchers: shown, no force") << true << false << false << true << false << true;
    // Vouchers on screen normally prevent a reload, but an error lifts that, so a retry works
    // without force.
    QTest::newRow("vouchers: shown with an error") << true << false << false << true << true << false;
    QTest::newRow("vouchers: none shown") << true << false << false << false << false << false;
    QTest::newRow("vouchers: forced") << true << false << true << true << false << false;
}

void TstOperacionesBajasTab::refrescoOmitido()
{
    QFETCH(bool, deComprobantes);
    QFETCH(bool, a);
    QFETCH(bool, b);
    QFETCH(bool, c);
    QFETCH(bool, d);
    QFETCH(bool, omitir);
    // Both functions take four bools, so swapped arguments would still compile. The rows are only
    // right if a to d are passed in this order.
    const bool obtenido = deComprobantes ? operaciones_bajas_refresco::omitirComprobantes(a, b, c, d)
                                         : operaciones_bajas_refresco::omitirBajas(a, b, c, d);
    QCOMPARE(obtenido, omitir);
}

// Used inside the namespace, where the class can be named without a qualifier.
KORVAN_TEST_MAIN(TstOperacionesBajasTab)

} // namespace tst_operaciones_bajas_tab

#include "tst_operaciones_bajas_tab.moc"
