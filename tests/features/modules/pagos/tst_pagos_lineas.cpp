/*
 * Checks how expenses and payments become the lines and groups of the payments listing. The tests
 * fill a PagosListas with plain expenses, plain payments and payments grouped with their expenses,
 * index it through PagosCtrlLookup::from, and compare what the domain functions return. Lines are
 * identified by claveLineaOperacionGasto, whose key says which operation a line belongs to; groups
 * are identified by dossier or payment keys, which the expanded state also uses. Expected lists
 * are compared in order, so they fix the sorting as well as the content.
 */
#include "features/modules/pagos/domain/pagos_claves_expandidas.h"
#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/domain/pagos_lineas_operacion.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_pagos_lineas {

namespace {

// The parsed optional is dereferenced without a check, so pass only text that is a valid decimal
// number.
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// An expense with nothing paid: the pending amount equals the total. Links, applied amount and
// service code are left unset for each test to fill.
GastoPendiente gasto(qint64 id, const char *total = "100")
{
    GastoPendiente g;
    g.idGasto = id;
    g.montoTotal = dec(total);
    g.pendiente = dec(total);
    return g;
}

Pago pago(qint64 id, const QString &estado, std::optional<QDate> fecha = std::nullopt)
{
    Pago p;
    p.idPago = id;
    p.estado = estado;
    p.fechaPago = fecha;
    return p;
}

// Sets the amount one payment applies to the expense; the total stays at 100, so the two can
// differ as in a partial payment.
GastoPendiente aplicado(qint64 id, const char *monto)
{
    GastoPendiente g = gasto(id);
    g.montoAplicadoEnPago = dec(monto);
    return g;
}

PagoConGastosGrupo grupo(const Pago &p, QList<GastoPendiente> gastos)
{
    return PagoConGastosGrupo{p, std::move(gastos)};
}

// Keeps the input order, so comparing the result checks both which lines exist and how they are
// sorted.
QStringList claves(const QList<GastoPendiente> &lineas)
{
    QStringList out;
    for (const GastoPendiente &l : lineas)
        out << claveLineaOperacionGasto(l);
    return out;
}

QJsonObject origen(const char *o)
{
    return QJsonObject{{QStringLiteral("origen"), QString::fromLatin1(o)}};
}

} // namespace

// Each test builds its own PagosListas and lookup, so none depends on another having run. Qt Test
// pairs every x_data slot with x by name.
class TstPagosLineas : public QObject
{
    Q_OBJECT
private slots:
    void claveLinea_data();
    void claveLinea();
    void lineasDesdeGrupos();
    void ordenLineas();
    void merge_data();
    void merge();
    void lookups();
    void fechaYBorradorActivo();
    void soloLectura_data();
    void soloLectura();
    void expedienteKeyYLabel_data();
    void expedienteKeyYLabel();
    void ordenExpedientes();
    void gruposPagado();
    void expansion();
};

// The key takes the first source that applies: draft id, confirmed reference, applied amount, then
// "g" for none. An id of -1 means the test leaves the field unset, whereas 0 is really stored and
// must be treated as no draft.
void TstPagosLineas::claveLinea_data()
{
    QTest::addColumn<qint64>("borrador");
    QTest::addColumn<qint64>("referencia");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("clave");
    QTest::newRow("draft") << qint64(7) << qint64(9) << "150" << "15@bor:7";
    QTest::newRow("confirmed") << qint64(-1) << qint64(9) << "" << "15@conf:9";
    QTest::newRow("draft 0 falls to confirmed") << qint64(0) << qint64(9) << "" << "15@conf:9";
    QTest::newRow("applied whole keeps .0") << qint64(-1) << qint64(-1) << "150" << "15@apl:150.0";
    QTest::newRow("applied with cents") << qint64(-1) << qint64(-1) << "12.35" << "15@apl:12.35";
    // An amount has to be above 0.01 to count as applied, so exactly one cent falls through to the
    // "g" key.
    QTest::newRow("applied one cent is none") << qint64(-1) << qint64(-1) << "0.01" << "15@g";
    QTest::newRow("nothing") << qint64(-1) << qint64(-1) << "" << "15@g";
}

