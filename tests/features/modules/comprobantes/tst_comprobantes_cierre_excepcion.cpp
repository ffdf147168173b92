/*
 * Runs the exceptional closing of expenses against a fake HTTP service and checks that at most one
 * POST leaves per run, whatever becomes of its answer. Each test builds its own Fixture, scripts
 * the replies, drives a task of the control to its end, then compares the returned
 * CierreExcepcionFin with the state left in the control, the listing model and the request log.
 * The shared flag guardado links the write to the later read: once the fake has stored the
 * closing, the expenses list can answer with closed rows.
 */
#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/services/comprobantes_cierre_excepcion_control.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "manual_task.h"
#include "register_test_support.h"
#include "routes/comprobantes_routes.h"
#include "routes/pagos_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_cierre_excepcion {

using namespace std::chrono_literals;
using namespace test_support;
using namespace test_routes;

namespace {

// How the expenses list answers once the closing was sent.
enum class Relectura { cerrados, abiertos, falla };

// The same ids go into the request and into the rows the fake expenses list returns, so the read
// made before sending finds both chosen expenses.
const QList<qint64> kElegidos{7, 8};
const QString kMotivo = QStringLiteral("Sin comprobante del proveedor");

// The closing over the fake service: the payables deadlines are short (the
// write's 300 ms is the deadline a held answer runs past), the look-up's
// waits run on the manual clock.
struct Fixture : RegisterServiceFixture
{
    Fixture()
        : comprobantesApi(api<ComprobantesApi>(3000ms))
        , pagosRepo(std::make_unique<PagosRepository>(api<PagosApi>(), limites()))
        , fuente(*pagosRepo)
        , model(std::make_unique<ComprobantesListadoModel>(*comprobantesApi, fuente))
        , control(fuente, model.get(), &tesoreria)
    {
        service.on("GET", kComprobantesLista, FakeResponse::json(200, "[]"));
        service.on("GET", kPagos, FakeResponse::json(200, "[]"));
        service.on("GET", kPagosAgrupados, FakeResponse::json(200, "[]"));
        service.on("GET", kPagosGastos, [this](const FakeRequest &) {
            // Tells the read made before sending from the one made after. With Relectura::falla
            // only the later one gets the 500; a failure in the first would stop the run before
            // the POST, as nadaSaleSinElegidosNiLectura shows.
            const bool enviado = !service.requestsTo("POST", kPagosCerrarSinPago).isEmpty();
            if (enviado && relectura == Relectura::falla)
                return FakeResponse::json(500, "");
            // Both conditions are needed: before the write is stored the rows read open, and with
            // Relectura::abiertos they stay open although guardado is already true.
            const bool cerrado = *guardado && relectura == Relectura::cerrados;
            QJsonArray filas;
            for (const qint64 id : kElegidos)
                filas << QJsonObject{{"id_gasto", id}, {"monto_total", 50}, {"cierre_excepcion_rendicion", cerrado}};
            // Expense 9 is closed already but not among kElegidos. A look-up that accepted just
            // any closed row would take it for proof and report success in the "reread open" rows.
            filas << QJsonObject{{"id_gasto", 9}, {"monto_total", 10}, {"cierre_excepcion_rendicion", true}};
            return FakeResponse::json(200, QJsonDocument(filas).toJson(QJsonDocument::Compact));
        });
        // "Aplicar excepción" must be closed whenever the service hears from the run.
        QObject::connect(&service, &FakeService::requestReceived, &service, [this] {
            // The flag is set and never cleared, so one request seen with the action open is
            // enough to fail the check made after the run.
            if (control.aplicarHabilitado())
                abiertoDuranteLaCorrida = true;
        });
        // Collects the "checking" text on every change that has one. The same text may land here
        // more than once, so the test looks only at whether the list is empty and at its first
        // entry.
        QObject::connect(&control, &ComprobantesCierreExcepcionControl::changed, &control, [this] {
            if (!control.comprobando().isEmpty())
                avisos << control.comprobando();
        });
    }

    // Static because the constructor calls it from the initializer list, while the fixture is
    // still being built.
    static PagosRepository::Limites limites()
    {
        PagosRepository::Limites l;
        l.lista = 3000ms;
        l.escritura = 300ms;
        return l;
    }

    // Scripts the POST: the scenario decides whether the closing is stored and answered, and
    // "Periodo cerrado" is the wording of a refusal. The default reply names both chosen expenses,
    // which gives the "2 ítems" text.
    void cerrarCon(FakeWriteScenario escenario, const QByteArray &respuesta = R"({"ids_gasto":[7,8]})")
    {
        // The callback holds its own share of guardado, so the flag lives as long as the service
        // keeps the callback, whatever order the fixture's members are destroyed in.
        service.onCreate("POST", kPagosCerrarSinPago, escenario, respuesta, QStringLiteral("Periodo cerrado"),
                         [g = guardado] { *g = true; });
    }

