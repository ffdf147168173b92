/*
 * Drives the collection sheet's control against a fake HTTP service and checks both the request
 * bodies it sends and the state it shows afterwards. Each test builds a Fixture, sets up routes or
 * permissions, makes a control from one of the params helpers and runs an asynchronous action to
 * its end on manual time. The lists that the service answers live behind shared pointers, so a
 * write handler can change what the next reload finds. The table-driven tests go through the ways
 * a write can end: answered, refused, or lost and then looked up in those lists. Bodies are
 * compared as exact bytes, so key order and number format count.
 */
#include "features/modules/finanzas/forms/registrar_cobro_sheet_control.h"

#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "fake_service.h"
#include "manual_task.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/empresa_routes.h"
#include "services/session/permissions_notifier.h"

#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

#include <memory>

namespace tst_registrar_cobro_control {

using namespace std::chrono_literals;
using namespace test_routes;
using namespace test_support;

namespace {

// Compared as a whole with the text collected in Fixture::avisos by creacionUnaVez, so a change in
// the control's wording, down to the ellipsis character, has to be repeated here.
const QString kCheckingCobro = QStringLiteral("No llegó la respuesta. Estamos comprobando si el cobro se registró…");

// The parse result is dereferenced without a test, so callers must pass a literal that parses as a
// decimal, such as "120.5".
Decimal dec(const char *t)
{
    return *Decimal::fromString(QString::fromLatin1(t));
}

// Builds a service whose detraction is already settled: mode and resolution id are both set, so
// the sheet has no decision to ask for first. decisionUnaVez clears both to reach that step. The
// client id is derived as 500 plus the service id, so service 1 belongs to client 501, the
// id_tercero the expected bodies carry.
ServicioPendiente servicio(qint64 id, const char *total, const char *pendiente)
{
    ServicioPendiente s;
    s.idServicio = id;
    s.idCliente = 500 + id;
    s.montoTotal = dec(total);
    s.pendiente = dec(pendiente);
    s.modoDetraccion = QStringLiteral("exonerada");
    s.idResolucionDetraccion = 1;
    return s;
}

// The subtype key is written to the metadata when one is given, so cuenta(1) has no such key at
// all, while cuenta(3, "caja_chica") is recognisable as petty cash.
InstrumentoFinanciero cuenta(qint64 id, const QString &subtipo = {})
{
    InstrumentoFinanciero i;
    i.idInstrumento = id;
    i.alias = QStringLiteral("Cuenta %1").arg(id);
    if (!subtipo.isEmpty())
        i.metaJson.insert(QStringLiteral("subtipo"), subtipo);
    return i;
}

// The draft is dated 4 March, while the control's clock stands at 10 March. An update body that
// shows 2026-03-04 therefore proves that the draft's own date was kept and today's was not put
// over it.
Cobro borrador(qint64 idCobro, qint64 idServicio, const char *monto)
{
    Cobro c;
    c.idCobro = idCobro;
    c.idServicio = idServicio;
    c.monto = dec(monto);
    c.tipoCobro = QStringLiteral("pago_total");
    c.idEconomico = 7;
    c.idInstrumentoLibro = 1;
    c.fechaCobro = QDate(2026, 3, 4);
    return c;
}

// Params for a fresh sheet. Account 1 starts as the chosen one and account 3 is the petty cash, so
// a test can see the ledger account move from 1 to 3 when the method becomes cash. The initial
// account is read from the list, so the list has to be filled first.
RegistrarCobroSheetParams nuevo(QList<ServicioPendiente> servicios)
{
    RegistrarCobroSheetParams p;
    p.servicios = std::move(servicios);
    p.cuentas = {cuenta(1), cuenta(3, "caja_chica")};
    p.instrumentoInicial = p.cuentas.first();
    return p;
}

// Same accounts and services as a fresh sheet, plus the stored drafts that turn saving into an
// update. The context defaults to cobrado; confirmacionRetomada passes porCobrar instead.
RegistrarCobroSheetParams edicion(QList<ServicioPendiente> servicios, QList<Cobro> borradores,
                                  RegistrarCobroSheetContexto contexto = RegistrarCobroSheetContexto::cobrado)
{
    RegistrarCobroSheetParams p = nuevo(std::move(servicios));
    p.borradores = std::move(borradores);
    p.contexto = contexto;
    return p;
}

// One collection as the service would return it. The extra text is spliced in right before the
// closing brace, so it must begin with a comma. The amount, date and ledger account are fixed
// whatever was requested, so tests must not read them as an echo of the body. The last two values
// are filled in one call, so a percent marker inside the first of them is not expanded again.
QByteArray cobroJson(qint64 idCobro, qint64 idServicio, const QString &estado = "borrador",
                     const QByteArray &extra = {})
{
    return QStringLiteral(R"({"id_cobro":%1,"id_servicio":%2,"tipo_cobro":"pago_total","estado":"%3","monto":400,)"
                          R"("fecha_cobro":"2026-03-10","id_instrumento_libro":1%4})")
        .arg(idCobro)
        .arg(idServicio)
        .arg(estado, QString::fromUtf8(extra))
        .toUtf8();
}

// Envelope around a single record, as the create, update and confirm answers use it. The list
// routes wrap their records in "items" instead.
QByteArray data(const QByteArray &record)
{
    return "{\"data\":" + record + "}";
}

// The service's lists: what `cobros` holds; a failing list answers 500.
struct Fixture
{
    // `subida`: the voucher upload's deadline (a held answer ends there).
    explicit Fixture(std::chrono::milliseconds subida = CobrosApi::kUploadLimit)
        : repo(std::make_unique<CobrosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId(), subida))
        , empresa(std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , controller(repo, empresa, periodo)
    {
        repo.setLimites(300ms, 2s);
        // The right to confirm is granted by default. A test that needs it withdrawn applies a new
        // answer before it builds the control, as sinDerechoNoConfirma does.
        permisos.applyFromMe(QJsonObject{{"puede_confirmar", true}});
        // The handler looks through the pointers at the time of each request, so appending a
        // record or flipping listaFalla changes the next listing without registering the route
        // again. An empty list joins to nothing and still gives valid JSON. It captures this, so a
        // Fixture must stay where it was built.
        service.on("GET", kCobros, [this](const FakeRequest &) {
            if (*listaFalla)
                return FakeResponse::json(500, "");
            return FakeResponse::json(200, "{\"items\":[" + cobros->join(',') + "]}");
        });
        service.on("GET", kCobrosPendientes, [this](const FakeRequest &) {
            if (*listaFalla)
                return FakeResponse::json(500, "");
            return FakeResponse::json(200, "{\"items\":[" + pendientes->join(',') + "]}");
        });
        // Both lists are empty because the accounts these tests work with come in through the
        // params, not from the service.
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, "{\"items\":[]}"));
    }