void TstPagosLineas::claveLinea()
{
    QFETCH(qint64, borrador);
    QFETCH(qint64, referencia);
    QFETCH(QString, monto);
    QFETCH(QString, clave);
    GastoPendiente g = gasto(15);
    if (borrador >= 0)
        g.idPagoBorrador = borrador;
    if (referencia >= 0)
        g.idPagoReferenciaComprobantes = referencia;
    if (!monto.isEmpty())
        g.montoAplicadoEnPago = Decimal::fromString(monto);
    QCOMPARE(claveLineaOperacionGasto(g), clave);
}

void TstPagosLineas::lineasDesdeGrupos()
{
    PagosListas l;
    GastoPendiente base = gasto(15);
    base.descripcion = QStringLiteral("Peaje");
    l.gastos = {base};
    const QDate d(2025, 3, 10);
    // Payment 7 checks that the state is trimmed and compared without case, and lists expense 15
    // twice to check that repeats collapse. Payment 11 is void and payment 12 applies 0, so
    // neither may give a line.
    l.pagosAgrupados = {
        grupo(pago(7, QStringLiteral(" Borrador "), d), {aplicado(15, "40"), aplicado(15, "40")}),
        grupo(pago(9, QStringLiteral("confirmado"), d), {aplicado(15, "60"), aplicado(30, "25")}),
        grupo(pago(11, QStringLiteral("anulado"), d), {aplicado(15, "10")}),
        grupo(pago(12, QStringLiteral("confirmado"), d), {aplicado(40, "0")}),
    };
    const auto ctrl = PagosCtrlLookup::from(l);
    const QList<GastoPendiente> lineas = fuenteGastosParaListado(*ctrl, PagosListadoVista::pagados);
    // One line per operation; the void payment and the line without any amount give none.
    QCOMPARE(claves(lineas), (QStringList{"15@conf:9", "30@conf:9", "15@bor:7"}));
    // The controller's copy is the base; the payment's amount moves into what is paid.
    QCOMPARE(lineas.at(0).descripcion, std::optional<QString>(QStringLiteral("Peaje")));
    // The confirmed amount of 60 goes to the paid field and the draft amount of 40 to the draft
    // field. The repeated draft row is not added up: 40, not 80.
    QCOMPARE(lineas.at(0).pagado, dec("60"));
    QCOMPARE(lineas.at(2).montoEnBorrador, dec("40"));
    // Only inside a group: the group's own copy.
    QCOMPARE(lineas.at(1).idGasto, qint64(30));
    // The two lookups differ: gastoEnIndice also finds expenses that exist only inside a payment
    // group, while gastoPorId does not find this one.
    QCOMPARE(ctrl->gastoEnIndice(30)->idGasto, qint64(30));
    QVERIFY(!ctrl->gastoPorId(30));
    // Outside "Pagados" the source is the controller's expenses.
    QCOMPARE(claves(fuenteGastosParaListado(*ctrl, PagosListadoVista::porPagar)), QStringList{"15@g"});
}

void TstPagosLineas::ordenLineas()
{
    PagosListas l;
    const QDate marzo(2025, 3, 10);
    // Expense 1 is in payments 6 and 2 and must give two lines, told apart by the payment in the
    // key. Payment 4 lists 9 before 2 to show that the input order inside a group is not kept.
    l.pagosAgrupados = {
        grupo(pago(3, QStringLiteral("confirmado")), {aplicado(8, "5")}),
        grupo(pago(4, QStringLiteral("confirmado"), marzo), {aplicado(9, "5"), aplicado(2, "5")}),
        grupo(pago(5, QStringLiteral("confirmado"), marzo), {aplicado(7, "5")}),
        grupo(pago(6, QStringLiteral("confirmado")), {aplicado(1, "5")}),
        grupo(pago(2, QStringLiteral("borrador"), QDate(2025, 4, 1)), {aplicado(1, "5")}),
    };
    const auto ctrl = PagosCtrlLookup::from(l);
    // Later date first; same date by payment id then expense id; undated lines last by payment id.
    // Expense 1 of the undated payment 6 takes the date of its first group (payment 6, none).
    QCOMPARE(claves(lineasAplicacionesDesdeGrupos(*ctrl, {})),
             (QStringList{"1@bor:2", "7@conf:5", "2@conf:4", "9@conf:4", "1@conf:6", "8@conf:3"}));
}

