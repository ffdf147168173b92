/*
 * Checks how voucher groups and voucher references are read from payment JSON and written back.
 * Rows hold JSON as bytes, which are parsed before they reach the model code, and results are
 * compared mostly as compact JSON or "id|name" texts. One part exercises
 * ComprobanteGrupoAgrupacion, both as a payment's group and as the metadata of a row; the other
 * takes payments through Pago::fromJson and checks that the voucher lists and the yes/no questions
 * about them agree. The tests share no state, so they can run in any order.
 */
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"
#include "features/modules/pagos/models/pago_vouchers.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pago_vouchers {

namespace {

// Text that doesn't parse, or that holds something other than an object, becomes an empty object,
// so a typo in a row shows up as default values rather than as a parse error.
QJsonObject objectOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Empty bytes stand for a meta that is absent, while "{}" is a meta that is present without keys.
std::optional<QJsonObject> metaOf(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return objectOf(text);
}

QString jsonText(const QJsonObject &o)
{
    // QJsonObject keeps its keys sorted, so the expected texts must list them alphabetically and
    // without spaces.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// "id|name" per voucher, "-" for no name.
QStringList describe(const QList<PagoVoucherRef> &refs)
{
    QStringList out;
    // An empty name would print as "A|" and a missing one as "A|-", which keeps the two apart.
    for (const PagoVoucherRef &r : refs)
        out << r.fileId + QLatin1Char('|') + r.nombre.value_or(QStringLiteral("-"));
    return out;
}

} // namespace

class TstPagoVouchers : public QObject
{
    Q_OBJECT
private slots:
    void grupoFromJson_data();
    void grupoFromJson();
    void listaDesdeMetaPago();
    void filaGrupoMeta_data();
    void filaGrupoMeta();
    void vouchersDePago_data();
    void vouchersDePago();
    void vouchersParaMeta_data();
    void vouchersParaMeta();
};

void TstPagoVouchers::grupoFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("toJson");
    QTest::addColumn<QString>("metaFila");

    // "3" is read as 3, the second 5 is a repeat, and 0, "x" and -4 are dropped. toJson keeps the
    // order of arrival, [5,3], while the row metadata sorts the ids to [3,5].
    QTest::newRow("texts, repeats and ids below 1")
        << QByteArray(R"({"grupo":"2","ids_gasto":[5,"3",5,0,"x",-4]})") << QByteArray(R"({"grupo":2,"ids_gasto":[5,3]})")
        << R"({"comprobante_grupo":2,"comprobante_grupo_ids_gasto":[3,5],"comprobante_grupo_pago":45})";
    QTest::newRow("no group number is group 1; ids that are no array")
        << QByteArray(R"({"ids_gasto":{"a":1}})") << QByteArray(R"({"grupo":1,"ids_gasto":[]})")
        << R"({"comprobante_grupo":1,"comprobante_grupo_ids_gasto":[],"comprobante_grupo_pago":45})";
    // The fallback to group 1 is for a missing or unreadable number; a readable 0 must not trigger
    // it.
    QTest::newRow("a group number of 0 is taken as read")
        << QByteArray(R"({"grupo":0,"ids_gasto":[9]})") << QByteArray(R"({"grupo":0,"ids_gasto":[9]})")
        << R"({"comprobante_grupo":0,"comprobante_grupo_ids_gasto":[9],"comprobante_grupo_pago":45})";
    QTest::newRow("an unreadable group number") << QByteArray(R"({"grupo":"dos","ids_gasto":[9]})")
                                                << QByteArray(R"({"grupo":1,"ids_gasto":[9]})")
                                                << R"({"comprobante_grupo":1,"comprobante_grupo_ids_gasto":[9],"comprobante_grupo_pago":45})";
}

void TstPagoVouchers::grupoFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, toJson);
    QFETCH(QString, metaFila);
    const ComprobanteGrupoAgrupacion g = ComprobanteGrupoAgrupacion::fromJson(objectOf(json));
    QCOMPARE(g.toJson().toJson(), toJson);
    // 45 is the payment id handed in by the caller; it must come back as comprobante_grupo_pago.
    QCOMPARE(jsonText(g.metaFilaComprobantes(45)), metaFila);
}

