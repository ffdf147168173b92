/*
 * Checks the rules behind the band shown for a selection of expenses or vouchers: its button, its
 * visibility, its texts and amounts, and what confirming drafts opens. Most tests are
 * table-driven: a slot ending in _data fills rows of inputs and expected values, and its partner
 * runs once per row, calling the free functions of comprobantes_banda. The amounts test instead
 * loads a listing through listado_fixture and queries a ComprobantesBandaSeleccion built on that
 * model. Enum values travel through the tables as int and are cast back to int for the comparison.
 */
#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"
#include "listado_fixture.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_banda_seleccion {

namespace cb = comprobantes_banda;
using Accion = cb::Accion;

namespace {

// Text that does not parse gives an empty object instead of an error, so a typo in a row's JSON
// would look like a voucher with no fields.
QJsonObject json(const QByteArray &texto)
{
    return QJsonDocument::fromJson(texto).object();
}

// Payment 10 pays line 101 (expense 1, PEN) and line 102 (expense 2, USD).
listado_fixture::Respuestas dosMonedas()
{
    using listado_fixture::grupoJson;
    listado_fixture::Respuestas r;
    // The same two expenses must appear consistently in the three lists: here as all expenses,
    // next as pending ones, then as lines applied by the payment.
    r.todos = {R"({"id_gasto":1,"monto_total":40,"moneda":"PEN"})", R"({"id_gasto":2,"monto_total":20,"moneda":"USD"})"};
    r.pendientes = {R"({"id_gasto":1,"monto_total":40,"moneda":"PEN","requiere_comprobante":true})",
                    R"({"id_gasto":2,"monto_total":20,"moneda":"USD","requiere_comprobante":true})"};
    // Both lines hang from one payment, which is what lets the test expect one operation for two
    // lines. The 30.505 has a third decimal on purpose of the rounding check: it must come out as
    // 30.51.
    r.agrupados = {grupoJson(R"({"id_pago":10,"monto":50.5,"estado":"confirmado"})",
                  {R"({"id_gasto":1,"id_aplicacion":101,"monto_aplicado_en_pago":30.505,"moneda":"PEN","requiere_comprobante":true})",
                   R"({"id_gasto":2,"id_aplicacion":102,"monto_aplicado_en_pago":20,"moneda":"USD","requiere_comprobante":true})"})};
    return r;
}

} // namespace

// The class is declared in a .cpp, so its moc output has to be included at the end of the file or
// the Q_OBJECT code would not link. Qt Test pairs slots by name: X_data runs before X, so renaming
// one without the other leaves the test without its rows.
class TstComprobantesBandaSeleccion : public QObject
{
    Q_OBJECT
private slots:
    void botonPorCasoYAncho_data();
    void botonPorCasoYAncho();
    void accionPorPestana_data();
    void accionPorPestana();
    void bandaYSubtitulo();
    void etiquetasDelPanel_data();
    void etiquetasDelPanel();
    void montosYOperacionesDeLaSeleccion();
    void confirmarEnRendido_data();
    void confirmarEnRendido();
    void aperturaDeUnBorrador_data();
    void aperturaDeUnBorrador();
};

