/*
 * Drives SireConciliacionState through its coroutines against a fake HTTP service and checks the
 * requests sent, the notices shown and what the getters report. The handlers set up by Banco read
 * one Servicio record at request time, so a test changes what the service holds by writing to that
 * record between calls. Most tests first run comparado(), which loads, compares and then empties
 * the request and notice lists, so later counts cover the step under test. The write tests lose
 * the answer to a POST on purpose and move manual time forward until the look-up has settled the
 * outcome.
 */
#include "features/modules/sire/controllers/sire_conciliacion_state.h"

#include "sire_libro_fixture.h"

#include "manual_task.h"
#include "manual_timers.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_sire_conciliacion_state {

using namespace sire_test;
using namespace test_support;

namespace {

// What the fake service holds of the purchases book of 202603.
struct Servicio
{
    // Served for the purchases book only; the sales phase is fixed at "aceptada" in the handler.
    QString fase = QStringLiteral("propuesta");
    // While this is empty the reconciliation answer leaves out the "ultima_operacion" key
    // altogether.
    QJsonObject ultimaOperacion;
    bool cerrado = false;
    // The suggestion sent in the summary. With "revisar" the state refuses to accept, see
    // guardasSinEnvio().
    QString accion = QStringLiteral("aceptar");
    // Turns the phase, the closing record and the reconciliation into 500 answers. Book rows,
    // vouchers, the proposal, tickets and POSTs do not look at it.
    bool lecturasFallan = false;
    int items = 3;
};

// Builds one reconciliation row. The last digit of the RUC comes from i % 10, so the number stays
// 11 digits long: i = 12 gives 20600000002. Date and name are the same in each row, so a search on
// them matches the whole list.
QJsonObject item(int i, const QString &estado)
{
    return QJsonObject{{"estado_match", estado}, {"tipo_comprobante", "01"}, {"serie", "F001"},
                       {"numero", QString::number(i)}, {"fecha_emision", "2026-03-05"},
                       {"ruc_contraparte", "2060000000" + QString::number(i % 10)}, {"razon_social", "Proveedor Ñandú"}};
}

// The service, the repository and the state under test, wired together. The handlers and callbacks
// capture this, so a Banco has to stay where it was built.
struct Banco
{
    // The short limits let a held answer run past them; a test that reads a
    // large answer takes longer ones, so a busy machine does not cut it.
    explicit Banco(ContabilidadPlazos plazos = plazosCortos())
    {
        TokenProvider getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        OrgIdProvider getOrg = [] { return QStringLiteral("12"); };
        repo = std::make_unique<ContabilidadRepository>(std::make_unique<ContabilidadApi>(
            fake.baseUrl(), std::move(getToken), std::move(getOrg), plazos, kTechoPrueba));
        // These four answers are fixed when registered: they do not read the Servicio record, and
        // a test that needs others registers its own over them.
        fake.on("GET", kRaiz + "compras", FakeResponse::json(200, listado({QJsonObject{{"row_crc", "r1"}}})));
        fake.on("GET", kRaiz + "ventas", FakeResponse::json(200, listado({})));
        fake.on("GET", kRaiz + "conciliacion/comprobantes", FakeResponse::json(200, listado({})));
        fake.on("GET", kRaiz + "compras/propuesta", FakeResponse::json(200, listado({QJsonObject{{"id", 1}}})));
        for (const QString &libro : {QStringLiteral("compras"), QStringLiteral("ventas")}) {
            const bool compras = libro == QLatin1String("compras");
            // `compras` is captured by value because it belongs to one turn of the loop and is
            // gone when a request arrives. The record is reached through this, so the handler sees
            // its value at that moment.
            fake.on("GET", kRaiz + libro + "/fase", [this, compras](const FakeRequest &) {
                if (s.lecturasFallan)
                    return FakeResponse::json(500, R"({"detail":"caído"})");
                return FakeResponse::json(200, compacto(QJsonObject{{"fase", compras ? s.fase : "aceptada"}}));
            });
            fake.on("GET", kRaiz + libro + "/conciliacion/cierre", [this](const FakeRequest &) {
                if (s.lecturasFallan)
                    return FakeResponse::json(500, R"({"detail":"caído"})");
                return FakeResponse::json(200, compacto(QJsonObject{{"cerrado", s.cerrado}, {"puede_cerrar", true}}));
            });
            fake.on("GET", kRaiz + libro + "/conciliacion", [this](const FakeRequest &r) {
                if (s.lecturasFallan)
                    return FakeResponse::json(500, R"({"detail":"caído"})");
                QJsonArray items;
                // Both checks are needed to recognise a limit of exactly 1, in the middle or at
                // the end of the query. A plain search for "limit=1" would also match
                // "limit=10000" and cut the full list to one row.
                const int n = r.query.contains("limit=1&") || r.query.endsWith("limit=1") ? 1 : s.items;
                // Even rows are "ok" and odd ones "solo_local": 3 items give 2 and 1, and the
                // first 25 of 40 give 13 and 12.
                for (int i = 0; i < n; ++i)
                    items.append(item(i, i % 2 ? "solo_local" : "ok"));
                QJsonObject respuesta{{"resumen", QJsonObject{{"accion_sugerida", s.accion}}}, {"items", items}};
                if (!s.ultimaOperacion.isEmpty())
                    respuesta.insert("ultima_operacion", s.ultimaOperacion);
                return FakeResponse::json(200, compacto(respuesta));
            });
        }
        // Registered for purchases alone; a test that compares the sales book has to add that
        // route itself.
        fake.on("POST", kRaiz + "compras/conciliacion/comparar", FakeResponse::json(200, R"({"ok":true})"));
        // The ticket id is the one surtirEfecto() records, so a state that follows the recorded
        // operation ends up here.
        fake.on("GET", kRaiz + "tickets/T9", FakeResponse::json(200, R"({"estado_ticket":"TERMINADO","mensaje":"Listo"})"));
        SireConciliacionDependencias deps;
        // Stands in for the save dialog: it logs the title and the suggested name as one text and
        // answers with whatever `destino` holds.
        deps.elegirDestino = [this](QString titulo, QString nombre) -> QCoro::Task<std::optional<QString>> {
            dialogo << titulo + " | " + nombre;
            co_return destino;
        };
        // Nothing reaches the disk. The bytes are kept in `escrito`, which stays empty for as long
        // as this callback has not run.
        deps.guardar = [this](QByteArray bytes, QString nombre, QString ruta) -> QCoro::Task<std::optional<QString>> {
            escrito = bytes;
            co_return ruta + "/" + nombre;
        };
        state = std::make_unique<SireConciliacionState>(*repo, std::move(deps));
        // A fixed period keeps the tests independent of the clock, which otherwise decides the
        // first one, see periodoInicial().
        state->setPeriodo(2026, 3);
        // Connected after setPeriodo(), so the list begins with the notices of the test's own
        // calls. Only the text is kept, not its type.
        QObject::connect(state.get(), &SireConciliacionState::aviso, state.get(),
                         [this](SireAvisoTipo, const QString &texto) { avisos << texto; });
    }