void TstPagoVouchers::listaDesdeMetaPago()
{
    const auto grupos = [](const QByteArray &meta) {
        QStringList out;
        for (const ComprobanteGrupoAgrupacion &g : ComprobanteGrupoAgrupacion::listaDesdeMetaPago(metaOf(meta)))
            out << QString::fromUtf8(g.toJson().toJson());
        return out;
    };
    // The groups arrive as 3, 1, 2. "x" is no object and group 2 has no expenses, so both are left
    // out, and the rest is sorted by number: 1, then 3. The extra parentheses keep the commas in
    // the braces from splitting the macro's arguments.
    QCOMPARE(grupos(R"({"comprobante_grupos":[{"grupo":3,"ids_gasto":[7]},"x",{"grupo":1,"ids_gasto":[4,2]},{"grupo":2,"ids_gasto":[]}]})"),
             (QStringList{R"({"grupo":1,"ids_gasto":[4,2]})", R"({"grupo":3,"ids_gasto":[7]})"}));
    QCOMPARE(grupos(R"({"comprobante_grupos":{"grupo":1}})"), QStringList());
    QCOMPARE(grupos(R"({})"), QStringList());
    QCOMPARE(grupos(QByteArray()), QStringList());
}

void TstPagoVouchers::filaGrupoMeta_data()
{
    QTest::addColumn<QByteArray>("meta");
    QTest::addColumn<bool>("esGrupo");
    QTest::addColumn<std::optional<qint64>>("idPago");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<std::optional<QString>>("clave");
    using I = std::optional<qint64>;
    using T = std::optional<QString>;

    // The ids lose the repeat and the 0 and are sorted to 3, 9. The line key joins payment and
    // group number, here 45 and 2.
    QTest::newRow("a group row") << QByteArray(R"({"comprobante_grupo_pago":45,"comprobante_grupo":"2","comprobante_grupo_ids_gasto":[9,"3",9,0]})")
                                 << true << I(45) << QList<qint64>{3, 9} << T("gr:45:2");
    // The payment is still read when the group number rules the row out: 45 comes back although
    // esFilaGrupo is false and there is no key.
    QTest::newRow("payment as text, group 0")
        << QByteArray(R"({"comprobante_grupo_pago":"45","comprobante_grupo":0})") << false << I(45) << QList<qint64>{} << T();
    QTest::newRow("no group number") << QByteArray(R"({"comprobante_grupo_pago":45})") << false << I(45) << QList<qint64>{}
                                     << T();
    // A negative payment reads as none, and without a payment even a valid group number gives no
    // key.
    QTest::newRow("a negative payment") << QByteArray(R"({"comprobante_grupo_pago":-1,"comprobante_grupo":1})") << false
                                        << I() << QList<qint64>{} << T();
    QTest::newRow("ids that are no array") << QByteArray(R"({"comprobante_grupo_ids_gasto":"3,4"})") << false << I()
                                           << QList<qint64>{} << T();
    QTest::newRow("no meta") << QByteArray() << false << I() << QList<qint64>{} << T();
}

void TstPagoVouchers::filaGrupoMeta()
{
    QFETCH(QByteArray, meta);
    const std::optional<QJsonObject> m = metaOf(meta);
    // QTEST fetches the named column and compares it with the result, so these strings must match
    // the column names.
    QTEST(ComprobanteGrupoAgrupacion::esFilaGrupo(m), "esGrupo");
    QTEST(ComprobanteGrupoAgrupacion::idPagoDesdeMeta(m), "idPago");
    QTEST(ComprobanteGrupoAgrupacion::idsGastoDesdeMeta(m), "ids");
    QTEST(ComprobanteGrupoAgrupacion::claveLineaDesdeMeta(m), "clave");
}