void TstComprobantesBandaSeleccion::botonPorCasoYAncho_data()
{
    QTest::addColumn<bool>("confirmar");
    QTest::addColumn<int>("operaciones");
    QTest::addColumn<int>("ancho");
    QTest::addColumn<QString>("icono");
    QTest::addColumn<QString>("etiqueta");
    const QString check = QStringLiteral("check_circle_outline"), recibo = QStringLiteral("receipt");
    // This row and the next fix the breakpoint: 420 already takes the long label and 419 the short
    // one. Change both together if the limit moves.
    QTest::newRow("confirm, 3 payments, wide") << true << 3 << 420 << check << "Confirmar (3 pagos)";
    QTest::newRow("confirm, 3 payments, narrow") << true << 3 << 419 << check << "Confirmar (3)";
    QTest::newRow("confirm, one payment, wide") << true << 1 << 1280 << check << "Confirmar comprobante";
    QTest::newRow("confirm, one payment, narrow") << true << 1 << 390 << check << "Confirmar";
    // Zero operations reads like one: the count appears in the label only from two payments up.
    QTest::newRow("confirm, no payment") << true << 0 << 1280 << check << "Confirmar comprobante";
    QTest::newRow("register, 2 payments, wide") << false << 2 << 700 << recibo << "Registrar (2 pagos)";
    QTest::newRow("register, 2 payments, narrow") << false << 2 << 390 << recibo << "Registrar (2)";
    QTest::newRow("register, one payment, wide") << false << 1 << 700 << recibo << "Registrar comprobante";
    // The narrow label for a single registration is an abbreviation, not the bare verb that
    // confirming uses at the same width.
    QTest::newRow("register, one payment, narrow") << false << 1 << 390 << recibo << "R. comprobante";
}

void TstComprobantesBandaSeleccion::botonPorCasoYAncho()
{
    QFETCH(bool, confirmar);
    QFETCH(int, operaciones);
    QFETCH(int, ancho);
    const cb::Boton b = cb::boton(confirmar, operaciones);
    // QTEST compares with the current row's column of that name, so expected values need no
    // QFETCH.
    QTEST(b.icono, "icono");
    QTEST(b.paraAncho(ancho), "etiqueta");
}

void TstComprobantesBandaSeleccion::accionPorPestana_data()
{
    QTest::addColumn<int>("pestana");
    QTest::addColumn<bool>("sinGastos");
    QTest::addColumn<bool>("haySaldo");
    QTest::addColumn<bool>("borradores");
    QTest::addColumn<int>("accion");
    // Amount and drafts are both true here, yet the result is nada: having no expenses selected is
    // decided before either flag counts.
    QTest::newRow("nothing selected") << 1 << true << true << true << int(Accion::nada);
    QTest::newRow("Rendido: confirm drafts") << 3 << false << false << false << int(Accion::confirmarEnRendido);
    QTest::newRow("Parcial: registered vouchers") << 2 << false << false << false << int(Accion::panelRegistrados);
    // Together with the row above, this shows that tab 2 gives panelRegistrados whether both the
    // amount and draft flags are set or neither is.
    QTest::newRow("Parcial with an amount to justify") << 2 << false << true << true << int(Accion::panelRegistrados);
    QTest::newRow("Por rendir with an amount: new voucher") << 1 << false << true << false << int(Accion::nuevoComprobante);
    // With both an amount left and a linked draft, the amount wins and a new voucher is offered.
    // The draft panel appears only once haySaldo is false, as in the next rows.
    QTest::newRow("Todos with an amount: new voucher") << 0 << false << true << true << int(Accion::nuevoComprobante);
    // Shown only for a linked draft: its panel, never nothing.
    QTest::newRow("Por rendir, nothing left, a linked draft")
        << 1 << false << false << true << int(Accion::panelBorradoresVinculados);
    QTest::newRow("Todos, nothing left, a linked draft") << 0 << false << false << true
                                                        << int(Accion::panelBorradoresVinculados);
    QTest::newRow("Todos, nothing left, no draft") << 0 << false << false << false << int(Accion::nada);
}

void TstComprobantesBandaSeleccion::accionPorPestana()
{
    QFETCH(int, pestana);
    QFETCH(bool, sinGastos);
    QFETCH(bool, haySaldo);
    QFETCH(bool, borradores);
    QTEST(int(cb::accionBoton(pestana, sinGastos, haySaldo, borradores)), "accion");
}