    // Wires a control to this fixture's controller, permissions and repository, and fixes its
    // clock at 10 March 2026, 09:00, which is where the fecha_cobro of new bodies comes from. The
    // control keeps plain pointers into the fixture, so it must be destroyed first; declaring it
    // after the Fixture in a test does that. The company repository is left unset, which is why
    // the wallet test builds its control by hand.
    std::unique_ptr<RegistrarCobroSheetControl> control(RegistrarCobroSheetParams p)
    {
        RegistrarCobroEscrituras w;
        w.deps.controller = &controller;
        w.deps.permisos = &permisos;
        w.deps.plazoRespuestaPerdida = 20s;
        w.cobros = &repo;
        auto c = std::make_unique<RegistrarCobroSheetControl>(w, std::move(p), QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        // Preselects economic item 7, the id_economico in the expected bodies and in the drafts
        // made by borrador.
        c->state().setEconomicoSeleccionado(EconomicoItem{7, QStringLiteral("Transporte"), {}, {}});
        // Collects the checking text while an action is still running, since the test gets control
        // back only at its end. The signal can fire repeatedly with the same text, so repeats are
        // dropped and avisos holds distinct texts. The lambda takes the raw pointer because the
        // owning pointer is handed to the caller, and the connection ends with the control, which
        // is its own context object.
        c->connect(c.get(), &RegistrarCobroSheetControl::changed, [this, raw = c.get()] {
            if (!raw->comprobando().isEmpty() && !avisos.contains(raw->comprobando()))
                avisos << raw->comprobando();
        });
        return c;
    }

    // Runs an action to its end and hands back its result. The QtTest check macros leave a
    // function without a value when they fail, so they cannot be used with this return type; a
    // hang or an exception stops the whole run through qFatal instead.
    RegistrarCobroFin correr(QCoro::Task<RegistrarCobroFin> task)
    {
        auto watched = startWatched(std::move(task));
        if (!driveOnManualTime(time, watched, 5s))
            qFatal("the action never ended");
        if (watched->error)
            qFatal("the action threw");
        return *watched->value;
    }

    // Bodies of the requests to one method and path, in the order in which the service lists them.
    // The tests rely on that order when they take the first or the last one.
    QList<QByteArray> cuerpos(const QByteArray &method, const QString &path) const
    {
        QList<QByteArray> out;
        for (const FakeRequest &r : service.requestsTo(method, path))
            out << r.body;
        return out;
    }
    int cuantos(const QByteArray &method, const QString &path) const
    {
        return int(service.requestsTo(method, path).size());
    }

    // Members are initialised in this order: the repositories read the service's base address, and
    // the controller takes the repositories and the period store, so service must come before repo
    // and empresa, and those three before controller. Destruction runs the other way round.
    ManualTime time;
    FakeService service;
    CobrosRepository repo;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    CobrosController controller;
    PermissionsNotifier permisos;
    // Shared so that a write callback can keep its own copy of the pointer and change the very
    // list that the GET handler reads.
    std::shared_ptr<QList<QByteArray>> cobros = std::make_shared<QList<QByteArray>>();
    std::shared_ptr<QList<QByteArray>> pendientes = std::make_shared<QList<QByteArray>>();
    // One switch for both lists: while it is true, collections and pending services alike answer
    // 500, which is how a reload that fails after a lost answer is played.
    std::shared_ptr<bool> listaFalla = std::make_shared<bool>(false);
    QStringList avisos;
};

// The exact body expected for a new draft. For service 2 and "120.5" it carries monto 120.5 as a
// bare number, id_tercero 502 and id_servicio 2. The extra text lands right before id_economico,
// so it must end with a comma.
QByteArray cuerpoNuevo(int idServicio, const char *monto, const QByteArray &extra = {})
{
    return QStringLiteral(R"({"fecha_cobro":"2026-03-10","monto":%1,"moneda":"PEN","metodo":"transferencia",)"
                          R"("id_instrumento_libro":1,"id_tercero":%2,"id_servicio":%3,"tipo_cobro":"pago_total",)")
               .arg(QString::fromLatin1(monto))
               .arg(500 + idServicio)
               .arg(idServicio)
               .toUtf8()
           + extra + R"("id_economico":7,"guardar_borrador":true})";
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name without it. A renamed test must take its _data slot along, or it runs
// without its rows.
class TstRegistrarCobroControl : public QObject
{
    Q_OBJECT

private slots:
    void guardarUnCobroPorServicio();
    void cajaChica_data();
    void cajaChica();
    void falloAMitadSinDuplicar();
    void quitarVoucherAlActualizar();
    void creacionUnaVez_data();
    void creacionUnaVez();
    void confirmacionUnaVez_data();
    void confirmacionUnaVez();
    void confirmacionRetomada();
    void excepcionUnaVez_data();
    void excepcionUnaVez();
    void decisionUnaVez_data();
    void decisionUnaVez();
    void sinDerechoNoConfirma();
    void subirVoucherUnaVez_data();
    void subirVoucherUnaVez();
    void subidaEnCursoNoSeRepite();
    void miniaturaDelVoucherGuardado_data();
    void miniaturaDelVoucherGuardado();
    void vistaAlineaBilleteraDelCobro();
};

// One request per service, in the sheet's order, each body written from the typed values.
void TstRegistrarCobroControl::guardarUnCobroPorServicio()
{
    Fixture f;
    // The counter gives the answers different ids, 70 and then 71, so that the two saved drafts
    // can be counted apart by id.
    auto siguiente = std::make_shared<int>(70);
    f.service.on("POST", kCobros, [siguiente](const FakeRequest &r) {
        const int idServicio = QJsonDocument::fromJson(r.body).object().value("id_servicio").toInt();
        return FakeResponse::json(201, data(cobroJson((*siguiente)++, idServicio)));
    });
    // Total and pending differ on purpose: the bodies must carry 400 and 120.5, what is still
    // owed, and not 1000 and 300.
    auto c = f.control(nuevo({servicio(1, "1000", "400"), servicio(2, "300", "120.5")}));
    const RegistrarCobroFin fin = f.correr(c->guardar(true, true));
    QCOMPARE(fin.texto, QStringLiteral("Cobro guardado. Confírmalo en Cobros › Cobrado cuando esté listo."));
    QCOMPARE(fin.aviso, RegistrarCobroFin::Aviso::exito);
    QVERIFY(fin.cerrarGuardado);
    QCOMPARE(f.cuerpos("POST", kCobros), (QList<QByteArray>{cuerpoNuevo(1, "400"), cuerpoNuevo(2, "120.5")}));
    QCOMPARE(c->state().borradoresPorId().size(), 2);
    QCOMPARE(c->state().ocupado(), RegistrarCobroOcupado::ninguno);
}

// The petty-cash refusal asks, and "Confirmar de todas formas" sends the same values again with the override;
// another treasury refusal, or the override refused, is only told.
void TstRegistrarCobroControl::cajaChica_data()
{
    QTest::addColumn<bool>("pide");     // the refusal asks for the confirmation
    QTest::addColumn<bool>("confirma"); // the user's answer
    QTest::addColumn<bool>("reenvioRechazado");
    // An empty text stands for an ending with nothing to tell, as after "cancelar". The test
    // derives the rest from this column: a text starting with "Cobro guardado" means a closed
    // sheet and one draft, an empty one no notice at all, and other texts an error.
    QTest::addColumn<QString>("texto");
    const QString guardado = QStringLiteral("Cobro guardado. Confírmalo en Cobros › Cobrado cuando esté listo.");
    QTest::newRow("confirmar de todas formas") << true << true << false << guardado;
    QTest::newRow("cancelar") << true << false << false << QString();
    QTest::newRow("override refused for the role") << true << true << true
                                                   << QStringLiteral("Error registrando cobro: Tu rol no puede superar el tope de caja chica");
    // The user's answer is true here but is not used, because without the flag no question may be
    // asked.
    QTest::newRow("422 without the petty-cash flag") << false << true << false
                                                     << QStringLiteral("Monto alto para caja chica");
}

void TstRegistrarCobroControl::cajaChica()
{
    QFETCH(bool, pide);
    QFETCH(bool, confirma);
    QFETCH(bool, reenvioRechazado);
    QFETCH(QString, texto);
    Fixture f;
    // Starts with a comma because it is spliced in after the message. Both variants carry the same
    // error code, so the rows prove that the flag, not the code, decides whether the user is
    // asked.
    const QByteArray advertencia = pide ? R"(,"advertencia":{"requiere_confirmacion":true})" : "";
    f.service.on("POST", kCobros, [advertencia, reenvioRechazado](const FakeRequest &r) {
        // The first try and the resend are told apart by the override key in the body, so a resend
        // that lost the key would be refused once more and show up as a further request.
        if (!r.body.contains("confirmar_monto_alto"))
            return FakeResponse::json(422, R"({"detail":{"error_code":"MONTO_ALTO_CAJA_CHICA","mensaje":"Monto alto )"
                                           R"(para caja chica")" + advertencia + "}}");
        if (reenvioRechazado)
            return FakeResponse::json(403, R"({"detail":"Tu rol no puede superar el tope de caja chica"})");
        return FakeResponse::json(201, data(cobroJson(70, 1)));
    });
    auto c = f.control(nuevo({servicio(1, "1000", "400")}));
    // Choosing cash has to come before the save: it moves the ledger account from 1 to the
    // petty-cash account 3, which the expected body below checks.
    c->state().elegirMetodo(QStringLiteral("efectivo"));
    QStringList preguntas;
    bool ocupadoAlPreguntar = false;
    // Stands in for the dialog and looks at the sheet while the question is open: it must count as
    // saving, with cancel switched off. The flag stays false when nobody asks, so comparing it
    // with pide also covers the row without a question.
    c->setPreguntaMontoAlto([&, confirma, raw = c.get()](QString mensaje) -> QCoro::Task<bool> {
        preguntas << mensaje;
        ocupadoAlPreguntar = raw->state().guardando() && !raw->pie().puedeCancelar;
        co_return confirma;
    });
    const RegistrarCobroFin fin = f.correr(c->guardar(true, true));
    QCOMPARE(preguntas, pide ? QStringList{"Monto alto para caja chica"} : QStringList{});
    QCOMPARE(ocupadoAlPreguntar, pide);
    QList<QByteArray> esperados{cuerpoNuevo(1, "400").replace("\"metodo\":\"transferencia\"", "\"metodo\":\"efectivo\"")
                                    .replace("\"id_instrumento_libro\":1", "\"id_instrumento_libro\":3")};
    // The resend is expected to differ from the first body by one key alone. The copy matters
    // because replace changes the array in place, and without it the first expected body would
    // gain the override too.
    if (pide && confirma)
        esperados << QByteArray(esperados.first()).replace("\"id_economico\"", "\"confirmar_monto_alto\":true,\"id_economico\"");
    QCOMPARE(f.cuerpos("POST", kCobros), esperados);
    const bool guardo = texto.startsWith(QStringLiteral("Cobro guardado"));
    QCOMPARE(fin.texto, texto);
    QCOMPARE(fin.cerrarGuardado, guardo);
    QCOMPARE(fin.aviso, guardo ? RegistrarCobroFin::Aviso::exito
                               : texto.isEmpty() ? RegistrarCobroFin::Aviso::ninguno : RegistrarCobroFin::Aviso::error);
    QCOMPARE(c->state().borradoresPorId().size(), guardo ? 1 : 0);
    // Holds for each row, the saved one included: the footer lets the user save again as soon as
    // the action is over.
    QVERIFY(c->pie().puedeGuardar);
}