// A detraccion_spot origin wins from whichever side has it; otherwise the base's map is kept, and
// the line's is used only when the base has none. An empty column leaves that field unset.
void TstPagosLineas::merge_data()
{
    QTest::addColumn<QString>("baseOrigen");
    QTest::addColumn<QString>("lineaOrigen");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("spot base wins") << "detraccion_spot" << "otro" << "10" << "detraccion_spot";
    QTest::newRow("base map kept") << "factura" << "otro" << "10" << "factura";
    QTest::newRow("spot line over base") << "factura" << "detraccion_spot" << "10" << "detraccion_spot";
    QTest::newRow("line map without base") << "" << "otro" << "" << "otro";
    QTest::newRow("neither") << "" << "" << "" << "";
}

void TstPagosLineas::merge()
{
    QFETCH(QString, baseOrigen);
    QFETCH(QString, lineaOrigen);
    QFETCH(QString, monto);
    QFETCH(QString, esperado);
    // The base has a draft link and the line a confirmed one, so the result shows which copy the
    // links came from.
    GastoPendiente base = gasto(15);
    base.tipoGasto = QStringLiteral("recurrente");
    base.idPagoBorrador = 3;
    if (!baseOrigen.isEmpty())
        base.metaJson = origen(baseOrigen.toLatin1().constData());
    GastoPendiente linea = gasto(15);
    linea.tipoGasto = QStringLiteral(" eventual ");
    linea.idPagoReferenciaComprobantes = 9;
    if (!lineaOrigen.isEmpty())
        linea.metaJson = origen(lineaOrigen.toLatin1().constData());
    if (!monto.isEmpty())
        linea.montoAplicadoEnPago = Decimal::fromString(monto);
    const GastoPendiente m = mergeLineaGastoEnOperacion(base, linea);
    // A missing map gives a null QString, which Qt treats as equal to the empty text expected in
    // the last row.
    QCOMPARE(m.metaJson ? m.metaJson->value("origen").toString() : QString(), esperado);
    // Without an applied amount the line is not a payment operation, so the base keeps its draft 3
    // and its type. With one, the line's values replace them, and the type is trimmed on the way.
    if (monto.isEmpty()) {
        QCOMPARE(m.idPagoBorrador, std::optional<qint64>(3));
        QCOMPARE(m.tipoGasto, QStringLiteral("recurrente"));
    } else {
        // The operation's links and type come from the payment's copy, a missing one cleared.
        QCOMPARE(m.montoAplicadoEnPago, Decimal::fromString(monto));
        QCOMPARE(m.tipoGasto, QStringLiteral("eventual"));
        QVERIFY(!m.idPagoBorrador);
        QCOMPARE(m.idPagoReferenciaComprobantes, std::optional<qint64>(9));
    }
}