void TstComprobantesBandaSeleccion::bandaYSubtitulo()
{
    // Rendido also shows it for vouchers ticked alone; other tabs only for expenses.
    QVERIFY(cb::bandaVisible(3, false, true));
    // Same flags as the check above, but on tab 1 the ticked vouchers do not bring up the band.
    QVERIFY(!cb::bandaVisible(1, false, true));
    QVERIFY(cb::bandaVisible(0, true, false));
    QVERIFY(!cb::bandaVisible(3, false, false));
    // With both flags true there is no subtitle at all; the first flag overrides the second, which
    // otherwise picks between the two texts.
    QCOMPARE(cb::subtituloMonto(true, true), std::nullopt);
    QCOMPARE(cb::subtituloMonto(false, true), QStringLiteral("Borrador"));
    QCOMPARE(cb::subtituloMonto(false, false), QStringLiteral("Por rendir"));
    // The key joins tab, amount text and count, so a change in any of the three yields a different
    // key.
    QCOMPARE(cb::claveBanda(2, QStringLiteral("S/ 5.00"), 3), QStringLiteral("comp_sel|2|S/ 5.00|3"));
    // Scaled down to fit, never up.
    QCOMPARE(cb::escalaBanda(500, 400), 0.8);
    // 900 over 500 would be 1.8, and the result is capped at 1.0.
    QCOMPARE(cb::escalaBanda(500, 900), 1.0);
}

void TstComprobantesBandaSeleccion::etiquetasDelPanel_data()
{
    QTest::addColumn<QByteArray>("comprobante");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("subtitulo");
    // Expected amounts go through the same formatter as the application, so these rows check which
    // amount and currency are chosen, not how money is laid out. The literal must parse, because
    // the result is dereferenced unchecked.
    const QString usd = formatAppCurrency(*Decimal::fromString(u"118.5"), QStringLiteral("USD"));
    const QString pen = formatAppCurrency(Decimal::fromInteger(40), QStringLiteral("PEN"));
    const QString cero = formatAppCurrency(Decimal(), QStringLiteral("PEN"));
    // The total arrives as text with a decimal comma and must be read as 118.5. Serie, number and
    // date carry outer spaces that must be trimmed before they are joined.
    QTest::newRow("type and reference, total and date")
        << QByteArray(R"({"tipo":"boleta","serie":" B001 ","numero":"12","total":"118,5","moneda":"USD","fecha_emision":" 2024-03-05 "})")
        << "boleta · B001-12" << usd + QStringLiteral(" · 2024-03-05");
    // A number made only of spaces counts as missing. With no currency given the amount is shown
    // in PEN, and with no date the separator is dropped too.
    QTest::newRow("no serie nor number: the type alone")
        << QByteArray(R"({"tipo":"factura","serie":"","numero":" ","total":40})") << "factura" << pen;
    QTest::newRow("serie without number, no trailing hyphen")
        << QByteArray(R"({"tipo":"recibo","serie":"E001","fecha_emision":""})") << "recibo · E001" << cero;
    // An unreadable total falls back to zero, just like the absent total in the row above.
    QTest::newRow("no type: factura") << QByteArray(R"({"numero":"7","total":"x"})") << "factura · 7" << cero;
}

void TstComprobantesBandaSeleccion::etiquetasDelPanel()
{
    QFETCH(QByteArray, comprobante);
    QTEST(cb::etiquetaDocBorrador(json(comprobante)), "etiqueta");
    QTEST(cb::subtituloFilaBorrador(json(comprobante)), "subtitulo");
}