    int posts() const { return requestsTo("POST", kPagosCerrarSinPago); }

    // Runs one task to its end and hands back its result. A task that does not finish, or that
    // throws, leaves a warning in the log and yields a default CierreExcepcionFin, so the caller's
    // comparisons still have something to work on.
    CierreExcepcionFin correr(QCoro::Task<CierreExcepcionFin> tarea)
    {
        auto visto = startWatched(std::move(tarea));
        if (!driveOnManualTime(time, visto, 5s)) {
            qWarning("the closing did not end");
            return {};
        }
        if (visto->error)
            qWarning("the closing threw: %s", qPrintable(errorMessage(visto->error)));
        return visto->value.value_or(CierreExcepcionFin{});
    }

    // The order of these members matters: fuente takes a reference to *pagosRepo, model takes
    // fuente, and control takes fuente, model and tesoreria. Moving one above what it depends on
    // would hand out something not yet built.
    ManualTime time;
    std::unique_ptr<ComprobantesApi> comprobantesApi;
    std::unique_ptr<PagosRepository> pagosRepo;
    ComprobantesGastosPagosFuente fuente;
    std::unique_ptr<ComprobantesListadoModel> model;
    FinanzasTesoreriaSync tesoreria;
    ComprobantesCierreExcepcionControl control;
    Relectura relectura = Relectura::cerrados;
    std::shared_ptr<bool> guardado = std::make_shared<bool>(false);
    bool abiertoDuranteLaCorrida = false;
    QStringList avisos;
};

// Checks that a text shown to the user says something and holds no raw fragment of a client or
// gateway error, in upper or lower case. A failed check leaves only this helper: the calling test
// is marked failed but goes on.
void sinTextoDeExcepcion(const QString &texto)
{
    QVERIFY(!texto.trimmed().isEmpty());
    for (const char *crudo : {"Exception", "Gateway", "Unknown error", "Bad Gateway", "<html>", "Future not completed"})
        QVERIFY2(!texto.contains(QLatin1String(crudo), Qt::CaseInsensitive), qPrintable(texto));
}

} // namespace

class TstComprobantesCierreExcepcion : public QObject
{
    Q_OBJECT
private slots:
    void unaSolaVezHastaSaberElDesenlace_data();
    void unaSolaVezHastaSaberElDesenlace();
    void respuestaDelServicio_data();
    void respuestaDelServicio();
    void nadaSaleSinElegidosNiLectura();
};

// Scenarios that store nothing, and the plainly answered one, get a single row, because the reread
// does not settle them. The others get three, since there the expected result hangs on whether the
// reread finds the expenses closed, finds them open or fails.
void TstComprobantesCierreExcepcion::unaSolaVezHastaSaberElDesenlace_data()
{
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<int>("relecturaFila");
    for (const FakeWriteScenario s : fake_write::all()) {
        if (!fake_write::stores(s) || s == FakeWriteScenario::answered) {
            QTest::newRow(fake_write::name(s)) << s << int(Relectura::cerrados);
            continue;
        }
        QTest::addRow("%s, reread closed", fake_write::name(s)) << s << int(Relectura::cerrados);
        QTest::addRow("%s, reread open", fake_write::name(s)) << s << int(Relectura::abiertos);
        QTest::addRow("%s, reread fails", fake_write::name(s)) << s << int(Relectura::falla);
    }
}

