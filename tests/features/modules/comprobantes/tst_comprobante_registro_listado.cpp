/*
 * Checks how a comprobante line becomes the JSON item of a payload, when the expense ids of
 * several lines must be kept, and what each state tab of the listing shows and counts. Qt Test
 * runs every slot named with a _data suffix first to build a table, then calls the matching slot
 * once per row. Amounts start as text and become Decimal through d(), so no binary floating point
 * enters the inputs. Item results are compared as serialized bytes, which makes key order and
 * number format part of the contract.
 */
#include "features/modules/comprobantes/domain/comprobante_registro_logic.h"
#include "features/modules/comprobantes/domain/comprobantes_listado_query.h"

#include <QTest>
#include "test_main.h"

namespace tst_comprobante_registro_listado {

namespace {

// The text must be a readable number, because the parse result is dereferenced directly.
Decimal d(const QString &text)
{
    return *Decimal::fromString(text);
}

// A listing row: an id, its day, and its pending and draft marks.
struct Fila
{
    int id = 0;
    int dia = 0;
    bool pendiente = false;
    bool borrador = false;

    bool operator==(const Fila &) const = default;
};

// Keeps the order of the rows, so comparing ids checks both which rows came back and how they were
// sorted.
QList<int> ids(const QList<Fila> &filas)
{
    QList<int> out;
    for (const Fila &f : filas)
        out.append(f.id);
    return out;
}

} // namespace

class TstComprobanteRegistroListado : public QObject
{
    Q_OBJECT

private slots:
    void itemDelPayload_data();
    void itemDelPayload();
    void descripcionNormalizada();
    void preservarGastoDeLineas_data();
    void preservarGastoDeLineas();
    void pestanasDeEstado_data();
    void pestanasDeEstado();
};

void TstComprobanteRegistroListado::itemDelPayload_data()
{
    // Column names and types have to match the QFETCH calls and the QTEST column in
    // itemDelPayload, since Qt looks them up by text at run time.
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("cantidad");
    QTest::addColumn<QString>("precio");
    QTest::addColumn<bool>("igv");
    QTest::addColumn<QByteArray>("esperado");

    // A quantity of 2 is enough to keep the line; the blank description becomes "Item".
    QTest::newRow("blank description, no price")
        << "   " << "2" << "0" << true
        << QByteArray(R"({"descripcion":"Item","cantidad":2,"precio_unitario":0,"subtotal":0,"igv":0,"total":0})");
    // With no text, quantity or price there is no item at all, written here as null.
    QTest::newRow("empty line") << "" << "0" << "0" << true << QByteArray("null");
    // A price alone keeps the line, and quantity 0 becomes 1: 1 × 5 = 5.
    QTest::newRow("empty line with a price")
        << "" << "0" << "5" << false
        << QByteArray(R"({"descripcion":"Item","cantidad":1,"precio_unitario":5,"subtotal":5,"igv":0,"total":5})");
    // The negative quantity becomes 1 and not 3, so the total is 10 and not 30.
    QTest::newRow("negative quantity")
        << "Peaje" << "-3" << "10" << false
        << QByteArray(R"({"descripcion":"Peaje","cantidad":1,"precio_unitario":10,"subtotal":10,"igv":0,"total":10})");
    // The price already includes the tax: 118 / 1.18 = 100, leaving 18 as igv. The no-break space
    // and the space after it collapse into one.
    QTest::newRow("split by igv")
        << QStringLiteral("Flete\u00a0 Lima") << "1" << "118" << true
        << QByteArray(R"({"descripcion":"Flete Lima","cantidad":1,"precio_unitario":118,"subtotal":100,"igv":18,"total":118})");
    QTest::newRow("without igv")
        << "Flete" << "1" << "118" << false
        << QByteArray(R"({"descripcion":"Flete","cantidad":1,"precio_unitario":118,"subtotal":118,"igv":0,"total":118})");
    // 3 × 39.336 = 118.008 → 118.01 → snapped to 118; the price goes in cents.
    QTest::newRow("gross snapped, price in cents")
        << "Flete" << "3" << "39.336" << true
        << QByteArray(R"({"descripcion":"Flete","cantidad":3,"precio_unitario":39.34,"subtotal":100,"igv":18,"total":118})");
    // 0.5 × 0.01 = 0.005 rounds once to 0.01, which is no amount.
    QTest::newRow("half cent") << "Tornillo" << "0.5" << "0.01" << false
                               << QByteArray(R"({"descripcion":"Tornillo","cantidad":0.5,"precio_unitario":0.01,)"
                                             R"("subtotal":0,"igv":0,"total":0})");
}

void TstComprobanteRegistroListado::itemDelPayload()
{
    QFETCH(QString, descripcion);
    QFETCH(QString, cantidad);
    QFETCH(QString, precio);
    QFETCH(bool, igv);
    ComprobanteDetalleApiDraft draft;
    draft.descripcion = descripcion;
    draft.cantidad = d(cantidad);
    draft.precioUnitario = d(precio);
    const std::optional<OrderedJsonObject> item = buildComprobanteDetalleApiItem(draft, igv);
    // An absent item is turned into the bytes null so that both outcomes fit one expected column.
    QTEST(item ? item->toJson() : QByteArray("null"), "esperado");
}

void TstComprobanteRegistroListado::descripcionNormalizada()
{
    ComprobanteDetalleApiDraft draft;
    draft.descripcion = QStringLiteral(" Diesel ");
    draft.cantidad = d(QStringLiteral("2"));
    draft.precioUnitario = d(QStringLiteral("10.5"));
    draft.idGasto = 5;
    draft.economicoGrupo = QStringLiteral("   ");
    draft.economicoGenerica = QStringLiteral(" Bienes ");
    draft.economicoAmbito = QStringLiteral("operativo");
    // The description is trimmed and the blank group is dropped, but " Bienes " keeps its spaces.
    // The total is 2 × 10.5 = 21.
    QCOMPARE(buildComprobanteDetalleApiItem(draft, false)->toJson(),
             QByteArray(R"({"descripcion":"Diesel","id_gasto":5,"economico_generica":" Bienes ",)"
                        R"("economico_ambito":"operativo","cantidad":2,"precio_unitario":10.5,"subtotal":21,)"
                        R"("igv":0,"total":21})"));
    draft.idGasto.reset();
    draft.idEconomico = 31;
    // 42 is the exact length of the expected prefix, so changing that text means changing the
    // count too.
    QCOMPARE(buildComprobanteDetalleApiItem(draft, false)->toJson().left(42),
             QByteArray(R"({"descripcion":"Diesel","id_economico":31,)"));
}

void TstComprobanteRegistroListado::preservarGastoDeLineas_data()
{
    QTest::addColumn<QList<std::optional<qint64>>>("lineas");
    QTest::addColumn<std::optional<QSet<qint64>>>("grupo");
    QTest::addColumn<bool>("preserva");

    using Ids = QList<std::optional<qint64>>;
    // One distinct id is kept only when it belongs to a group with more members, here 5 in {5, 7}.
    QTest::newRow("one id in the group") << Ids{5, 5, std::nullopt} << std::optional<QSet<qint64>>(QSet<qint64>{5, 7})
                                         << true;
    QTest::newRow("one id, no group") << Ids{5, 5, std::nullopt} << std::optional<QSet<qint64>>() << false;
    QTest::newRow("two ids, no group") << Ids{5, 6} << std::optional<QSet<qint64>>() << true;
    // Two distinct ids are enough by themselves, even if the group contains neither.
    QTest::newRow("two ids, other group") << Ids{5, 6} << std::optional<QSet<qint64>>(QSet<qint64>{8, 9}) << true;
    QTest::newRow("group of one") << Ids{5} << std::optional<QSet<qint64>>(QSet<qint64>{5}) << false;
    // 0 and -2 do not count as ids; otherwise the three different values would give true.
    QTest::newRow("id outside the group") << Ids{4, 0, -2} << std::optional<QSet<qint64>>(QSet<qint64>{5, 7}) << false;
}

void TstComprobanteRegistroListado::preservarGastoDeLineas()
{
    QFETCH(QList<std::optional<qint64>>, lineas);
    QFETCH(std::optional<QSet<qint64>>, grupo);
    QTEST(debePreservarIdGastoMultiLineaConSeleccionUnica(lineas, grupo), "preserva");
}

void TstComprobanteRegistroListado::pestanasDeEstado_data()
{
    QTest::addColumn<int>("filtro");
    QTest::addColumn<QList<int>>("filas");
    QTest::addColumn<int>("cuenta");

    // Days 10, 20, 20, 30, 40 give this order, with canonical row 1 ahead of extra row 5 on the
    // shared day. The count covers the three canonical rows only.
    QTest::newRow("todos in date order, extras not counted")
        << int(ComprobantesListadoEstadoFiltro::todos) << QList<int>{4, 1, 5, 2, 3} << 3;
    QTest::newRow("pending") << int(ComprobantesListadoEstadoFiltro::pendienteRendicion) << QList<int>{1, 3} << 2;
    QTest::newRow("drafts") << int(ComprobantesListadoEstadoFiltro::borrador) << QList<int>{2} << 1;
    // The count 7 is the number handed in by the caller, not the size of the closed list.
    QTest::newRow("closed as given") << int(ComprobantesListadoEstadoFiltro::cerradoFiscal) << QList<int>{9, 8} << 7;
}

void TstComprobanteRegistroListado::pestanasDeEstado()
{
    QFETCH(int, filtro);
    const QList<Fila> canonicos{{1, 20, true, false}, {2, 30, false, true}, {3, 40, true, false}};
    const QList<Fila> extra{{4, 10, true, false}, {5, 20, true, true}};
    // Days run backwards on purpose of the check: sorting by date would give 8, 9 instead of 9, 8.
    const QList<Fila> cerrados{{9, 50}, {8, 1}};
    const std::function<bool(const Fila &)> pendiente = [](const Fila &f) { return f.pendiente; };
    const std::function<bool(const Fila &)> borrador = [](const Fila &f) { return f.borrador; };
    const std::function<bool(const Fila &, const Fila &)> porFecha = [](const Fila &a, const Fila &b) {
        return a.dia < b.dia;
    };
    const auto estado = ComprobantesListadoEstadoFiltro(filtro);

    QTEST(ids(filtrarListadoCanonico(canonicos, extra, cerrados, estado, pendiente, borrador, porFecha)), "filas");
    // The draft predicate comes before the pending one here, the reverse of
    // filtrarListadoCanonico. Both have the same type, so a swap would still compile.
    QTEST(int(contarListadoCanonicoPorEstado(canonicos, borrador, pendiente, estado, 7)), "cuenta");
}

KORVAN_TEST_MAIN(TstComprobanteRegistroListado)

} // namespace tst_comprobante_registro_listado

#include "tst_comprobante_registro_listado.moc"
