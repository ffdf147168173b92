/*
 * Runs the sheet state's opening load against a fake HTTP service and checks what the state holds
 * afterwards. A sheet case builds an entry for a new voucher or a draft, queues the answers of the
 * three list routes and then starts the load, awaited through cargarGastosYPagos or left in the
 * background through abrir. The answers have to be queued first, because the load sends its
 * requests from there on. The company's RUC has a case of its own that does not touch the list
 * routes.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "features/modules/empresa/repositories/empresa_repository.h"
#include "listado_fixture.h"
#include "routes/empresa_routes.h"

#include <QTest>
#include <QUrlQuery>

#include "test_main.h"

namespace tst_nuevo_comprobante_carga {

using namespace listado_fixture;

// The sheet's opening load over the fake service: the three reads in order,
// the rows merged with the listing's, the base expense and the payment
// settled, the cut lists, the failed reads and what they keep from saving.
class TstNuevoComprobanteCarga : public QObject
{
    Q_OBJECT

    static QByteArray kGastos()
    {
        return R"([{"id_gasto":1,"fecha_gasto":"2025-03-01","id_aplicacion":501,"id_pago_referencia_comprobantes":40,"pagado":30},
                   {"id_gasto":1,"fecha_gasto":"2025-03-01","id_aplicacion":502,"id_pago_referencia_comprobantes":40,"pagado":0,
                    "id_pago_borrador":92},
                   {"id_gasto":2,"fecha_gasto":"2025-03-02","id_pago_referencia_comprobantes":41}])";
    }
    static QByteArray kPagosJson() { return R"([{"id_pago":40,"id_organizacion":1,"monto":80},{"id_pago":41,"id_organizacion":1,"monto":5}])"; }
    static QByteArray kComprobantesJson() { return R"([{"id_comprobante":12,"serie":"S-SERVICIO"}])"; }

    // ok() hands bare rows to listOf, so the outer brackets come off here. One byte is cut from
    // each end, so the text must begin and end with its bracket, with no space around them; an
    // empty array leaves an empty text.
    static QByteArray sinCorchetes(const QByteArray &lista) { return lista.mid(1, lista.size() - 2); }

    static NuevoComprobanteEntrada nuevo()
    {
        NuevoComprobanteEntrada e;
        e.gastosIniciales = fiscal_fixtures::gastos(
            R"([{"id_gasto":1,"id_aplicacion":502,"id_pago_referencia_comprobantes":40,"pagado":80,"monto_aplicado_en_pago":80}])");
        e.comprobantes = {QJsonObject{{"id_comprobante", 11}}, QJsonObject{{"id_comprobante", 12}, {"serie", "S-LISTADO"}}};
        return e;
    }

    // The draft is voucher 12 again, now with series F001. The same id has S-LISTADO in the
    // listing and S-SERVICIO in the service's answer, so the series tells which source a row came
    // from.
    static NuevoComprobanteEntrada borrador()
    {
        NuevoComprobanteEntrada e = nuevo();
        e.comprobanteBorradorId = 12;
        e.comprobanteInicial = QJsonObject{{"id_comprobante", 12}, {"estado", "borrador"}, {"serie", "F001"},
                                           {"numero", "77"}, {"total", "50.00"}, {"tipo", "boleta"}};
        return e;
    }

    static FakeResponse ok(const QByteArray &lista) { return FakeResponse::json(200, listOf(sinCorchetes(lista))); }
    static FakeResponse caida() { return FakeResponse::json(500, R"({"detail":"Internal Server Error"})"); }

    // f is declared before s so that s is destroyed first: the state is given raw pointers to the
    // fixture's API and expense source.
    struct Hoja
    {
        Fixture f;
        std::unique_ptr<NuevoComprobanteSheetState> s;

        explicit Hoja(NuevoComprobanteEntrada e)
        {
            NuevoComprobanteDependencias d;
            d.api = f.comprobantesApi.get();
            d.gastos = &f.fuente;
            d.ejecutoras = std::nullopt;
            s = std::make_unique<NuevoComprobanteSheetState>(d, std::move(e));
        }
        // Each list is the sequence of answers for its route. lecturasFallidas loads three times
        // with a single answer on the routes that work, so it relies on the last answer being
        // repeated.
        void rutas(QList<FakeResponse> gastos, QList<FakeResponse> pagos, QList<FakeResponse> comprobantes)
        {
            f.service.on("GET", kPagosGastos, std::move(gastos));
            f.service.on("GET", kPagos, std::move(pagos));
            f.service.on("GET", kComprobantesLista, std::move(comprobantes));
        }
    };

private slots:
    void ordenYFusion()
    {
        Hoja h(nuevo());
        h.rutas({ok(kGastos())}, {ok(kPagosJson())}, {ok(kComprobantesJson())});
        QVERIFY(!h.s->cargando());
        runTask(h.s->cargarGastosYPagos());

        QStringList orden;
        // Path and limit are joined per request, so one comparison checks both the order of the
        // reads and the size each one asks for.
        for (const FakeRequest &r : h.f.service.requests())
            orden << r.path + QLatin1Char('?') + QUrlQuery(r.query).queryItemValue(QStringLiteral("limit"));
        QCOMPARE(orden, (QStringList{kPagosGastos + "?300", kPagos + "?200", kComprobantesLista + "?500"}));
        QVERIFY(!QUrlQuery(h.f.service.requests().first().query).hasQueryItem(QStringLiteral("pendiente_comprobante")));

        // The base: the loaded row of the listing's application line, with the listing's figures.
        const std::optional<GastoPendiente> &base = h.s->gastoPrincipal();
        QVERIFY(base);
        QCOMPARE(base->idAplicacionPago, std::optional<qint64>(502));
        QCOMPARE(base->pagado.toString(2), QStringLiteral("80.00"));
        QVERIFY2(!base->idPagoBorrador, "the listing's row drops the draft payment");
        QCOMPARE(h.s->pagoSel() ? h.s->pagoSel()->idPago : 0, qint64(40));
        // The service's row wins over the listing's with the same id.
        QStringList series;
        for (const QJsonObject &c : h.s->comprobantesExistentes())
            series << c.value("serie").toString();
        QCOMPARE(series, (QStringList{"", "S-SERVICIO"}));
        QVERIFY(h.s->comprobantesDelServicio());
        QVERIFY(!h.s->cargando());
        QVERIFY(h.s->notaListasCortadas().isEmpty());
        QVERIFY(h.s->errorCarga().isEmpty());
    }

    void pagoParaTodosSumaSusGastos()
    {
        NuevoComprobanteEntrada e;
        // The entry names expense 1 alone. Expenses 2 and 3 join it because their rows refer to
        // the same payment 40, whose mode is para_todos.
        e.gastosIniciales = fiscal_fixtures::gastos(R"([{"id_gasto":1,"id_pago_referencia_comprobantes":40}])");
        Hoja h(e);
        h.rutas({ok(R"([{"id_gasto":1,"fecha_gasto":"2025-03-01","id_pago_referencia_comprobantes":40},
                       {"id_gasto":3,"fecha_gasto":"2025-03-03","id_pago_referencia_comprobantes":40},
                       {"id_gasto":2,"fecha_gasto":"2025-03-02","id_pago_referencia_comprobantes":40}])")},
                {ok(R"([{"id_pago":40,"id_organizacion":1,"monto":300,"meta_json":{"comprobante_modo":"para_todos"}}])")},
                {ok("[]")});
        runTask(h.s->cargarGastosYPagos());
        // Without a snapshot the payment's expenses are those the rows name.
        QCOMPARE(fiscal_fixtures::ids(h.s->gastosRelacionadosIds()), QStringLiteral("2,3"));
        QStringList sel;
        for (const GastoPendiente &g : h.s->gastosSeleccionados())
            sel << QString::number(g.idGasto);
        // The service answers in the order 1, 3, 2; the selection is expected as 1, 2, 3, which is
        // also the order of the dates.
        QCOMPARE(sel, (QStringList{"1", "2", "3"}));
        QVERIFY(h.s->esPagoComprobanteParaTodos());
        QVERIFY(h.s->detalleMultiGastoFijo());
        QCOMPARE(fiscal_fixtures::opt(h.s->idAplicacionPersistirComprobante()), QStringLiteral("-"));
        QCOMPARE(h.s->montoPagoParaTodosAncla().value_or(Decimal()).toString(2), QStringLiteral("300.00"));
    }

    void listasLlenasCortadas()
    {
        Hoja h(nuevo());
        // A list counts as cut when it is as long as the limit asked for, here 300 rows for a
        // limit of 300. Two payments against a limit of 200 are not cut, so the note names the
        // expenses alone.
        const QByteArray trescientos = listOf(repetir(300, [](int i) { return QByteArray(R"({"id_gasto":)") + QByteArray::number(i) + "}"; }));
        h.rutas({FakeResponse::json(200, trescientos)}, {ok(kPagosJson())}, {ok(kComprobantesJson())});
        runTask(h.s->cargarGastosYPagos());
        QVERIFY(h.s->lecturaGastos().cortada);
        QVERIFY(!h.s->lecturaPagos().cortada);
        QCOMPARE(h.s->notaListasCortadas(), QStringLiteral("primeros 300 gastos"));
    }

    // A failed read of expenses or payments blocks saving for a draft but not for a new voucher. A
    // failed voucher read does not block the draft.
    void lecturasFallidas_data()
    {
        QTest::addColumn<bool>("esBorrador");
        QTest::addColumn<QString>("falla"); // gastos, pagos or comprobantes
        QTest::addColumn<bool>("impideGuardar");
        QTest::newRow("nuevo, gastos") << false << "gastos" << false;
        QTest::newRow("nuevo, pagos") << false << "pagos" << false;
        QTest::newRow("borrador, gastos") << true << "gastos" << true;
        QTest::newRow("borrador, pagos") << true << "pagos" << true;
        QTest::newRow("borrador, comprobantes") << true << "comprobantes" << false;
    }

    void lecturasFallidas()
    {
        QFETCH(bool, esBorrador);
        QFETCH(QString, falla);
        QFETCH(bool, impideGuardar);
        Hoja h(esBorrador ? borrador() : nuevo());
        // Good, then failed, then good again.
        const auto secuencia = [&](const QString &lista, const QByteArray &json) {
            return lista == falla ? QList<FakeResponse>{ok(json), caida(), ok(json)} : QList<FakeResponse>{ok(json)};
        };
        h.rutas(secuencia("gastos", kGastos()), secuencia("pagos", kPagosJson()),
                secuencia("comprobantes", kComprobantesJson()));
        runTask(h.s->cargarGastosYPagos(esBorrador));
        // Counted after the good load: the failed one that follows must keep these rows instead of
        // emptying the lists.
        const int gastos = static_cast<int>(h.s->gastos().size());
        const int pagos = static_cast<int>(h.s->pagos().size());
        QVERIFY(!h.s->cargaImpideGuardar());

        runTask(h.s->cargarGastosYPagos(esBorrador));
        const QString error = h.s->errorCarga();
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains(QLatin1String("Exception")) && !error.contains(QLatin1String("Internal Server Error")),
                 qPrintable(error));
        QCOMPARE(h.s->gastos().size(), gastos);
        QCOMPARE(h.s->pagos().size(), pagos);
        QCOMPARE(h.s->comprobantesDelServicio(), falla != QLatin1String("comprobantes"));
        if (falla == QLatin1String("comprobantes")) {
            // The listing's rows alone, the draft applied standing in for its own listing row.
            QCOMPARE(h.s->comprobantesExistentes().size(), 2);
            QCOMPARE(h.s->comprobantesExistentes().at(0).value("id_comprobante").toInt(), 11);
            QCOMPARE(h.s->comprobantesExistentes().at(1).value("id_comprobante").toInt(), 12);
            // F001 and not S-SERVICIO: the vouchers of the first good load are dropped when their
            // read fails, unlike the expenses and payments, which stay.
            QCOMPARE(h.s->comprobantesExistentes().at(1).value("serie").toString(), QStringLiteral("F001"));
        }
        QCOMPARE(h.s->cargaImpideGuardar(), impideGuardar);
        QVERIFY(!h.s->cargando());

        runTask(h.s->cargarGastosYPagos(esBorrador));
        QVERIFY(h.s->errorCarga().isEmpty());
        QVERIFY(!h.s->cargaImpideGuardar());
        QVERIFY(h.s->comprobantesDelServicio());
    }

    void borradorReaplicadoSoloSinEdicion_data()
    {
        QTest::addColumn<bool>("editado");
        QTest::addColumn<QString>("total");
        QTest::newRow("sin edición vuelve el borrador") << false << "50.00";
        QTest::newRow("lo tecleado se queda") << true << "99";
    }

    void borradorReaplicadoSoloSinEdicion()
    {
        QFETCH(bool, editado);
        QFETCH(QString, total);
        Hoja h(borrador());
        h.rutas({ok(kGastos())}, {ok(kPagosJson())}, {ok(kComprobantesJson())});
        QCOMPARE(h.s->paso(), NuevoComprobantePaso::items);
        QCOMPARE(h.s->serie(), QStringLiteral("F001"));
        QCOMPARE(h.s->totalTexto(), QStringLiteral("50.00"));
        h.s->abrir();
        QVERIFY2(!h.s->cargando(), "a draft refreshes in the background");
        // Both branches leave 99 in the total. setTotalTexto counts as an edit and setTotal does
        // not, so the load puts the draft's 50.00 back in the second case alone.
        if (editado)
            h.s->setTotalTexto(QStringLiteral("99"));
        else
            h.s->setTotal(Decimal::fromInteger(99));
        // The vouchers are the last of the three reads, so this waits for the whole load. The
        // draft has to be reapplied by the time the flag turns true, since the total is compared
        // right after.
        QTRY_VERIFY_WITH_TIMEOUT(h.s->lecturaComprobantes().leida, 5000);
        QCOMPARE(h.s->totalTexto(), total);
        QCOMPARE(h.s->paso(), NuevoComprobantePaso::items);
    }

    void rucDeLaEmpresa_data()
    {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("ruc"); // empty: none, the check stays off
        QTest::newRow("leído") << QByteArray(R"({"ruc":" 20222222222 "})") << 200 << "20222222222";
        QTest::newRow("vacío") << QByteArray(R"({"ruc":""})") << 200 << "";
        QTest::newRow("falla") << QByteArray(R"({"detail":"no"})") << 500 << "";
    }

    void rucDeLaEmpresa()
    {
        QFETCH(QByteArray, respuesta);
        QFETCH(int, estado);
        QFETCH(QString, ruc);
        Fixture f;
        f.service.on("GET", kEmpresaDatos, FakeResponse::json(estado, respuesta));
        EmpresaRepository empresa(std::make_unique<EmpresaApi>(f.service.baseUrl(), registerTestToken(), registerTestOrgId()));
        NuevoComprobanteDependencias d;
        d.empresa = &empresa;
        NuevoComprobanteSheetState s(d, nuevo());
        // Starting from a known RUC shows that an empty or failed answer clears it instead of
        // leaving the old one in place.
        s.setRucEmpresa(QStringLiteral("20999999999"));
        runTask(s.cargarRucEmpresa());
        QCOMPARE(s.rucEmpresa().value_or(QString()), ruc);
        s.setRucClienteDocumento(QStringLiteral("20111111111"));
        QCOMPARE(s.mensajeSiRucClienteNoCoincideConEmpresa().has_value(), !ruc.isEmpty());
    }

    void cerradaDuranteLaCarga()
    {
        Hoja h(nuevo());
        h.rutas({ok(kGastos()).heldBack()}, {ok(kPagosJson())}, {ok(kComprobantesJson())});
        h.s->abrir();
        QVERIFY(h.s->cargando());
        // The request must have reached the service before the sheet goes, so that the state is
        // destroyed with its first read still open.
        QTRY_COMPARE_WITH_TIMEOUT(h.f.service.heldCount(), 1, 5000);
        h.s.reset();
        h.f.service.releaseHeld();
        // Nothing more is asked once the sheet went.
        QTest::qWait(100);
        // Payments are read after expenses, so a load that went on past the reset would show up
        // here. The wait is a fixed 100 ms because there is no signal to wait for when nothing
        // should happen.
        QCOMPARE(h.f.requestsTo("GET", kPagos), 0);
    }
};

KORVAN_TEST_MAIN(TstNuevoComprobanteCarga)

} // namespace tst_nuevo_comprobante_carga

#include "tst_nuevo_comprobante_carga.moc"
