/*
 * Tests the rules behind the list of detracciones: the state, chips and card texts of a single
 * row, then filters, totals and selection over a fixed sample, and last the matching of a mode
 * change between two loads. The list tests hand muestra() to a DetraccionesListado through
 * setItems and read the outcome from vista(). Filters and search text go in with each vista()
 * call, while items, months and selection stay in the object, so setItems and any setMeses must
 * come first. Expected ids, counts and sums rest on the sample's exact rows.
 */
#include "test_main.h"

#include "features/modules/facturacion/detracciones/domain/detracciones_listado.h"
#include "features/modules/facturacion/detracciones/services/detraccion_envios.h"

#include <QRegularExpression>
#include <QTest>

namespace tst_detracciones_listado {

namespace {

// Neutral colour handed to vista(). It differs from the amber and green of the payment segments,
// so depositoColores can tell a segment that was greyed from one that kept its colour.
constexpr facets::Argb kNeutro = 0xFF777777;

// Filled by position in muestra(), so the order of the fields matters: pagado and pendiente are
// neighbouring bools, and swapping them would still compile while changing what every sample row
// means.
struct Fila
{
    qint64 id;
    QString modo;
    QString estado;
    bool pagado = false;
    bool pendiente = false;
    QString ruc = QStringLiteral("20100070970");
    QString fecha = QStringLiteral("2026-03-10");
    qint64 monto = 100;
    QString comprobante = QStringLiteral("F001-1");
};

// Builds a full item from the few values a test row cares about. The service id is ten times the
// resolution id, so the two cannot be mixed up unnoticed, and the invoice total is ten times the
// detraction, so a sum over the wrong amount shows at once: row 1 has 100 and 1000.
DetraccionSpotItem item(const Fila &f)
{
    DetraccionSpotItem d;
    d.idResolucion = f.id;
    d.idServicio = f.id * 10;
    d.modo = f.modo;
    d.estadoSpot = f.estado;
    d.pagoConfirmado = f.pagado;
    d.pendienteDesignacion = f.pendiente;
    d.clienteRuc = f.ruc;
    // The name takes the last two characters of the RUC as given, spaces included: "20555555551"
    // gives "Cliente 51", while the padded "20100070970 " of row 2 gives "Cliente 0 ".
    d.clienteNombre = QStringLiteral("Cliente ") + f.ruc.right(2);
    if (!f.fecha.isEmpty())
        d.fecha = QDate::fromString(f.fecha, Qt::ISODate);
    d.montoDetraccion = Decimal::fromInteger(f.monto);
    d.montoTotal = Decimal::fromInteger(f.monto * 10);
    d.nroComprobante = f.comprobante;
    return d;
}

// Six rows: two company-pending (selectable), a client one deposited, one
// with constancia, one paid by another client, one awaiting designation in
// February, and one of no month.
QList<DetraccionSpotItem> muestra()
{
    // Dates fall from row 1 to row 7, with the undated row last, so the ids in ascending order are
    // also the newest-first order the filter tests expect. Row 2 carries a trailing space in its
    // RUC on purpose: it must still count as the same client as rows 1 and 4. The amounts add up
    // to 255, of which 195 is unpaid (100 + 50 + 40 + 5).
    return {item({1, "empresa", "pendiente", false, false, "20100070970", "2026-03-12", 100, "F001-10"}),
            item({2, "empresa", "pendiente", false, false, "20100070970 ", "2026-03-11", 50, "F001-9"}),
            item({3, "cliente", "pendiente", true, false, "20555555551", "2026-03-10", 30, "F001-8"}),
            item({4, "empresa", "constancia", true, false, "20100070970", "2026-03-09", 20, "F001-7"}),
            item({5, "cliente", "pagado", true, false, "20555555551", "2026-03-08", 10, "E001-6"}),
            item({6, "", "sin_designar", false, true, "20999999992", "2026-02-20", 40, "F002-5"}),
            item({7, "exonerada", "exonerada", false, false, "20999999992", "", 5, "F002-4"})};
}

QList<qint64> ids(const QList<DetraccionSpotItem> &items)
{
    QList<qint64> out;
    for (const DetraccionSpotItem &d : items)
        out << d.idResolucion;
    return out;
}

} // namespace

// Q_OBJECT in a .cpp needs the .moc include at the end of the file, or the class has no
// meta-object to link against. Qt Test pairs each slot with its "_data" slot by name, so the two
// must be renamed together.
class TestDetraccionesListado : public QObject
{
    Q_OBJECT

private slots:
    void estados_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("pendienteDesignacion");
        QTest::addColumn<bool>("pendienteSpot");
        QTest::addColumn<bool>("constancia");
        QTest::newRow("sin_designar") << "sin_designar" << false << true << false;
        QTest::newRow("pendiente_cliente") << "pendiente_cliente" << false << true << false;
        QTest::newRow("en_lote") << "en_lote" << false << true << false;
        QTest::newRow("constancia") << "constancia" << false << false << true;
        QTest::newRow("pagado") << "pagado" << false << false << true;
        // These two predicates compare the state case-sensitively, unlike the chips below, which
        // accept "CONSTANCIA".
        QTest::newRow("exact words only") << "Pendiente" << false << false << false;
        // The flag alone makes the row pending, yet the state still makes it a constancia: the two
        // answers are independent and can both be true.
        QTest::newRow("designation pending wins") << "pagado" << true << true << true;
        QTest::newRow("neither") << "exonerada" << false << false << false;
    }
    void estados()
    {
        QFETCH(QString, estado);
        QFETCH(bool, pendienteDesignacion);
        DetraccionSpotItem d;
        d.estadoSpot = estado;
        d.pendienteDesignacion = pendienteDesignacion;
        QTEST(detraccionEsPendienteSpot(d), "pendienteSpot");
        QTEST(detraccionEsConstancia(d), "constancia");
    }