// A failure midway keeps what was saved; the retry updates it and creates only the missing one.
void TstRegistrarCobroControl::falloAMitadSinDuplicar()
{
    Fixture f;
    // Shared with the handler, so setting it to false later lets service 2 through without
    // registering the route a second time.
    auto segundoFalla = std::make_shared<bool>(true);
    f.service.on("POST", kCobros, [segundoFalla](const FakeRequest &r) {
        const int idServicio = QJsonDocument::fromJson(r.body).object().value("id_servicio").toInt();
        if (idServicio == 2 && *segundoFalla)
            return FakeResponse::json(400, R"({"detail":"Servicio bloqueado"})");
        // The id follows from the service, 70 plus its id, so service 1 is stored as 71, the path
        // that the PATCH route below serves.
        return FakeResponse::json(201, data(cobroJson(70 + idServicio, idServicio)));
    });
    f.service.on("PATCH", cobroPath(71), FakeResponse::json(200, data(cobroJson(71, 1))));
    auto c = f.control(nuevo({servicio(1, "1000", "400"), servicio(2, "300", "120.5")}));
    RegistrarCobroFin fin = f.correr(c->guardar(true, true));
    QCOMPARE(fin.aviso, RegistrarCobroFin::Aviso::error);
    QCOMPARE(fin.texto, QStringLiteral("Error registrando cobro: Servicio bloqueado"));
    QVERIFY(!fin.cerrarGuardado);
    QCOMPARE(c->state().borradoresPorId().size(), 1);
    QVERIFY(c->pie().puedeGuardar);

    *segundoFalla = false;
    fin = f.correr(c->guardar(true, true));
    QVERIFY(fin.cerrarGuardado);
    // Two creates in the first run, services 1 and 2, and one more for service 2 in the retry make
    // three. A fourth would mean that service 1 had been created twice.
    QCOMPARE(f.cuantos("POST", kCobros), 3);
    QCOMPARE(f.cuerpos("POST", kCobros).last(), cuerpoNuevo(2, "120.5"));
    QCOMPARE(f.cuantos("PATCH", cobroPath(71)), 1);
    QCOMPARE(c->state().borradoresPorId().size(), 2);
}

