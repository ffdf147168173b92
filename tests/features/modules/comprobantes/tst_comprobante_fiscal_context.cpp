#include "features/modules/comprobantes/domain/comprobante_fiscal_context.h"
#include "features/modules/comprobantes/domain/fila_rendicion_fiscal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_comprobante_fiscal_context {

namespace {

QList<QJsonObject> itemsOf(const QByteArray &array)
{
    QList<QJsonObject> items;
    for (const QJsonValue &v : QJsonDocument::fromJson(array).array())
        items.append(v.toObject());
    return items;
}

// Expenses 1 (concept 31), 2 (no concept) and 3 (concept 33).
QList<GastoPendiente> gastos()
{
    GastoPendiente a;
    a.idGasto = 1;
    a.idEconomico = 31;
    GastoPendiente b;
    b.idGasto = 2;
    GastoPendiente c;
    c.idGasto = 3;
    c.idEconomico = 33;
    return {a, b, c};
}

QByteArray snapshotText(const QList<ComprobanteAplicacionSnapshot> &snapshot)
{
    OrderedJsonArray out;
    for (const ComprobanteAplicacionSnapshot &s : snapshot)
        out.append(s.toJson());
    return out.toJson();
}

} // namespace

class TstComprobanteFiscalContext : public QObject
{
    Q_OBJECT
private slots:
    void modeFromRaw_data();
    void modeFromRaw();
    void snapshot_data();
    void snapshot();
    void metaRegistrarPago_data();
    void metaRegistrarPago();
};

void TstComprobanteFiscalContext::modeFromRaw_data()
{
    QTest::addColumn<std::optional<QString>>("raw");
    QTest::addColumn<int>("mode");
    using T = std::optional<QString>;
    QTest::newRow("por_gasto") << T(" Por_Gasto ") << int(ComprobanteFiscalFlowMode::porGasto);
    QTest::newRow("cada_gasto") << T("cada_gasto") << int(ComprobanteFiscalFlowMode::porGasto);
    QTest::newRow("para_todos") << T("PARA_TODOS") << int(ComprobanteFiscalFlowMode::paraTodos);
    QTest::newRow("agrupacion_libre") << T("agrupacion_libre\n") << int(ComprobanteFiscalFlowMode::agrupacionLibre);
    QTest::newRow("other") << T("por gasto") << int(ComprobanteFiscalFlowMode::desconocido);
    QTest::newRow("empty") << T("") << int(ComprobanteFiscalFlowMode::desconocido);
    QTest::newRow("none") << T() << int(ComprobanteFiscalFlowMode::desconocido);
}

void TstComprobanteFiscalContext::modeFromRaw()
{
    QFETCH(std::optional<QString>, raw);
    QTEST(int(comprobanteFiscalFlowModeFromRaw(raw)), "mode");
}

void TstComprobanteFiscalContext::snapshot_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArray>("snapshot");

    QTest::newRow("in the items' order, with the concept of each expense")
        << QByteArray(R"([{"id_gasto":3,"monto_aplicado":40.25,"requiere_comprobante":true},{"id_gasto":"1","monto_aplicado":"12,5"},
                         {"id_gasto":2,"monto_aplicado":"7.10"}])")
        << QByteArray(R"([{"id_gasto":3,"id_economico":33,"monto_aplicado":40.25},{"id_gasto":1,"id_economico":31,"monto_aplicado":12.5},)"
                      R"({"id_gasto":2,"id_economico":null,"monto_aplicado":7.1}])");
    QTest::newRow("left out: no expense of the payment, no positive id, no positive amount")
        << QByteArray(R"([{"id_gasto":9,"monto_aplicado":5},{"id_gasto":0,"monto_aplicado":5},{"id_gasto":"x","monto_aplicado":5},)"
                      R"({"id_gasto":1.5,"monto_aplicado":5},{"id_gasto":1,"monto_aplicado":0},{"id_gasto":1,"monto_aplicado":-3},)"
                      R"({"id_gasto":1,"monto_aplicado":"abc"},{"id_gasto":1},{"id_gasto":1,"monto_aplicado":"1.234,50"}])")
        << QByteArray("[]");
    QTest::newRow("no items") << QByteArray("[]") << QByteArray("[]");
}

