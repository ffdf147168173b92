/*
 * Checks the two automatic aids for voucher lines: descriptions offered from other vouchers and
 * suggested unit prices. The cases that need no service fill a Hoja with JSON expenses, payments
 * and existing vouchers, call crear() to get a sheet state, run one aid and compare the lines it
 * leaves. The cases that load prices build the state by hand, because it needs an API backed by a
 * fake service. Whatever an aid reads, such as the RUC, the total, the lines or the suggested
 * prices, is set on the state before that aid runs.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "listado_fixture.h"
#include "manual_task.h"
#include "nuevo_comprobante_fixture.h"

#include <QTest>
#include <QUrlQuery>

#include "test_main.h"

namespace tst_nuevo_comprobante_sugerencias {

using nuevo_comprobante_fixture::dec;
using nuevo_comprobante_fixture::Hoja;

// The lines' automatic aids: the descriptions offered from other vouchers
// (ranked, filtered, filled in) and the suggested unit prices with the
// per-expense lines they seed.
class TstNuevoComprobanteSugerencias : public QObject
{
    Q_OBJECT

    // Expense 1 of economic item 5 ("Combustibles" · "Diésel"), paid 10.00 by payment 40.
    static QByteArray gastoBase()
    {
        // The ids here are what the vouchers in the cases refer to: item 5 or expense 1 makes a
        // voucher relevant, and payment 40 lifts its texts in the ranking. The labels are the
        // texts that must be refused as descriptions, and the paid 10 is the amount divided by a
        // suggested price.
        return R"([{"id_gasto":1,"fecha_gasto":"2025-03-01","id_economico":5,"economico_generica":"Combustibles",
                    "economico_especifica":"Diésel","economico_grupo":"Bienes","pagado":10,
                    "id_pago_referencia_comprobantes":40}])";
    }

    static QStringList ranking(const QByteArray &existentes, const QString &ruc = {})
    {
        Hoja h;
        h.gastos = gastoBase();
        h.existentes = existentes;
        h.lineas = QStringLiteral("0@1");
        auto s = h.crear();
        s->setRuc(ruc);
        return s->opcionesDescripcionParaLinea(0);
    }

private slots:
    void rankingDeDescripciones_data()
    {
        // In the first row every text but "Dos veces" occurs once, so each neighbouring pair in
        // the expected list is split by a different rule. "Del pago" leads through payment 40,
        // "Del proveedor" through the matching RUC although "Dos veces" occurs twice, and "Más
        // largo" (9 characters) beats "Corto" (5) on length alone.
        QTest::addColumn<QByteArray>("existentes");
        QTest::addColumn<QString>("ruc");
        QTest::addColumn<QStringList>("esperado");
        // Same payment first, then same supplier, then occurrences, then length.
        QTest::newRow("pago, proveedor, veces, largo")
            << QByteArray(R"([{"id_economico":5,"id_pago":40,"items":[{"descripcion":"Del pago"}]},
                             {"id_economico":5,"tercero_doc_snapshot":"20111111111","items":[{"descripcion":"Del proveedor"}]},
                             {"id_economico":5,"items":[{"descripcion":"Dos veces"},{"descripcion":"Corto"}]},
                             {"id_economico":5,"items":[{"descripcion":"Dos veces"},{"descripcion":"Más largo"}]}])")
            << QStringLiteral("20111111111")
            << QStringList{"Del pago", "Del proveedor", "Dos veces", "Más largo", "Corto"};
        // Without any RUC the same-supplier counters stay 0.
        QTest::newRow("sin RUC")
            << QByteArray(R"([{"id_economico":5,"tercero_doc_snapshot":"20111111111","items":[{"descripcion":"A"}]},
                             {"id_economico":5,"items":[{"descripcion":"Bb"},{"descripcion":"Bb"}]}])")
            << QString() << QStringList{"Bb", "A"};
        // Classifier labels are no descriptions, in any case and either joining.
        QTest::newRow("etiquetas fuera")
            << QByteArray(R"([{"id_economico":5,"items":[{"descripcion":"diésel"},{"descripcion":"COMBUSTIBLES · DIÉSEL"},
                             {"descripcion":"Combustibles·Diésel"},{"descripcion":"Bienes · Combustibles · Diésel"},
                             {"descripcion":"  Petróleo D2  "},{"descripcion":""}]}])")
            << QString() << QStringList{"Petróleo D2"};
        // A detail line of another economic item adds nothing; its items still count.
        QTest::newRow("otra partida en el detalle")
            << QByteArray(R"([{"id_economico":5,"detalle_lineas":[{"descripcion":"Ajena","id_economico":9},
                             {"descripcion":"Propia","id_economico":5}, "no es mapa"],
                             "items":[{"descripcion":"Del ítem"}]}])")
            << QString() << QStringList{"Del ítem", "Propia"};
        // Rows of another economic item, directly or through their expenses, are not read.
        QTest::newRow("relevancia")
            << QByteArray(R"([{"id_economico":9,"items":[{"descripcion":"Otra partida"}]},
                             {"ids_gasto":[1],"items":[{"descripcion":"Por su gasto"}]},
                             {"gastos_rendicion_snapshot":[{"id_economico":5}],"items":[{"descripcion":"Por la foto"}]},
                             {"ids_gasto":"no lista","items":[{"descripcion":"Sin vínculo"}]}])")
            << QString() << QStringList{"Por su gasto", "Por la foto"};
    }

    void rankingDeDescripciones()
    {
        // The lists are compared whole, so a wrong order fails as surely as a missing or extra
        // text.
        QFETCH(QByteArray, existentes);
        QFETCH(QString, ruc);
        QFETCH(QStringList, esperado);
        QCOMPARE(ranking(existentes, ruc), esperado);
    }

    void filtradoMientrasSeEscribe_data()
    {
        // Each row gives the texts found in other vouchers, what the user has typed and what stays
        // on offer. In "mayúsculas conservadas" the two 15W40 texts are equal in lower case, so
        // neither is longer than the other and both stay, each in its own spelling, while "Aceite"
        // goes as the beginning of both.
        QTest::addColumn<QStringList>("textos");
        QTest::addColumn<QString>("escrito");
        QTest::addColumn<QStringList>("esperado");
        // The beginning of a longer offered text goes, compared in lower case.
        QTest::newRow("prefijos") << QStringList{"Peaje", "Peaje Lima", "peaje", "PEAJE LIMA NORTE", "Pea"}
                                  << QString() << QStringList{"PEAJE LIMA NORTE"};
        QTest::newRow("mayúsculas conservadas") << QStringList{"Aceite", "aceite 15W40", "ACEITE 15w40"}
                                                << QStringLiteral("15w") << QStringList{"aceite 15W40", "ACEITE 15w40"};
        // Plain lower-case containment: no accent folding.
        QTest::newRow("sin plegar tildes") << QStringList{"Café pasado", "Cafetera"} << QStringLiteral("cafe")
                                           << QStringList{"Cafetera"};
        // The typed text is trimmed and put in lower case before the search: "  CAFÉ " becomes
        // "café", which is contained in "café pasado" but not in "cafetera".
        QTest::newRow("con tilde") << QStringList{"Café pasado", "Cafetera"} << QStringLiteral("  CAFÉ ")
                                   << QStringList{"Café pasado"};
    }

    void filtradoMientrasSeEscribe()
    {
        QFETCH(QStringList, textos);
        QFETCH(QString, escrito);
        QFETCH(QStringList, esperado);
        QByteArray items;
        // The texts are pasted into the JSON without escaping, so a row must not use quotes or
        // backslashes. The comma goes in front of every item but the first, which keeps the array
        // valid.
        for (const QString &t : textos)
            items += (items.isEmpty() ? "" : ",") + QByteArray(R"({"descripcion":")") + t.toUtf8() + "\"}";
        Hoja h;
        h.gastos = gastoBase();
        h.existentes = R"([{"id_economico":5,"items":[)" + items + "]}]";
        h.lineas = QStringLiteral("0@1");
        auto s = h.crear();
        QStringList got = s->opcionesDescripcionFiltradasParaLinea(0, escrito);
        QCOMPARE(got, esperado);
    }

    // Shows that beginnings of longer texts are dropped before the list is cut to thirty. Of the
    // 40 texts, 37 remain after dropping, and the first 30 of those are Item 0 and Items 4 to 32.
    // Cutting first would leave only Items 0 to 29, from which 1 and 2 would still go, giving 28.
    void aLoSumoTreintaPorRango()
    {
        QByteArray items;
        for (int i = 0; i < 40; ++i) {
            // Text k appears 40 - k times: the first 30 by rank are 0..29.
            for (int n = 0; n < 40 - i; ++n)
                items += (items.isEmpty() ? "" : ",") + QByteArrayLiteral(R"({"descripcion":"Item )")
                         + QByteArray::number(i) + "\"}";
        }
        Hoja h;
        h.gastos = gastoBase();
        h.existentes = R"([{"id_economico":5,"items":[)" + items + "]}]";
        h.lineas = QStringLiteral("0@1");
        auto s = h.crear();
        // The typed "item" is contained in every text once case is ignored, so the typed filter
        // removes nothing and only the prefix rule and the limit shape the result.
        const QStringList got = s->opcionesDescripcionFiltradasParaLinea(0, QStringLiteral("item"));
        QCOMPARE(got.size(), 30);
        QCOMPARE(got.first(), QStringLiteral("Item 0"));
        // "Item 1", "Item 2" and "Item 3" begin longer texts: they are left out.
        for (const char *fuera : {"Item 1", "Item 2", "Item 3"})
            QVERIFY(!got.contains(QLatin1String(fuera)));
        // "Item 4" to "Item 9" are kept because no text numbered 40 or above exists that they
        // could begin.
        QCOMPARE(got.last(), QStringLiteral("Item 32"));
    }

    void suprimidasYProgramaticas()
    {
        Hoja h;
        h.gastos = gastoBase();
        h.existentes = R"([{"id_economico":5,"items":[{"descripcion":"Petróleo D2"}]}])";
        h.lineas = QStringLiteral("0@1");
        auto s = h.crear();
        // Confirms that the list is open and has something to offer; otherwise the empty list
        // checked after the assignment would prove nothing.
        QCOMPARE(s->opcionesDescripcionFiltradasParaLinea(0, QString()), QStringList{"Petróleo D2"});
        s->asignarDescripcionProgramatica(0, QStringLiteral("Elegida"));
        QCOMPARE(s->detalle()[0].descripcion, QStringLiteral("Elegida"));
        // The flag that marks an assignment in progress must be down again once the call returns,
        // or later edits by the user could not be told apart from the sheet's own.
        QVERIFY(!s->asignandoDescripcion());
        // Closed until the user taps or edits the field again.
        QVERIFY(s->opcionesDescripcionFiltradasParaLinea(0, QString()).isEmpty());
        // Reopening brings the same offer back although the line now reads "Elegida": the filter
        // works on the text passed in, here an empty one, and not on the line's stored
        // description.
        s->reabrirSugerenciasDescripcion(0);
        QCOMPARE(s->opcionesDescripcionFiltradasParaLinea(0, QString()), QStringList{"Petróleo D2"});
        // A line added later starts with its list open.
        s->suprimirSugerenciasDescripcion();
        s->agregarDetalle();
        QVERIFY(s->sugerenciaDescripcionSuprimida(0));
        QVERIFY(!s->sugerenciaDescripcionSuprimida(1));
    }

    void descripcionesAutomaticas_data()
    {
        // An empty text or a classifier label may be replaced, and a replaced line has its list
        // closed. The user's own text is kept with the list still open. A label with nothing to
        // replace it is cleared instead of kept, and its list also stays open.
        QTest::addColumn<QString>("antes");
        QTest::addColumn<QByteArray>("existentes");
        QTest::addColumn<QString>("despues");
        QTest::addColumn<bool>("suprimida");
        const QByteArray con = R"([{"id_economico":5,"items":[{"descripcion":"Petróleo D2"}]}])";
        QTest::newRow("vacía") << QString() << con << QStringLiteral("Petróleo D2") << true;
        QTest::newRow("etiqueta") << QStringLiteral("combustibles · diésel") << con << QStringLiteral("Petróleo D2") << true;
        QTest::newRow("propia queda") << QStringLiteral("Mi texto") << con << QStringLiteral("Mi texto") << false;
        QTest::newRow("etiqueta sin sugerencia se vacía") << QStringLiteral("Diésel") << QByteArray("[]") << QString()
                                                          << false;
    }

    void descripcionesAutomaticas()
    {
        QFETCH(QString, antes);
        QFETCH(QByteArray, existentes);
        QFETCH(QString, despues);
        QFETCH(bool, suprimida);
        Hoja h;
        h.gastos = gastoBase();
        h.existentes = existentes;
        auto s = h.crear();
        // The draft hangs from the main expense, which gives the line economic item 5 and with it
        // both the labels to recognise and the vouchers to draw from.
        NuevoComprobanteLinea l = s->crearDetalleDraft(antes, s->gastoPrincipal(), Decimal::fromInteger(1), Decimal());
        s->setDetalleTalCual({l});
        s->aplicarSugerenciaDescripcionDesdeGastoSiAplica();
        QCOMPARE(s->detalle()[0].descripcion, despues);
        QCOMPARE(s->sugerenciaDescripcionSuprimida(0), suprimida);
    }

    // ---- unit prices ----

    void preciosSugeridos_data()
    {
        // The expected texts are quantity × unit price, with three and two decimals. The price is
        // rounded before dividing: 3.333 becomes 3.33, and 10.00 / 3.33 gives 3.003, whereas
        // dividing by 3.333 would give 3.000.
        QTest::addColumn<QByteArray>("gastos");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("sugerido");
        QTest::addColumn<QStringList>("idsGastoLineas");
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("3.333 y 10.00 pagado") << gastoBase() << QString() << QStringLiteral("3.333") << QStringList{"1"}
                                             << QStringList{"3.003 × 3.33"};
        // Expense 99 is not in the sheet, so no paid amount can be found for the line and the
        // voucher's total is used: 100.00 / 25.00 = 4.000.
        QTest::newRow("línea sin su gasto, total 100") << gastoBase() << QStringLiteral("100.00")
                                                     << QStringLiteral("25.00") << QStringList{"99"}
                                                     << QStringList{"4.000 × 25.00"};
        // Every line is worked out from its own expense: 50, 30 and 20 over a price of 10.00 give
        // 5.000, 3.000 and 2.000, which together make up the total of 100.00.
        QTest::newRow("tres gastos 50/30/20")
            << QByteArray(R"([{"id_gasto":1,"fecha_gasto":"2025-03-01","id_economico":5,"pagado":50},
                             {"id_gasto":2,"fecha_gasto":"2025-03-02","id_economico":5,"pagado":30},
                             {"id_gasto":3,"fecha_gasto":"2025-03-03","id_economico":5,"pagado":20}])")
            << QStringLiteral("100.00") << QStringLiteral("10.00") << QStringList{"1", "2", "3"}
            << QStringList{"5.000 × 10.00", "3.000 × 10.00", "2.000 × 10.00"};
    }

    void preciosSugeridos()
    {
        QFETCH(QByteArray, gastos);
        QFETCH(QString, total);
        QFETCH(QString, sugerido);
        QFETCH(QStringList, idsGastoLineas);
        QFETCH(QStringList, esperado);
        Hoja h;
        h.gastos = gastos;
        auto s = h.crear();
        QList<NuevoComprobanteLinea> lineas;
        for (const QString &id : idsGastoLineas) {
            NuevoComprobanteLinea l = NuevoComprobanteLinea::con(QStringLiteral("x"), Decimal::fromInteger(1), Decimal());
            l.idGasto = id.toLongLong();
            // The suggested price is looked up by economic item, while the amount to divide comes
            // through the expense id, so a line needs both.
            l.idEconomico = 5;
            lineas.append(l);
        }
        s->setDetalleTalCual(lineas);
        s->setPreciosUnitariosSugeridos({{5, dec(sugerido)}});
        // An empty text leaves the sheet without a total, as in the first row, where the amount
        // has to come from the expense.
        s->setTotalTexto(total);
        s->aplicarSugerenciasPrecioUnitarioEnDetalle();
        QStringList got;
        for (const NuevoComprobanteLinea &l : s->detalle())
            got << l.cantidadTexto + QStringLiteral(" × ") + l.unitarioTexto;
        QCOMPARE(got, esperado);
    }

    void precioPropioSinMontoQueda()
    {
        Hoja h;
        // The expense carries no paid amount and no total is set, so there is nothing to divide by
        // the suggested 9.00. The line then keeps its own 7.00 instead of taking a price with no
        // matching quantity.
        h.gastos = R"([{"id_gasto":1,"fecha_gasto":"2025-03-01","id_economico":5}])";
        auto s = h.crear();
        NuevoComprobanteLinea l = NuevoComprobanteLinea::con(QStringLiteral("x"), Decimal::fromInteger(2), dec("7.00"));
        l.idGasto = 1;
        l.idEconomico = 5;
        s->setDetalleTalCual({l, l});
        s->setPreciosUnitariosSugeridos({{5, dec("9.00")}});
        s->aplicarSugerenciasPrecioUnitarioEnDetalle();
        QCOMPARE(s->detalle()[0].unitarioTexto, QStringLiteral("7.00"));
    }

    // A payment in "para_todos" mode turns the single starting line into one line per expense, in
    // the order of the expenses. Each new line takes its expense's economic item, and its
    // description from vouchers of that item: "Peaje Chilca" belongs to item 6 and so lands on the
    // second line.
    void lineaPorGastoParaTodos()
    {
        Hoja h;
        h.gastos = R"([{"id_gasto":1,"fecha_gasto":"2025-03-01","id_economico":5,"id_pago_referencia_comprobantes":40},
                       {"id_gasto":2,"fecha_gasto":"2025-03-02","id_economico":6,"economico_especifica":"Peajes",
                        "id_pago_referencia_comprobantes":40}])";
        h.pagos = R"([{"id_pago":40,"id_organizacion":1,"monto":90,"meta_json":{"comprobante_modo":"para_todos"}}])";
        h.pagoSel = 40;
        h.lineas = QStringLiteral("0@1");
        h.existentes = R"([{"id_economico":6,"items":[{"descripcion":"Peaje Chilca"}]}])";
        auto s = h.crear();
        s->aplicarDetalleUnicoSiPagoParaTodos();
        QCOMPARE(s->detalle().size(), 2);
        QCOMPARE(s->detalle()[0].idGasto, std::optional<qint64>(1));
        QCOMPARE(s->detalle()[1].idGasto, std::optional<qint64>(2));
        QCOMPARE(s->detalle()[1].idEconomico, std::optional<qint64>(6));
        QCOMPARE(s->detalle()[1].descripcion, QStringLiteral("Peaje Chilca"));
        QVERIFY(s->detalleMultiGastoFijo());
        // Already one line per expense: a second run changes nothing.
        const quint64 uid = s->detalle()[0].uid;
        // The uid is compared as well as the count, because rebuilding the lines would also leave
        // two of them but with new identities.
        s->aplicarDetalleUnicoSiPagoParaTodos();
        QCOMPARE(s->detalle()[0].uid, uid);
        // Lines taken from a document are left alone.
        s->usarUnSoloItem();
        s->setDetalleDesdeDocumento(true);
        s->aplicarDetalleUnicoSiPagoParaTodos();
        QCOMPARE(s->detalle().size(), 2);
    }

    // The service's suggestions, one request per economic item; an older
    // load whose answer arrives last changes nothing.
    void cargaDePreciosDescartaLaVieja()
    {
        listado_fixture::Fixture f;
        int pedidos = 0;
        // The handler tells the two loads apart by the RUC in the query. The first supplier's
        // answer is held back until released, and the second's is sent at once, so the answers
        // arrive in the opposite order to the requests.
        f.service.on("GET", test_routes::kComprobantesSugerencia, [&pedidos](const FakeRequest &q) {
            ++pedidos;
            const QString ruc = QUrlQuery(q.query).queryItemValue(QStringLiteral("ruc_proveedor"));
            if (ruc == QLatin1String("20111111111"))
                return FakeResponse::json(200, R"({"precio_unitario":"11.50"})").heldBack();
            return FakeResponse::json(200, R"({"precio_unitario":22})");
        });
        NuevoComprobanteDependencias d;
        d.api = f.comprobantesApi.get();
        NuevoComprobanteEntrada e;
        e.gastosIniciales = fiscal_fixtures::gastos(gastoBase());
        NuevoComprobanteSheetState s(d, e);
        s.setGastoPrincipal(e.gastosIniciales.first());
        s.setRuc(QStringLiteral("20111111111"));
        const auto vieja = test_support::startWatched(s.cargarSugerenciasPrecioUnitario());
        // The second load may start only after the first request has reached the service; changing
        // the RUC earlier could let the first load go out with the new one.
        QTRY_COMPARE(pedidos, 1);
        s.setRuc(QStringLiteral("20222222222"));
        test_support::runTask(s.cargarSugerenciasPrecioUnitario());
        QCOMPARE(s.preciosUnitariosSugeridos().value(5).toString(2), QStringLiteral("22.00"));
        QCOMPARE(f.service.releaseHeld(), 1);
        // Waiting for the old load to finish is essential: checked any sooner, the price would
        // still be 22.00 simply because the late answer had not been handled yet.
        QTRY_VERIFY(vieja->done);
        QCOMPARE(s.preciosUnitariosSugeridos().value(5).toString(2), QStringLiteral("22.00"));
        QCOMPARE(s.rucSugerenciasPrecios(), std::optional<QString>(QStringLiteral("20222222222")));
    }

    void respuestasSinPrecio_data()
    {
        // Each body is a successful answer that must leave no suggestion. A price of 0.01 is
        // treated like zero, so it never reaches the lines.
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::newRow("sin clave") << QByteArray(R"({"otro":1})");
        QTest::newRow("cero") << QByteArray(R"({"precio_unitario":0})");
        QTest::newRow("un céntimo") << QByteArray(R"({"precio_unitario":"0.01"})");
    }

    void respuestasSinPrecio()
    {
        QFETCH(QByteArray, cuerpo);
        listado_fixture::Fixture f;
        f.service.on("GET", test_routes::kComprobantesSugerencia, FakeResponse::json(200, cuerpo));
        NuevoComprobanteDependencias d;
        d.api = f.comprobantesApi.get();
        NuevoComprobanteEntrada e;
        e.gastosIniciales = fiscal_fixtures::gastos(gastoBase());
        NuevoComprobanteSheetState s(d, e);
        s.setGastoPrincipal(e.gastosIniciales.first());
        test_support::runTask(s.cargarSugerenciasPrecioUnitario());
        QVERIFY(s.preciosUnitariosSugeridos().isEmpty());
        // The single request shows that the map is empty because the answer was rejected, not
        // because nothing was asked.
        QCOMPARE(f.service.requests().size(), 1);
    }
};

// The class uses Q_OBJECT inside a source file, so the generated .moc has to be included after it
// for the test to link.
KORVAN_TEST_MAIN(TstNuevoComprobanteSugerencias)

} // namespace tst_nuevo_comprobante_sugerencias

#include "tst_nuevo_comprobante_sugerencias.moc"
