/*
 * Exercises the documents controller against a fake HTTP service, checking which requests it
 * sends, what it keeps and what reaches the caller. Each test builds an Entorno, scripts answers
 * per route, starts calls as watched tasks and waits for them either on the real event loop with
 * esperar or on the manual clock with hasta. Answers that are held back freeze a request halfway,
 * so that limits, sharing, stale loads and disposal can be observed before releaseHeld lets them
 * go. Preference tests write to PreferenceStore directly and then check what the controller makes
 * of it.
 */
#include "features/modules/documentos_servicios/api/documentos_servicios_api.h"
#include "features/modules/documentos_servicios/controllers/documentos_servicios_controller.h"
#include "features/modules/documentos_servicios/domain/documentos_servicios_config.h"
#include "features/modules/documentos_servicios/repositories/documentos_servicios_repository.h"
#include "services/storage/preference_store.h"
#include "../../general/media/media_fixtures.h"
#include "fake_service.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_documentos_servicios_controller {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

const QString kAuth = QStringLiteral("/api/auth");

// The path carries only the service id; the document travels in the query, as id_archivo. Tests
// therefore give each document its own service id when they need a separate scripted answer for
// it.
QString rutaDescarga(qint64 id)
{
    return kAuth + QStringLiteral("/documentos/servicios/%1/documentos/download").arg(id);
}

QString rutaExpediente(qint64 id)
{
    return kAuth + QStringLiteral("/documentos/servicios/%1/expediente").arg(id);
}

DocumentoExpediente documento(qint64 idArchivo, const QString &bloque = QStringLiteral("cpe_venta"))
{
    DocumentoExpediente d;
    d.bloque = bloque;
    d.idArchivo = idArchivo;
    d.titulo = QStringLiteral("Doc %1").arg(idArchivo);
    return d;
}

// The nine bytes of the header count towards tamano, so pdfDe(3145728) is exactly 3145728 bytes
// long. tamano must be at least 9.
QByteArray pdfDe(qsizetype tamano)
{
    QByteArray b("%PDF-1.4\n");
    b.append(QByteArray(tamano - b.size(), 'x'));
    return b;
}

// The client, repository and controller of one login over the fake service,
// with a renderer that counts what it is asked to draw.
struct Entorno
{
    // The token and the second provider return fixed values, so every request of a test comes from
    // the same login. Passing tiempos lets a test shorten the limits of the api.
    explicit Entorno(DocumentosServiciosApiTiempos tiempos = {})
        : api(fake.baseUrl(), [] () -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("7"); }, tiempos)
        , repo(api)
    {
        DocumentosServiciosRaster raster;
        // Both renderers count the call and answer without awaiting anything, so a counter is
        // already up to date when the call returns. They write into this Entorno, which has to
        // stay at its address while the controller lives.
        raster.pdf = [this](QByteArray bytes, double w, double h) -> QCoro::Task<std::optional<QByteArray>> {
            ++pdfDibujados;
            // The size is cut to whole pixels here, so the recorded values show what the
            // controller asked for without its fractions.
            tamanos << QSize(int(w), int(h));
            // A marker inside the bytes makes the render fail while the content still begins like
            // a PDF, which separates a failed render from unsupported content.
            if (bytes.contains("NO-DIBUJA"))
                co_return std::nullopt;
            co_return QByteArray("PNG");
        };
        raster.otro = [this](QByteArray bytes) -> QCoro::Task<std::optional<QByteArray>> {
            ++otrosDibujados;
            if (bytes.startsWith("\x89PNG"))
                co_return bytes;
            co_return std::nullopt;
        };
        controller = std::make_unique<DocumentosServiciosController>(repo, raster);
    }
    ~Entorno()
    {
        // The yield after a render waits on the manual clock: let it end.
        for (int i = 0; i < 4 && time.timers.armedCount() > 0; ++i) {
            // Four rounds give at most 20 ms of manual time, so a timer that keeps rearming cannot
            // hang the teardown. The body runs before any member is destroyed, so the clock is
            // still usable here.
            time.advance(5ms);
            QCoreApplication::processEvents();
        }
    }

    // Declaration order matters: api needs the base URL of fake, repo is built from api and the
    // controller from repo. Destruction runs backwards, so the controller goes before what it was
    // built from.
    TempPreferences prefs;
    ManualTime time;
    FakeService fake;
    DocumentosServiciosApi api;
    DocumentosServiciosRepository repo;
    std::unique_ptr<DocumentosServiciosController> controller;
    int pdfDibujados = 0;
    int otrosDibujados = 0;
    QList<QSize> tamanos;
};