void TstPagosLineas::lookups()
{
    PagosListas l;
    // Payment 5 exists twice with different state and concept, so the concept shows which copy a
    // lookup returned.
    Pago plano = pago(5, QStringLiteral("borrador"));
    plano.concepto = QStringLiteral("plano");
    Pago agrupado = pago(5, QStringLiteral("confirmado"));
    agrupado.concepto = QStringLiteral("agrupado");
    l.pagos = {plano};
    l.pagosAgrupados = {grupo(agrupado, {aplicado(20, "30")}), grupo(pago(6, QStringLiteral("confirmado")), {aplicado(20, "50")})};
    const auto ctrl = PagosCtrlLookup::from(l);

    // The plain list first, unless the cached map (a group replaces a plain payment).
    QCOMPARE(pagoDesdeListasPagos(*ctrl, 5)->concepto, std::optional<QString>(QStringLiteral("plano")));
    QCOMPARE(pagoDesdeListasPagosCached(*ctrl, 5)->concepto, std::optional<QString>(QStringLiteral("agrupado")));
    QVERIFY(!pagoDesdeListasPagos(*ctrl, 99));

    // Without ids: the group whose applied amount is within 0.01; the cached form takes the first group.
    GastoPendiente linea = aplicado(20, "50.005");
    // 50.005 is 0.005 away from the 50 of payment 6 and far from the 30 of payment 5. The cached
    // form does not compare amounts and returns payment 5, so the two forms are not
    // interchangeable for lines without ids.
    QCOMPARE(pagoOperacionDeLinea(*ctrl, linea)->idPago, qint64(6));
    QCOMPARE(pagoOperacionDeLineaCached(*ctrl, linea)->idPago, qint64(5));
    linea.montoAplicadoEnPago = dec("45");
    // 45 is 5 away from the nearest amount, so no payment matches, although expense 20 is in both
    // groups.
    QVERIFY(!pagoOperacionDeLinea(*ctrl, linea));
    linea.montoAplicadoEnPago = dec("0.01");
    // One cent does not count as an applied amount, so even the cached form finds nothing.
    QVERIFY(!pagoOperacionDeLineaCached(*ctrl, linea));
    linea.idPagoBorrador = 5;
    // Once the line has a payment id, the amount no longer matters: it is still 0.01 here and
    // payment 5 is found.
    QCOMPARE(pagoOperacionDeLinea(*ctrl, linea)->concepto, std::optional<QString>(QStringLiteral("plano")));
    // Without a payment the state is deduced from the line's draft link; a payment passed in
    // overrides that link. With neither, the state is empty.
    QCOMPARE(estadoOperacionPagoDeLinea(linea, nullptr), QStringLiteral("borrador"));
    QCOMPARE(estadoOperacionPagoDeLinea(linea, &agrupado), QStringLiteral("confirmado"));
    QCOMPARE(estadoOperacionPagoDeLinea(gasto(1), nullptr), QString());
    // The voucher's payment: the confirmed reference before the draft, grouped payments only.
    linea.idPagoReferenciaComprobantes = 6;
    QCOMPARE(pagoDesdeGastoEnGrupos(*ctrl, linea)->idPago, qint64(6));
    // The order is the reverse of the voucher lookup above: here draft 5 goes before reference 6.
    QCOMPARE(idPagoOperacionDeGasto(linea), std::optional<qint64>(5));
}

void TstPagosLineas::fechaYBorradorActivo()
{
    PagosListas l;
    l.pagos = {pago(1, QStringLiteral("confirmado")), pago(2, QStringLiteral("borrador"), QDate(2025, 2, 2))};
    l.pagosAgrupados = {grupo(pago(3, QStringLiteral("confirmado"), QDate(2025, 3, 3)), {aplicado(10, "5")}),
                        grupo(pago(4, QStringLiteral("borrador"), QDate(2025, 4, 4)), {aplicado(10, "5")})};
    const auto ctrl = PagosCtrlLookup::from(l);
    GastoPendiente g = gasto(10);
    // The reference has no date, the draft has one.
    g.idPagoReferenciaComprobantes = 1;
    g.idPagoBorrador = 2;
    QCOMPARE(fechaPagoParaGasto(*ctrl, g), std::optional<QDate>(QDate(2025, 2, 2)));
    // Neither known: the first group holding the expense.
    g.idPagoBorrador = 77;
    // Expense 10 is in groups 3 and 4. The first in list order gives March 3, not the later April
    // date.
    QCOMPARE(fechaPagoParaGasto(*ctrl, g), std::optional<QDate>(QDate(2025, 3, 3)));
    QCOMPARE(fechaPagoParaGasto(*ctrl, gasto(11)), std::nullopt);
    // The shown date falls back to the expense's own.
    GastoPendiente suelto = gasto(11);
    suelto.fechaGasto = QDate(2025, 1, 9);
    QCOMPARE(fechaColumnaPagosEfectivaCached(*ctrl, suelto), std::optional<QDate>(QDate(2025, 1, 9)));

    GastoPendiente activo = gasto(10);
    // Being inside draft group 4 is not enough: until the expense has an amount in draft there is
    // no active draft. After that, group 3 is skipped because it is confirmed.
    QCOMPARE(idPagoBorradorActivo(*ctrl, activo), std::nullopt);
    activo.montoEnBorrador = dec("5");
    QCOMPARE(idPagoBorradorActivo(*ctrl, activo), std::optional<qint64>(4));
    activo.idPagoBorrador = 8;
    // The expense's own link wins over the groups, even though no payment 8 is in the lists.
    QCOMPARE(idPagoBorradorActivo(*ctrl, activo), std::optional<qint64>(8));
}