    void chips_data()
    {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("pagado");
        QTest::addColumn<bool>("pendiente");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("asume"); // label|icon|colour|tip
        QTest::addColumn<QString>("pago");  // label|colour
        QTest::addColumn<QStringList>("estados");
        // The mode is matched after trimming and without regard to case, so " Empresa " gets the
        // same label, icon and colour as "empresa". Being editable changes only the tooltip, from
        // "Quién asume" to "Corregir quién asume".
        QTest::newRow("company pending") << " Empresa " << "pendiente" << false << false << true
                                         << "Empresa|business_outlined|f59e0b|Corregir quién asume"
                                         << "Por depositar|f59e0b" << QStringList{"Pendiente"};
        QTest::newRow("client pending: Datos BN") << "cliente" << "pendiente" << false << false << false
                                                  << "Cliente|person_outline|3b82f6|Quién asume"
                                                  << "Por depositar|f59e0b" << QStringList{"Pendiente", "Datos BN"};
        // Here the chips part from detraccionEsConstancia: "pagado" counts as a constancia there,
        // but the state chip says "Registrado" only for the state constancia itself. The payment
        // chip follows pagoConfirmado.
        QTest::newRow("paid is not Registrado") << "cliente" << "pagado" << true << false << false
                                                << "Cliente|person_outline|3b82f6|Quién asume" << "Depositado|22c55e"
                                                << QStringList{"Pendiente", "Datos BN"};
        QTest::newRow("constancia") << "exonerada" << "CONSTANCIA" << true << false << false
                                    << "Exonerada|block_outlined|94a3b8|Quién asume" << "Depositado|22c55e"
                                    << QStringList{"Registrado"};
        // A pending designation replaces the label and tooltip and wins over the payment text, but
        // the icon and colour still come from the mode already stored.
        QTest::newRow("to designate, mode kept") << "empresa" << "sin_designar" << false << true << false
                                                 << "Designar|business_outlined|f59e0b|Designar quién asume"
                                                 << "Por designar|f59e0b" << QStringList{"Sin designar"};
        // A mode outside the known ones falls back to a grey "Pendiente" chip. The payment chip
        // does not depend on the mode and still says "Depositado".
        QTest::newRow("unknown mode") << "otro" << "pendiente" << true << false << false
                                      << "Pendiente|schedule_rounded|94a3b8|Quién asume" << "Depositado|22c55e"
                                      << QStringList{"Pendiente"};
    }
    // Flattens each chip into one string joined with "|", so a failing row shows all its parts
    // together. The final check uses contains(), which compares whole chips: its colour, icon and
    // tooltip must stay equal to those of the real "Datos BN" chip for the check to prove that it
    // is absent.
    void chips()
    {
        QFETCH(QString, modo);
        QFETCH(QString, estado);
        QFETCH(bool, pagado);
        QFETCH(bool, pendiente);
        QFETCH(bool, editable);
        DetraccionSpotItem d;
        d.modo = modo;
        d.estadoSpot = estado;
        d.pagoConfirmado = pagado;
        d.pendienteDesignacion = pendiente;
        d.puedeEditarModo = editable;
        // Drops the alpha byte and pads to six digits, so kNeutro, 0xFF777777, would read "777777"
        // and a colour with a small red part keeps its leading zeros.
        const auto hex = [](facets::Argb c) { return QString::number(c & 0xFFFFFF, 16).rightJustified(6, u'0'); };
        QFETCH(QString, asume);
        QFETCH(QString, pago);
        const DetraccionChip a = detraccionChipAsume(d);
        QCOMPARE(QStringList({a.label, a.icon, hex(a.color), a.tooltip}).join(u'|'), asume);
        const DetraccionChip p = detraccionChipPago(d);
        QCOMPARE(p.label + u'|' + hex(p.color), pago);
        QStringList estados;
        for (const DetraccionChip &c : detraccionChipsEstado(d, true))
            estados << c.label;
        QTEST(estados, "estados");
        // Without a callback the client's file is not offered.
        QVERIFY(!detraccionChipsEstado(d, false).contains(
            DetraccionChip{kDetraccionChipDatosBn, kDetraccionCeleste, QStringLiteral("account_balance_outlined"),
                           QStringLiteral("Cuenta BN y datos para que el cliente deposite")}));
    }

