/*
 * Drives the income form's control against a fake service, to check that a create or a
 * confirmation is sent once and that the user is told how it ended. Fixture wires the repository,
 * controller and control over that service and a manual clock, and its correr() and comprobar()
 * run a save or a look-up to its end. When a write gets no answer, the control reads the incomes
 * list to learn whether it was stored, so the write scenario and the list's behaviour together
 * decide the result. The other tests cover the voucher upload, the confirm right and the
 * petty-cash question, with the service's request log as the proof of what was sent.
 */
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_control.h"
#include "fake_service.h"
#include "services/session/permissions_notifier.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"

#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_registrar_ingreso_financiero_control {

using namespace std::chrono_literals;
using namespace test_routes;
using namespace test_support;

namespace {

using Fin = RegistrarIngresoFin;

// An account source that is always empty. The form gets its one account through the inputs
// instead, so no wallet or instrument loaded from here can change a result.
class SinCuentas final : public CuentasEmpresaSource
{
public:
    QCoro::Task<QList<CuentaBancaria>> listCuentas() override { co_return QList<CuentaBancaria>(); }
    QCoro::Task<QList<BilleteraDigital>> listBilleterasInstrumentos() override { co_return QList<BilleteraDigital>(); }
    QCoro::Task<QList<InstrumentoFinanciero>> getInstrumentosPorTipo(QStringList) override
    {
        co_return QList<InstrumentoFinanciero>();
    }
};

// What the incomes list shows once the write is stored.
enum class Lista { muestra, noMuestra, falla };

// Has the date, amount and ledger that the fixture's form sends. In a create, this older draft is
// in the list from the start, so a look-up that went by those values alone would take it for the
// new income.
const QByteArray kBorrador = "{\"id_cobro\":55,\"estado\":\"borrador\",\"fecha_cobro\":\"2025-02-10\",\"monto\":150,"
                             "\"id_instrumento_libro\":40,\"concepto_financiero\":\"prestamo\"}";
// The income a create stores: the draft's values under another id, 77 in place of 55.
const QByteArray kNuevo = "{\"id_cobro\":77,\"estado\":\"borrador\",\"fecha_cobro\":\"2025-02-10\",\"monto\":150,"
                          "\"id_instrumento_libro\":40,\"concepto_financiero\":\"prestamo\"}";
// The same income 55 after its confirmation. Only the state differs, so the look-up has to read
// the state and not just find the id.
const QByteArray kConfirmado = "{\"id_cobro\":55,\"estado\":\"confirmado\",\"fecha_cobro\":\"2025-02-10\",\"monto\":150,"
                               "\"id_instrumento_libro\":40,\"concepto_financiero\":\"prestamo\"}";

// One form over one fake service. The objects are declared in the order they depend on each other,
// so on destruction the control goes first, then the controller and the repository, and the
// service, accounts and clock they were built with go after them.
struct Fixture
{
    Fixture(bool confirmar, FakeWriteScenario scenario, Lista lista)
        : confirmar(confirmar)
    {
        time.clock.set(QDateTime(QDate(2025, 2, 10), QTime(15, 0), Qt::UTC));
        cobros = std::make_unique<CobrosRepository>(
            std::make_unique<CobrosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        // Short limits let a write that gets no answer, and the look-up after it, end well within
        // the 5 s that a run is given.
        cobros->setLimites(300ms, 300ms);
        controller = std::make_unique<IngresosFinancierosController>(*cobros, cuentas, periodo);
        // A confirmation posts to the path of draft 55 and a create posts to the collection, so
        // the scenario is attached to the request that matters in each case.
        const QString path = confirmar ? cobroPath(55, QStringLiteral("/confirmar")) : kCobros;
        const QByteArray creado = "{\"data\":" + (confirmar ? kConfirmado : kNuevo) + "}";
        // The callback marks the write as stored. From then on the list handler below changes its
        // answer, which is how the look-up can find an income whose response was lost.
        service.onCreate("POST", path, scenario, creado, QStringLiteral("Monto no permitido"),
                         [this] { guardado = true; });
        // Confirming first updates the draft, so this request must succeed before the confirmation
        // is posted.
        service.on("PATCH", cobroPath(55), FakeResponse::json(200, "{\"data\":" + kBorrador + "}"));
        // The list is worked out on each request from guardado, lista and listaArreglada, so a
        // test can change it between two calls. Before the write is stored it holds just the
        // draft.
        service.on("GET", kCobros, [this, lista](const FakeRequest &) {
            if (guardado && lista == Lista::falla && !listaArreglada)
                return FakeResponse::json(500, "caída");
            // The constructor's parameter is not captured, so the member is named through this. A
            // confirmation swaps the single item, 55 as draft for 55 as confirmed; a create adds
            // one, giving 55 and 77. With noMuestra both keep the list as it was.
            QByteArray items = this->confirmar ? QByteArray() : kBorrador;
            if (this->confirmar)
                items = guardado && (lista != Lista::noMuestra) ? kConfirmado : kBorrador;
            else if (guardado && lista != Lista::noMuestra)
                items += "," + kNuevo;
            return FakeResponse::json(200, "{\"items\":[" + items + "]}");
        });
        CuentaBancaria c;
        c.idCuenta = 1;
        c.banco = QStringLiteral("BCP");
        c.idInstrumento = 40;
        RegistrarIngresoFinancieroInputs in;
        // The ledger 40 of this account is also the one in the stored items, so the income sent
        // and the income listed agree.
        in.cuentas = {c};
        in.cuentaInicial = c;
        if (confirmar)
            in.cobroBorrador = Cobro::fromJson(QJsonDocument::fromJson(kBorrador).object());
        control = std::make_unique<RegistrarIngresoFinancieroControl>(*controller, &cuentas, in, QDate(2025, 2, 10));
        // The right to confirm is given by default, so that a confirmation gets as far as the
        // service. The test about missing rights takes it away again.
        permisos.applyFromMe(QJsonObject{{"puede_confirmar", true}});
        control->setPermisos(&permisos);
        control->state().setMontoTexto(QStringLiteral("150"));
        // Stands in for the question to the user: it notes the message and answers with respuesta,
        // which is read when the question is asked, so a test may set it after building the
        // fixture.
        control->setPreguntaMontoAlto([this](QString mensaje) -> QCoro::Task<bool> {
            preguntas << mensaje;
            co_return respuesta;
        });
    }

    Fin correr()
    {
        // Runs the save the fixture was built for. If it does not end in time, a warning is
        // printed and a default Fin is returned, so the test goes on to its comparisons and does
        // not hang.
        auto watched = startWatched(control->persistir(confirmar, true, true));
        if (!driveOnManualTime(time, watched, 5s))
            qWarning("the save did not end");
        return watched->value.value_or(Fin{});
    }
    Fin comprobar()
    {
        auto watched = startWatched(control->comprobarDeNuevo());
        if (!driveOnManualTime(time, watched, 5s))
            qWarning("the look-up did not end");
        return watched->value.value_or(Fin{});
    }
    int envios() const
    {
        // Counts only the request that creates or confirms. The draft update before a confirmation
        // is a PATCH and is not part of it.
        return int(service.requestsTo("POST", confirmar ? cobroPath(55, QStringLiteral("/confirmar")) : kCobros).size());
    }

    bool confirmar;
    ManualTime time;
    PermissionsNotifier permisos;
    FakeService service;
    SinCuentas cuentas;
    FinanzasPeriodoStore periodo;
    std::unique_ptr<CobrosRepository> cobros;
    std::unique_ptr<IngresosFinancierosController> controller;
    std::unique_ptr<RegistrarIngresoFinancieroControl> control;
    bool guardado = false;
    bool listaArreglada = false;
    bool respuesta = true;
    QStringList preguntas;
};

} // namespace

class TstRegistrarIngresoFinancieroControl : public QObject
{
    Q_OBJECT
private slots:
    // A create and a confirmation under every way the service can end them:
    // one request until the outcome is known, and its text.
    void unaVez_data()
    {
        QTest::addColumn<bool>("confirmar");
        QTest::addColumn<FakeWriteScenario>("scenario");
        QTest::addColumn<int>("lista");
        QTest::addColumn<int>("aviso");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("enDuda");
        const int exito = int(Fin::Aviso::exito), error = int(Fin::Aviso::error);
        for (const bool confirmar : {false, true}) {
            const char *op = confirmar ? "confirmar" : "crear";
            const QString hecho = confirmar ? QStringLiteral("Ingreso confirmado")
                                            : QStringLiteral("Ingreso guardado como borrador");
            const QString noFigura = confirmar
                                         ? QStringLiteral("La confirmación del ingreso no figura en Ingresos: podés "
                                                          "confirmarla otra vez.")
                                         : QStringLiteral("El ingreso no figura en Ingresos: podés registrarlo otra vez.");
            const QString noSabemos =
                confirmar ? QStringLiteral("No pudimos comprobar si la confirmación del ingreso se registró. Buscala "
                                           "en Ingresos antes de volver a confirmarla.")
                          : QStringLiteral("No pudimos comprobar si el ingreso se registró. Buscalo en Ingresos antes "
                                           "de volver a registrarlo.");
            // A scenario that answers needs one row, since the list is not needed to know the end.
            // One that does not answer gets three: the list shows the write, does not show it, or
            // cannot be read.
            for (const FakeWriteScenario s : fake_write::all()) {
                const QByteArray base = QByteArray(op) + ", " + fake_write::name(s);
                if (fake_write::answers(s)) {
                    // An answer either stored the income, and the text is the success one, or
                    // refused it, and the service's own words are shown.
                    const bool hechoYa = fake_write::stores(s);
                    QTest::newRow(base.constData()) << confirmar << s << int(Lista::muestra)
                                                    << (hechoYa ? exito : error)
                                                    << (hechoYa ? hecho : QStringLiteral("Monto no permitido")) << false;
                    continue;
                }
                QTest::newRow((base + ", hallado").constData())
                    << confirmar << s << int(Lista::muestra) << exito << hecho << false;
                QTest::newRow((base + ", no hallado").constData())
                    << confirmar << s << int(Lista::noMuestra) << error << noFigura << false;
                // Only here does the doubt remain. The list said nothing either way, so the text
                // asks the user to look before sending again, while a list that reads without the
                // income allows a new try.
                QTest::newRow((base + ", la recarga falla").constData())
                    << confirmar << s << int(Lista::falla) << error << noSabemos << true;
            }
        }
    }
    void unaVez()
    {
        QFETCH(bool, confirmar);
        QFETCH(FakeWriteScenario, scenario);
        QFETCH(int, lista);
        QFETCH(int, aviso);
        QFETCH(QString, texto);
        QFETCH(bool, enDuda);
        Fixture f(confirmar, scenario, Lista(lista));
        // The signal can fire many times while one text is up, so each text is noted once. The
        // list compared below thus shows which texts appeared, not how often.
        QStringList comprobando;
        QObject::connect(f.control.get(), &RegistrarIngresoFinancieroControl::changed, [&] {
            if (!f.control->comprobando().isEmpty() && !comprobando.contains(f.control->comprobando()))
                comprobando << f.control->comprobando();
        });
        const Fin fin = f.correr();
        QCOMPARE(int(fin.aviso), aviso);
        QCOMPARE(fin.texto, texto);
        QCOMPARE(fin.cerrar, aviso == int(Fin::Aviso::exito));
        // Holds for every row, also when the answer was lost: the control looks the write up and
        // does not send it again by itself.
        QCOMPARE(f.envios(), 1);
        QCOMPARE(f.control->enDuda(), enDuda);
        // A saved income keeps the mark while the sheet closes; any other end opens the form again.
        QCOMPARE(f.control->state().busy().busy(), fin.cerrar);
        if (!fake_write::answers(scenario))
            QCOMPARE(comprobando,
                     QStringList{confirmar ? QStringLiteral("No llegó la respuesta. Estamos comprobando si la "
                                                            "confirmación del ingreso se registró…")
                                           : QStringLiteral("No llegó la respuesta. Estamos comprobando si el ingreso "
                                                            "se registró…")});
        if (!enDuda)
            return;
        // The save stays closed until a look-up tells; once the list reads, it is found.
        QCOMPARE(int(f.correr().aviso), int(Fin::Aviso::ninguno));
        // The list handler stops failing and, as the write is marked as stored, now includes it.
        // The look-up then reports the same success text as a normal save and lifts the doubt.
        f.listaArreglada = true;
        const Fin otra = f.comprobar();
        QCOMPARE(int(otra.aviso), int(Fin::Aviso::exito));
        QCOMPARE(otra.texto, confirmar ? QStringLiteral("Ingreso confirmado")
                                       : QStringLiteral("Ingreso guardado como borrador"));
        QCOMPARE(f.envios(), 1);
        QVERIFY(!f.control->enDuda());
    }