// In "Pagados", a confirmed reference with an applied amount is enough, and so is a confirmed
// payment without an amount. The reference alone is not. View 1 is "Por pagar", where nothing is
// locked.
void TstPagosLineas::soloLectura_data()
{
    QTest::addColumn<int>("vista");
    QTest::addColumn<bool>("conPago");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<bool>("soloLectura");
    QTest::newRow("confirmed line with amount") << 2 << false << "20" << true;
    QTest::newRow("known payment without amount") << 2 << true << "" << true;
    QTest::newRow("neither") << 2 << false << "" << false;
    QTest::newRow("outside Pagados") << 1 << true << "20" << false;
}

void TstPagosLineas::soloLectura()
{
    QFETCH(int, vista);
    QFETCH(bool, conPago);
    QFETCH(QString, monto);
    QFETCH(bool, soloLectura);
    GastoPendiente g = gasto(3);
    g.idPagoReferenciaComprobantes = 9;
    if (!monto.isEmpty())
        g.montoAplicadoEnPago = Decimal::fromString(monto);
    // The capital letter checks that the state is compared without case.
    const Pago p = pago(9, QStringLiteral("Confirmado"));
    QCOMPARE(esLineaSoloLecturaPagoConfirmado(g, conPago ? &p : nullptr, PagosListadoVista(vista), false), soloLectura);
    // A draft is never read-only.
    const Pago borrador = pago(9, QStringLiteral("borrador"));
    // Runs for every data row, so the draft state must also win over a line that has both a
    // reference and an applied amount.
    QVERIFY(!esLineaSoloLecturaPagoConfirmado(g, &borrador, PagosListadoVista::pagados, false));
}

// The key is the trimmed code in lower case, while text and label keep its capitals. An eventual
// expense without a code gets one from its id padded to eight digits: 57 gives EVE-00000057. That
// type is matched exactly, so "Eventual" falls to no dossier.
void TstPagosLineas::expedienteKeyYLabel_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("label");
    QTest::newRow("service code") << "  SRV-12 " << "recurrente" << "exp:srv-12" << "SRV-12" << "SRV-12";
    QTest::newRow("eventual") << "" << "eventual" << "exp:eve-00000057" << "EVE-00000057" << "EVE-00000057";
    QTest::newRow("Eventual capital") << "" << "Eventual" << "__sin_exp__" << "—" << "Sin expediente";
    QTest::newRow("blank code") << "   " << "recurrente" << "__sin_exp__" << "—" << "Sin expediente";
}

void TstPagosLineas::expedienteKeyYLabel()
{
    QFETCH(QString, codigo);
    QFETCH(QString, tipo);
    QFETCH(QString, key);
    QFETCH(QString, texto);
    QFETCH(QString, label);
    GastoPendiente g = gasto(57);
    g.tipoGasto = tipo;
    // An empty code leaves the field unset, while the blank one is stored; both must count as
    // having no code.
    if (!codigo.isEmpty())
        g.servicioCodigo = codigo;
    QCOMPARE(pagarExpedienteKey(g), key);
    QCOMPARE(textoExpedienteGasto(g), texto);
    QCOMPARE(pagarExpedienteLabel(key, {g}), label);
    // Without an expense the key speaks for itself.
    QCOMPARE(pagarExpedienteLabel(QStringLiteral("exp:eve-00000012"), {}), QStringLiteral("EVE-00000012"));
    // The original capitals cannot be recovered from a key, so a service code stays in lower case;
    // the eventual form is put back in capitals.
    QCOMPARE(pagarExpedienteLabel(QStringLiteral("exp:srv-9"), {}), QStringLiteral("srv-9"));
}