    // Method and path without the common root, for example "GET compras/fase". The query is left
    // out, so the period or limit asked for has to be checked on the request itself.
    QStringList pedidos() const
    {
        QStringList out;
        for (const FakeRequest &r : fake.requests())
            out << QString::fromLatin1(r.method) + ' ' + r.path.mid(kRaiz.size());
        return out;
    }
    // Counts the POSTs since the last clearRequests(), not since the Banco was built.
    int posts(const QString &ruta) const { return int(fake.requestsTo("POST", kRaiz + ruta).size()); }

    // Loaded and compared: the book, its reconciliation and both phases.
    void comparado()
    {
        runTask(state->cargarDatosPeriodo());
        runTask(state->comparar());
        // Without this the POST of the comparison and its reloads would show up in the counts and
        // lists of the test that follows.
        fake.clearRequests();
        avisos.clear();
    }

    // Members are destroyed in reverse order: the state goes before the repository it refers to,
    // and the repository before the service. Keep this order when adding members.
    FakeService fake;
    Servicio s;
    std::unique_ptr<ContabilidadRepository> repo;
    std::unique_ptr<SireConciliacionState> state;
    QStringList avisos;
    QStringList dialogo;
    // No value means the dialog was cancelled, which is how a test starts until it sets a folder.
    std::optional<QString> destino;
    QByteArray escrito;
};

// Path of the write behind an operation, relative to the common root. It serves for registering
// the handler, for counting POSTs and for naming the data rows, so the three cannot drift apart.
const char *rutaDe(SireOperacion op)
{
    switch (op) {
    case SireOperacion::aceptar: return "compras/conciliacion/aceptar";
    case SireOperacion::reemplazar: return "compras/conciliacion/reemplazar";
    case SireOperacion::preliminar: return "compras/conciliacion/registrar-preliminar";
    case SireOperacion::cerrar: return "compras/conciliacion/cerrar-periodo";
    }
    return "";
}

// The book made ready for `op` and its effect on the service's records.
void prepararPara(Banco &b, SireOperacion op)
{
    // The suggestion and the phase have to be in place before comparado(), because the state
    // learns them from the answers to that load.
    if (op == SireOperacion::reemplazar)
        b.s.accion = QStringLiteral("revisar");
    if (op == SireOperacion::preliminar)
        b.s.fase = QStringLiteral("aceptada");
    b.comparado();
}

// Changes the records as the service would once it has carried out `op`. Accept and replace end in
// the same phase, so the name in "ultima_operacion" is what tells them apart. Preliminary leaves
// no ticket, and closing touches only the flag.
void surtirEfecto(Servicio &s, SireOperacion op)
{
    switch (op) {
    case SireOperacion::aceptar:
    case SireOperacion::reemplazar:
        s.fase = QStringLiteral("aceptada_en_proceso");
        s.ultimaOperacion = QJsonObject{{"operacion", op == SireOperacion::aceptar ? "aceptar" : "reemplazar"},
                                        {"ticket_id", "T9"}};
        break;
    case SireOperacion::preliminar: s.fase = QStringLiteral("preliminar"); break;
    case SireOperacion::cerrar: s.cerrado = true; break;
    }
}

// A plain function, not a coroutine: it hands back the task of the chosen method, so `st` has to
// live until that task ends. Closing leaves the switch to reach the last return, which gives the
// function a result on each path.
QCoro::Task<void> ejecutar(SireConciliacionState &st, SireOperacion op)
{
    switch (op) {
    case SireOperacion::aceptar: return st.ejecutarAceptar();
    case SireOperacion::reemplazar: return st.ejecutarReemplazar();
    case SireOperacion::preliminar: return st.ejecutarRegistrarPreliminar();
    case SireOperacion::cerrar: break;
    }
    return st.ejecutarCerrarPeriodo();
}

} // namespace

