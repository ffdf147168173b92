/*
 * Checks the voucher sheet's state object alone, with empty dependencies and JSON rows in place of
 * a service. The entry supplies the initial expenses and vouchers, setListasCargadas adds the
 * loaded lists, and the queries then tell which expenses are selected and which payment and line
 * ids would be stored. The hoja helper fixes the order of those calls for the tests that need
 * payments or a grouping plan; the others build the state directly.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "fiscal_fixtures.h"

#include <QTest>

#include "test_main.h"

namespace tst_nuevo_comprobante_seleccion {

using namespace fiscal_fixtures;

// Which expenses a voucher justifies and which payment and application
// line it is stored with, by the payment's mode.
class TstNuevoComprobanteSeleccion : public QObject
{
    Q_OBJECT

    static std::unique_ptr<NuevoComprobanteSheetState> hoja(const QByteArray &iniciales, const QByteArray &cargados,
                                                           const QByteArray &pagosJson, std::optional<qint64> pagoSel,
                                                           std::optional<qint64> borrador = std::nullopt)
    {
        // Prepares a state in the order the queries depend on: the entry first, then the loaded
        // lists, then the chosen payment, and last the plan's related expenses.
        NuevoComprobanteEntrada e;
        e.gastosIniciales = gastos(iniciales);
        e.comprobanteBorradorId = borrador;
        auto s = std::make_unique<NuevoComprobanteSheetState>(NuevoComprobanteDependencias{}, e);
        const QList<Pago> lista = pagos(pagosJson);
        s->setListasCargadas(gastos(cargados), lista, {});
        // The payment is looked up in the loaded list, so an id without a match, such as 0 or an
        // empty optional, simply leaves none selected.
        for (const Pago &p : lista) {
            if (p.idPago == pagoSel)
                s->setPagoSel(p);
        }
        // Adds the other expenses of a free grouping plan to the selection. Without a plan of
        // several expenses the selection stays as it was.
        s->asegurarGastosExtraPlanAgrupacionLibre();
        return s;
    }

    // Joins the selected ids in the order the state returns them, so one comparison covers both
    // membership and order.
    static QString seleccion(const NuevoComprobanteSheetState &s)
    {
        QList<qint64> out;
        for (const GastoPendiente &g : s.gastosSeleccionados())
            out << g.idGasto;
        return ids(out);
    }

private slots:
    void idsGuardados_data()
    {
        // The id columns hold text so that "-" can stand for no id. A pagoSel of 0 matches no
        // payment and means that none was chosen.
        QTest::addColumn<QByteArray>("iniciales");
        QTest::addColumn<QByteArray>("cargados");
        QTest::addColumn<QByteArray>("pagos");
        QTest::addColumn<qint64>("pagoSel");
        QTest::addColumn<QString>("seleccion");
        QTest::addColumn<QString>("idPago");
        QTest::addColumn<QString>("idAplicacion");
        QTest::addColumn<bool>("paraTodos");

        QTest::newRow("por gasto: la línea del gasto base")
            << QByteArray(R"([{"id_gasto":1,"fecha_gasto":"2025-03-02","id_aplicacion":501,"id_pago_referencia_comprobantes":40}])")
            << QByteArray("[]")
            << QByteArray(R"([{"id_pago":40,"id_organizacion":1,"monto":100,"meta_json":{"comprobante_modo":"por_gasto"}}])")
            << qint64(40) << "1" << "40" << "501" << false;
        QTest::newRow("por gasto: otro pago no da su línea")
            << QByteArray(R"([{"id_gasto":1,"id_aplicacion":501,"id_pago_referencia_comprobantes":41}])") << QByteArray("[]")
            << QByteArray(R"([{"id_pago":40,"id_organizacion":1,"monto":100}])") << qint64(40) << "1" << "40" << "-" << false;
        // The rows arrive as 2, 1 and come out as 1, 2 by date. The amount 250.004 differs from
        // the snapshot's 100 + 150 = 250 by 0.004, and the voucher still counts as one for the
        // whole payment, which is why no single line is stored.
        QTest::newRow("para todos: el pago, sin línea")
            << QByteArray(R"([{"id_gasto":2,"fecha_gasto":"2025-03-05","id_aplicacion":502,"id_pago_referencia_comprobantes":40},
                             {"id_gasto":1,"fecha_gasto":"2025-03-01","id_aplicacion":501,"id_pago_referencia_comprobantes":40}])")
            << QByteArray("[]")
            << QByteArray(R"([{"id_pago":40,"id_organizacion":1,"monto":250.004,"meta_json":{"comprobante_modo":"para_todos",
                             "comprobante_aplicaciones_snapshot":[{"id_gasto":1,"monto_aplicado":100},{"id_gasto":2,"monto_aplicado":150}]}}])")
            << qint64(40) << "1,2" << "40" << "-" << true;
        QTest::newRow("para todos con un solo gasto elegido")
            << QByteArray(R"([{"id_gasto":1,"id_aplicacion":501,"id_pago_referencia_comprobantes":40}])") << QByteArray("[]")
            << QByteArray(R"([{"id_pago":40,"id_organizacion":1,"monto":250,"meta_json":{"comprobante_modo":"para_todos",
                             "comprobante_aplicaciones_snapshot":[{"id_gasto":1},{"id_gasto":2}]}}])")
            << qint64(40) << "1" << "40" << "-" << true;
        QTest::newRow("agrupación libre: el plan entero, el pago del grupo")
            << QByteArray(R"([{"id_gasto":3,"fecha_gasto":"2025-03-03","id_aplicacion":603,"id_pago_referencia_comprobantes":50,
                             "meta_json":{"comprobante_grupo_pago":50,"comprobante_grupo":1,"comprobante_grupo_ids_gasto":[3,1,2]}}])")
            << QByteArray(R"([{"id_gasto":1,"fecha_gasto":"2025-03-09","id_pago_referencia_comprobantes":50},
                             {"id_gasto":2,"fecha_gasto":"2025-03-01","id_pago_referencia_comprobantes":50}])")
            << QByteArray(R"([{"id_pago":50,"id_organizacion":1,"monto":90,"meta_json":{"comprobante_modo":"agrupacion_libre"}}])")
            << qint64(0) << "2,3,1" << "50" << "-" << false;
    }

    void idsGuardados()
    {
        QFETCH(QByteArray, iniciales);
        QFETCH(QByteArray, cargados);
        QFETCH(QByteArray, pagos);
        QFETCH(qint64, pagoSel);
        QFETCH(QString, seleccion);
        QFETCH(QString, idPago);
        QFETCH(QString, idAplicacion);
        QFETCH(bool, paraTodos);
        const auto s = hoja(iniciales, cargados, pagos, pagoSel);
        // The fetched local seleccion hides the helper of the same name, hence the explicit this.
        QCOMPARE(this->seleccion(*s), seleccion);
        QCOMPARE(opt(s->idPagoPersistirComprobante()), idPago);
        QCOMPARE(opt(s->idAplicacionPersistirComprobante()), idAplicacion);
        QCOMPARE(s->operacionFiscalEsParaTodos(), paraTodos);
    }

    void planCompletaLosRelacionados()
    {
        const auto s = hoja(R"([{"id_gasto":3,"meta_json":{"comprobante_grupo_pago":50,"comprobante_grupo":1,
                                "comprobante_grupo_ids_gasto":[1,2,3]}}])",
                            "[]", "[]", std::nullopt);
        // The plan holds 1, 2 and 3, and the base expense 3 is taken out. The ids are kept even
        // though no rows for 1 and 2 were loaded.
        QCOMPARE(ids(s->gastosRelacionadosIds()), QStringLiteral("1,2"));
        QVERIFY(s->esPlanAgrupacionLibre());
        QVERIFY(s->detalleMultiGastoFijo());
        QVERIFY(!s->operacionFiscalEsParaTodos());
        // A plan of one expense does not turn the selection into plan lines.
        const auto uno = hoja(R"([{"id_gasto":3,"meta_json":{"comprobante_grupo_pago":50,"comprobante_grupo":1,
                                  "comprobante_grupo_ids_gasto":[3]}}])",
                              "[]", "[]", std::nullopt);
        // With the base removed, a plan of [3] leaves nothing related, so it is treated as an
        // ordinary single expense.
        QVERIFY(uno->gastosRelacionadosIds().isEmpty());
        QVERIFY(!uno->esPlanAgrupacionLibre());
    }

    void ordenYUnicidad()
    {
        NuevoComprobanteEntrada e;
        e.gastosIniciales = gastos(R"([{"id_gasto":9,"fecha_gasto":"2025-03-05"},{"id_gasto":4},
                                       {"id_gasto":2,"fecha_gasto":"2025-03-05"}])");
        NuevoComprobanteSheetState s({}, e);
        // The list repeats 4, includes the base 9 and names 77, which has no row. Expense 4 has no
        // date and comes first; 2 and 9 share a date, so the lower id leads.
        s.setGastosRelacionadosIds({4, 9, 2, 4, 77});
        // Undated first, ties by id; the base once; an id found nowhere dropped.
        QCOMPARE(seleccion(s), QStringLiteral("4,2,9"));
        // An entry without expenses must give an empty selection, not fail for lack of a base.
        NuevoComprobanteSheetState vacia({}, NuevoComprobanteEntrada{});
        QVERIFY(vacia.gastosSeleccionados().isEmpty());
    }

    void filaCompletadaConLaDelListado()
    {
        // Two loaded rows of one expense for two lines of one payment: the base's line wins
        // and takes the listing's figures; the draft payment goes.
        const auto s = hoja(R"([{"id_gasto":1,"id_aplicacion":502,"id_pago_referencia_comprobantes":40,
                                 "pagado":80,"monto_aplicado_en_pago":80,"id_pago_borrador":91}])",
                            R"([{"id_gasto":1,"id_aplicacion":501,"id_pago_referencia_comprobantes":40,"pagado":30},
                                {"id_gasto":1,"id_aplicacion":502,"id_pago_referencia_comprobantes":40,"pagado":0,
                                 "id_pago_borrador":92}])",
                            "[]", std::nullopt);
        const std::optional<GastoPendiente> g = s->gastoPendienteParaTotales(1);
        QVERIFY(g);
        QCOMPARE(g->idAplicacionPago, std::optional<qint64>(502));
        QCOMPARE(g->pagado.toString(2), QStringLiteral("80.00"));
        QCOMPARE(g->montoAplicadoEnPago.value_or(Decimal()).toString(2), QStringLiteral("80.00"));
        // Both sources name a draft payment, 91 in the listing and 92 in the loaded row, and
        // neither may survive the merge.
        QVERIFY(!g->idPagoBorrador);
        // A loaded row without a listing row keeps its draft payment.
        const GastoPendiente solo = gasto(R"({"id_gasto":5,"id_pago_borrador":93})");
        // Expense 5 is not among the initial ones, so there is nothing to merge and 93 stays.
        QCOMPARE(s->fusionarGastoConInicialSiHaceFalta(solo).idPagoBorrador, std::optional<qint64>(93));
    }

    void borradorEnEdicion()
    {
        NuevoComprobanteEntrada e;
        e.gastosIniciales = gastos(R"([{"id_gasto":1}])");
        e.comprobanteBorradorId = 12;
        e.comprobanteInicial = QJsonObject{{"id_comprobante", 12}, {"estado", "borrador"}};
        // Voucher 12 comes from three places: the initial voucher, this list, where its id is a
        // string, and the loaded list. The series letters L and S show which row an answer was
        // taken from.
        e.comprobantes = {QJsonObject{{"id_comprobante", 11}}, QJsonObject{{"id_comprobante", "12"}, {"serie", "L"}}};
        NuevoComprobanteSheetState s({}, e);
        s.setListasCargadas({}, {}, {QJsonObject{{"id_comprobante", 12}, {"serie", "S"}}});
        // The loaded row wins over the entry's, so edits start from the fresher list passed to
        // setListasCargadas.
        QCOMPARE(s.mapComprobanteBorradorEnEdicion().value_or(QJsonObject()).value("serie").toString(), QStringLiteral("S"));
        // Voucher 11 is missing from the loaded list, so the entry's rows must still be searched
        // after loading.
        QCOMPARE(s.comprobanteMapEnEdicion(11).value_or(QJsonObject()).value("id_comprobante").toInt(), 11);
        QVERIFY(!s.comprobanteMapEnEdicion(std::nullopt));
        // There are just two distinct ids, 11 and 12, so a size of 3 shows that the union does not
        // merge repeated vouchers. Code that walks it has to expect the same id twice.
        QCOMPARE(s.comprobantesUnion().size(), 3);
    }
};

// No widgets are created here, so the plain test main is enough. The moc include after the
// namespace is needed because the Q_OBJECT class is defined in this .cpp.
KORVAN_TEST_MAIN(TstNuevoComprobanteSeleccion)

} // namespace tst_nuevo_comprobante_seleccion

#include "tst_nuevo_comprobante_seleccion.moc"