void TstPagosLineas::ordenExpedientes()
{
    const auto conServicio = [](qint64 id, const char *codigo, qint64 servicio) {
        GastoPendiente g = gasto(id);
        g.servicioCodigo = QString::fromLatin1(codigo);
        g.idServicio = servicio;
        return g;
    };
    const auto eventual = [](qint64 id) {
        GastoPendiente g = gasto(id);
        g.tipoGasto = QStringLiteral("eventual");
        return g;
    };
    GastoPendiente sinExp = gasto(99);
    GastoPendiente srv12b = conServicio(5, " srv-12 ", 10);
    // The input is shuffled on purpose of the expected order: no dossier first, then services by
    // descending service id, then eventual expenses by ascending id. B-1 has service id 0 and so
    // closes the services.
    const QList<GastoPendiente> gastos{eventual(34),          conServicio(1, "SRV-7", 7), conServicio(2, "SRV-12", 25),
                                       eventual(12),          sinExp,                     srv12b,
                                       conServicio(3, "B-1", 0)};
    const QList<PagosGrupoExpediente> grupos = orderedExpedienteGroups(gastos);
    QStringList keys;
    for (const PagosGrupoExpediente &g : grupos)
        keys << g.first;
    QCOMPARE(keys, (QStringList{"__sin_exp__", "exp:srv-12", "exp:srv-7", "exp:b-1", "exp:eve-00000012",
                                "exp:eve-00000034"}));
    // Both spellings of one code share a dossier, in input order; the label is the first one's.
    QCOMPARE(grupos.at(1).second.size(), 2);
    QCOMPARE(grupos.at(1).second.at(1).idGasto, qint64(5));
    QCOMPARE(pagarExpedienteLabel(QStringLiteral("exp:srv-12"), gastos), QStringLiteral("SRV-12"));
    const QList<GastoPendiente> soloB{srv12b};
    // The optional third list is searched before the full one, so the label follows the spelling
    // of the rows in that group, trimmed.
    QCOMPARE(pagarExpedienteLabel(QStringLiteral("exp:srv-12"), gastos, &soloB), QStringLiteral("srv-12"));
    // The two rows have service ids 25 and 10; the group's creation order is 10, not the first
    // row's 25. It still exceeds the 7 of srv-7, which puts srv-12 ahead.
    QCOMPARE(ordenCreacionServicioExpediente(grupos.at(1).second), qint64(10));
    QHash<QString, QList<GastoPendiente>> porKey;
    for (const PagosGrupoExpediente &g : grupos)
        porKey.insert(g.first, g.second);
    // A negative result places the first key before the second, as in the list checked above.
    QVERIFY(compareExpedienteKeysPorCreacion("exp:srv-12", "exp:srv-7", porKey, gastos) < 0);
    QVERIFY(compareExpedienteKeysPorCreacion("exp:eve-00000034", "__sin_exp__", porKey, gastos) > 0);
    QCOMPARE(pagoSubgrupoKey(QStringLiteral("exp:srv-7"), 41), QStringLiteral("exp:srv-7::pago::41"));
}