// The class has no members and each test builds its own service and state, so nothing carries over
// and the order does not matter. A slot ending in _data fills the table for the slot of the same
// name.
class TstSireConciliacionState : public QObject
{
    Q_OBJECT

private slots:
    void periodoInicial()
    {
        ManualTime time;
        // Noon in the middle of the month: no time zone offset can move it into another month. It
        // has to be set before the state is built, since the state takes its period from this
        // clock.
        time.clock.set(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC));
        FakeService fake;
        ContabilidadRepository repo(std::make_unique<ContabilidadApi>(
            fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QString(); }, [] { return QString(); }));
        SireConciliacionState st(repo);
        QCOMPARE(st.periodo(), QStringLiteral("202603"));
    }

    // Book rows and vouchers side by side, then the closing record; the
    // comparison reloads one request after the other, the phases quietly.
    void ordenDeCargaYFases()
    {
        Banco b;
        runTask(b.state->cargarDatosPeriodo());
        QVERIFY(b.state->paso1Completado());
        QVERIFY(!b.state->cargando());
        // The first two requests run side by side and may arrive in either order, so the closing
        // record is checked as the last one and the rest is sorted before comparing.
        QStringList cargados = b.pedidos();
        QCOMPARE(cargados.last(), QStringLiteral("GET compras/conciliacion/cierre"));
        cargados.removeLast();
        cargados.sort();
        QCOMPARE(cargados, (QStringList{"GET compras", "GET conciliacion/comprobantes"}));
        b.fake.clearRequests();
        // A phase that cannot be read must not spoil the comparison: the success text stays the
        // only notice and the sales book is left with no phase at all.
        b.fake.on("GET", kRaiz + "ventas/fase", FakeResponse::json(500, R"({"detail":"x"})"));
        runTask(b.state->comparar());
        QCOMPARE(b.pedidos(), (QStringList{"POST compras/conciliacion/comparar", "GET compras/conciliacion",
                                           "GET compras/propuesta", "GET compras/conciliacion/cierre",
                                           "GET compras/fase", "GET ventas/fase"}));
        QCOMPARE(b.avisos, QStringList{"Comparación guardada."});
        QVERIFY(b.state->paso2Completado());
        QCOMPARE(b.state->itemsActuales().size(), 3);
        QVERIFY(!b.state->libro(false).fase);
        // The current book's phase failing: it counts as "propuesta", the other is not read.
        b.fake.clearRequests();
        // The service holds "aceptada" while the route now answers 500, so the "propuesta" seen
        // below can only be the state's own fallback.
        b.s.fase = QStringLiteral("aceptada");
        b.fake.on("GET", kRaiz + "compras/fase", FakeResponse::json(500, R"({"detail":"x"})"));
        runTask(b.state->cargarConciliacion());
        QCOMPARE(b.state->faseSire(), QStringLiteral("propuesta"));
        QVERIFY(!b.pedidos().contains("GET ventas/fase"));
        QVERIFY(b.state->paso2Completado());
    }

    // Of the two parallel reads the book rows succeed and the vouchers fail. One failure is enough
    // to leave step 1 open, and it gives a single notice with the service's detail and no
    // exception name.
    void fallaDeCargaLimpiaElLibro()
    {
        Banco b;
        b.fake.on("GET", kRaiz + "conciliacion/comprobantes", FakeResponse::json(500, R"({"detail":"Sin acceso"})"));
        runTask(b.state->cargarDatosPeriodo());
        QVERIFY(!b.state->paso1Completado());
        QCOMPARE(b.avisos.size(), 1);
        QVERIFY(!b.avisos.first().contains("Exception"));
        QVERIFY(b.avisos.first().contains("Sin acceso"));
    }

    void operacionesYSusAvisos_data()
    {
        // The operation travels as an int and is cast back to SireOperacion in the test.
        QTest::addColumn<int>("op");
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("accept") << int(SireOperacion::aceptar) << QByteArray(R"({"ok":true,"ticket_id":"T9"})") << "Propuesta aceptada. Ticket: T9";
        // Only "ticket_id" counts as the ticket; a number under another key is reported as "sin
        // ticket".
        QTest::newRow("accept, no ticket") << int(SireOperacion::aceptar) << QByteArray(R"({"ok":true,"numTicket":"N1"})") << "Propuesta aceptada. Ticket: sin ticket";
        // A ticket sent as a JSON number is shown as text too: 7 becomes "7".
        QTest::newRow("replace") << int(SireOperacion::reemplazar) << QByteArray(R"({"ticket_id":7})") << "Reemplazo enviado. Ticket: 7";
        QTest::newRow("preliminary") << int(SireOperacion::preliminar) << QByteArray(R"({"ticket_id":"P1"})") << "Preliminar registrado. Ticket: P1";
        // A message made of blanks counts as no message, so the default closing text is shown.
        QTest::newRow("close") << int(SireOperacion::cerrar) << QByteArray(R"({"cerrado":true,"mensaje":" "})") << "Período cerrado correctamente.";
    }
    void operacionesYSusAvisos()
    {
        QFETCH(int, op);
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, aviso);
        Banco b;
        prepararPara(b, SireOperacion(op));
        b.fake.on("POST", kRaiz + rutaDe(SireOperacion(op)), FakeResponse::json(200, respuesta));
        runTask(ejecutar(*b.state, SireOperacion(op)));
        QCOMPARE(b.posts(rutaDe(SireOperacion(op))), 1);
        // comparado() emptied the list, so the first notice belongs to the operation. Notices that
        // may follow it are not checked here.
        QCOMPARE(b.avisos.first(), aviso);
        QVERIFY(!b.state->operando());
        // The reconciliation was read again after it.
        QVERIFY(b.pedidos().contains("GET compras/conciliacion"));
    }

    void guardasSinEnvio()
    {
        Banco b;
        // With this suggestion both accepting and exporting stop at the same condition, each with
        // its own wording. The zero requests at the end show that the refusal comes before any
        // sending.
        b.s.accion = QStringLiteral("revisar");
        b.comparado();
        runTask(b.state->ejecutarAceptar());
        QCOMPARE(b.avisos, QStringList{"La conciliación interna no está completa. No se puede aceptar."});
        runTask(b.state->exportarTxt());
        QCOMPARE(b.avisos.last(), QStringLiteral("La conciliación interna no está completa. No se puede exportar."));
        QCOMPARE(b.fake.requests().size(), 0);
    }

    // Every lost answer: one POST until the outcome is known, the routine's
    // Spanish text, then what the look-up found.
    void enviadaUnaVez_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<FakeWriteScenario>("escenario");
        // The last entry is not a lost answer but a clear refusal. It sits here to show the
        // contrast: the outcome is known, so nothing stays uncertain.
        const QList<FakeWriteScenario> perdidas{FakeWriteScenario::dropAfterCreate, FakeWriteScenario::badGatewayAfterCreate,
                                                FakeWriteScenario::gatewayTimeoutAfterCreate,
                                                FakeWriteScenario::holdAfterCreate, FakeWriteScenario::notJsonAfterCreate,
                                                FakeWriteScenario::refusedOkFalse};
        // The numbers 0 to 3 are cast to SireOperacion, so a new operation needs a higher bound
        // here. Four operations by six scenarios give 24 rows.
        for (int op = 0; op < 4; ++op)
            for (FakeWriteScenario s : perdidas)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(rutaDe(SireOperacion(op))).arg(fake_write::name(s))))
                    << op << s;
    }
    void enviadaUnaVez()
    {
        QFETCH(int, op);
        QFETCH(FakeWriteScenario, escenario);
        const SireOperacion operacion = SireOperacion(op);
        Banco b;
        prepararPara(b, operacion);
        // Created once the preparation is done, so only the operation and its look-up wait on
        // manual time.
        ManualTime time;
        Servicio *s = &b.s;
        // The effect changes the records when the POST is handled, although the answer is then
        // lost. That is why the reads made afterwards find the operation.
        b.fake.onCreate("POST", kRaiz + rutaDe(operacion), escenario, R"({"ok":true,"ticket_id":"T9"})",
                        QStringLiteral("SUNAT rechazó la operación"), [s, operacion] { surtirEfecto(*s, operacion); });
        // Started without waiting for its end, because the waits inside it finish only while the
        // test moves the time.
        auto watched = startWatched(ejecutar(*b.state, operacion));
        QVERIFY(driveOnManualTime(time, watched, 5s));
        QCOMPARE(b.posts(rutaDe(operacion)), 1);
        // as_const keeps the loop from detaching a copy of the shared list. Neither exception
        // names nor gateway wording may reach the user.
        for (const QString &a : std::as_const(b.avisos)) {
            QVERIFY2(!a.contains("Exception") && !a.contains("Gateway"), qPrintable(a));
        }
        if (escenario == FakeWriteScenario::refusedOkFalse) {
            QCOMPARE(b.avisos.last(), QStringLiteral("SUNAT rechazó la operación"));
            QVERIFY(!b.state->operacionIncierta());
            return;
        }
        QCOMPARE(b.avisos.first(), QStringLiteral("No llegó la respuesta. Estamos comprobando si la operación SIRE se registró…"));
        // The look-up found it: shown as done, never sent again.
        QVERIFY(!b.state->operacionIncierta());
        QVERIFY(b.avisos.size() >= 2);
        QVERIFY(!b.avisos.at(1).contains("no figura"));
        if (operacion == SireOperacion::cerrar) {
            QCOMPARE(b.avisos.at(1), QStringLiteral("Período cerrado correctamente."));
            QVERIFY(b.state->periodoCerrado());
        } else {
            // Both endings pass because the ticket is taken from what the look-up finds: accept
            // and replace leave T9 in the records, preliminary leaves none. The phase check that
            // follows binds accept and replace only.
            QVERIFY(b.avisos.at(1).endsWith("Ticket: sin ticket") || b.avisos.at(1).endsWith("Ticket: T9"));
            QVERIFY(b.state->faseSire() != QStringLiteral("propuesta") || operacion == SireOperacion::preliminar);
        }
        if (operacion == SireOperacion::aceptar || operacion == SireOperacion::reemplazar) {
            // Its ticket was followed at once.
            QVERIFY(b.pedidos().contains("GET tickets/T9"));
            // Joined from "estado_ticket" and "mensaje" of the T9 answer.
            QCOMPARE(b.avisos.last(), QStringLiteral("Estado SUNAT: TERMINADO. Listo"));
        }
    }

    // The answer is lost and nothing took effect, or nobody can tell.
    void desenlaceDeLaBusqueda_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<bool>("lecturasFallan");
        for (int op = 0; op < 4; ++op) {
            QTest::newRow(qPrintable(QStringLiteral("%1 not issued").arg(rutaDe(SireOperacion(op))))) << op << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 reads fail").arg(rutaDe(SireOperacion(op))))) << op << true;
        }
    }
    void desenlaceDeLaBusqueda()
    {
        QFETCH(int, op);
        QFETCH(bool, lecturasFallan);
        const SireOperacion operacion = SireOperacion(op);
        Banco b;
        prepararPara(b, operacion);
        ManualTime time;
        Servicio *s = &b.s;
        // The reads are switched off inside the POST handler, so the load before it succeeds and
        // only the look-up meets the failure. surtirEfecto() is not called: the records stay as
        // they were.
        b.fake.on("POST", kRaiz + rutaDe(operacion), [s, lecturasFallan](const FakeRequest &) {
            s->lecturasFallan = lecturasFallan;
            return FakeResponse::drop();
        });
        auto watched = startWatched(ejecutar(*b.state, operacion));
        QVERIFY(driveOnManualTime(time, watched, 5s));
        QCOMPARE(b.posts(rutaDe(operacion)), 1);
        // The reads work and show no trace of the operation, so it is known not to have been
        // issued and may be sent again.
        if (!lecturasFallan) {
            QCOMPARE(b.avisos.last(), QStringLiteral("La operación SIRE no figura en la fase del libro: podés enviarla otra vez."));
            QVERIFY(!b.state->operacionIncierta());
            return;
        }
        QCOMPARE(b.avisos.last(), QStringLiteral("No pudimos comprobar si la operación SIRE se registró. Buscala en la fase "
                                                 "del libro antes de volver a enviarla."));
        // "Could not tell" is a state that lasts: it keeps its text and holds back further sending
        // until a look-up succeeds.
        QVERIFY(b.state->operacionIncierta());
        QCOMPARE(b.state->textoOperacionIncierta(), b.avisos.last());
        // Closed: a press sends nothing.
        auto otraVez = startWatched(ejecutar(*b.state, operacion));
        QVERIFY(driveOnManualTime(time, otraVez, 5s));
        QCOMPARE(b.posts(rutaDe(operacion)), 1);
        // "Comprobar de nuevo" once the reads answer and show it took effect.
        b.s.lecturasFallan = false;
        surtirEfecto(b.s, operacion);
        auto comprobando = startWatched(b.state->comprobarDeNuevo());
        QVERIFY(driveOnManualTime(time, comprobando, 5s));
        // Settled by reading alone: the count is still the one POST from the start.
        QVERIFY(!b.state->operacionIncierta());
        QCOMPARE(b.posts(rutaDe(operacion)), 1);
    }

    void reconciliacionLlenaDicePrimeros()
    {
        Banco b(ContabilidadPlazos{});
        // A list that fills the limit exactly cannot show whether more rows exist, so the notice
        // says there may be. The table itself still shows its first 25, and a reload with 3 items
        // takes the notice away.
        b.s.items = SireConciliacionState::kLimiteItems;
        b.comparado();
        QCOMPARE(b.state->itemsActuales().size(), SireConciliacionState::kLimiteItems);
        QCOMPARE(b.state->avisoItemsCortados(),
                 QStringLiteral("Se muestran los primeros 10000 ítems de la conciliación; puede haber más."));
        QCOMPARE(b.state->filasFiltradas().size(), 25);
        b.s.items = 3;
        runTask(b.state->cargarConciliacion());
        QVERIFY(b.state->avisoItemsCortados().isEmpty());
    }

    // 40 items, the default limit: the cards count what the table shows.
    void tarjetasCuentanLoMostrado()
    {
        Banco b;
        b.s.items = 40;
        b.comparado();
        QCOMPARE(b.state->filasFiltradas().size(), 25);
        const ConciliacionBuckets c = b.state->bucketsFiltrados();
        // 40 items are loaded but 25 are shown, so the four cards add up to 25 and not to 40.
        QCOMPARE(c.ok + c.porAgregar + c.porCorregir + c.porRevisar, 25);
        // The state has to agree with the free function of the same name when that gets no filters
        // and the table's limit of 25.
        QCOMPARE(c, bucketsFiltrados(b.state->itemsActuales(), ConciliacionFiltro{std::nullopt, std::nullopt, QString(), 25}));
        b.state->setEstadoMatchFiltro(QStringLiteral("Todo Ok"));
        QCOMPARE(b.state->bucketsFiltrados().porAgregar, 0);
        // Removed so that the searches below run over the 40 items again and fill the 25 rows.
        b.state->setEstadoMatchFiltro(std::nullopt);
        // Folded search: case and blank runs do not matter, accents do.
        b.state->setBusqueda(QStringLiteral("  proveedor   ñandú "));
        QCOMPARE(b.state->filasFiltradas().size(), 25);
        b.state->setBusqueda(QStringLiteral("nandu"));
        QCOMPARE(b.state->filasFiltradas().size(), 0);
        // Dates are searched as they are displayed, day first: "05/03" finds the stored
        // 2026-03-05.
        b.state->setBusqueda(QStringLiteral("05/03"));
        QCOMPARE(b.state->filasFiltradas().size(), 25);
    }

    void bancarizacionCuenta25De40()
    {
        Banco b;
        QList<QJsonObject> filas;
        // 40 rows in the default currency, the first 10 with a means of payment, which leaves 30
        // without support. The row in dollars added after them is the 41st.
        for (int i = 0; i < 40; ++i) {
            QJsonObject f{{"total", 2500}, {"igv", 450}, {"fecha_emision", "2026-03-10"}};
            if (i < 10)
                f.insert("medio_pago", QJsonObject{{"banco", "BBVA"}});
            filas << f;
        }
        filas << QJsonObject{{"total", 800}, {"igv", 144}, {"moneda", "USD"}, {"fecha_emision", "2026-03-11"}};
        b.fake.on("GET", kRaiz + "compras", FakeResponse::json(200, listado(filas)));
        b.state->setTabIndex(SireConciliacionState::kTabBancarizacion);
        runTask(b.state->cargarDatosPeriodo());
        QVERIFY(b.state->paso1Completado());
        QVERIFY(!b.state->paso2Completado());
        // On this tab step 2 is completed by showing the result; no comparison is sent to the
        // service.
        b.state->mostrarResultadoBancarizacion();
        QVERIFY(b.state->paso2Completado());
        const SireConciliacionState::ConteoBancarizacion c = b.state->conteoBancarizacion();
        QCOMPARE(c.total, 25);
        QCOMPARE(c.bancarizados + c.sinSustento, 25);
        const QList<sire_bancarizacion::MontoMoneda> riesgo = b.state->creditoFiscalEnRiesgoBancarizacion();
        QCOMPARE(riesgo.size(), 2);
        // The credit at risk covers the whole book and not just the 25 rows counted above: 30 rows
        // of 450 give 13500. Dollars are kept as an entry of their own and are not added to it.
        QCOMPARE(riesgo.at(0).monto, Decimal::fromInteger(450 * 30));
        QCOMPARE(riesgo.at(1), (sire_bancarizacion::MontoMoneda{"USD", Decimal::fromInteger(144)}));
        // A reload hides the result again.
        runTask(b.state->cargarDatosPeriodo());
        QVERIFY(!b.state->paso2Completado());
    }

    void exportarNombreYCancelar()
    {
        Banco b;
        // The default answers cover comparing for purchases only, so the sales proposal and
        // comparison routes are added before comparado() needs them.
        b.state->setTabIndex(SireConciliacionState::kTabVentas);
        b.fake.on("GET", kRaiz + "ventas", FakeResponse::json(200, listado({QJsonObject{{"row_crc", "v"}}})));
        b.fake.on("GET", kRaiz + "ventas/propuesta", FakeResponse::json(200, listado({})));
        b.fake.on("POST", kRaiz + "ventas/conciliacion/comparar", FakeResponse::json(200, "{}"));
        b.comparado();
        b.fake.on("POST", kRaiz + "ventas/conciliacion/exportar-txt", FakeResponse::text(200, "LINEA|1"));
        runTask(b.state->exportarTxt());
        // The suggested name is put together from the book and the period, here ventas and 202603.
        QCOMPARE(b.dialogo, QStringList{"Guardar TXT conciliación | conciliacion_ventas_202603.txt"});
        QCOMPARE(b.avisos.last(), QStringLiteral("No elegiste dónde guardar. El archivo no se guardó."));
        QVERIFY(b.escrito.isEmpty());
        b.destino = QStringLiteral("/tmp/x");
        b.fake.on("POST", kRaiz + "ventas/conciliacion/exportar-txt",
                  FakeResponse{200, "L", {{"Content-Disposition", "attachment; filename=\"../../etc/sire.txt\""}}});
        runTask(b.state->exportarTxt());
        QCOMPARE(b.dialogo.last(), QStringLiteral("Guardar TXT conciliación | ../../etc/sire.txt"));
        QCOMPARE(b.escrito, QByteArray("L"));
        QVERIFY(b.avisos.last().startsWith("Archivo guardado: "));
    }

    // An answer for the period left behind arrives last and changes nothing.
    void respuestaDelPeriodoAnteriorSeDescarta()
    {
        Banco b;
        // March is held back until the test releases it, while April is answered at once; this
        // fixes the order in which the two answers arrive.
        b.fake.on("GET", kRaiz + "compras", [](const FakeRequest &r) {
            if (r.query.contains("202603"))
                return FakeResponse::json(200, listado({QJsonObject{{"row_crc", "marzo"}}})).heldBack();
            return FakeResponse::json(200, listado({QJsonObject{{"row_crc", "abril"}}}));
        });
        // The spy has to exist before the load starts, or the signal could be missed. Waiting for
        // it makes sure the March request is out before the period changes.
        QSignalSpy retenida(&b.fake, &FakeService::requestHeld);
        auto marzo = startWatched(b.state->cargarDatosPeriodo());
        QVERIFY(retenida.wait(5000));
        b.state->setPeriodo(2026, 4);
        runTask(b.state->cargarDatosPeriodo());
        QCOMPARE(b.state->listLibro().first().value("row_crc").toString(), QStringLiteral("abril"));
        b.fake.releaseHeld();
        // Wait for the March task to end: checked sooner, the list would look right simply because
        // the late answer had not been handled yet.
        QTRY_VERIFY_WITH_TIMEOUT(marzo->done, 5000);
        QCOMPARE(b.state->listLibro().size(), 1);
        QCOMPARE(b.state->listLibro().first().value("row_crc").toString(), QStringLiteral("abril"));
        QVERIFY(!b.state->cargando());
    }

    // An answer for the book left behind changes nothing of the one shown.
    void respuestaDeOtroLibroSeDescarta()
    {
        Banco b;
        b.fake.on("GET", kRaiz + "compras", FakeResponse::json(200, listado({QJsonObject{{"row_crc", "c"}}})).heldBack());
        QSignalSpy retenida(&b.fake, &FakeService::requestHeld);
        auto compras = startWatched(b.state->cargarDatosPeriodo());
        QVERIFY(retenida.wait(5000));
        // The tab changes while the answer is on hold and the sales book is not loaded. So neither
        // book may count as loaded afterwards, and the loading flag must still go off.
        b.state->setTabIndex(SireConciliacionState::kTabVentas);
        b.fake.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(compras->done, 5000);
        QVERIFY(!b.state->libro(true).cargado);
        QVERIFY(!b.state->libro(false).cargado);
        QVERIFY(!b.state->cargando());
    }

    void modoGuardadoYCerrado()
    {
        Banco b;
        b.comparado();
        QVERIFY(b.state->conciliacionInterna());
        // Changing the mode runs the comparison again, hence the POST, and the reload that follows
        // decides the mode that stays.
        runTask(b.state->setConciliacionInterna(false));
        QVERIFY(b.pedidos().contains("POST compras/conciliacion/comparar"));
        // The reload takes the saved mode: none saved means on.
        QVERIFY(b.state->conciliacionInterna());
        b.s.cerrado = true;
        // The state learns that the period is closed from this reload, not from the change to the
        // record.
        runTask(b.state->cargarConciliacion());
        QVERIFY(b.state->periodoCerrado());
        QCOMPARE(*b.state->motivoBloqueoComparar(), QStringLiteral("Este período ya fue cerrado."));
        b.fake.clearRequests();
        // In a closed period the change is refused before anything is sent, and the mode keeps its
        // earlier value.
        runTask(b.state->setConciliacionInterna(false));
        QVERIFY(b.state->conciliacionInterna());
        QCOMPARE(b.fake.requests().size(), 0);
    }
};

KORVAN_TEST_MAIN(TstSireConciliacionState)

} // namespace tst_sire_conciliacion_state

#include "tst_sire_conciliacion_state.moc"
