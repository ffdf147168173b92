/*
 * Checks the API client and its repository against a fake HTTP service: the requests that go out,
 * and the values or exceptions that come back. A case registers its replies, builds a client with
 * cliente() and runs the call to its end with runTask or, for a failure, runTaskError. Replies
 * given as a list are used in order, one for each request, so the order of the calls matters. The
 * error-text and timeout cases share one table of operations and receive a row index as their test
 * data.
 */
#include "features/modules/documentos_servicios/api/documentos_servicios_api.h"
#include "features/modules/documentos_servicios/repositories/documentos_servicios_repository.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <functional>

namespace tst_documentos_servicios_api {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

const QString kAuth = QStringLiteral("/api/auth");

// Builds a client with a fixed token and organization id. The token is captured by value because
// the callback outlives this function's parameters.
DocumentosServiciosApi cliente(const QString &base, DocumentosServiciosApiTiempos tiempos = {},
                               QString token = QStringLiteral("tok"))
{
    return DocumentosServiciosApi(
        base, [token]() -> QCoro::Task<QString> { co_return token; }, [] { return QStringLiteral("7"); }, tiempos);
}

// Awaits a task and drops its value, so that calls with different result types fit the one
// signature of llamar. An exception still passes through co_await to the caller. The task is taken
// by value, so it lives in this coroutine's frame until it is done.
template<typename T>
QCoro::Task<void> sinValor(QCoro::Task<T> t)
{
    co_await std::move(t);
}

// One row of the shared table: how to make a call through the repository, the request it must
// produce, and the texts it must fail with.
struct Operacion
{
    const char *nombre;
    QByteArray method;
    // Given without the kAuth prefix; the tests put it in front when they register the reply.
    QString path;
    std::function<QCoro::Task<void>(DocumentosServiciosRepository &)> llamar;
    // Points to the time limit that governs this call, so a test can shorten just that one with
    // tiempos.*o.plazo.
    std::chrono::milliseconds DocumentosServiciosApiTiempos::*plazo;
    QString fallo500; // the words of an empty 500
    QString textoPlazo;
};

// The table is a local static, built on first use and kept until the program ends, so references
// to its rows stay valid. Reading and saving preferences are separate rows that share one time
// limit, and the download row has no text for a 500.
const QList<Operacion> &operaciones()
{
    static const QList<Operacion> ops{
        {"listar", "GET", "/documentos/servicios/expedientes",
         [](DocumentosServiciosRepository &r) { return sinValor(r.listarExpedientes("2026-01-01", "2026-01-31")); },
         &DocumentosServiciosApiTiempos::listar, "Error listando expedientes (500)",
         "La carga de expedientes se demoró demasiado (timeout)."},
        {"expediente", "GET", "/documentos/servicios/12/expediente",
         [](DocumentosServiciosRepository &r) { return sinValor(r.obtenerExpediente(12)); },
         &DocumentosServiciosApiTiempos::expediente, "Error expediente (500)",
         "La carga del expediente se demoró demasiado (timeout)."},
        {"prefs", "GET", "/me/ui-prefs", [](DocumentosServiciosRepository &r) { return sinValor(r.getBloquesPrefs()); },
         &DocumentosServiciosApiTiempos::preferencias, "Error cargando configuración (500)",
         "La carga de la configuración se demoró demasiado (timeout)."},
        {"guardar prefs", "PATCH", "/me/ui-prefs",
         [](DocumentosServiciosRepository &r) { return sinValor(r.saveBloquesPrefs({"pagos"})); },
         &DocumentosServiciosApiTiempos::preferencias, "Error guardando configuración (500)",
         "El guardado de la configuración se demoró demasiado (timeout)."},
        {"descarga", "GET", "/documentos/servicios/12/documentos/download",
         [](DocumentosServiciosRepository &r) { return sinValor(r.downloadDocumento(DocumentoExpediente{}, 12)); },
         &DocumentosServiciosApiTiempos::descarga, QString(),
         "La descarga del documento se demoró demasiado (timeout)."},
    };
    return ops;
}

// Shared by the _data slots of the table tests. Passing the index keeps the column a plain int,
// while the operation's name labels the row.
void operacionesData()
{
    QTest::addColumn<int>("op");
    for (int i = 0; i < operaciones().size(); ++i)
        QTest::newRow(operaciones().at(i).nombre) << i;
}

} // namespace