void TstPagosLineas::gruposPagado()
{
    PagosListas l;
    // Groups 5 and 6 carry no expenses: they only supply the payment and its date, and the rows
    // reach them by reference. Payment 7 is only in the plain list and must be found there too.
    l.pagosAgrupados = {grupo(pago(8, QStringLiteral("confirmado"), QDate(2025, 5, 1)), {aplicado(30, "0.5")}),
                        grupo(pago(5, QStringLiteral("confirmado"), QDate(2025, 5, 1)), {}),
                        grupo(pago(6, QStringLiteral("confirmado")), {})};
    l.pagos = {pago(7, QStringLiteral("confirmado"), QDate(2025, 5, 1))};
    const auto ctrl = PagosCtrlLookup::from(l);
    GastoPendiente porReferencia = gasto(4);
    // A draft id of 0 counts as none, so this expense goes to payment 5 through its reference.
    porReferencia.idPagoBorrador = 0;
    porReferencia.idPagoReferenciaComprobantes = 5;
    GastoPendiente otraDeCinco = gasto(2);
    otraDeCinco.idPagoReferenciaComprobantes = 5;
    GastoPendiente deSiete = gasto(1);
    deSiete.idPagoReferenciaComprobantes = 7;
    GastoPendiente sinFecha = gasto(3);
    sinFecha.idPagoReferenciaComprobantes = 6;
    // One cent is no applied amount, so this row has no payment and stays a flat entry under its
    // own line key.
    GastoPendiente plano = aplicado(9, "0.01");
    // It has no ids and its 0.02 is far from the 0.5 applied in payment 8, yet it joins that
    // group: the grouping goes by the expense, not by the amount.
    GastoPendiente aplicadoAOcho = aplicado(30, "0.02");
    const QList<PagosGrupoPagoListado> grupos =
        gruposPagadoListadoPlano(*ctrl, {porReferencia, plano, deSiete, sinFecha, otraDeCinco, aplicadoAOcho});
    QStringList claves;
    for (const PagosGrupoPagoListado &g : grupos)
        claves << g.clave;
    // Same date: higher payment first; undated groups after every dated one.
    QCOMPARE(claves, (QStringList{"pagado::pago::8", "pagado::pago::7", "pagado::pago::5", "pagado::pago::6",
                                  "plano:9@g"}));
    // Inside a group: by expense id, whatever the listing order.
    QCOMPARE(grupos.at(2).gastos.size(), 2);
    QCOMPARE(grupos.at(2).gastos.at(0).idGasto, qint64(2));
    QVERIFY(grupos.at(2).esGrupoPago);
    QVERIFY(!grupos.at(4).esGrupoPago);
    QCOMPARE(grupos.at(4).idPago, std::nullopt);
}

void TstPagosLineas::expansion()
{
    PagosClavesExpandidas abiertos;
    // The spy must exist before the first toggle, because it records only signals emitted after it
    // is connected.
    QSignalSpy spy(&abiertos, &PagosClavesExpandidas::changed);
    // This gives "pagado::pago::8", the same key that gruposPagadoListadoPlano builds for payment
    // 8. If either format changes alone, open groups close on reload.
    const QString clave = pagoSubgrupoKey(QStringLiteral("pagado"), 8);
    QVERIFY(!abiertos.contiene(clave));
    abiertos.alternar(clave);
    QVERIFY(abiertos.contiene(clave));
    // The group's key is the payment's, so the same group after a reload is still open.
    PagosListas l;
    l.pagosAgrupados = {grupo(pago(8, QStringLiteral("confirmado")), {aplicado(1, "5")})};
    const auto recargado = PagosCtrlLookup::from(l);
    const QList<PagosGrupoPagoListado> grupos =
        gruposPagadoListadoPlano(*recargado, lineasAplicacionesDesdeGrupos(*recargado, lineaAplicacionEnListadoPagados));
    QCOMPARE(grupos.size(), 1);
    QVERIFY(abiertos.contiene(grupos.first().clave));
    abiertos.alternar(clave);
    QVERIFY(abiertos.claves().isEmpty());
    // One signal per toggle, opening and closing; asking contiene() emits none.
    QCOMPARE(spy.count(), 2);
}

// The class is declared in this .cpp, so its .moc file has to be included after it for the
// Q_OBJECT code to link.
KORVAN_TEST_MAIN(TstPagosLineas)

} // namespace tst_pagos_lineas

#include "tst_pagos_lineas.moc"