// Removing a stored voucher has to reach the service as an explicit limpiar_voucher, since leaving
// the file out of the body would not say that it should go. The amount stays the draft's 400
// although the service has nothing pending, the date stays the draft's, and the body has no
// guardar_borrador, which belongs to the create.
void TstRegistrarCobroControl::quitarVoucherAlActualizar()
{
    Fixture f;
    Cobro b = borrador(9, 1, "400");
    b.cobroFileId = QStringLiteral("f-9");
    b.nombrePdfVoucher = QStringLiteral("v.pdf");
    f.service.on("PATCH", cobroPath(9), FakeResponse::json(200, data(cobroJson(9, 1))));
    auto c = f.control(edicion({servicio(1, "1000", "0")}, {b}));
    c->state().quitarVoucher();
    const RegistrarCobroFin fin = f.correr(c->guardar(true, true));
    QCOMPARE(fin.texto, QStringLiteral("Borrador actualizado"));
    const QList<QByteArray> enviados = f.cuerpos("PATCH", cobroPath(9));
    QCOMPARE(enviados.size(), 1);
    QCOMPARE(enviados.first(),
             QByteArray(R"({"fecha_cobro":"2026-03-04","monto":400,"moneda":"PEN","metodo":"transferencia",)"
                        R"("id_instrumento_libro":1,"id_tercero":501,"id_servicio":1,"tipo_cobro":"pago_total",)"
                        R"("id_economico":7,"limpiar_voucher":true})"));
}

// Every way a create may end: one request until the state is known, the Spanish text shown.
void TstRegistrarCobroControl::creacionUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    // The word steers the write callback: "aparece" adds the record to the list, "falla" makes the
    // lists answer 500, and "no aparece" does neither, so the reload works but does not find it.
    QTest::addColumn<QString>("listado"); // after a lost answer: "aparece", "no aparece", "falla"
    QTest::addColumn<int>("aviso");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("enDuda");

    const int exito = int(RegistrarCobroFin::Aviso::exito), error = int(RegistrarCobroFin::Aviso::error);
    const QString guardado = QStringLiteral("Cobro guardado. Confírmalo en Cobros › Cobrado cuando esté listo.");
    const QString noFigura = QStringLiteral("El cobro no figura en Cobros: podés registrarlo otra vez.");
    const QString noSabemos =
        QStringLiteral("No pudimos comprobar si el cobro se registró. Buscalo en Cobros antes de volver a registrarlo.");
    // A scenario with an answer gives one row, because the answer settles the ending. One without
    // an answer gives three, because the ending then depends on what the reload shows.
    for (const FakeWriteScenario s : fake_write::all()) {
        const QByteArray n = fake_write::name(s);
        if (fake_write::answers(s)) {
            const bool ok = s == FakeWriteScenario::answered;
            QTest::newRow(n.constData()) << s << "aparece" << (ok ? exito : error)
                                         << (ok ? guardado : QStringLiteral("Servicio cerrado")) << false;
            continue;
        }
        QTest::newRow((n + ", found").constData()) << s << "aparece" << exito << guardado << false;
        QTest::newRow((n + ", not found").constData()) << s << "no aparece" << error << noFigura << false;
        QTest::newRow((n + ", reload failing").constData()) << s << "falla" << error << noSabemos << true;
    }
}

void TstRegistrarCobroControl::creacionUnaVez()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(QString, listado);
    QFETCH(int, aviso);
    QFETCH(QString, texto);
    QFETCH(bool, enDuda);

    Fixture f;
    // Listed before: another service's draft.
    *f.cobros = {cobroJson(60, 5)};
    // Copies of the pointers go into the callback, so what it changes is what the list route
    // answers next. In the "no aparece" rows draft 60 of service 5 is all that is listed, and the
    // expected text says that nothing was found: a draft of another service must not be taken for
    // the lost one.
    auto cobros = f.cobros;
    auto falla = f.listaFalla;
    const bool aparece = listado == QLatin1String("aparece");
    const bool fallaLista = listado == QLatin1String("falla");
    f.service.onCreate("POST", kCobros, scenario, data(cobroJson(70, 1)), QStringLiteral("Servicio cerrado"),
                       [cobros, falla, aparece, fallaLista] {
                           if (aparece)
                               *cobros << cobroJson(70, 1);
                           if (fallaLista)
                               *falla = true;
                       });
    auto c = f.control(nuevo({servicio(1, "1000", "400")}));
    const RegistrarCobroFin fin = f.correr(c->guardar(true, true));
    // One create whatever the ending: a lost answer is followed by reading the lists, not by
    // sending the body again, as that could register the collection twice.
    QCOMPARE(f.cuantos("POST", kCobros), 1);
    QCOMPARE(int(fin.aviso), aviso);
    QCOMPARE(fin.texto, texto);
    QVERIFY(!fin.texto.contains(QLatin1String("Exception")));
    QCOMPARE(fin.cerrarGuardado, aviso == int(RegistrarCobroFin::Aviso::exito));
    QCOMPARE(c->enDuda(), enDuda);
    // The checking text is due when the write was stored but its answer did not arrive. With an
    // answer, good or bad, there is nothing to look up and avisos must stay empty.
    const bool perdida = fake_write::stores(scenario) && !fake_write::answers(scenario);
    QCOMPARE(f.avisos, perdida ? QStringList{kCheckingCobro} : QStringList{});
    QCOMPARE(c->state().borradoresPorId().size(), aviso == int(RegistrarCobroFin::Aviso::exito) ? 1 : 0);
    // Unknown: the save stays off, closing stays allowed; refused or not issued: the action opens again.
    QCOMPARE(c->pie().puedeGuardar, !enDuda);
    QVERIFY(c->pie().puedeCancelar);
    // Only the rows with a failing reload get here. The state left behind must block a new save
    // until the lookup has an answer.
    if (enDuda) {
        // A second press sends nothing; "Comprobar de nuevo" finds it once the list answers, and the save goes on.
        QCOMPARE(f.correr(c->guardar(true, true)).aviso, RegistrarCobroFin::Aviso::ninguno);
        *f.listaFalla = false;
        *f.cobros << cobroJson(70, 1);
        const RegistrarCobroFin otra = f.correr(c->comprobarDeNuevo());
        QCOMPARE(otra.texto, QStringLiteral("Cobro guardado. Confírmalo en Cobros › Cobrado cuando esté listo."));
        QVERIFY(!c->enDuda());
        QCOMPARE(f.cuantos("POST", kCobros), 1);
    }
}

