/*
 * Data-driven Qt tests for which services and draft collections can be selected together, and for
 * what the action button then shows. Rows splice JSON fragments into a CobrosFixture, whose
 * listing is passed with each tick to a CobrosSeleccion; CobrosFab::para then turns listing and
 * selection into the button's type, label and amount. The later tests skip the selection and call
 * the cobros_reglas helpers that rebuild a service, find an account or propose a collection type.
 * Fixture and selection are built afresh for each row, so no state passes between rows, but the
 * order of ticks within a row matters.
 */
#include "features/modules/finanzas/cobros_seleccion.h"

#include "cobros_fixture.h"
#include "core/formatting/app_format.h"

#include <QTest>
#include "test_main.h"

namespace tst_cobros_seleccion {

using namespace cobros_test;

namespace {

// Expected amounts go through the app's own formatter, so the rows don't depend on its symbol,
// separators or number of decimals.
QString pen(int units)
{
    return formatAppCurrency(Decimal::fromInteger(units), QStringLiteral("PEN"));
}

// Keeps the currency in the expected text: usd(100) and pen(100) are different results, so a sum
// shown in the wrong currency fails.
QString usd(int units)
{
    return formatAppCurrency(Decimal::fromInteger(units), QStringLiteral("USD"));
}

// A service without a detraction amount, as the SPOT rows need it.
QString sinDetraccion(int id, const QString &total, const QString &extra = {})
{
    // Total and pending get the same figure, so nothing counts as collected. The total is text so
    // that a row can give 400.01 exactly. The two-argument arg() replaces both markers in one
    // pass, so a percent sign inside extra is not substituted again. The extra fragment must bring
    // its own leading comma.
    return servicio(id, QStringLiteral(R"(,"monto_total":%1,"pendiente":%1%2)").arg(total, extra));
}

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
// which is called first to fill the table. The test slot then runs once per row, so a new case
// needs only a new row. Renaming one slot of a pair without the other breaks the link.
class TstCobrosSeleccion : public QObject
{
    Q_OBJECT
private slots:
    void servicesTickedInOrder_data();
    void servicesTickedInOrder();
    void whichRowsOfferATick_data();
    void whichRowsOfferATick();
    void draftsAndTheirButton_data();
    void draftsAndTheirButton();
    void serviceRebuiltFromTheCollection_data();
    void serviceRebuiltFromTheCollection();
    void accountOfACollection_data();
    void accountOfACollection();
    void initialCollectionType_data();
    void initialCollectionType();
};

void TstCobrosSeleccion::servicesTickedInOrder_data()
{
    // Each row must stream its values in the order the columns are added here, and QFETCH looks
    // them up by these names and types.
    QTest::addColumn<QStringList>("servicios");
    // Ids ticked in order; a negative id unticks.
    QTest::addColumn<QList<int>>("toques");
    // The last refusal message of the sequence; empty means that no tick was refused.
    QTest::addColumn<QString>("rechazo");
    // The element type has to match what the selection returns, since QCOMPARE compares the two
    // lists directly. Their order counts too: ids are expected in the order they were ticked.
    QTest::addColumn<QList<qint64>>("seleccion");
    QTest::addColumn<QString>("monto");

    // An advance here is a service with no closed total: both total and pending are zero.
    const QString adelanto = QStringLiteral(R"(,"monto_total":0,"pendiente":0)");
    // The default service is worth 100, so 100 + 50 gives 150.
    QTest::newRow("two PEN services sum in one amount")
        << QStringList{servicio(1), servicio(2, R"(,"monto_total":50,"pendiente":50)")} << QList<int>{1, 2} << QString()
        << QList<qint64>{1, 2} << pen(150);
    // The blank currency comes first, so it sets the currency that the second service must match;
    // 100 + 100 gives 200.
    QTest::newRow("blank currency is PEN") << QStringList{servicio(1, R"(,"moneda":"")"), servicio(2)} << QList<int>{1, 2}
                                           << QString() << QList<qint64>{1, 2} << pen(200);
    // The first tick fixes the currency. The refused second service adds nothing, so the amount
    // stays at 100.
    QTest::newRow("USD after PEN names PEN")
        << QStringList{servicio(1), servicio(2, R"(,"moneda":"USD")")} << QList<int>{1, 2}
        << "Selecciona servicios de la misma moneda (PEN)." << QList<qint64>{1} << pen(100);
    // The padded lower-case code is trimmed and upper-cased, both for the comparison and in the
    // message.
    QTest::newRow("USD first, then PEN") << QStringList{servicio(1, R"(,"moneda":" usd ")"), servicio(2)} << QList<int>{1, 2}
                                        << "Selecciona servicios de la misma moneda (USD)." << QList<qint64>{1} << usd(100);
    // The second service breaks two rules at once, a different currency and no total. The expected
    // message pins the order of the checks.
    QTest::newRow("the currency is told before an advance")
        << QStringList{servicio(1), servicio(2, R"(,"moneda":"USD","monto_total":0)")} << QList<int>{1, 2}
        << "Selecciona servicios de la misma moneda (PEN)." << QList<qint64>{1} << pen(100);
    // The message depends on which side the advance is on: here the service being ticked is the
    // advance, in the next row it is the one already selected.
    QTest::newRow("an advance as second") << QStringList{servicio(1), servicio(2, adelanto)} << QList<int>{1, 2}
                                         << "Los adelantos sin total cerrado se registran de a uno." << QList<qint64>{1}
                                         << pen(100);
    // The button shows the word Adelanto in place of an amount, as there is no closed total to
    // sum.
    QTest::newRow("an advance ticked first") << QStringList{servicio(1, adelanto), servicio(2)} << QList<int>{1, 2}
                                            << "El servicio ya seleccionado es un adelanto sin total cerrado; regístralo solo."
                                            << QList<qint64>{1} << "Adelanto";
    QTest::newRow("advance alone") << QStringList{servicio(1, adelanto)} << QList<int>{1} << QString() << QList<qint64>{1}
                                   << "Adelanto";
    // SUNAT's SPOT for road freight: a PEN total above S/ 400 without a detraction amount is subject.
    QTest::newRow("unresolved PEN 650 with another")
        << QStringList{servicio(1), sinDetraccion(2, "650")} << QList<int>{1, 2}
        << "Resuelve la detracción de este servicio antes de liquidarlo junto a otros." << QList<qint64>{1} << pen(100);
    // Exactly 400 is still allowed, because only totals above the limit are subject; 100 + 400
    // gives 500.
    QTest::newRow("unresolved PEN 400 with another") << QStringList{servicio(1), sinDetraccion(2, "400")} << QList<int>{1, 2}
                                                    << QString() << QList<qint64>{1, 2} << pen(500);
    // One cent over the limit is enough to be refused, which together with the row above fixes the
    // boundary.
    QTest::newRow("unresolved PEN 400.01 with another")
        << QStringList{servicio(1), sinDetraccion(2, "400.01")} << QList<int>{1, 2}
        << "Resuelve la detracción de este servicio antes de liquidarlo junto a otros." << QList<qint64>{1} << pen(100);
    // The limit applies to PEN totals only, so 650 in USD joins the other service: 100 + 650 gives
    // 750.
    QTest::newRow("USD 650 is not subject")
        << QStringList{servicio(1, R"(,"moneda":"USD")"), sinDetraccion(2, "650", R"(,"moneda":"USD")")} << QList<int>{1, 2}
        << QString() << QList<qint64>{1, 2} << usd(750);
    // The same 650 that is refused when unresolved is accepted here, because the mode says the
    // client handles the detraction.
    QTest::newRow("PEN 650 whose payer is the client") << QStringList{servicio(1), sinDetraccion(2, "650", R"(,"modo_detraccion":"cliente")")}
                                                      << QList<int>{1, 2} << QString() << QList<qint64>{1, 2} << pen(750);
    // A resolution id on the service counts as the decision already taken, so the total no longer
    // blocks the tick.
    QTest::newRow("PEN 650 resolved") << QStringList{servicio(1), sinDetraccion(2, "650", R"(,"id_resolucion_detraccion":3)")}
                                     << QList<int>{1, 2} << QString() << QList<qint64>{1, 2} << pen(750);
    // The service's own flag is enough to refuse it, even though its total of 100 is far below the
    // limit.
    QTest::newRow("the service asks for a decision under the threshold")
        << QStringList{servicio(1), servicio(2, R"(,"requiere_gestion_detraccion":true)")} << QList<int>{1, 2}
        << "Resuelve la detracción de este servicio antes de liquidarlo junto a otros." << QList<qint64>{1} << pen(100);
    // An unresolved service can be ticked alone. It then blocks the next one, with a message about
    // the service already selected and not the one being ticked.
    QTest::newRow("unresolved 650 ticked first") << QStringList{sinDetraccion(1, "650"), servicio(2)} << QList<int>{1, 2}
                                               << "El servicio ya seleccionado tiene detracción pendiente; resuélvela de a uno."
                                               << QList<qint64>{1} << pen(650);
    // A repeated tick is neither a refusal nor a second entry, so the amount stays at 100 and does
    // not double.
    QTest::newRow("ticking again changes nothing") << QStringList{servicio(1)} << QList<int>{1, 1} << QString()
                                                  << QList<qint64>{1} << pen(100);
    // After 1, 2 and 4, unticking 1 leaves 2 and 4. Service 3 is then refused because the
    // remaining ones are still PEN, and 100 + 100 gives 200.
    QTest::newRow("unticking is never refused, order kept")
        << QStringList{servicio(1), servicio(2), servicio(3, R"(,"moneda":"USD")"), servicio(4)}
        << QList<int>{1, 2, 4, -1, 3} << "Selecciona servicios de la misma moneda (PEN)." << QList<qint64>{2, 4} << pen(200);
}

void TstCobrosSeleccion::servicesTickedInOrder()
{
    QFETCH(QStringList, servicios);
    QFETCH(QList<int>, toques);
    QFETCH(QString, rechazo);
    QFETCH(QList<qint64>, seleccion);
    QFETCH(QString, monto);
    CobrosFixture f(servicios);
    const CobrosListado l = f.listado();
    CobrosSeleccion sel;
    std::optional<QString> ultimo;
    for (const int id : toques) {
        // The sign of a touch only says tick or untick, so the lookup uses the absolute id.
        // Service ids in the rows must therefore be positive.
        const std::optional<ServicioPendiente> s = l.servicioPendientePorId(std::abs(id));
        QVERIFY(s);
        const CobrosSeleccion::Cambio c = sel.toggleServicio(l, *s, id > 0);
        // A refusal never changes the selection.
        QVERIFY(!(c.rechazo && c.cambio));
        // The message is kept even if later touches succeed, so a row sees the last refusal of the
        // whole sequence.
        if (c.rechazo)
            ultimo = c.rechazo;
    }
    QCOMPARE(ultimo.value_or(QString()), rechazo);
    QCOMPARE(sel.servicios(), seleccion);
    // Every row leaves at least one service selected, which is why the register button is expected
    // without a column for it. The false asks for the wide-window label.
    const CobrosFab fab = CobrosFab::para(l, sel, false);
    QCOMPARE(fab.tipo, CobrosFab::Tipo::registrar);
    QCOMPARE(fab.n, seleccion.size());
    QCOMPARE(fab.etiqueta, QStringLiteral("Registrar cobro"));
    QCOMPARE(fab.monto, monto);
}

void TstCobrosSeleccion::whichRowsOfferATick_data()
{
    QTest::addColumn<QString>("servicioJson");
    QTest::addColumn<QString>("cobroJson");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("desactivado");
    QTest::newRow("pending") << servicio(1) << QString() << true << false;
    QTest::newRow("advance without total") << servicio(1, R"(,"monto_total":0,"pendiente":0)") << QString() << true << false;
    // A remainder of 0.02 counts as settled, while 0.03 in the next row is still collectable; the
    // two rows pin the tolerance from both sides.
    QTest::newRow("0.02 left") << servicio(1, R"(,"cobrado":99.98,"pendiente":0.02)") << QString() << false << false;
    QTest::newRow("0.03 left") << servicio(1, R"(,"cobrado":99.97,"pendiente":0.03)") << QString() << true << false;
    // The full payment closes the service although 50 is still pending, so a disabled box is shown
    // in place of a working one. The padded upper-case type checks that the text is normalised
    // before it is compared.
    QTest::newRow("closed by a full payment, something left")
        << servicio(1, R"(,"cobrado":50,"pendiente":50)") << cobro(5, 1, R"(,"tipo_cobro":" PAGO_TOTAL ")") << false << true;
    // Same figures as the row above, but the voided collection is ignored and the service can be
    // ticked again.
    QTest::newRow("void full payment closes nothing")
        << servicio(1, R"(,"cobrado":50,"pendiente":50)") << cobro(5, 1, R"(,"tipo_cobro":"pago_total","estado":"anulado")")
        << true << false;
}

void TstCobrosSeleccion::whichRowsOfferATick()
{
    QFETCH(QString, servicioJson);
    QFETCH(QString, cobroJson);
    QFETCH(bool, tick);
    QFETCH(bool, desactivado);
    // Without a collection the list must be empty; a list holding one empty string would hand the
    // fixture a blank record.
    CobrosFixture f({servicioJson}, cobroJson.isEmpty() ? QStringList() : QStringList{cobroJson});
    const CobrosListado l = f.listado();
    const QList<CobrosListadoItem> rows = l.items();
    // A service with a collection still gives a single row here, so first() below is the row under
    // test.
    QCOMPARE(rows.size(), 1);
    // Both predicates must agree in this view: the first is the selection rule, the second decides
    // whether the table draws a working box.
    QCOMPARE(CobrosSeleccion::puedeSeleccionarseParaCobro(l, rows.first()), tick);
    QCOMPARE(CobrosSeleccion::permiteCheckboxTabla(l, rows.first()), tick);
    QCOMPARE(CobrosSeleccion::muestraCheckboxDesactivadoPagoTotal(l, rows.first()), desactivado);
    // The table's tick box selects the row's service only where it is offered.
    CobrosSeleccion sel;
    // Where no tick is offered, the toggle must report no change and leave the row unselected, so
    // the rule holds even when the call is made anyway.
    QCOMPARE(sel.toggleItemTabla(l, rows.first(), true).cambio, tick);
    QCOMPARE(sel.estaSeleccionado(l, rows.first()), tick);
    // The Cobrado view never ticks services.
    const CobrosListado cobrado = f.listado(enVista(CobrosVista::cobrado));
    for (const CobrosListadoItem &r : cobrado.items())
        QVERIFY(!CobrosSeleccion::puedeSeleccionarseParaCobro(cobrado, r));
}

void TstCobrosSeleccion::draftsAndTheirButton_data()
{
    QTest::addColumn<QStringList>("cobros");
    QTest::addColumn<QList<int>>("toques");
    QTest::addColumn<bool>("angosta");
    QTest::addColumn<QString>("rechazo");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("monto");
    // Collection and service share one id, so each draft belongs to its own service. The padded,
    // capitalised status checks that drafts are recognised after trimming and ignoring case.
    const auto borrador = [](int id, const QString &extra = {}) {
        return cobro(id, id, QStringLiteral(R"(,"estado":" Borrador ")") + extra);
    };
    // The button type travels through the table as int, so the test casts fab.tipo the same way
    // before comparing.
    const int confirmar = int(CobrosFab::Tipo::confirmar);
    const int continuar = int(CobrosFab::Tipo::continuar);
    const int ninguno = int(CobrosFab::Tipo::ninguno);
    // With nothing ticked, a single draft is offered for continuing; the other collection is no
    // draft and does not count.
    QTest::newRow("one draft in view") << QStringList{borrador(1), cobro(2, 2)} << QList<int>{} << false << QString()
                                      << continuar << "Continuar borrador" << QString();
    QTest::newRow("one draft, narrow window") << QStringList{borrador(1)} << QList<int>{} << true << QString() << continuar
                                             << "Continuar" << QString();
    // With two drafts and no tick there is no single one to continue, so no button is offered.
    QTest::newRow("two drafts, none ticked") << QStringList{borrador(1), borrador(2)} << QList<int>{} << false << QString()
                                            << ninguno << QString() << QString();
    QTest::newRow("no draft") << QStringList{cobro(1, 1)} << QList<int>{} << false << QString() << ninguno << QString()
                              << QString();
    QTest::newRow("one ticked") << QStringList{borrador(1), borrador(2)} << QList<int>{2} << false << QString() << confirmar
                                << "Confirmar cobro" << pen(10);
    // 10 + 15.5 gives 25.5. Decimal units are ten-thousandths, so that is 255000. The label
    // carries a count only when more than one draft is ticked.
    QTest::newRow("two ticked") << QStringList{borrador(1), borrador(2, R"(,"monto":15.5)")} << QList<int>{2, 1} << false
                                << QString() << confirmar << "Confirmar cobros (2)"
                                << formatAppCurrency(Decimal::fromUnits(255000), QStringLiteral("PEN"));
    // Drafts follow the same currency rule as services, with their own wording. The refused one is
    // left out, so the label stays singular and the amount is 10.
    QTest::newRow("another currency refused")
        << QStringList{borrador(1), borrador(2, R"(,"moneda":"USD")")} << QList<int>{1, 2} << false
        << "Selecciona borradores de la misma moneda (PEN)." << confirmar << "Confirmar cobro" << pen(10);
    // Unticking empties the selection, and the button falls back to the two-draft case without a
    // tick: none.
    QTest::newRow("unticked again") << QStringList{borrador(1), borrador(2)} << QList<int>{1, -1} << false << QString()
                                    << ninguno << QString() << QString();
}

void TstCobrosSeleccion::draftsAndTheirButton()
{
    QFETCH(QStringList, cobros);
    QFETCH(QList<int>, toques);
    QFETCH(bool, angosta);
    QFETCH(QString, rechazo);
    QFETCH(int, tipo);
    QFETCH(QString, etiqueta);
    QFETCH(QString, monto);
    QStringList servicios;
    for (int i = 1; i <= cobros.size(); ++i)
        servicios << servicio(i);
    // Service ids run from 1 to the number of collections, so every collection in the rows finds
    // its service.
    CobrosFixture f(servicios, cobros);
    const CobrosListado l = f.listado(enVista(CobrosVista::cobrado));
    CobrosSeleccion sel;
    std::optional<QString> ultimo;
    for (const int id : toques) {
        const QList<CobrosListadoItem> rows = l.itemsPorIdCobro(std::abs(id));
        QCOMPARE(rows.size(), 1);
        // Each row's ticks touch only drafts, so this must hold before every toggle, including the
        // one that is later refused for its currency.
        QVERIFY(CobrosSeleccion::puedeSeleccionarseParaConfirmar(l, rows.first()));
        const CobrosSeleccion::Cambio c = sel.toggleItemTabla(l, rows.first(), id > 0);
        if (c.rechazo)
            ultimo = c.rechazo;
    }
    QCOMPARE(ultimo.value_or(QString()), rechazo);
    const CobrosFab fab = CobrosFab::para(l, sel, angosta);
    QCOMPARE(int(fab.tipo), tipo);
    QCOMPARE(fab.etiqueta, etiqueta);
    QCOMPARE(fab.monto, monto);
    // The button carries a draft only when it offers to continue it; for confirming, the drafts
    // come from the selection.
    QCOMPARE(fab.borrador.has_value(), fab.tipo == CobrosFab::Tipo::continuar);
}

void TstCobrosSeleccion::serviceRebuiltFromTheCollection_data()
{
    QTest::addColumn<QString>("cobroJson");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("cobrado");
    QTest::addColumn<QString>("pendiente");
    // The fragment starts with a comma and ends without one, so a row can append further comma-led
    // keys and the JSON stays valid.
    const QString snapshot = QStringLiteral(
        R"(,"id_tercero":4,"servicio_guia":"T001-9","servicio_origen":"Lima","servicio_destino":"Ica","moneda":"USD",)"
        R"("servicio_modo_detraccion":"empresa","servicio_requiere_gestion_detraccion":true,"servicio_monto_detraccion":12,)"
        R"("cliente_servicio_nombre":"ACME","cliente_servicio_nro_doc":"20123","id_ejecutora":3,"ejecutora_nombre":"Norte",)"
        R"("economico_generica":"G","economico_especifica":"E","economico_ambito":"A")");
    QTest::newRow("the service's figures") << cobro(5, 77, snapshot + R"(,"servicio_monto_total":300,"servicio_monto_cobrado_acumulado":100,"servicio_monto_pendiente":200)")
                                          << "300" << "100" << "200";
    // With no pending figure in the snapshot it is derived: 300 - 100 gives 200.
    QTest::newRow("total less collected") << cobro(5, 77, snapshot + R"(,"servicio_monto_total":300,"servicio_monto_cobrado_acumulado":100)")
                                         << "300" << "100" << "200";
    // 300 - 300 leaves zero, so the pending amount falls back to the collection's own 10.
    QTest::newRow("nothing left: the collection's amount")
        << cobro(5, 77, snapshot + R"(,"servicio_monto_total":300,"servicio_monto_cobrado_acumulado":300)") << "300" << "300" << "10";
    // Without any service figures, total, collected and pending all take the collection's amount
    // of 10.
    QTest::newRow("no figures: the collection's amount") << cobro(5, 77, snapshot) << "10" << "10" << "10";
}

void TstCobrosSeleccion::serviceRebuiltFromTheCollection()
{
    QFETCH(QString, cobroJson);
    QFETCH(QString, total);
    QFETCH(QString, cobrado);
    QFETCH(QString, pendiente);
    // Service 77 is in no list: the collection's snapshot stands for it.
    CobrosFixture f({servicio(1)}, {cobroJson});
    const Cobro c = f.controller.cobros().first();
    const ServicioPendiente s = cobros_reglas::servicioDesdeCobro(f.controller, c);
    QCOMPARE(s.idServicio, 77);
    QCOMPARE(s.idCliente, std::optional<qint64>(4));
    QCOMPARE(s.numeroGuiaRemision, std::optional<QString>("T001-9"));
    QCOMPARE(s.origen, std::optional<QString>("Lima"));
    QCOMPARE(s.destino, std::optional<QString>("Ica"));
    QCOMPARE(s.moneda, QStringLiteral("USD"));
    QCOMPARE(s.montoTotal, *Decimal::fromString(total));
    QCOMPARE(s.cobrado, *Decimal::fromString(cobrado));
    QCOMPARE(s.pendiente, *Decimal::fromString(pendiente));
    QCOMPARE(s.montoDetraccion, Decimal::fromInteger(12));
    QCOMPARE(s.modoDetraccion, std::optional<QString>("empresa"));
    QVERIFY(s.requiereGestionDetraccion);
    QCOMPARE(s.clienteNombre, std::optional<QString>("ACME"));
    QCOMPARE(s.clienteNroDoc, std::optional<QString>("20123"));
    QCOMPARE(s.idEjecutora, std::optional<qint64>(3));
    QCOMPARE(s.ejecutoraNombre, std::optional<QString>("Norte"));
    QCOMPARE(s.economicoGenerica, std::optional<QString>("G"));
    QCOMPARE(s.economicoEspecifica, std::optional<QString>("E"));
    QCOMPARE(s.economicoAmbito, std::optional<QString>("A"));
    // The snapshot has no source for these three fields, so they must stay unset and not be filled
    // with a default.
    QVERIFY(!s.codigo && !s.fechaServicio && !s.idResolucionDetraccion);
    // A known service is the controller's own record.
    Cobro propio = c;
    // Pointing the copy at service 1, which the controller knows, must give that record whole,
    // with none of the snapshot's USD or 300 figures mixed in.
    propio.idServicio = 1;
    QCOMPARE(cobros_reglas::servicioDesdeCobro(f.controller, propio), *f.controller.servicioPendientePorId(1));
}

void TstCobrosSeleccion::accountOfACollection_data()
{
    QTest::addColumn<QString>("cobroExtra");
    QTest::addColumn<QString>("elegida");
    QTest::addColumn<qint64>("cuenta");
    const QString detracciones = QStringLiteral(R"({"id_cuenta":5,"banco":"BN","tipo_cuenta":"Detracciones","id_instrumento":50})");
    // The value is matched against id_instrumento, not id_cuenta: 80 belongs to the account whose
    // id_cuenta is 8.
    QTest::newRow("the account it names") << R"(,"id_instrumento_libro":80)" << QString() << qint64(80);
    // Under this key the number is still read as an instrument id, so 80 leads to the same account
    // as above.
    QTest::newRow("the old account key") << R"(,"id_cuenta_empresa":80)" << QString() << qint64(80);
    // An account the collection names explicitly is returned even if it is the detractions one,
    // which is never picked as a default in these rows.
    QTest::newRow("the detractions account too") << R"(,"id_instrumento_libro":50)" << QString() << qint64(50);
    // No account has instrument 99, so the lookup moves on to the one chosen in the controller.
    QTest::newRow("unknown: the chosen one") << R"(,"id_instrumento_libro":99)" << "80" << qint64(80);
    // -1: the first of the controller's usual accounts.
    QTest::newRow("none: the first usual one") << QString() << QString() << qint64(-1);
    // The only account left is the detractions one, which is not a usual account, so nothing is
    // found; 0 stands for no result.
    QTest::newRow("no usual account") << QString() << "none" << qint64(0);
}

void TstCobrosSeleccion::accountOfACollection()
{
    QFETCH(QString, cobroExtra);
    QFETCH(QString, elegida);
    QFETCH(qint64, cuenta);
    // The value none swaps the account list itself, while 80 is a choice made on the controller
    // further down. An empty value does neither.
    const QString cuentas = elegida == QLatin1String("none")
                                ? QStringLiteral(R"({"items":[{"id_cuenta":5,"banco":"BN","tipo_cuenta":"Detracciones","id_instrumento":50}]})")
                                : QStringLiteral(R"({"items":[{"id_cuenta":7,"banco":"BCP","id_instrumento":70},)"
                                                 R"({"id_cuenta":8,"banco":"BBVA","id_instrumento":80},)"
                                                 R"({"id_cuenta":5,"banco":"BN","tipo_cuenta":"Detracciones","id_instrumento":50}]})");
    CobrosFixture f({servicio(1)}, {cobro(5, 1, cobroExtra)}, cuentas);
    // The choice is made after the fixture has loaded its accounts. The wait runs the event loop,
    // so work queued by the setter can finish before the lookup.
    if (elegida == QLatin1String("80")) {
        f.controller.setInstrumentoLibro(80);
        QTest::qWait(50);
    }
    const std::optional<InstrumentoFinanciero> i =
        cobros_reglas::instrumentoParaCobro(f.controller, f.controller.cobrosParaAcumulado().first());
    // The expected default is read from the controller, so the row does not depend on how the
    // usual accounts are ordered. The check against 50 makes sure the detractions account is not
    // among the candidates for first place.
    if (cuenta == -1) {
        cuenta = f.controller.cuentasInstrumentoHabituales().first().idInstrumento;
        QVERIFY(cuenta != 50);
    }
    QCOMPARE(i ? i->idInstrumento : 0, cuenta);
}

void TstCobrosSeleccion::initialCollectionType_data()
{
    QTest::addColumn<QStringList>("servicios");
    QTest::addColumn<QStringList>("cobros");
    QTest::addColumn<QString>("tipo");
    // The advance counts despite the padding and capital letter, and the proposed type comes back
    // in plain lower case. The total of 1000 shows that a closed total does not stop it.
    QTest::newRow("a live advance") << QStringList{servicio(1, R"(,"monto_total":1000)")}
                                    << QStringList{cobro(5, 1, R"(,"tipo_cobro":" Adelanto ")")} << "adelanto";
    // A voided advance is ignored; the service has an ordinary total, so no type is proposed.
    QTest::newRow("a void advance") << QStringList{servicio(1)}
                                    << QStringList{cobro(5, 1, R"(,"tipo_cobro":"adelanto","estado":"anulado")")} << QString();
    // A total of 0.02 is treated as no total at all, so an advance is proposed even with no
    // collection on record.
    QTest::newRow("an advance without total") << QStringList{servicio(1, R"(,"monto_total":0.02)")} << QStringList{}
                                             << "adelanto";
    // Only collections of the service asked about count: the advance belongs to service 2, while
    // the test asks about service 1.
    QTest::newRow("another service's advance") << QStringList{servicio(1), servicio(2)}
                                              << QStringList{cobro(5, 2, R"(,"tipo_cobro":"adelanto")")} << QString();
}

void TstCobrosSeleccion::initialCollectionType()
{
    QFETCH(QStringList, servicios);
    QFETCH(QStringList, cobros);
    QFETCH(QString, tipo);
    CobrosFixture f(servicios, cobros);
    const CobrosListado l = f.listado();
    const std::optional<QString> got =
        cobros_reglas::tipoCobroInicialParaServicios(l, {*l.servicioPendientePorId(1)});
    // An unset result compares as empty text, so rows that expect no proposal give an empty
    // string.
    QCOMPARE(got.value_or(QString()), tipo);
    // Several services: the sheet's own default.
    QVERIFY(!cobros_reglas::tipoCobroInicialParaServicios(l, f.controller.pendientes() + f.controller.pendientes()));
}

// Q_OBJECT is used in a source file here, so the generated moc file has to be included below,
// after the class is defined; without it the class's meta-object code would not be built in.
KORVAN_TEST_MAIN(TstCobrosSeleccion)

} // namespace tst_cobros_seleccion

#include "tst_cobros_seleccion.moc"