    // A reason for the lock takes the place of the usual tooltips listed in chips_data.
    void lockedTooltip()
    {
        DetraccionSpotItem d;
        d.modo = QStringLiteral("empresa");
        d.motivoBloqueoModo = QStringLiteral("Ya tiene constancia");
        QCOMPARE(detraccionChipAsume(d).tooltip, QStringLiteral("Ya tiene constancia"));
    }

    // Fills one item in three steps to prove the order of the fallbacks. The earlier fields stay
    // set, so each step also shows that the better source wins: voucher over constancia number for
    // the title, service code over "#id" for the second line, name over RUC for the client.
    // Numbers are trimmed before they are shown.
    void textosTarjeta()
    {
        DetraccionSpotItem d;
        QCOMPARE(detraccionFacturaTitulo(d), QStringLiteral("Sin comprobante"));
        QCOMPARE(detraccionMetaSecundaria(d), QStringLiteral("Sin expediente"));
        QCOMPARE(detraccionClienteLinea(d), QStringLiteral("Sin cliente"));
        d.nroConstancia = QStringLiteral(" 778 ");
        d.idServicio = 12;
        d.clienteRuc = QStringLiteral("20100070970");
        QCOMPARE(detraccionFacturaTitulo(d), QStringLiteral("Nro. 778"));
        QCOMPARE(detraccionMetaSecundaria(d), QStringLiteral("#12"));
        QCOMPARE(detraccionClienteLinea(d), QStringLiteral("20100070970"));
        d.nroComprobante = QStringLiteral(" F001-5 ");
        d.codigoServicio = QStringLiteral("EXP-9");
        d.clienteNombre = QStringLiteral("Andina SAC");
        QCOMPARE(detraccionFacturaTitulo(d), QStringLiteral("F001-5"));
        QCOMPARE(detraccionMetaSecundaria(d), QStringLiteral("EXP-9"));
        QCOMPARE(detraccionClienteLinea(d), QStringLiteral("Andina SAC"));
    }