// A confirmation whose answer is lost is read back from the collections listed.
void TstRegistrarCobroControl::confirmacionUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<QString>("listado");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("enDuda");

    // The test compares against the same words to decide whether the sheet closes, so a change of
    // this text has to be made there as well.
    const QString hecho = QStringLiteral("Cobro confirmado");
    for (const FakeWriteScenario s : fake_write::all()) {
        const QByteArray n = fake_write::name(s);
        if (fake_write::answers(s)) {
            QTest::newRow(n.constData()) << s << "aparece"
                                         << (s == FakeWriteScenario::answered ? hecho : QStringLiteral("Ya cerrado"))
                                         << false;
            continue;
        }
        QTest::newRow((n + ", found").constData()) << s << "aparece" << hecho << false;
        QTest::newRow((n + ", not found").constData())
            << s << "no aparece"
            << QStringLiteral("La confirmación del cobro no figura en Cobros: podés confirmarla otra vez.") << false;
        QTest::newRow((n + ", reload failing").constData())
            << s << "falla"
            << QStringLiteral("No pudimos comprobar si la confirmación del cobro se registró. Buscala en Cobros antes "
                              "de volver a confirmarla.")
            << true;
    }
}

void TstRegistrarCobroControl::confirmacionUnaVez()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(QString, listado);
    QFETCH(QString, texto);
    QFETCH(bool, enDuda);

    Fixture f;
    *f.cobros = {cobroJson(9, 1)};
    auto cobros = f.cobros;
    auto falla = f.listaFalla;
    const bool aparece = listado == QLatin1String("aparece");
    const bool fallaLista = listado == QLatin1String("falla");
    // Confirming first updates the draft and then posts the confirmation, so both routes are
    // needed, and each is expected to be called once.
    f.service.on("PATCH", cobroPath(9), FakeResponse::json(200, data(cobroJson(9, 1))));
    f.service.onCreate("POST", cobroPath(9, "/confirmar"), scenario, data(cobroJson(9, 1, "confirmado")),
                       QStringLiteral("Ya cerrado"), [cobros, falla, aparece, fallaLista] {
                           // The draft is listed from the start, so finding id 9 proves nothing.
                           // What the lookup must tell apart is the state: "confirmado" after this
                           // line, still "borrador" in the "no aparece" rows.
                           if (aparece)
                               *cobros = {cobroJson(9, 1, "confirmado")};
                           if (fallaLista)
                               *falla = true;
                       });
    auto c = f.control(edicion({servicio(1, "1000", "0")}, {borrador(9, 1, "400")}));
    const RegistrarCobroFin fin = f.correr(c->confirmar(true, true));
    QCOMPARE(f.cuantos("PATCH", cobroPath(9)), 1);
    QCOMPARE(f.cuantos("POST", cobroPath(9, "/confirmar")), 1);
    QCOMPARE(fin.texto, texto);
    QCOMPARE(fin.cerrarGuardado, texto == QLatin1String("Cobro confirmado"));
    QCOMPARE(c->enDuda(), enDuda);
    // Confirming is off while the outcome is unknown and open in the other endings. A refusal or a
    // confirmation that was not found may be tried again.
    QCOMPARE(c->pie().puedeConfirmar, !enDuda);
    QCOMPARE(c->state().ocupado(), RegistrarCobroOcupado::ninguno);
}

// Two drafts: a confirmation stopped at the second goes on from there.
void TstRegistrarCobroControl::confirmacionRetomada()
{
    Fixture f;
    // Makes the second draft's confirmation fail until the test clears it, so the first run stops
    // with draft 9 confirmed and draft 10 still open.
    auto segundoFalla = std::make_shared<bool>(true);
    f.service.on("PATCH", cobroPath(9), FakeResponse::json(200, data(cobroJson(9, 1))));
    f.service.on("PATCH", cobroPath(10), FakeResponse::json(200, data(cobroJson(10, 2))));
    f.service.on("POST", cobroPath(9, "/confirmar"), FakeResponse::json(200, data(cobroJson(9, 1, "confirmado"))));
    f.service.on("POST", cobroPath(10, "/confirmar"), [segundoFalla](const FakeRequest &) {
        if (*segundoFalla)
            return FakeResponse::json(400, R"({"detail":"Falta voucher"})");
        return FakeResponse::json(200, data(cobroJson(10, 2, "confirmado")));
    });
    auto c = f.control(edicion({servicio(1, "1000", "400"), servicio(2, "300", "300")},
                               {borrador(9, 1, "400"), borrador(10, 2, "300")}, RegistrarCobroSheetContexto::porCobrar));
    RegistrarCobroFin fin = f.correr(c->confirmar(true, true));
    QCOMPARE(fin.texto, QStringLiteral("Error confirmando cobro: Falta voucher"));
    // The first draft must have taken over the state from its answer, because that is what lets
    // the second run leave it out.
    QCOMPARE(c->state().borradoresPorId().first().estado, QStringLiteral("confirmado"));
    *segundoFalla = false;
    fin = f.correr(c->confirmar(true, true));
    // The count covers both drafts, although the second run confirmed just one of them. The calls
    // below show it: one confirmation for draft 9, two for draft 10.
    QCOMPARE(fin.texto, QStringLiteral("2 cobros confirmados"));
    QCOMPARE(f.cuantos("POST", cobroPath(9, "/confirmar")), 1);
    QCOMPARE(f.cuantos("POST", cobroPath(10, "/confirmar")), 2);
}

// Same pattern of rows as for the confirmation. A success here leaves the sheet open, because the
// exception only clears the way for confirming.
void TstRegistrarCobroControl::excepcionUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<QString>("listado");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("enDuda");

    const QString hecho = QStringLiteral("Excepción registrada. Ya puedes confirmar el cobro.");
    for (const FakeWriteScenario s : fake_write::all()) {
        const QByteArray n = fake_write::name(s);
        if (fake_write::answers(s)) {
            QTest::newRow(n.constData()) << s << "aparece"
                                         << (s == FakeWriteScenario::answered ? hecho : QStringLiteral("Sin permiso"))
                                         << false;
            continue;
        }
        QTest::newRow((n + ", found").constData()) << s << "aparece" << hecho << false;
        QTest::newRow((n + ", not found").constData())
            << s << "no aparece" << QStringLiteral("La excepción no figura en Cobros: podés aplicarla otra vez.")
            << false;
        QTest::newRow((n + ", reload failing").constData())
            << s << "falla"
            << QStringLiteral("No pudimos comprobar si la excepción se registró. Buscala en Cobros antes de volver a "
                              "aplicarla.")
            << true;
    }
}