// The selection's payment operations and what is left to justify per
// currency, over a loaded listing.
void TstComprobantesBandaSeleccion::montosYOperacionesDeLaSeleccion()
{
    // The fixture is declared before banda, so it is destroyed after it and the model passed by
    // reference stays alive throughout.
    listado_fixture::Fixture f;
    f.cargar(dosMonedas());
    ComprobantesBandaSeleccion banda(*f.model);
    QHash<qint64, GastoPendiente> lineas;
    for (const GastoPendiente &g : f.model->lineasAplicacionRequierenComprobante())
        lineas.insert(g.idAplicacionPago.value_or(0), g);
    // QHash::value returns a default-built line for a missing key, so without this check a failed
    // load would show up later as puzzling amount mismatches.
    QVERIFY2(lineas.contains(101) && lineas.contains(102), "the application lines did not load");
    const GastoPendiente pen = lineas.value(101), usd = lineas.value(102);

    // In cents, per currency, in the order they first contribute; a row twice counts once.
    const QString penTexto = formatAppCurrency(*Decimal::fromString(u"30.51"), QStringLiteral("PEN"));
    const QString usdTexto = formatAppCurrency(Decimal::fromInteger(20), QStringLiteral("USD"));
    // The repeated PEN line must add nothing: counted twice, 30.505 would give 61.01 instead of
    // 30.51.
    QCOMPARE(banda.textoPorRendir({pen, usd, pen}), penTexto + QStringLiteral(" · ") + usdTexto);
    QCOMPARE(banda.textoPorRendir({usd, pen}), usdTexto + QStringLiteral(" · ") + penTexto);
    QCOMPARE(banda.porRendirPorMoneda({pen, usd}).size(), 2);

    // Two lines of one payment are one operation; an expense paid by none is its own.
    GastoPendiente suelto;
    // Only the expense id is set, so with no payment to group by, the operation key falls back to
    // that id.
    suelto.idGasto = 77;
    QCOMPARE(banda.conteoOperacionesPago({pen, usd}), 1);
    QCOMPARE(banda.claveOperacionPago(suelto), QStringLiteral("gasto:77"));
    // Payment 10 counts once for its two lines and the loose expense once more, giving 2.
    QCOMPARE(banda.conteoOperacionesPago({pen, usd, suelto}), 2);

    // Nothing left to justify: each currency at 0; nothing selected: "—" and 0.
    GastoPendiente cerrado = usd;
    // The flag brings the amount left on the line to zero, but its currency still appears, so the
    // text is a USD zero and not the dash of an empty selection.
    cerrado.cierreExcepcionRendicion = true;
    QCOMPARE(banda.textoPorRendir({cerrado}), formatAppCurrency(Decimal(), QStringLiteral("USD")));
    // The extra parentheses keep the comma inside the braces from being read as another macro
    // argument.
    QCOMPARE(banda.resumen({}), (std::pair<QString, int>{QStringLiteral("—"), 0}));
    QCOMPARE(banda.resumen({pen}).second, 1);
}

void TstComprobantesBandaSeleccion::confirmarEnRendido_data()
{
    QTest::addColumn<QList<int>>("seleccion");  // ids of the ticked drafts
    QTest::addColumn<bool>("excepcion");
    QTest::addColumn<QList<int>>("vinculados"); // ids of the drafts linked to the selection
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QList<int>>("filas");      // the draft opened, or the panel's rows
    QTest::addColumn<bool>("mostrarExcepcion");
    using T = cb::AperturaRendido::Tipo;
    QTest::newRow("one draft: opens at once") << QList<int>{5} << false << QList<int>{} << int(T::abrir) << QList<int>{5} << false;
    QTest::newRow("one draft and an exception: the panel")
        << QList<int>{5} << true << QList<int>{} << int(T::panel) << QList<int>{5} << true;
    // Ticked drafts take precedence: the linked draft 9 is not added to the panel's rows.
    QTest::newRow("two drafts: the panel") << QList<int>{5, 6} << false << QList<int>{9} << int(T::panel) << QList<int>{5, 6}
                                           << false;
    // With an exception selected, the linked draft is not used as a fallback, so the panel opens
    // without rows. The next row drops the exception and the same draft 9 is opened.
    QTest::newRow("no draft, an exception: header and the button only")
        << QList<int>{} << true << QList<int>{9} << int(T::panel) << QList<int>{} << true;
    QTest::newRow("no draft ticked, one linked: opens it") << QList<int>{} << false << QList<int>{9} << int(T::abrir)
                                                           << QList<int>{9} << false;
    QTest::newRow("no draft ticked, two linked: the panel of them")
        << QList<int>{} << false << QList<int>{8, 9} << int(T::panel) << QList<int>{8, 9} << false;
    QTest::newRow("no draft anywhere: the warning") << QList<int>{} << false << QList<int>{} << int(T::aviso) << QList<int>{}
                                                    << false;
}