    // The voucher: only a PDF of at least 100 bytes goes up, once; its id and name are kept.
    void voucher_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("servicioFalla");
        QTest::addColumn<int>("aviso");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("subidas");
        // 120 bytes with a valid start. Cut to 99 it still begins with %PDF, so that row fails on
        // size alone, while the 100 bytes of x are long enough and fail on the start alone.
        const QByteArray pdf = QByteArray("%PDF-1.4").leftJustified(120, ' ');
        QTest::newRow("99 bytes") << pdf.left(99) << false << int(Fin::Aviso::advertencia)
                                  << "El PDF parece vacío o no se pudo leer." << 0;
        QTest::newRow("100 bytes sin %PDF") << QByteArray(100, 'x') << false << int(Fin::Aviso::advertencia)
                                            << "Selecciona un archivo PDF válido." << 0;
        QTest::newRow("PDF") << pdf << false << int(Fin::Aviso::ninguno) << "" << 1;
        // The text is left empty because only the kind of notice is fixed here. The body then
        // checks just that no exception name leaks into the message.
        QTest::newRow("la subida falla") << pdf << true << int(Fin::Aviso::error) << "" << 1;
    }
    void voucher()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, servicioFalla);
        QFETCH(int, aviso);
        QFETCH(QString, texto);
        QFETCH(int, subidas);
        Fixture f(false, FakeWriteScenario::answered, Lista::muestra);
        // The route is set even for files that must not be sent, so that a count of 0 shows the
        // check came before the request.
        f.service.on("POST", kCobrosSubirVoucher,
                     servicioFalla ? FakeResponse::json(500, "{\"detail\":\"caída\"}")
                                   : FakeResponse::json(200, "{\"file_id\":\"f-7\",\"nombre_pdf_voucher\":\"v.pdf\"}"));
        auto watched = startWatched(f.control->subirVoucher(bytes, QStringLiteral("v.pdf")));
        QVERIFY(driveOnManualTime(f.time, watched, 5s));
        const Fin fin = watched->value.value_or(Fin{});
        QCOMPARE(int(fin.aviso), aviso);
        if (!texto.isEmpty())
            QCOMPARE(fin.texto, texto);
        QVERIFY(!fin.texto.contains(QLatin1String("Exception")));
        QCOMPARE(int(f.service.requestsTo("POST", kCobrosSubirVoucher).size()), subidas);
        // The uploading mark must be off after each of the four ends, including the failed upload
        // and the files refused before sending.
        QVERIFY(!f.control->state().subiendoVoucher());
        const bool subido = subidas == 1 && !servicioFalla;
        QCOMPARE(f.control->state().voucherFileId().value_or(QString()), subido ? QStringLiteral("f-7") : QString());
        // preparar() gives either a refusal text or an Envio. std::get throws on the text, so this
        // line also proves that the form can be saved with the voucher attached.
        if (subido)
            QCOMPARE(std::get<RegistrarIngresoFinancieroState::Envio>(f.control->state().preparar()).ingreso.cobroFileId,
                     std::optional<QString>(QStringLiteral("f-7")));
    }

    // Without the confirm right (or before the rights load) nothing is sent.
    void sinDerechoNoConfirma_data()
    {
        QTest::addColumn<bool>("cargados");
        // Two ways to lack the right: no permissions object at all, or one that was loaded and
        // says no. Both end with the same message.
        QTest::newRow("sin cargar") << false;
        QTest::newRow("sin derecho") << true;
    }
    void sinDerechoNoConfirma()
    {
        QFETCH(bool, cargados);
        Fixture f(true, FakeWriteScenario::answered, Lista::muestra);
        if (cargados)
            f.permisos.applyFromMe(QJsonObject{{"puede_confirmar", false}});
        else
            f.control->setPermisos(nullptr);
        const Fin fin = f.correr();
        QCOMPARE(fin.texto, QStringLiteral("Solo el titular o un usuario administrativo puede confirmar en firme."));
        QCOMPARE(f.envios(), 0);
        // The draft update goes out before the confirmation, so the right has to be checked ahead
        // of it too. Otherwise the draft would be changed by someone who then may not confirm.
        QCOMPARE(f.service.requestsTo("PATCH", cobroPath(55)).size(), 0);
    }

    // The petty-cash refusal: the question, then the resend marked, or nothing.
    void cajaChica_data()
    {
        QTest::addColumn<bool>("confirmar");
        QTest::addColumn<bool>("respuesta");
        QTest::newRow("crear, confirma de todas formas") << false << true;
        QTest::newRow("crear, cancela") << false << false;
        QTest::newRow("borrador, confirma de todas formas") << true << true;
    }
    void cajaChica()
    {
        QFETCH(bool, confirmar);
        QFETCH(bool, respuesta);
        Fixture f(confirmar, FakeWriteScenario::answered, Lista::muestra);
        f.respuesta = respuesta;
        // For a draft the refusal comes on the update that precedes the confirmation, and for a
        // new income on the create itself. The question and the marked resend are the same in
        // both.
        const QString path = confirmar ? cobroPath(55) : kCobros;
        const QByteArray method = confirmar ? "PATCH" : "POST";
        const QByteArray ok = "{\"data\":" + (confirmar ? kBorrador : kNuevo) + "}";
        // Replaces the fixture's answer for this route with two in a row, first the refusal and
        // then the success, so the resend is accepted.
        f.service.on(method, path,
                     QList<FakeResponse>{FakeResponse::json(422, "{\"detail\":{\"mensaje\":\"Monto elevado para caja\","
                                                                 "\"error_code\":\"MONTO_ALTO_CAJA_CHICA\","
                                                                 "\"advertencia\":{\"requiere_confirmacion\":true}}}"),
                                         FakeResponse::json(200, ok)});
        const Fin fin = f.correr();
        QCOMPARE(f.preguntas, QStringList{QStringLiteral("Monto elevado para caja")});
        const QList<FakeRequest> sent = f.service.requestsTo(method, path);
        QCOMPARE(sent.size(), respuesta ? 2 : 1);
        // The first try must go without the mark, or the service would have no reason to ask.
        QVERIFY(!sent.first().body.contains("confirmar_monto_alto"));
        // Saying no ends the save without a notice, after the single refused request.
        if (!respuesta) {
            QCOMPARE(int(fin.aviso), int(Fin::Aviso::ninguno));
            return;
        }
        QVERIFY(sent.at(1).body.contains("\"confirmar_monto_alto\":true"));
        QCOMPARE(fin.texto, confirmar ? QStringLiteral("Ingreso confirmado")
                                      : QStringLiteral("Ingreso guardado como borrador"));
    }
};

KORVAN_TEST_MAIN(TstRegistrarIngresoFinancieroControl)

} // namespace tst_registrar_ingreso_financiero_control

#include "tst_registrar_ingreso_financiero_control.moc"