// However the answer is lost, the closing leaves once; what is shown names
// the outcome in the program's words, and the action opens again only when
// the outcome is known.
void TstComprobantesCierreExcepcion::unaSolaVezHastaSaberElDesenlace()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(int, relecturaFila);
    const auto relectura = Relectura(relecturaFila);
    Fixture f;
    f.relectura = relectura;
    f.cerrarCon(escenario);
    // Both expenses start selected so that the end state says something: a refusal must leave the
    // 2 keys in place and a success must empty them.
    f.model->seleccionGastos = {QStringLiteral("g:7"), QStringLiteral("g:8")};
    // The spy has to exist before the run starts, since it records only what is emitted after its
    // creation.
    QSignalSpy avisosTesoreria(&f.tesoreria, &FinanzasTesoreriaSync::changed);
    const IssueWords palabras = ComprobantesCierreExcepcionControl::palabras();

    const CierreExcepcionFin fin = f.correr(f.control.aplicar(kElegidos, kMotivo));
    QCOMPARE(f.posts(), 1);
    QVERIFY(!f.abiertoDuranteLaCorrida);
    QVERIFY(!f.control.ocupado());

    // The request: the closing type of this listing, the reason, the ids, no payment.
    const QJsonObject cuerpo = QJsonDocument::fromJson(f.service.requestsTo("POST", kPagosCerrarSinPago).first().body).object();
    QCOMPARE(cuerpo.value("tipo_cierre").toString(), QStringLiteral("comprobantes_excepcion"));
    QCOMPARE(cuerpo.value("motivo").toString(), kMotivo);
    QCOMPARE(cuerpo.value("ids_gasto").toArray(), (QJsonArray{7, 8}));
    QVERIFY(!cuerpo.contains("id_pago"));

    // Stored but never answered: the one case in which the run has to ask the service what
    // happened, so the "checking" notice must appear here and in no other row.
    const bool perdida = fake_write::stores(escenario) && !fake_write::answers(escenario);
    QCOMPARE(f.avisos.isEmpty(), !perdida);
    if (perdida)
        QCOMPARE(f.avisos.first(), issueCheckingText(palabras));

    if (!fake_write::stores(escenario)) {
        // A refusal inside a 2xx: the service's words, open again, no success.
        QCOMPARE(fin.aviso, CierreExcepcionFin::Aviso::error);
        QCOMPARE(fin.texto, QStringLiteral("Periodo cerrado"));
        QCOMPARE(f.control.textoResultado(), fin.texto);
        QVERIFY(f.control.aplicarHabilitado());
        QVERIFY(!f.control.enDuda());
        // Nothing was closed, so the treasury side is not told to refresh and the user keeps the
        // selection for another try.
        QCOMPARE(avisosTesoreria.size(), 0);
        QCOMPARE(f.model->seleccionGastos.size(), 2);
        return;
    }
    sinTextoDeExcepcion(fin.texto);
    // The fake did store the closing, yet its rows read open. The control goes by what it reads,
    // so this counts as a known outcome, not issued, and the action may be used again.
    if (relectura == Relectura::abiertos) {
        QCOMPARE(fin.aviso, CierreExcepcionFin::Aviso::advertencia);
        QCOMPARE(fin.texto, issueNotIssuedText(palabras));
        QVERIFY(f.control.aplicarHabilitado());
        QVERIFY(!f.control.enDuda());
        QCOMPARE(avisosTesoreria.size(), 0);
        return;
    }
    // With the reread answering 500 the outcome stays unknown: "Aplicar" remains shut, because a
    // second POST could repeat a closing already stored, and only the check is offered.
    if (relectura == Relectura::falla) {
        QCOMPARE(fin.aviso, CierreExcepcionFin::Aviso::advertencia);
        QCOMPARE(fin.texto, issueUnknownText(palabras));
        QCOMPARE(f.control.textoResultado(), fin.texto);
        QVERIFY(!f.control.aplicarHabilitado());
        QVERIFY(f.control.comprobarHabilitado());
        // "Aplicar" again does nothing while nobody knows.
        QCOMPARE(f.correr(f.control.aplicar(kElegidos, kMotivo)).aviso, CierreExcepcionFin::Aviso::ninguno);
        QCOMPARE(f.posts(), 1);
        // "Comprobar de nuevo" reads once more, and now finds them closed.
        f.relectura = Relectura::cerrados;
        // The handler looks at relectura on each request, so the change above takes effect at
        // once. The call passes no ids: the control still knows the run in doubt, and reports 2
        // items without a second POST.
        const CierreExcepcionFin otra = f.correr(f.control.comprobarDeNuevo());
        QCOMPARE(otra.aviso, CierreExcepcionFin::Aviso::exito);
        QCOMPARE(otra.texto, QStringLiteral("Rendición cerrada por excepción en 2 ítems"));
        QCOMPARE(f.posts(), 1);
        QVERIFY(f.control.aplicarHabilitado());
        QVERIFY(!f.control.enDuda());
        // The spy covers the whole test, so a count of 1 also shows that the run left in doubt
        // sent no signal of its own.
        QCOMPARE(avisosTesoreria.size(), 1);
        return;
    }
    // Closed: the success, the selection emptied and both lists read again.
    QCOMPARE(fin.aviso, CierreExcepcionFin::Aviso::exito);
    QCOMPARE(fin.cerrados, 2);
    QCOMPARE(fin.texto, QStringLiteral("Rendición cerrada por excepción en 2 ítems"));
    // A success leaves no standing text in the control, whereas a refusal or an unknown outcome
    // stays readable there.
    QVERIFY(f.control.textoResultado().isEmpty());
    QVERIFY(f.control.aplicarHabilitado());
    QVERIFY(f.model->seleccionGastos.isEmpty());
    QCOMPARE(f.requestsTo("GET", kComprobantesLista), 1);
    QVERIFY(!f.model->cargandoGastos());
    QCOMPARE(avisosTesoreria.size(), 1);
}