class TstDocumentosServiciosApi : public QObject
{
    Q_OBJECT
private slots:
    void listaYCabeceras()
    {
        FakeService fake;
        // The number 1 in items is not an object and is dropped, so one item is left although
        // total says 2.
        fake.on("GET", kAuth + "/documentos/servicios/expedientes",
                FakeResponse::json(200, R"({"desde": "a", "hasta": "b", "total": 2,
                    "items": [1, {"id_servicio": 3, "codigo": "E-3"}]})"));
        // The base already ends in the prefix and a slash; cliente() elsewhere gets the bare
        // address. Both forms must lead to the same path.
        DocumentosServiciosApi api = cliente(fake.baseUrl() + "/api/auth/");
        const ExpedientesListResponse r = runTask(api.listarExpedientes("2026-01-01", "2026-01-31"));
        QCOMPARE(r.items.size(), 1);
        QCOMPARE(r.items.first().codigo, std::optional<QString>("E-3"));
        const FakeRequest &q = fake.requests().first();
        QCOMPARE(q.path, kAuth + "/documentos/servicios/expedientes"); // the prefix is not doubled
        QCOMPARE(q.query, QStringLiteral("desde=2026-01-01&hasta=2026-01-31"));
        QCOMPARE(q.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(q.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(q.header("X-Organization-Id"), QByteArray("7"));
    }

    // The dossier may sit under "data" or at the top level. When "data" is there but is a list,
    // the call must fail with a DecodeException and not return an empty dossier.
    void expedienteDesdeDataOArriba()
    {
        FakeService fake;
        fake.on("GET", kAuth + "/documentos/servicios/1/expediente",
                FakeResponse::json(200, R"({"data": {"id_servicio": 1, "documentos": [{"bloque": "pagos"}]}})"));
        fake.on("GET", kAuth + "/documentos/servicios/2/expediente", FakeResponse::json(200, R"({"id_servicio": 2})"));
        fake.on("GET", kAuth + "/documentos/servicios/3/expediente", FakeResponse::json(200, R"({"data": [1]})"));
        DocumentosServiciosApi api = cliente(fake.baseUrl());
        QCOMPARE(runTask(api.obtenerExpediente(1)).documentos.size(), 1);
        QCOMPARE(runTask(api.obtenerExpediente(2)).idServicio, 2);
        QVERIFY(errorAs<DecodeException>(runTaskError(api.obtenerExpediente(3))));
    }

    void fallosConSusPalabras_data() { operacionesData(); }
    // The repository call is made three times, each taking the next queued reply, so the three
    // checks below must keep the order of the list.
    void fallosConSusPalabras()
    {
        QFETCH(int, op);
        const Operacion &o = operaciones().at(op);
        if (o.fallo500.isEmpty())
            QSKIP("a refused download gives none (descargaRechazada)");
        FakeService fake;
        fake.on(o.method, kAuth + o.path,
                QList<FakeResponse>{FakeResponse::text(500, ""), FakeResponse::json(404, R"({"detail": "No existe"})"),
                                    FakeResponse::json(422, R"({"detail": [{"msg": "x"}]})")});
        DocumentosServiciosApi api = cliente(fake.baseUrl());
        DocumentosServiciosRepository repo(api);
        // The empty 500 falls back to the operation's own words, the 404 gives its "detail" string
        // as it is, and the 422, whose detail is a list, gives that list as compact JSON: [{"msg":
        // "x"}] becomes [{"msg":"x"}].
        QCOMPARE(errorMessage(runTaskError(o.llamar(repo))), o.fallo500);
        QCOMPARE(errorMessage(runTaskError(o.llamar(repo))), QStringLiteral("No existe"));
        QCOMPARE(errorMessage(runTaskError(o.llamar(repo))), QStringLiteral(R"([{"msg":"x"}])"));
    }

    void cadaLlamadaTienePlazo_data() { operacionesData(); }
    void cadaLlamadaTienePlazo()
    {
        QFETCH(int, op);
        const Operacion &o = operaciones().at(op);
        // The default limits are checked here, since the rest of the test replaces them.
        const DocumentosServiciosApiTiempos normal;
        QCOMPARE(normal.descarga, 90000ms);
        QCOMPARE(normal.preferencias, 60000ms);
        FakeService fake;
        fake.on(o.method, kAuth + o.path, FakeResponse::never());
        // The other limits are set to ten minutes, so only the field named by the row can end the
        // call after 200 ms. A call tied to the wrong field would not time out here in that time.
        DocumentosServiciosApiTiempos tiempos{10min, 10min, 10min, 10min};
        tiempos.*o.plazo = 200ms;
        DocumentosServiciosApi api = cliente(fake.baseUrl(), tiempos);
        DocumentosServiciosRepository repo(api);
        const std::exception_ptr e = runTaskError(o.llamar(repo));
        QVERIFY(errorAs<TimeoutException>(e));
        QCOMPARE(errorMessage(e), o.textoPlazo);
    }

    void descargaParametrosYRechazo_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("query");
        // Values are trimmed before they are encoded: " f 1 " becomes "f 1" and then f%201. With
        // both nombre and titulo present, nombre is sent.
        QTest::newRow("todo") << QByteArray(R"({"download_kind": "voucher_pago", "id_archivo": 5, "file_id": " f 1 ",
            "id_ref": 9, "nombre": " v.pdf ", "titulo": "T"})")
                              << "download_kind=voucher_pago&id_archivo=5&file_id=f%201&id_ref=9&nombre=v.pdf";
        // Without a kind, "archivo" is sent. The title is blank once trimmed, so there is no
        // nombre parameter at all.
        QTest::newRow("sin kind ni nombre") << QByteArray(R"({"titulo": "  "})") << "download_kind=archivo";
        // The title stands in for a missing name. It is trimmed and encoded as UTF-8, where í is
        // the two bytes C3 AD.
        QTest::newRow("título como nombre") << QByteArray(R"({"titulo": " Guía "})")
                                             << "download_kind=archivo&nombre=Gu%C3%ADa";
    }
    void descargaParametrosYRechazo()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, query);
        FakeService fake;
        const QString path = kAuth + "/documentos/servicios/12/documentos/download";
        // The first download succeeds and the second is refused, which the last check below
        // expects as an empty optional, not as an exception.
        fake.on("GET", path, QList<FakeResponse>{FakeResponse::text(200, "%PDF-1.4"), FakeResponse::text(404, "no")});
        DocumentosServiciosApi api = cliente(fake.baseUrl());
        const DocumentoExpediente d = DocumentoExpediente::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(runTask(api.downloadDocumento(d, 12)), std::optional<QByteArray>("%PDF-1.4"));
        QCOMPARE(fake.requests().first().query, query);
        // The download sends the token but no Content-Type, unlike the JSON calls checked in
        // listaYCabeceras.
        QVERIFY(!fake.requests().first().hasHeader("Content-Type"));
        QCOMPARE(fake.requests().first().header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(runTask(api.downloadDocumento(d, 12)), std::nullopt);
    }

    void guardarPreferencias()
    {
        FakeService fake;
        fake.on("PATCH", kAuth + "/me/ui-prefs", FakeResponse::json(200, R"({"bloques_activos": ["pagos", "cobros"]})"));
        fake.on("GET", kAuth + "/me/ui-prefs", FakeResponse::json(200, R"({"grid_columns": 3})"));
        DocumentosServiciosApi api = cliente(fake.baseUrl());
        // The result is the list the server answers with, not the one that was sent: adjuntos and
        // pagos go out, pagos and cobros come back.
        QCOMPARE(runTask(api.saveBloquesPrefs({"adjuntos", "pagos"})).bloquesActivos, QStringList({"pagos", "cobros"}));
        // The body is compared byte for byte, so the order of the keys and the lack of spaces
        // count too.
        QCOMPARE(fake.requests().first().body,
                 QByteArray(R"({"scope":"documentos_servicios","bloques_activos":["adjuntos","pagos"]})"));
        // A reply without bloques_activos means an empty list, not an error.
        QVERIFY(runTask(api.getBloquesPrefs()).bloquesActivos.isEmpty());
        QCOMPARE(fake.requests().at(1).query, QStringLiteral("scope=documentos_servicios"));
    }

    // A dropped connection must surface as a NetworkException, in contrast to the refused download
    // above, and its message must not carry the English wording "closed".
    void conexionPerdidaEnCastellano()
    {
        FakeService fake;
        fake.on("GET", kAuth + "/documentos/servicios/12/documentos/download", FakeResponse::drop());
        DocumentosServiciosApi api = cliente(fake.baseUrl());
        const std::exception_ptr e = runTaskError(api.downloadDocumento(DocumentoExpediente{}, 12));
        QVERIFY(errorAs<NetworkException>(e));
        QVERIFY(!errorMessage(e).contains(QStringLiteral("closed")));
    }
};

KORVAN_TEST_MAIN(TstDocumentosServiciosApi)

} // namespace tst_documentos_servicios_api

#include "tst_documentos_servicios_api.moc"