void TstRegistrarCobroControl::excepcionUnaVez()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(QString, listado);
    QFETCH(QString, texto);
    QFETCH(bool, enDuda);

    Fixture f;
    *f.cobros = {cobroJson(9, 1)};
    auto cobros = f.cobros;
    auto falla = f.listaFalla;
    const bool aparece = listado == QLatin1String("aparece");
    const bool fallaLista = listado == QLatin1String("falla");
    // Begins with a comma because it is appended inside the draft's JSON. In the "aparece" rows
    // the draft comes back still as "borrador", and this nested object is the sign that the
    // exception was stored.
    const QByteArray excepcion = R"(,"excepcion_cobro":{"id_cobro":9,"tipo":"defecto"})";
    f.service.on("PATCH", cobroPath(9), FakeResponse::json(200, data(cobroJson(9, 1))));
    // This answer carries the exception at the top level, without the data envelope of the other
    // writes.
    f.service.onCreate("POST", cobroPath(9, "/aplicar-excepcion"), scenario,
                       R"({"excepcion_cobro":{"id_cobro":9,"tipo":"defecto"}})", QStringLiteral("Sin permiso"),
                       [cobros, falla, aparece, fallaLista, excepcion] {
                           if (aparece)
                               *cobros = {cobroJson(9, 1, "borrador", excepcion)};
                           if (fallaLista)
                               *falla = true;
                       });
    // 400 typed against 20 still pending: a shortfall.
    auto c = f.control(edicion({servicio(1, "1000", "20")}, {borrador(9, 1, "400")}));
    QVERIFY(c->pie().muestraExcepcion && c->pie().puedeExcepcion);
    QList<bool> preguntas;
    // Stands in for the reason dialog. It is told whether the typed amount is too high, which is
    // false for a shortfall, and the recorded list also proves that it was asked exactly once.
    c->setElegirMotivo([&preguntas](bool exceso) -> QCoro::Task<std::optional<QString>> {
        preguntas << exceso;
        co_return QStringLiteral("Cobro de menos: descuento de trazabilidad; pendiente en 0 sin alterar factura");
    });
    const RegistrarCobroFin fin = f.correr(c->aplicarExcepcion(true, true));
    QCOMPARE(preguntas, QList<bool>{false});
    // The draft is saved once before the action ends, so the exception is applied to a stored
    // collection with the typed values.
    QCOMPARE(f.cuantos("PATCH", cobroPath(9)), 1);
    QCOMPARE(f.cuantos("POST", cobroPath(9, "/aplicar-excepcion")), 1);
    QCOMPARE(fin.texto, texto);
    QVERIFY(!fin.cerrarGuardado);
    const bool hecha = texto.startsWith(QStringLiteral("Excepción registrada"));
    QCOMPARE(bool(c->state().excepcionActual()), hecha);
    QCOMPARE(c->enDuda(), enDuda);
    // With the exception recorded the footer offers "Confirmar" again.
    QCOMPARE(c->pie().puedeConfirmar, hecha);
}

// The four kinds of ending are told apart by code as well as by text: issued comes with an empty
// text, refused with the service's words, and notIssued and unknown with the result of the lookup.
void TstRegistrarCobroControl::decisionUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<QString>("listado");
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("texto");

    const int issued = int(IssueEnd::issued);
    for (const FakeWriteScenario s : fake_write::all()) {
        const QByteArray n = fake_write::name(s);
        if (fake_write::answers(s)) {
            const bool ok = s == FakeWriteScenario::answered;
            QTest::newRow(n.constData()) << s << "aparece" << (ok ? issued : int(IssueEnd::refused))
                                         << (ok ? QString() : QStringLiteral("Servicio anulado"));
            continue;
        }
        QTest::newRow((n + ", found").constData()) << s << "aparece" << issued << QString();
        QTest::newRow((n + ", not found").constData())
            << s << "no aparece" << int(IssueEnd::notIssued)
            << QStringLiteral("La decisión de detracción no figura en Cobros: podés registrarla otra vez.");
        QTest::newRow((n + ", reload failing").constData())
            << s << "falla" << int(IssueEnd::unknown)
            << QStringLiteral("No pudimos comprobar si la decisión de detracción se registró. Buscala en Cobros "
                              "antes de volver a registrarla.");
    }
}

void TstRegistrarCobroControl::decisionUnaVez()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(QString, listado);
    QFETCH(int, fin);
    QFETCH(QString, texto);

    Fixture f;
    // The decision is looked up in the pending services, not in the collections, so that is the
    // list prepared here: service 1 with a detraction of 40 and still to be decided.
    const QByteArray sinDecidir =
        R"({"id_servicio":1,"monto_total":1000,"pendiente":1000,"monto_detraccion":40,"requiere_gestion_detraccion":true})";
    *f.pendientes = {sinDecidir};
    auto pendientes = f.pendientes;
    auto falla = f.listaFalla;
    const bool aparece = listado == QLatin1String("aparece");
    const bool fallaLista = listado == QLatin1String("falla");
    f.service.onCreate("POST", kCobrosResolverDetraccion, scenario,
                       R"({"data":{"id_resolucion":31,"id_servicio":1,"modo":"empresa","id_gasto":44}})",
                       QStringLiteral("Servicio anulado"), [pendientes, falla, aparece, fallaLista] {
                           // The same service after the decision: the flag is gone, and mode,
                           // resolution 31 and expense 44 are there. These are the ids of the
                           // direct answer too, so the checks at the end hold for both ways of
                           // learning the result.
                           if (aparece)
                               *pendientes = {R"({"id_servicio":1,"monto_total":1000,"pendiente":1000,)"
                                              R"("monto_detraccion":40,"modo_detraccion":"empresa",)"
                                              R"("id_resolucion_detraccion":31,"id_gasto_detraccion":44})"};
                           if (fallaLista)
                               *falla = true;
                       });
    ServicioPendiente s = servicio(1, "1000", "1000");
    // Undoes the settled state that servicio fills in. With mode and resolution empty and the flag
    // set, the sheet must open on the detraction step, which is checked before the action runs.
    s.modoDetraccion.reset();
    s.idResolucionDetraccion.reset();
    s.requiereGestionDetraccion = true;
    s.montoDetraccion = dec("40");
    auto c = f.control(nuevo({s}));
    QCOMPARE(c->state().cuerpo(), RegistrarCobroCuerpo::pasoDetraccion);
    // Driven by hand because this action returns a Decision, and correr takes tasks that end in a
    // RegistrarCobroFin.
    auto watched = startWatched(c->resolverDetraccion(QStringLiteral("empresa")));
    QVERIFY(driveOnManualTime(f.time, watched, 5s));
    QVERIFY(!watched->error);
    const RegistrarCobroSheetControl::Decision d = *watched->value;
    QCOMPARE(f.cuantos("POST", kCobrosResolverDetraccion), 1);
    QCOMPARE(int(d.fin), fin);
    QCOMPARE(d.texto, texto);
    // Doubt about the decision is asked for separately from enDuda, and it must be set for the
    // unknown ending alone.
    QCOMPARE(c->decisionEnDuda(), fin == int(IssueEnd::unknown));
    if (fin == int(IssueEnd::issued)) {
        QCOMPARE(d.servicio->idResolucionDetraccion, std::optional<qint64>(31));
        QCOMPARE(d.servicio->idGastoDetraccion, std::optional<qint64>(44));
        QVERIFY(!d.servicio->requiereGestionDetraccion);
        // Feeding the decided service back into the state is the step that follows a successful
        // decision; for the mode "empresa" it must lead to closing the sheet.
        QCOMPARE(int(c->state().onDetraccionEleccionCompleta(QStringLiteral("empresa"), *d.servicio)),
                 int(RegistrarCobroTrasDecision::cerrar));
    }
}