// Every row sends the same two expenses while the reply names 1, 3 or 0, so a text built from the
// request instead of the reply would fail in each of them.
void TstComprobantesCierreExcepcion::respuestaDelServicio_data()
{
    QTest::addColumn<QByteArray>("respuesta");
    QTest::addColumn<int>("aviso");
    QTest::addColumn<QString>("texto");
    QTest::newRow("one closed") << QByteArray(R"({"ids_gasto":[7]})") << int(CierreExcepcionFin::Aviso::exito)
                                << QStringLiteral("Rendición cerrada por excepción: ya no se exige comprobante en este ítem");
    QTest::newRow("three closed, wrapped in data")
        << QByteArray(R"({"data":{"ids_gasto":[7,8,9]}})") << int(CierreExcepcionFin::Aviso::exito)
        << QStringLiteral("Rendición cerrada por excepción en 3 ítems");
    // A 2xx with an empty list is neither a success nor an error: it ends in a warning with its
    // own fixed text.
    QTest::newRow("nothing closed") << QByteArray(R"({"ids_gasto":[]})") << int(CierreExcepcionFin::Aviso::advertencia)
                                    << ComprobantesCierreExcepcionControl::kNadaCerrado;
}

// The service's answer alone says how many were closed; closing nothing
// keeps the selection and reloads nothing.
void TstComprobantesCierreExcepcion::respuestaDelServicio()
{
    QFETCH(QByteArray, respuesta);
    QFETCH(int, aviso);
    QFETCH(QString, texto);
    Fixture f;
    f.cerrarCon(FakeWriteScenario::answered, respuesta);
    f.model->seleccionGastos = {QStringLiteral("g:7")};
    const CierreExcepcionFin fin = f.correr(f.control.aplicar(kElegidos, kMotivo));
    QCOMPARE(int(fin.aviso), aviso);
    QCOMPARE(fin.texto, texto);
    QCOMPARE(f.posts(), 1);
    // One flag drives both expectations: on success the selection is emptied and the vouchers list
    // read once, otherwise the key stays and no reload is made.
    const bool exito = fin.exito();
    QCOMPARE(f.model->seleccionGastos.isEmpty(), exito);
    QCOMPARE(f.requestsTo("GET", kComprobantesLista), exito ? 1 : 0);
    QVERIFY(f.control.aplicarHabilitado());
}

void TstComprobantesCierreExcepcion::nadaSaleSinElegidosNiLectura()
{
    Fixture f;
    f.cerrarCon(FakeWriteScenario::answered);
    // No eligible expense: the warning, and nothing asked of the service.
    const CierreExcepcionFin sinElegidos = f.correr(f.control.aplicar({}, kMotivo));
    QCOMPARE(sinElegidos.aviso, CierreExcepcionFin::Aviso::advertencia);
    QCOMPARE(sinElegidos.texto, ComprobantesCierreExcepcionControl::kSinElegibles);
    // Counts reads as well as writes, so the check for an empty choice has to come before the
    // first request.
    QCOMPARE(f.service.requests().size(), 0);

    // The chosen expenses cannot be read first: nothing is sent, the failure
    // is worded, the action open again.
    f.service.on("GET", kPagosGastos, FakeResponse::json(503, R"({"detail":"Mantenimiento programado"})"));
    // This reply takes the place of the constructor's one for the same route. The read comes
    // before the write, so its failure ends the run with no POST, and the shown text is the
    // reply's detail.
    const CierreExcepcionFin sinLectura = f.correr(f.control.aplicar(kElegidos, kMotivo));
    QCOMPARE(sinLectura.aviso, CierreExcepcionFin::Aviso::error);
    QCOMPARE(sinLectura.texto, QStringLiteral("Mantenimiento programado"));
    QCOMPARE(f.posts(), 0);
    QVERIFY(f.control.aplicarHabilitado());

    // A refusal by status: the reply's detail, without the client's prefix.
    Fixture g;
    // A second fixture starts with an empty request log. A 422 is a definite answer, so no doubt
    // remains and the action opens again at once.
    g.service.on("POST", kPagosCerrarSinPago, FakeResponse::json(422, R"({"detail":"El gasto 8 no tiene saldo por rendir"})"));
    const CierreExcepcionFin rechazo = g.correr(g.control.aplicar(kElegidos, kMotivo));
    QCOMPARE(rechazo.aviso, CierreExcepcionFin::Aviso::error);
    QCOMPARE(rechazo.texto, QStringLiteral("El gasto 8 no tiene saldo por rendir"));
    QCOMPARE(g.posts(), 1);
    QVERIFY(g.control.aplicarHabilitado());
    QVERIFY(!g.control.enDuda());
}

// Q_OBJECT sits in a .cpp here, so the generated .moc has to be included at the end of the file,
// after the class is complete.
KORVAN_TEST_MAIN(TstComprobantesCierreExcepcion)

} // namespace tst_comprobantes_cierre_excepcion

#include "tst_comprobantes_cierre_excepcion.moc"