void TstComprobantesBandaSeleccion::confirmarEnRendido()
{
    QFETCH(QList<int>, seleccion);
    QFETCH(bool, excepcion);
    QFETCH(QList<int>, vinculados);
    QFETCH(QList<int>, filas);
    // Builds minimal drafts holding just an id and a state, the id being what the checks below
    // read back.
    const auto borradores = [](const QList<int> &ids) {
        QList<QJsonObject> out;
        for (const int id : ids)
            out << QJsonObject{{"id_comprobante", id}, {"estado", "borrador"}};
        return out;
    };
    const cb::AperturaRendido a = cb::aperturaEnRendido(borradores(seleccion), excepcion, borradores(vinculados));
    QTEST(int(a.tipo), "tipo");
    QTEST(a.mostrarExcepcion, "mostrarExcepcion");
    // Gathers the opened draft and the panel rows into one list. When a draft is opened directly,
    // this also proves that no rows come along with it, since they would add extra ids.
    QList<int> vistas;
    if (a.tipo == cb::AperturaRendido::Tipo::abrir)
        vistas << a.borrador.value("id_comprobante").toInt();
    for (const QJsonObject &f : a.filas)
        vistas << f.value("id_comprobante").toInt();
    QCOMPARE(vistas, filas);
    // Only the warning outcome carries a text; the other two must leave it empty.
    QCOMPARE(a.texto, a.tipo == cb::AperturaRendido::Tipo::aviso ? cb::kSinBorradoresParaConfirmar : QString());
}

void TstComprobantesBandaSeleccion::aperturaDeUnBorrador_data()
{
    QTest::addColumn<QByteArray>("comprobante");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("eleccion");
    using T = cb::AperturaBorrador::Tipo;
    using E = cb::EleccionPanel;
    // The state is matched after trimming and ignoring case, and an id sent as text is accepted:
    // "41" becomes 41.
    QTest::newRow("draft") << QByteArray(R"({"estado":" Borrador ","id_comprobante":"41"})") << int(T::abrir) << qint64(41)
                           << int(E::editarBorrador);
    // The two functions differ here: the panel choice depends on the state alone and still says
    // edit, while the opening reports the unusable id and returns 0.
    QTest::newRow("draft without a usable id") << QByteArray(R"({"estado":"borrador","id_comprobante":"x41"})")
                                               << int(T::sinIdentificador) << qint64(0) << int(E::editarBorrador);
    // The voucher has a valid id, yet the expected one is 0: an id is returned only when there is
    // a draft to open.
    QTest::newRow("confirmed: nothing to edit") << QByteArray(R"({"estado":"confirmado","id_comprobante":41})")
                                                << int(T::nada) << qint64(0) << int(E::consultarConfirmado);
    QTest::newRow("another state: its documents") << QByteArray(R"({"estado":"anulado","id_comprobante":41})")
                                                  << int(T::nada) << qint64(0) << int(E::documentos);
}

void TstComprobantesBandaSeleccion::aperturaDeUnBorrador()
{
    QFETCH(QByteArray, comprobante);
    const cb::AperturaBorrador a = cb::aperturaBorrador(json(comprobante));
    QTEST(int(a.tipo), "tipo");
    QTEST(a.idComprobante, "id");
    QTEST(int(cb::eleccionPanel(json(comprobante))), "eleccion");
    // These three checks do not depend on the row, so they simply repeat for each one. They map
    // tabs 2 and 3 to contexts of their own and tab 0 to alta.
    QCOMPARE(cb::contextoPorPestana(2), cb::ContextoRegistro::parcial);
    QCOMPARE(cb::contextoPorPestana(3), cb::ContextoRegistro::rendido);
    QCOMPARE(cb::contextoPorPestana(0), cb::ContextoRegistro::alta);
}

KORVAN_TEST_MAIN(TstComprobantesBandaSeleccion)

} // namespace tst_comprobantes_banda_seleccion

#include "tst_comprobantes_banda_seleccion.moc"