    // Each filter, the search and the months, alone and together; the rows
    // keep the newest-first order.
    void filtros_data()
    {
        QTest::addColumn<QStringList>("meses");
        QTest::addColumn<int>("vista");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("pago");
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QList<qint64>>("filas");
        // An empty month list stands for no month filter at all, the only case here that lets row
        // 7, which has no date, through. Any chosen month excludes it.
        QTest::newRow("all months: rows without date too") << QStringList{} << 2 << "" << "" << ""
                                                           << QList<qint64>{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("March hides no-date and February") << QStringList{"2026-03"} << 2 << "" << "" << ""
                                                          << QList<qint64>{1, 2, 3, 4, 5};
        QTest::newRow("two months") << QStringList{"2026-02", "2026-03"} << 2 << "" << "" << ""
                                    << QList<qint64>{1, 2, 3, 4, 5, 6};
        // Row 7 is "exonerada" with no designation pending, so it is in neither this view nor the
        // next one; the two views together do not cover the whole list.
        QTest::newRow("Sin constancia") << QStringList{} << 0 << "" << "" << "" << QList<qint64>{1, 2, 3, 6};
        QTest::newRow("Registrada counts pagado") << QStringList{} << 1 << "" << "" << "" << QList<qint64>{4, 5};
        // The filter has a leading space and row 2's RUC a trailing one. Both sides must be
        // trimmed for row 2 to match.
        QTest::newRow("client RUC trimmed both sides") << QStringList{} << 2 << " 20100070970" << "" << ""
                                                       << QList<qint64>{1, 2, 4};
        QTest::newRow("por_pagar") << QStringList{} << 2 << "" << "por_pagar" << "" << QList<qint64>{1, 2, 6, 7};
        QTest::newRow("pagado") << QStringList{} << 2 << "" << "pagado" << "" << QList<qint64>{3, 4, 5};
        QTest::newRow("other payment value passes all") << QStringList{} << 2 << "" << "x" << ""
                                                        << QList<qint64>{1, 2, 3, 4, 5, 6, 7};
        // The leading space is ignored and case does not matter. Only row 5 has a voucher of the
        // E001 series.
        QTest::newRow("search by voucher") << QStringList{} << 2 << "" << "" << " e001" << QList<qint64>{5};
        QTest::newRow("search by state word") << QStringList{} << 2 << "" << "" << "SIN_DESIG" << QList<qint64>{6};
        // The text spans voucher, name and RUC. The "cliente 0" part comes from row 2's padded
        // RUC, whose last two characters are "0 ".
        QTest::newRow("search across fields") << QStringList{} << 2 << "" << "" << "f001-9 cliente 0 2010"
                                              << QList<qint64>{2};
        // Filters combine with "and": March leaves rows 1 to 5, the view drops 4 and 5, the client
        // drops 3, and the last two conditions keep both remaining rows.
        QTest::newRow("all together") << QStringList{"2026-03"} << 0 << "20100070970" << "por_pagar" << "f001"
                                      << QList<qint64>{1, 2};
        QTest::newRow("nothing") << QStringList{} << 1 << "" << "por_pagar" << "" << QList<qint64>{};
    }
    void filtros()
    {
        QFETCH(QStringList, meses);
        QFETCH(int, vista);
        QFETCH(QString, cliente);
        QFETCH(QString, pago);
        QFETCH(QString, busqueda);
        DetraccionesListado l;
        QList<DetraccionSpotItem> items = muestra();
        // Loaded in reverse so that the expected order can only come from DetraccionesListado,
        // which must also put the undated row last.
        std::reverse(items.begin(), items.end());
        l.setItems(items);
        l.setMeses(meses.isEmpty() ? MesesSeleccion() : MesesSeleccion(meses));
        DetraccionesFiltros f;
        f.vista = DetraccionVista(vista);
        // An empty column means the filter is left at its default rather than set to an empty
        // string.
        if (!cliente.isEmpty())
            f.cliente = cliente;
        if (!pago.isEmpty())
            f.pago = pago;
        QFETCH(QList<qint64>, filas);
        QCOMPARE(ids(l.vista(f, busqueda, kNeutro).filtrados), filas);
    }

    void kpi_data()
    {
        QTest::addColumn<int>("vista");
        QTest::addColumn<QString>("pago");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QStringList>("metricas"); // Detracciones, Total, Por depositar
        QTest::addColumn<QList<int>>("vistaCuentas"); // sin constancia, registrada
        QTest::addColumn<QString>("deposito");        // leader and share, filter on
        QTest::addColumn<int>("clientes");
        // Shares go by amount, not by number of rows: 195 of 255 is 76.5 %, shown as 76, whereas 4
        // rows of 7 would give 57. The view card counts rows 1, 2, 3 and 6 against 4 and 5.
        QTest::newRow("unfiltered: unpaid leads")
            << 2 << "" << "" << QStringList{"7", "S/ 255.00", "S/ 195.00"} << QList<int>{4, 2}
            << "Por depositar 76 off" << 3;
        // The totals shrink to rows 3, 4 and 5 (30 + 20 + 10 = 60), but the donut keeps all rows
        // as its base: 60 of 255 is 23.5 %, shown as 24. With nothing unpaid, "Por depositar" is a
        // dash instead of a zero amount.
        QTest::newRow("paid filter: the view card ignores it, the donut too")
            << 2 << "pagado" << "" << QStringList{"3", "S/ 60.00", "—"} << QList<int>{4, 2} << "Depositado 24 on" << 2;
        // Only rows 4 and 5 remain, both paid, so the donut reaches 100 %.
        QTest::newRow("view filter narrows the donut, not its own card")
            << 1 << "" << "" << QStringList{"2", "S/ 30.00", "—"} << QList<int>{4, 2} << "Depositado 100 off" << 2;
        // Rows 3 and 5 belong to this client, one in each view, hence 1 and 1. The client counts
        // ignore their own filter and still list three.
        QTest::newRow("client filter narrows every card but the client's")
            << 2 << "" << "20555555551" << QStringList{"2", "S/ 40.00", "—"} << QList<int>{1, 1}
            << "Depositado 100 off" << 3;
        // Both filters together match no row. The donut ignores the payment filter, so its base is
        // the 30 of rows 4 and 5; the chosen side has none of it, which gives a share of 0 rather
        // than no leader.
        QTest::newRow("nothing shown: dashes") << 1 << "por_pagar" << "" << QStringList{"—", "—", "—"}
                                               << QList<int>{4, 2} << "Por depositar 0 on" << 0;
    }
    void kpi()
    {
        QFETCH(int, vista);
        QFETCH(QString, pago);
        QFETCH(QString, cliente);
        QFETCH(QStringList, metricas);
        QFETCH(QList<int>, vistaCuentas);
        DetraccionesListado l;
        l.setItems(muestra());
        DetraccionesFiltros f;
        f.vista = DetraccionVista(vista);
        if (!pago.isEmpty())
            f.pago = pago;
        if (!cliente.isEmpty())
            f.cliente = cliente;
        const DetraccionesVistaDatos v = l.vista(f, {}, kNeutro);
        // Amounts are compared after the locale's symbol.
        const auto sinSimbolo = [](QString s) { return s.replace(QRegularExpression(QStringLiteral("^\\S+\\s")), "S/ "); };
        // sinSimbolo swaps whatever precedes the first space for "S/ ", so "PEN 255.00" would also
        // compare equal. The dash has no space and passes unchanged. The extra parentheses keep
        // the macro from splitting the braced list at its commas.
        QCOMPARE((QStringList{v.detracciones, sinSimbolo(v.totalDetraccion), sinSimbolo(v.porDepositar)}), metricas);
        QCOMPARE(v.detraccionesDetalle.has_value(), v.detracciones != QStringLiteral("—"));
        QCOMPARE((QList<int>{v.vistaCard.nA, v.vistaCard.nB}), vistaCuentas);
        QCOMPARE(v.vistaCard.vistaActual, vista);
        // Packs the leader's label, its rounded share and the filter flag into one string, as in
        // "Por depositar 76 off". A missing leader reads "none" instead of being dereferenced.
        const QString deposito = (v.pagoCard.leader ? v.pagoCard.leader->label + u' ' + QString::number(v.pagoCard.leader->share)
                                                    : QStringLiteral("none"))
                                 + (v.pagoCard.filterActive ? QStringLiteral(" on") : QStringLiteral(" off"));
        QTEST(deposito, "deposito");
        QTEST(int(v.clientes.conteos.size()), "clientes");
        // The menu must keep its three entries, with the one for all payments first, whatever
        // filter is active.
        QCOMPARE(v.pagoCard.menu.size(), 3);
        QCOMPARE(v.pagoCard.menu.at(0).value.toString(), QStringLiteral("__todos__"));
    }

    // Without a payment filter the donut shows unpaid in amber, then paid in green. With one, the
    // chosen side moves to the front in its own colour, which also tints the card, and the rest
    // turns neutral.
    void depositoColores()
    {
        DetraccionesListado l;
        l.setItems(muestra());
        DetraccionesFiltros f;
        const facets::FacetCard sin = l.vista(f, {}, kNeutro).pagoCard;
        QVERIFY(sin.segments);
        QCOMPARE(sin.segments->size(), 2);
        QCOMPARE(sin.segments->at(0).color, kDetraccionAmbar);
        QCOMPARE(sin.segments->at(1).color, kDetraccionVerde);
        f.pago = QStringLiteral("pagado");
        const facets::FacetCard con = l.vista(f, {}, kNeutro).pagoCard;
        QCOMPARE(con.tint, kDetraccionVerde);
        QCOMPARE(con.segments->at(0).color, kDetraccionVerde);
        QCOMPARE(con.segments->at(1).color, kNeutro);
    }

    // The selection takes only company-pending rows, survives filters (a row
    // hidden is not sent, and counts again once shown) and a reload keeps the
    // ids still listed, counting only those still eligible.
    void seleccion()
    {
        DetraccionesListado l;
        QList<DetraccionSpotItem> items = muestra();
        l.setItems(items);
        // Offers every row once and lets the list refuse. Row 3 is the client's, row 4 has the
        // mode empresa but already a constancia, and row 6 still awaits its designation.
        for (const DetraccionSpotItem &d : items)
            l.alternarSeleccion(d);
        QCOMPARE(l.seleccion(), (QSet<qint64>{1, 2}));
        DetraccionesFiltros f;
        DetraccionesVistaDatos v = l.vista(f, {}, kNeutro);
        QCOMPARE(v.seleccionadasTxt, (QList<qint64>{1, 2}));
        // 100 of row 1 plus 50 of row 2. The formatted text is checked by its ending only, since
        // the symbol in front depends on the locale.
        QCOMPARE(v.sumaSeleccionadas, Decimal::fromInteger(150));
        QVERIFY(detraccionSumaSeleccion(v.seleccionadasTxt, v.sumaSeleccionadas).endsWith(QStringLiteral("150.00")));
        QCOMPARE(detraccionSumaSeleccion({}, Decimal()), QStringLiteral("—"));
        // The search hides row 1, so only row 2 is offered for sending although both stay
        // selected.
        QCOMPARE(l.vista(f, QStringLiteral("F001-9"), kNeutro).seleccionadasTxt, (QList<qint64>{2}));
        f.pago = QStringLiteral("pagado");
        QVERIFY(l.vista(f, {}, kNeutro).seleccionadasTxt.isEmpty());
        f = {};
        QCOMPARE(l.vista(f, {}, kNeutro).seleccionadasTxt, (QList<qint64>{1, 2}));

        // Reload: row 1 got its constancia, row 2 is gone.
        items[0].estadoSpot = QStringLiteral("constancia");
        // Index 1 holds id 2, so ids and positions differ by one here.
        items.removeAt(1);
        l.setItems(items);
        QCOMPARE(l.seleccion(), (QSet<qint64>{1}));
        QVERIFY(l.vista(f, {}, kNeutro).seleccionadasTxt.isEmpty());
        // Refusing works both ways: an ineligible row is not added, and one already selected is
        // not removed by this call either. Only limpiarSeleccion() below clears it.
        l.alternarSeleccion(items[0]); // no longer eligible: nothing changes
        QCOMPARE(l.seleccion(), (QSet<qint64>{1}));
        l.limpiarSeleccion();
        QVERIFY(l.seleccion().isEmpty());
    }

    void filtrosActivos()
    {
        DetraccionesFiltros f;
        QVERIFY(!f.activos());
        // A client filter of blanks does not count as active, in line with the trimming done when
        // filtering.
        f.cliente = QStringLiteral("  ");
        QVERIFY(!f.activos());
        f.vista = DetraccionVista::sinConstancia;
        QVERIFY(f.activos());
        f = {};
        f.pago = QStringLiteral("pagado");
        QVERIFY(f.activos());
    }

    // What a reload tells of a mode change, by the service's id.
    void cambioDeModo_data()
    {
        QTest::addColumn<QString>("antes"); // modo|pendiente, "" when the row is absent
        QTest::addColumn<QString>("ahora");
        QTest::addColumn<int>("kind");
        using M = IssueMatch<DetraccionResolverResult>;
        // For "found", the row must now have the wanted mode with no designation pending, and must
        // not have been so before. The mode compares without regard to case, as the next row
        // shows.
        QTest::newRow("now designated with the mode") << "|1" << "empresa|0" << int(M::Kind::found);
        QTest::newRow("changed from client") << "cliente|0" << "Empresa|0" << int(M::Kind::found);
        QTest::newRow("still as before") << "cliente|0" << "cliente|0" << int(M::Kind::none);
        QTest::newRow("mode set but still pending") << "|1" << "empresa|1" << int(M::Kind::none);
        // A missing row proves neither success nor failure, so the answer is ambiguous, not none.
        QTest::newRow("row gone") << "cliente|0" << "" << int(M::Kind::ambiguous);
        // The wanted state was there before the send, so the reload cannot tell whether the send
        // did anything.
        QTest::newRow("already so before the send") << "empresa|0" << "empresa|0" << int(M::Kind::ambiguous);
    }
    void cambioDeModo()
    {
        QFETCH(QString, antes);
        QFETCH(QString, ahora);
        // Turns "modo|pendiente" into a loaded list: "|1" gives an empty mode with the designation
        // pending, and an empty string leaves the row out.
        const auto lista = [](const QString &s) {
            DetraccionesLista l;
            // A bystander in both lists, already with the mode empresa. If the lookup did not go
            // by service id, this row could be taken for the changed one.
            DetraccionSpotItem otro;
            otro.idResolucion = 1;
            otro.idServicio = 99;
            otro.modo = QStringLiteral("empresa");
            l.items << otro;
            if (!s.isEmpty()) {
                DetraccionSpotItem d;
                d.idResolucion = 5; // the row's own id differs from its service's
                d.idServicio = 40;
                d.modo = s.section(u'|', 0, 0);
                d.pendienteDesignacion = s.section(u'|', 1, 1) == QLatin1String("1");
                l.items << d;
            }
            return l;
        };
        // Looks up service 40, while the row's resolution id is 5. Any record returned must carry
        // that 5, which shows that the service id was not copied into it.
        const IssueMatch<DetraccionResolverResult> m =
            detraccion_envios::cambioDeModo(lista(antes), lista(ahora), 40, QStringLiteral("empresa"));
        QTEST(int(m.kind), "kind");
        if (m.record)
            QCOMPARE(m.record->idResolucion, 5);
    }
};

KORVAN_TEST_MAIN(TestDetraccionesListado)

} // namespace tst_detracciones_listado

#include "tst_detracciones_listado.moc"