// Needed for thumbnails and previews: they yield on the manual clock after a render, so waiting on
// the real event loop alone would not finish them.
template<typename T>
bool hasta(Entorno &e, const std::shared_ptr<Watched<T>> &w)
{
    return driveOnManualTime(e.time, w, 1ms, 200);
}

// Runs the event loop until cond holds and returns false after 5 seconds. It does not move the
// manual clock.
bool esperar(const std::function<bool()> &cond)
{
    return QTest::qWaitFor(cond, 5000);
}

} // namespace

class TstDocumentosServiciosController : public QObject
{
    Q_OBJECT
private slots:
    // Three downloads may run at once and the rest queue in order of arrival. Downloads 1 and 3
    // are held and 2 fails, so one place alone has to serve 4 and then 5.
    void cuartaDescargaEsperaYFallosLiberan()
    {
        Entorno e;
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, "uno").heldBack());
        e.fake.on("GET", rutaDescarga(2), FakeResponse::drop());
        e.fake.on("GET", rutaDescarga(3), FakeResponse::text(200, "tres").heldBack());
        e.fake.on("GET", rutaDescarga(4), FakeResponse::text(200, "cuatro"));
        e.fake.on("GET", rutaDescarga(5), FakeResponse::text(200, "cinco"));
        auto &c = *e.controller;
        auto a = startWatched(c.downloadDocumento(documento(1), 1));
        auto b = startWatched(c.downloadDocumento(documento(2), 2));
        auto d3 = startWatched(c.downloadDocumento(documento(3), 3));
        auto d4 = startWatched(c.downloadDocumento(documento(4), 4));
        auto d5 = startWatched(c.downloadDocumento(documento(5), 5));
        // The tasks run up to their first wait as soon as they are started, so the counts are
        // already settled before the event loop turns: three running, two queued.
        QCOMPARE(c.descargasActivas(), 3);
        QCOMPARE(c.descargasEnEspera(), 2);
        // The dropped connection gives its place back to the first in line.
        QVERIFY(esperar([&] { return b->done; }));
        QVERIFY(b->error);
        QVERIFY(esperar([&] { return d4->done; }));
        QCOMPARE(*d4->value, std::optional<QByteArray>("cuatro"));
        // Download 5 may or may not have finished by now, depending on how far the event loop got.
        // If it has, it must have cost exactly one request.
        QVERIFY(!d5->done || e.fake.requestsTo("GET", rutaDescarga(5)).size() == 1);
        QVERIFY(esperar([&] { return d5->done; }));
        QCOMPARE(e.fake.requestsTo("GET", rutaDescarga(4)).size(), 1);
        // Downloads 2, 4 and 5 have given their places back, which leaves the two held ones, 1 and
        // 3.
        QCOMPARE(c.descargasActivas(), 2);
        // Both held requests must have reached the service before the release, or one of them
        // could be left waiting.
        QVERIFY(esperar([&] { return e.fake.heldCount() == 2; }));
        e.fake.releaseHeld();
        QVERIFY(esperar([&] { return a->done && d3->done; }));
        QCOMPARE(c.descargasActivas(), 0);
    }

    // Three downloads that never get an answer fill all the places, so the fourth can run only if
    // an expired download frees its own.
    void descargaVencidaLiberaSuLugar()
    {
        DocumentosServiciosApiTiempos tiempos;
        // The limit has to stay below the 5 seconds of esperar. That wait leaves the manual clock
        // alone, so the limit runs out in real time.
        tiempos.descarga = 2s;
        Entorno e(tiempos);
        for (int i = 1; i <= 3; ++i)
            e.fake.on("GET", rutaDescarga(i), FakeResponse::never());
        e.fake.on("GET", rutaDescarga(4), FakeResponse::text(200, "ok"));
        QList<std::shared_ptr<Watched<std::optional<QByteArray>>>> colgadas;
        for (int i = 1; i <= 3; ++i)
            colgadas << startWatched(e.controller->downloadDocumento(documento(i), i));
        auto cuarta = startWatched(e.controller->downloadDocumento(documento(4), 4));
        QVERIFY(!cuarta->done);
        QVERIFY(esperar([&] { return cuarta->done; }));
        QCOMPARE(*cuarta->value, std::optional<QByteArray>("ok"));
        // The three started together, so the check expects all their limits to have run out by the
        // time the fourth has its answer. Each one ends with the timeout message as an error, not
        // with an empty value.
        for (const auto &w : colgadas) {
            QVERIFY(w->done);
            QCOMPARE(errorMessage(w->error), QStringLiteral("La descarga del documento se demoró demasiado (timeout)."));
        }
        QCOMPARE(e.controller->descargasActivas(), 0);
    }

    // Three outcomes are told apart: calls for the same document share one download and one
    // render, a failed download is forgotten, and content that cannot be shown is remembered.
    void miniaturasCompartidasYFallosNoGuardados()
    {
        Entorno e;
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, "%PDF-1.4 uno").heldBack());
        // The answers of a list are served one per request, so the first ask gets the 500 and the
        // second the PDF.
        e.fake.on("GET", rutaDescarga(2), QList<FakeResponse>{FakeResponse::text(500, "x"), FakeResponse::text(200, "%PDF-1.4")});
        e.fake.on("GET", rutaDescarga(3), FakeResponse::text(200, "ni imagen ni pdf"));
        auto &c = *e.controller;
        auto primera = startWatched(c.thumbnailDocumento(documento(1), 1));
        auto segunda = startWatched(c.thumbnailDocumento(documento(1), 1));
        // The first download is still open here, so the second call had to join it. Had the answer
        // arrived earlier, a single request would prove only that results are kept.
        QVERIFY(esperar([&] { return e.fake.heldCount() == 1; }));
        e.fake.releaseHeld();
        QVERIFY(hasta(e, primera));
        QVERIFY(hasta(e, segunda));
        QCOMPARE(*primera->value, std::optional<QByteArray>("PNG"));
        QCOMPARE(*segunda->value, std::optional<QByteArray>("PNG"));
        QCOMPARE(e.fake.requestsTo("GET", rutaDescarga(1)).size(), 1);
        QCOMPARE(e.pdfDibujados, 1);
        // No size was passed, so this is the default thumbnail size.
        QCOMPARE(e.tamanos.first(), QSize(120, 160));

        // A refused download leaves nothing behind: the next ask downloads again.
        auto rechazada = startWatched(c.thumbnailDocumento(documento(2), 2));
        QVERIFY(hasta(e, rechazada));
        // A thumbnail hides the failed download: the caller gets an empty value and no exception,
        // unlike downloadDocumento, which passes the error on.
        QCOMPARE(*rechazada->value, std::nullopt);
        auto otraVez = startWatched(c.thumbnailDocumento(documento(2), 2));
        QVERIFY(hasta(e, otraVez));
        QCOMPARE(*otraVez->value, std::optional<QByteArray>("PNG"));
        QCOMPARE(e.fake.requestsTo("GET", rutaDescarga(2)).size(), 2);

        // Nothing to show is a real answer and is kept.
        for (int i = 0; i < 2; ++i) {
            auto nada = startWatched(c.thumbnailDocumento(documento(3), 3));
            QVERIFY(hasta(e, nada));
            QCOMPARE(*nada->value, std::nullopt);
        }
        QCOMPARE(e.fake.requestsTo("GET", rutaDescarga(3)).size(), 1);
    }

    // A PDF that the renderer could not draw may succeed later, so its empty result is not kept:
    // two asks cause two renders. The render place must also be free after each failure, or
    // failures would use up the places for good.
    void pdfNoDibujadoNoSeGuardaYLiberaElRender()
    {
        Entorno e;
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, "%PDF-1.4 NO-DIBUJA"));
        for (int i = 0; i < 2; ++i) {
            auto w = startWatched(e.controller->thumbnailDocumento(documento(1), 1));
            QVERIFY(hasta(e, w));
            QCOMPARE(*w->value, std::nullopt);
            QCOMPARE(e.controller->rasterActivos(), 0);
        }
        QCOMPARE(e.pdfDibujados, 2);
    }

    // The limit is inclusive: 3 × 1024 × 1024 = 3145728 bytes are still drawn, and 3145729 are
    // not.
    void limiteDeTresMegas_data()
    {
        QTest::addColumn<qsizetype>("tamano");
        QTest::addColumn<bool>("dibuja");
        QTest::newRow("justo 3 MiB") << qsizetype(3145728) << true;
        QTest::newRow("un byte más") << qsizetype(3145729) << false;
    }
    void limiteDeTresMegas()
    {
        QFETCH(qsizetype, tamano);
        QFETCH(bool, dibuja);
        Entorno e;
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, pdfDe(tamano)));
        auto w = startWatched(e.controller->thumbnailDocumento(documento(1), 1, 80.4, 99.6));
        QVERIFY(hasta(e, w));
        QCOMPARE(w->value->has_value(), dibuja);
        // For the larger file the count stays at 0, so the size is checked before the renderer is
        // called and not after a failed render.
        QCOMPARE(e.pdfDibujados, dibuja ? 1 : 0);
    }

    // The size declared in the header is enough to refuse the image, before the renderer sees it.
    // Decoded at four bytes a pixel, 16,000 × 16,000 would take about 1 GB, although the file
    // itself is small.
    void imagenDemasiadoGrandeNoSeMuestra()
    {
        // A JPEG header declaring 16,000 × 16,000 pixels.
        const QByteArray jpeg = media_fixtures::jpegDeclaring(QSize(16000, 16000));
        Entorno e;
        e.fake.on("GET", rutaDescarga(1), FakeResponse::text(200, jpeg));
        auto w = startWatched(e.controller->thumbnailDocumento(documento(1), 1));
        QVERIFY(hasta(e, w));
        QCOMPARE(*w->value, std::nullopt);
        QCOMPARE(e.otrosDibujados, 0);
    }

    // Previews give way while a mass download is active: they answer empty without a request. That
    // empty answer must not be kept, because the same call has to work once the mass download
    // ends.
    void vistaPreviaPausadaEnDescargaMasiva()
    {
        Entorno e;
        e.fake.on("GET", rutaExpediente(8),
                  FakeResponse::json(200, R"({"id_servicio": 8, "documentos": [{"bloque": "adjuntos", "tipo_doc": "ticket_peso",
                      "id_archivo": 2}, {"bloque": "cpe_venta", "id_archivo": 1}]})"));
        e.fake.on("GET", rutaDescarga(8), FakeResponse::text(200, "%PDF-1.4"));
        auto &c = *e.controller;
        c.beginMassDownload();
        QVERIFY(c.descargaMasivaActiva());
        auto pausada = startWatched(c.previewPrimerDocumento(8, std::nullopt, std::nullopt, std::nullopt, 160, 120));
        // The call is finished without the event loop having run, so it neither queues nor waits
        // for the mass download to end.
        QVERIFY(pausada->done);
        QCOMPARE(*pausada->value, std::nullopt);
        QVERIFY(e.fake.requests().isEmpty());
        c.endMassDownload();
        auto w = startWatched(c.previewPrimerDocumento(8, std::nullopt, std::nullopt, std::nullopt, 160, 120));
        QVERIFY(hasta(e, w));
        QCOMPARE(*w->value, std::optional<QByteArray>("PNG"));
        // The first visible document in the blocks' order: the ticket.
        QVERIFY(e.fake.requestsTo("GET", rutaDescarga(8)).first().query.contains("id_archivo=2"));
    }

    // pedidos is the number of requests after asking twice for the same detail. A kept detail that
    // has payments but no concept in any of them is asked again; one payment with a concept is
    // enough to keep it, and a blank concept counts as none.
    void reglaDeRefresco_data()
    {
        QTest::addColumn<QByteArray>("documentos");
        QTest::addColumn<int>("pedidos");
        QTest::newRow("pagos sin concepto") << QByteArray(R"([{"bloque": "pagos"}, {"bloque": "pagos", "economico_generica": " "}])") << 2;
        QTest::newRow("un pago con concepto") << QByteArray(R"([{"bloque": "pagos"}, {"bloque": "pagos", "economico_generica": "Peajes"}])") << 1;
        QTest::newRow("sin pagos") << QByteArray(R"([{"bloque": "cobros"}])") << 1;
    }
    void reglaDeRefresco()
    {
        QFETCH(QByteArray, documentos);
        QFETCH(int, pedidos);
        Entorno e;
        e.fake.on("GET", rutaExpediente(4), FakeResponse::json(200, R"({"id_servicio": 4, "documentos": )" + documentos + "}"));
        QVERIFY(!e.controller->peekDetalle(4));
        QSignalSpy cambios(e.controller.get(), &DocumentosServiciosController::changed);
        runTask(e.controller->detalle(4));
        QVERIFY(e.controller->peekDetalle(4));
        // The signal is counted after the first load only, since the second call may or may not
        // load again depending on the row.
        QCOMPARE(cambios.size(), 1);
        runTask(e.controller->detalle(4));
        QCOMPARE(e.fake.requestsTo("GET", rutaExpediente(4)).size(), pedidos);
    }

    // The order of precedence is the list from the server, then the local one. With neither, the
    // result depends on why: an answer without a list gives the default selection, while a failed
    // request leaves the current one untouched.
    void precedenciaDePreferencias_data()
    {
        QTest::addColumn<FakeResponse>("servidor");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QStringList>("resultado");
        // What guardarBloques({"cobros"}) leaves active in the test body, with adjuntos added in
        // front. The last row expects it unchanged.
        const QStringList actual{"adjuntos", "cobros"};
        // The server's list is cleaned before use: the unknown key x is dropped and the missing
        // adjuntos goes in front.
        QTest::newRow("servidor manda") << FakeResponse::json(200, R"({"bloques_activos": ["pagos", "x"]})")
                                         << R"(["cobros"])" << QStringList{"adjuntos", "pagos"};
        QTest::newRow("servidor vacío, lista local") << FakeResponse::json(200, "{}") << R"(["cobros"])"
                                                      << QStringList{"adjuntos", "cobros"};
        QTest::newRow("servidor vacío, sin local") << FakeResponse::json(200, "{}") << QString()
                                                    << DocumentosServiciosConfig::seleccionPorDefecto();
        QTest::newRow("servidor falla, lista local") << FakeResponse::text(500, "") << R"(["pagos"])"
                                                      << QStringList{"adjuntos", "pagos"};
        // Text that is not a JSON list counts as no local list at all.
        QTest::newRow("servidor falla, sin local: la actual") << FakeResponse::text(500, "") << "no es lista" << actual;
    }
    void precedenciaDePreferencias()
    {
        QFETCH(FakeResponse, servidor);
        QFETCH(QString, local);
        QFETCH(QStringList, resultado);
        Entorno e;
        e.fake.on("PATCH", kAuth + "/me/ui-prefs", FakeResponse::json(200, "{}"));
        // Has to run before the local value is written below, because saving also stores the list
        // under kKeyBloques and would overwrite the row's value.
        runTask(e.controller->guardarBloques({"cobros"}));
        if (local.isEmpty())
            PreferenceStore::remove(DocumentosServiciosController::kKeyBloques);
        else
            PreferenceStore::setString(DocumentosServiciosController::kKeyBloques, local);
        PreferenceStore::setBool(DocumentosServiciosController::kKeyCabecera, false);
        // A blank stored template must fall back to {codigo}, and the company name must come out
        // trimmed. The preference for the document name is not written, so its default, true, is
        // what the check below sees.
        PreferenceStore::setString(DocumentosServiciosController::kKeyPlantilla, "  ");
        PreferenceStore::setString(DocumentosServiciosController::kKeyEmpresa, " Org ");
        e.fake.on("GET", kAuth + "/me/ui-prefs", servidor);
        e.fake.on("GET", kAuth + "/documentos/servicios/expedientes", FakeResponse::json(200, R"({"items": []})"));
        runTask(e.controller->cargar("2026-01-01", "2026-01-31", true));
        QCOMPARE(e.controller->bloquesActivos(), resultado);
        QVERIFY(!e.controller->pdfConCabecera());
        QVERIFY(e.controller->pdfConNombreDocumento());
        QCOMPARE(e.controller->plantillaNombre(), QStringLiteral("{codigo}"));
        QCOMPARE(e.controller->nombreEmpresa(), QStringLiteral("Org"));
        // Even in the rows where the preferences request fails, the load itself succeeds and shows
        // no error.
        QVERIFY(!e.controller->error());

        // Without reloadPrefs and with blocks, the preferences are not asked again.
        e.fake.clearRequests();
        runTask(e.controller->cargar("2026-01-01", "2026-01-31", false));
        QVERIFY(e.fake.requestsTo("GET", kAuth + "/me/ui-prefs").isEmpty());
    }

    // Only the latest load may change the list. The January answer is released after the February
    // one has been shown, and service 1 must not replace service 2.
    void cargaViejaSeDescarta()
    {
        Entorno e;
        const QString ruta = kAuth + "/documentos/servicios/expedientes";
        e.fake.on("GET", ruta,
                  QList<FakeResponse>{FakeResponse::json(200, R"({"items": [{"id_servicio": 1}]})").heldBack(),
                                      FakeResponse::json(200, R"({"items": [{"id_servicio": 2}]})"),
                                      FakeResponse::text(500, "")});
        auto &c = *e.controller;
        auto vieja = startWatched(c.cargar("2026-01-01", "2026-01-31", false));
        // Answers are handed out in order of request, so the first load must have reached the
        // service before the second starts. Otherwise the two could swap answers.
        QVERIFY(esperar([&] { return e.fake.heldCount() == 1; }));
        auto nueva = startWatched(c.cargar("2026-02-01", "2026-02-28", false));
        QVERIFY(esperar([&] { return nueva->done; }));
        QCOMPARE(c.expedientes().first().idServicio, 2);
        // The old request is still open, yet loading is already false: the state follows the
        // newest load.
        QVERIFY(!c.loading());
        e.fake.releaseHeld();
        QVERIFY(esperar([&] { return vieja->done; }));
        QCOMPARE(c.expedientes().size(), 1);
        QCOMPARE(c.expedientes().first().idServicio, 2);

        // A failed load keeps the list and says why.
        runTask(c.cargar("2026-03-01", "2026-03-31", false));
        QCOMPARE(c.error(), std::optional<QString>("Error listando expedientes (500)"));
        QCOMPARE(c.expedientes().first().idServicio, 2);
        QVERIFY(!c.loading());
    }

    // A save cleans the list, applies and stores it, sends it, and then adopts the list the server
    // answers with.
    void guardarBloquesEnSuOrden()
    {
        Entorno e;
        e.fake.on("PATCH", kAuth + "/me/ui-prefs",
                  QList<FakeResponse>{FakeResponse::json(200, R"({"bloques_activos": ["pagos"]})"), FakeResponse::text(500, "")});
        auto &c = *e.controller;
        QSignalSpy cambios(&c, &DocumentosServiciosController::changed);
        // The repeated key is sent once and adjuntos is added in front, so the body carries
        // ["adjuntos","cobros"].
        runTask(c.guardarBloques({"cobros", "cobros"}));
        QCOMPARE(e.fake.requests().first().body,
                 QByteArray(R"({"scope":"documentos_servicios","bloques_activos":["adjuntos","cobros"]})"));
        // The server answered with pagos alone, and its cleaned list replaces the sent one both in
        // memory and in the store.
        QCOMPARE(c.bloquesActivos(), QStringList({"adjuntos", "pagos"}));
        QCOMPARE(PreferenceStore::getString(DocumentosServiciosController::kKeyBloques),
                 std::optional<QString>(R"(["adjuntos","pagos"])"));
        QCOMPARE(cambios.size(), 2);
        // Refused: the new list is already active and stored, and the failure reaches the caller.
        QVERIFY(runTaskError(c.guardarBloques({"detracciones"})));
        QCOMPARE(c.bloquesActivos(), QStringList({"adjuntos", "detracciones"}));
        QCOMPARE(PreferenceStore::getString(DocumentosServiciosController::kKeyBloques),
                 std::optional<QString>(R"(["adjuntos","detracciones"])"));
    }

    // Blank and unchanged values must not cause writes or signals. A blank company name is
    // ignored, while a blank template is replaced by {codigo} and stored as such.
    void preferenciasPdfYEmpresa()
    {
        Entorno e;
        auto &c = *e.controller;
        QSignalSpy cambios(&c, &DocumentosServiciosController::changed);
        c.actualizarNombreEmpresa("   ");
        QCOMPARE(cambios.size(), 0);
        QVERIFY(!PreferenceStore::contains(DocumentosServiciosController::kKeyEmpresa));
        c.guardarPreferenciasPdf(false, true, "  ");
        QCOMPARE(c.plantillaNombre(), QStringLiteral("{codigo}"));
        QCOMPARE(PreferenceStore::getString(DocumentosServiciosController::kKeyPlantilla), std::optional<QString>("{codigo}"));
        QVERIFY(!PreferenceStore::contains(DocumentosServiciosController::kKeyEmpresa));
        c.actualizarNombreEmpresa(" ACME ");
        c.actualizarNombreEmpresa("ACME");
        // One signal comes from saving the PDF preferences and one from " ACME ". The second
        // "ACME" equals the trimmed name already held, so it adds none.
        QCOMPARE(cambios.size(), 2);
        QCOMPARE(PreferenceStore::getString(DocumentosServiciosController::kKeyEmpresa), std::optional<QString>("ACME"));
    }

    // Thumbnails obey the same limit of three downloads, so the fourth is still queued when the
    // controller is destroyed.
    void desecharConDescargasEnCurso()
    {
        Entorno e;
        for (int i = 1; i <= 4; ++i)
            e.fake.on("GET", rutaDescarga(i), FakeResponse::text(200, "%PDF-1.4").heldBack());
        QList<std::shared_ptr<Watched<std::optional<QByteArray>>>> ws;
        for (int i = 1; i <= 4; ++i)
            ws << startWatched(e.controller->thumbnailDocumento(documento(i), i));
        QVERIFY(esperar([&] { return e.fake.heldCount() == 3; }));
        e.controller.reset();
        // The queued call ends inside the destruction itself, with CancelledException, so its
        // caller is not left waiting for a place that will never come free.
        QVERIFY(ws.at(3)->done);
        QVERIFY(errorAs<CancelledException>(ws.at(3)->error));
        e.fake.releaseHeld();
        // The three open downloads may end only after the controller is gone. Their calls must
        // still finish, and without starting a render. The api and the repository are still alive
        // in Entorno.
        QVERIFY(esperar([&] { return ws.at(0)->done && ws.at(1)->done && ws.at(2)->done; }));
        QCOMPARE(e.pdfDibujados, 0);
    }
};

KORVAN_TEST_MAIN(TstDocumentosServiciosController)

} // namespace tst_documentos_servicios_controller

#include "tst_documentos_servicios_controller.moc"