// Confirming needs the right: without it nothing is sent and the flow says why.
void TstRegistrarCobroControl::sinDerechoNoConfirma()
{
    Fixture f;
    f.permisos.applyFromMe(QJsonObject{{"puede_confirmar", false}});
    auto c = f.control(edicion({servicio(1, "1000", "0")}, {borrador(9, 1, "400")}));
    // Without the right the footer still offers saving the draft; just the confirmation is closed.
    QVERIFY(!c->pie().puedeConfirmar && c->pie().puedeGuardar);
    const RegistrarCobroFin fin = f.correr(c->confirmar(true, true));
    QCOMPARE(fin.aviso, RegistrarCobroFin::Aviso::error);
    QCOMPARE(fin.texto, QStringLiteral("Solo el titular o un usuario administrativo puede confirmar en firme."));
    // Zero requests also rules out the draft update that confirming otherwise sends first, so the
    // right has to be checked before anything is written.
    QCOMPARE(f.service.requests().size(), 0);
}

// The upload is sent once: answered, it is the attached voucher; refused, the
// service's words; lost, nothing to look up and the pick opens again.
void TstRegistrarCobroControl::subirVoucherUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<QByteArray>("respuesta");
    QTest::addColumn<QString>("texto"); // empty: attached

    const QString sinId = QStringLiteral(
        "El servidor no devolvió el identificador del voucher; no se puede registrar el cobro con comprobante.");
    const QString perdida =
        QStringLiteral("No llegó la respuesta al subir el voucher y no sabemos si se guardó. Vuelve a adjuntarlo.");
    // The id is padded with blanks on purpose: the attached voucher must carry "drv-77", so the
    // control or its repository has to trim it. The "file_id blank" row is the other end of the
    // same rule: an id of blanks counts as none.
    const QByteArray ok = R"({"file_id":" drv-77 ","nombre_pdf_voucher":"voucher_1.pdf"})";
    for (const FakeWriteScenario s : fake_write::all()) {
        const QByteArray n = fake_write::name(s);
        if (s == FakeWriteScenario::answered)
            QTest::newRow(n.constData()) << s << ok << QString();
        else if (fake_write::answers(s))
            QTest::newRow(n.constData()) << s << ok << QStringLiteral("Archivo rechazado");
        else if (s == FakeWriteScenario::notJsonAfterCreate)
            QTest::newRow(n.constData()) << s << ok << sinId;
        else
            QTest::newRow(n.constData()) << s << ok << perdida;
    }
    QTest::newRow("file_id blank") << FakeWriteScenario::answered << QByteArray(R"({"file_id":"  "})") << sinId;
    QTest::newRow("file_id missing") << FakeWriteScenario::answered << QByteArray(R"({"nombre_pdf_voucher":"x.pdf"})")
                                     << sinId;
}

void TstRegistrarCobroControl::subirVoucherUnaVez()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(QByteArray, respuesta);
    QFETCH(QString, texto);

    // A 300 ms upload deadline takes the place of the default, so the rows that hold the answer
    // back end soon.
    Fixture f(300ms);
    f.service.onCreate("POST", kCobrosSubirVoucher, scenario, respuesta, QStringLiteral("Archivo rechazado"));
    auto c = f.control(nuevo({servicio(1, "1000", "400")}));
    int renders = 0;
    // Counts the renderings. The upload below passes no thumbnail, so a successful one must render
    // the PDF exactly once, and a failed one must not render at all.
    c->setMiniaturaDePdf([&renders](QByteArray) -> QCoro::Task<std::optional<QByteArray>> {
        ++renders;
        co_return QByteArray("png-de-pagina");
    });
    const QByteArray pdf = "%PDF-1.4 voucher";
    const RegistrarCobroFin fin = f.correr(c->subirVoucher(pdf, QStringLiteral("Recibo.pdf"), std::nullopt));
    QCOMPARE(f.cuantos("POST", kCobrosSubirVoucher), 1);
    QCOMPARE(fin.texto, texto);
    QVERIFY(!fin.texto.contains(QLatin1String("Exception")));
    const RegistrarCobroSheetState &st = c->state();
    QVERIFY(!st.subiendoVoucher());
    if (texto.isEmpty()) {
        QCOMPARE(st.voucherFileId(), std::optional<QString>(QStringLiteral("drv-77")));
        QCOMPARE(st.nombrePdfVoucher(), std::optional<QString>(QStringLiteral("voucher_1.pdf")));
        QCOMPARE(st.voucherPdfBytes(), std::optional<QByteArray>(pdf));
        QCOMPARE(st.voucherMiniatura(), std::optional<QByteArray>("png-de-pagina"));
        QVERIFY(st.voucherSubidoEnSesion() && !st.voucherQuitado());
        QCOMPARE(renders, 1);
        return;
    }
    QCOMPARE(fin.aviso, RegistrarCobroFin::Aviso::error);
    // Nothing attached; the pick is open again and saving is not held by the upload.
    QCOMPARE(st.voucherFileId(), std::nullopt);
    // A voucher is not required for a draft, so a failed upload must leave saving open.
    QVERIFY(c->pie().puedeGuardar);
    QCOMPARE(renders, 0);
}