void TstPagoVouchers::vouchersDePago_data()
{
    QTest::addColumn<QByteArray>("pago");
    QTest::addColumn<QStringList>("adicionales");
    QTest::addColumn<QStringList>("todos");

    // The meta alone yields A, as that function can't see the payment's own voucher; the full list
    // has A once, from the payment. " B " is trimmed, so the later B is a repeat and the first
    // name wins. The entry without an id and the bare "C" are dropped. The payment's own name
    // keeps its spaces, unlike the extra ones.
    QTest::newRow("own voucher first; repeats and blank ids skipped")
        << QByteArray(R"({"id_pago":1,"pago_file_id":"A","nombre_pdf_voucher":" a.pdf ","meta_json":{"vouchers_adicionales":[
               {"pago_file_id":"A"},{"pago_file_id":" B ","nombre_pdf_voucher":" b.pdf "},{"nombre_pdf_voucher":"x"},
               {"pago_file_id":"B","nombre_pdf_voucher":"otro"},"C"]}})")
        << QStringList{"A|-", "B|b.pdf"} << QStringList{"A| a.pdf ", "B|b.pdf"};
    // file_id and nombre are accepted in place of the longer keys; a numeric id becomes text and a
    // blank name counts as none.
    QTest::newRow("the other keys")
        << QByteArray(R"({"id_pago":1,"meta_json":{"vouchers_adicionales":[{"file_id":7,"nombre":"  "},{"file_id":"8","nombre":"r.pdf"}]}})")
        << QStringList{"7|-", "8|r.pdf"} << QStringList{"7|-", "8|r.pdf"};
    QTest::newRow("extra vouchers that are no array")
        << QByteArray(R"({"id_pago":1,"pago_file_id":" ","meta_json":{"vouchers_adicionales":{"pago_file_id":"A"}}})")
        << QStringList{} << QStringList{};
    QTest::newRow("own voucher only") << QByteArray(R"({"id_pago":1,"pago_file_id":" A "})") << QStringList{}
                                      << QStringList{"A|-"};
}

void TstPagoVouchers::vouchersDePago()
{
    QFETCH(QByteArray, pago);
    QFETCH(QStringList, adicionales);
    QFETCH(QStringList, todos);
    const Pago p = Pago::fromJson(objectOf(pago));
    QCOMPARE(describe(pagoVouchersAdicionalesDesdeMeta(p.metaJson)), adicionales);
    QCOMPARE(describe(pagoVouchersTodosDesdePago(p)), todos);
    const PagoConGastosGrupo grupo{p, {}};
    QCOMPARE(describe(pagoVoucherRefsDesdeGrupo(grupo)), todos);
    // Both yes/no functions must agree with the list, so a payment whose only id is blank has no
    // voucher.
    QCOMPARE(pagoTieneAlgunVoucher(p), !todos.isEmpty());
    QCOMPARE(grupoPagoTieneVoucherRef(grupo), !todos.isEmpty());
}

void TstPagoVouchers::vouchersParaMeta_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("none") << 0 << QByteArray("[]");
    QTest::newRow("one: the payment's own") << 1 << QByteArray("[]");
    // F1 is left out because it is the payment's own. F2's blank name drops the key altogether,
    // and F3's name is trimmed.
    QTest::newRow("three: the second and third")
        << 3 << QByteArray(R"([{"pago_file_id":"F2"},{"pago_file_id":"F3","nombre_pdf_voucher":"tres.pdf"}])");
}

void TstPagoVouchers::vouchersParaMeta()
{
    QFETCH(int, count);
    const QList<PagoVoucherRef> all{{QStringLiteral("F1"), QStringLiteral("uno.pdf")},
                                    {QStringLiteral("F2"), QStringLiteral("  ")},
                                    {QStringLiteral("F3"), QStringLiteral(" tres.pdf ")}};
    QTEST(pagoVouchersAdicionalesParaMeta(all.mid(0, count)).toJson(), "json");
}

KORVAN_TEST_MAIN(TstPagoVouchers)

} // namespace tst_pago_vouchers

#include "tst_pago_vouchers.moc"