void TstComprobanteFiscalContext::snapshot()
{
    QFETCH(QByteArray, items);
    QTEST(snapshotText(snapshotComprobanteAplicacionesDesdeItems(gastos(), itemsOf(items))), "snapshot");
}

void TstComprobanteFiscalContext::metaRegistrarPago_data()
{
    QTest::addColumn<bool>("porGasto");
    QTest::addColumn<bool>("conGrupos");
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<bool>("libre");
    QTest::addColumn<bool>("unSolo");
    QTest::addColumn<QByteArray>("meta");

    const QByteArray items = R"([{"id_gasto":1,"monto_aplicado":60},{"id_gasto":3,"monto_aplicado":"40,5"}])";
    const QByteArray ajenos = R"([{"id_gasto":8,"monto_aplicado":60}])";
    const QByteArray snapshot =
        R"("comprobante_aplicaciones_snapshot":[{"id_gasto":1,"id_economico":31,"monto_aplicado":60},)"
        R"({"id_gasto":3,"id_economico":33,"monto_aplicado":40.5}])";
    const QByteArray none = "null";

    QTest::newRow("one expense: no meta in any mode") << false << true << items << true << true << none;
    QTest::newRow("one expense, per expense") << true << false << items << false << true << none;
    QTest::newRow("per expense") << true << false << items << false << false << QByteArray(R"({"comprobante_modo":"por_gasto"})");
    QTest::newRow("per expense, even without items") << true << false << QByteArray("[]") << false << false
                                                     << QByteArray(R"({"comprobante_modo":"por_gasto"})");
    QTest::newRow("for all") << false << false << items << false << false
                             << QByteArray(R"({"comprobante_modo":"para_todos",)" + snapshot + "}");
    QTest::newRow("for all, items outside the payment") << false << false << ajenos << false << false << none;
    QTest::newRow("free grouping")
        << false << true << items << true << false
        << QByteArray(R"({"comprobante_modo":"agrupacion_libre",)" + snapshot +
                      R"(,"comprobante_grupos":[{"grupo":1,"ids_gasto":[3,1]},{"grupo":2,"ids_gasto":[2]}]})");
    QTest::newRow("free grouping wins over per expense")
        << true << true << items << true << false
        << QByteArray(R"({"comprobante_modo":"agrupacion_libre",)" + snapshot +
                      R"(,"comprobante_grupos":[{"grupo":1,"ids_gasto":[3,1]},{"grupo":2,"ids_gasto":[2]}]})");
    QTest::newRow("free grouping without a plan") << false << false << items << true << false << none;
    QTest::newRow("free grouping, items outside the payment") << false << true << ajenos << true << false << none;
}

void TstComprobanteFiscalContext::metaRegistrarPago()
{
    QFETCH(bool, porGasto);
    QFETCH(bool, conGrupos);
    QFETCH(QByteArray, items);
    QFETCH(bool, libre);
    QFETCH(bool, unSolo);
    std::optional<QList<ComprobanteGrupoAgrupacion>> grupos;
    if (conGrupos)
        grupos = QList<ComprobanteGrupoAgrupacion>{{1, {3, 1}}, {2, {2}}};
    const std::optional<OrderedJsonObject> meta =
        buildMetaJsonRegistrarPago(porGasto, gastos(), grupos, itemsOf(items), libre, unSolo);
    QTEST(meta ? meta->toJson() : QByteArray("null"), "meta");
}

KORVAN_TEST_MAIN(TstComprobanteFiscalContext)

} // namespace tst_comprobante_fiscal_context

#include "tst_comprobante_fiscal_context.moc"