// While an upload runs a second one does nothing and saving waits for it.
void TstRegistrarCobroControl::subidaEnCursoNoSeRepite()
{
    Fixture f;
    // The answer is held until releaseHeld, which keeps the first upload running while the test
    // tries a second one.
    f.service.on("POST", kCobrosSubirVoucher, FakeResponse::json(200, R"({"file_id":"drv-1"})").heldBack());
    auto c = f.control(nuevo({servicio(1, "1000", "400")}));
    auto primera = startWatched(c->subirVoucher("%PDF-1", QStringLiteral("a.pdf"), QByteArray("mini")));
    // Waits until the request has really reached the service. Checking earlier could look at an
    // upload that has not started, and releasing earlier would find nothing held.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    QVERIFY(c->state().subiendoVoucher());
    QVERIFY(!c->pie().puedeGuardar);
    // The second call ends at once and without a notice although the first is still held.
    QCOMPARE(f.correr(c->subirVoucher("%PDF-2", QStringLiteral("b.pdf"), std::nullopt)).aviso,
             RegistrarCobroFin::Aviso::ninguno);
    f.service.releaseHeld();
    QVERIFY(driveOnManualTime(f.time, primera, 5s));
    QCOMPARE(f.cuantos("POST", kCobrosSubirVoucher), 1);
    QCOMPARE(c->state().voucherFileId(), std::optional<QString>(QStringLiteral("drv-1")));
    // The bytes must be those of the first file. "%PDF-2" here would mean that the ignored call
    // had still replaced the picked voucher.
    QCOMPARE(c->state().voucherPdfBytes(), std::optional<QByteArray>("%PDF-1"));
}

// A stored voucher is fetched once per reference; the thumbnail comes from
// its first page; nothing, or a failure, leaves the tile quiet.
void TstRegistrarCobroControl::miniaturaDelVoucherGuardado_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("pdf") << 200 << QByteArray("%PDF-1.7 guardado");
    QTest::newRow("sin bytes") << 200 << QByteArray();
    QTest::newRow("falla") << 500 << QByteArray();
}

void TstRegistrarCobroControl::miniaturaDelVoucherGuardado()
{
    QFETCH(int, status);
    QFETCH(QByteArray, bytes);

    Fixture f;
    // The body is given raw, without JSON, since this route returns the file itself.
    f.service.on("GET", kCobrosVoucherDescarga, FakeResponse{status, bytes});
    Cobro b = borrador(9, 1, "400");
    // A file reference without its bytes is what makes the control want to fetch the voucher.
    b.cobroFileId = QStringLiteral("drv-5");
    b.nombrePdfVoucher = QStringLiteral("recibo.pdf");
    auto c = f.control(edicion({servicio(1, "1000", "0")}, {b}));
    c->setMiniaturaDePdf([](QByteArray pdf) -> QCoro::Task<std::optional<QByteArray>> {
        co_return QByteArray("png:") + pdf.left(4);
    });
    QVERIFY(c->state().debePrecargarMiniaturaVoucher());
    auto watched = startWatched(c->precargarMiniaturaVoucher());
    QVERIFY(driveOnManualTime(f.time, watched, 5s));
    const RegistrarCobroSheetState &st = c->state();
    QVERIFY(!st.cargandoMiniaturaVoucher());
    QCOMPARE(f.cuantos("GET", kCobrosVoucherDescarga), 1);
    const QUrlQuery q(f.service.requestsTo("GET", kCobrosVoucherDescarga).first().query);
    // The download is asked for with the collection's id, 9, while the file reference "drv-5"
    // serves to tell whether a fetch is still due.
    QCOMPARE(q.queryItemValue(QStringLiteral("id_cobro")), QStringLiteral("9"));
    if (!bytes.isEmpty()) {
        QCOMPARE(st.voucherPdfBytes(), std::optional<QByteArray>(bytes));
        QCOMPARE(st.voucherMiniatura(), std::optional<QByteArray>("png:%PDF"));
    } else {
        QCOMPARE(st.voucherMiniatura(), std::nullopt);
    }
    // Asked once for this reference, whatever it brought.
    QVERIFY(!st.debePrecargarMiniaturaVoucher());
    // The same draft adopted again keeps what was fetched; another reference asks anew.
    c->state().elegirTipoCobro(QStringLiteral("pago_total"));
    QCOMPARE(st.voucherPdfBytes().has_value(), !bytes.isEmpty());
}

// A confirmed collection shows its own wallet and account once the wallets
// load, not the first wallet of the platform.
void TstRegistrarCobroControl::vistaAlineaBilleteraDelCobro()
{
    Fixture f;
    // Two wallets of the same platform on different accounts: 4 on account 1 and 8 on account 3.
    // The collection below names wallet 8, so a control that took the first match would end on
    // wallet 4.
    f.service.on("GET", kEmpresaBilleteras,
                 FakeResponse::json(200, R"({"items":[{"id_billetera":4,"id_organizacion":7,"id_cuenta_bancaria":1,)"
                                         R"("plataforma":"yape","alias":"Yape A","es_activo":true},)"
                                         R"({"id_billetera":8,"id_organizacion":7,"id_cuenta_bancaria":3,)"
                                         R"("plataforma":"yape","alias":"Yape B","es_activo":true}]})"));
    Cobro b = borrador(9, 1, "400");
    b.estado = QStringLiteral("confirmado");
    b.metodo = QStringLiteral("yape");
    b.medioPago = QStringLiteral("yape");
    b.idBilletera = 8;
    b.idInstrumentoLibro = 3;
    RegistrarCobroSheetParams p = edicion({servicio(1, "1000", "0")}, {b});
    p.soloLectura = true;
    // Built by hand because Fixture::control sets no company repository, which is needed to load
    // the wallets, and because it would preselect an economic item.
    RegistrarCobroEscrituras w;
    w.deps.controller = &f.controller;
    w.deps.empresa = &f.empresa;
    w.cobros = &f.repo;
    RegistrarCobroSheetControl c(w, std::move(p), QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    auto watched = startWatched(c.arrancar());
    QVERIFY(driveOnManualTime(f.time, watched, 5s));
    QCOMPARE(c.state().billeteraSeleccionada()->idBilletera, 8);
    // "Cuenta 3" is the alias that cuenta gives to account 3, so the label follows the collection
    // and not account 1, with which the params start.
    QCOMPARE(c.state().labelCuentaResumen(), QStringLiteral("Cuenta 3 · —"));
}

// Stays inside the namespace, where the class name can be used unqualified. The moc output is
// included at the end because the Q_OBJECT class is defined in this source file, and the generated
// code needs its full definition first.
KORVAN_TEST_MAIN(TstRegistrarCobroControl)

} // namespace tst_registrar_cobro_control

#include "tst_registrar_cobro_control.moc"
