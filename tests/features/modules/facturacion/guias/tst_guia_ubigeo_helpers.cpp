/*
 * Runs the helpers that turn a place, a code or a pick into an ubigeo against a fake HTTP service,
 * and checks both the answers and the requests sent. Each test builds its own fixture, whose
 * canned routes decide by query or path whether a lookup succeeds, is refused or hangs. A place
 * goes through the resolver route and then the record route. For a code, a 404 means no result,
 * while a 500 or a timeout reaches the caller as an exception.
 */
#include "core/api/http.h"
#include "facturacion_test_samples.h"
#include "fake_service.h"
#include "routes/lookups_routes.h"
#include "task_runner.h"

#include "features/lookups/ubigeos_api.h"
#include "features/modules/facturacion/guias/domain/guia_ubigeo_helpers.h"

#include <QTest>
#include "test_main.h"

namespace tst_guia_ubigeo_helpers {

using namespace facturacion_test_samples;
using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

struct HelpersFixture
{
    // Must stay declared before api: members are initialised in this order, and the initialiser of
    // api calls service.baseUrl().
    FakeService service;
    UbigeosApi api{service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); },
                   [] { return QString(); }};

    HelpersFixture()
    {
        // The district in the query picks the outcome. NINGUNO is refused here, while ROTO
        // resolves to id 99, whose record the next route answers with a 500, so the second step of
        // the lookup can fail on its own.
        service.on("GET", kUbigeosResolverId, [](const FakeRequest &r) {
            if (r.query.contains("distrito=NINGUNO"))
                return FakeResponse::json(404, "{\"detail\":\"no\"}");
            if (r.query.contains("distrito=ROTO"))
                return FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":\"99\"}");
            return FakeResponse::json(200, kUbigeoSanIsidroResuelto);
        });
        service.on("GET", kUbigeosPorId, [](const FakeRequest &r) {
            if (r.query == "id_ubigeo=99")
                return FakeResponse::json(500, "{\"detail\":\"caido\"}");
            return FakeResponse::json(200, kUbigeoSanIsidro);
        });
        service.on("GET", ubigeosCodigo("150131"),
                   FakeResponse::json(200, kUbigeoSanIsidroPorCodigo));
        service.on("GET", ubigeosCodigo("999999"), FakeResponse::json(404, "{\"detail\":\"no\"}"));
        service.on("GET", ubigeosCodigo("500500"), FakeResponse::json(500, "caido"));
        // No answer comes on this route, so a call to it ends only through the caller's deadline.
        service.on("GET", ubigeosCodigo("777777"), FakeResponse::never());
    }
    ~HelpersFixture()
    {
        // Cached connections are dropped first, then events are processed for up to 5 seconds
        // until the service counts none. This runs in the destructor body, while service still
        // exists. The result of the wait is discarded, so a slow close does not fail a test.
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }
};

} // namespace

class TstGuiaUbigeoHelpers : public QObject
{
    Q_OBJECT
private slots:
    void fromUbicacion_data();
    void fromUbicacion();
    void fromCodigo_data();
    void fromCodigo();
    void fromCodigoFailuresReachTheCaller_data();
    void fromCodigoFailuresReachTheCaller();
    void codigoDesdePick();
};

void TstGuiaUbigeoHelpers::fromUbicacion_data()
{
    QTest::addColumn<QString>("distrito");
    QTest::addColumn<QString>("codigo");
    QTest::newRow("resolved") << "SAN ISIDRO" << "150131";
    QTest::newRow("unknown place") << "NINGUNO" << "";
    // An empty codigo stands for no result expected. The 500 for record 99 must therefore come
    // back as an empty optional, unlike the 500 of a lookup by code, which throws.
    QTest::newRow("record refused") << "ROTO" << "";
}

void TstGuiaUbigeoHelpers::fromUbicacion()
{
    QFETCH(QString, distrito);
    QFETCH(QString, codigo);
    HelpersFixture f;
    const std::optional<GuiaUbigeoResultado> result = runTask(
        guiaUbigeoFromUbicacion(f.api, QStringLiteral("LIMA"), QStringLiteral("LIMA"), distrito, QStringLiteral("Av. Uno")));
    QCOMPARE(result.has_value(), !codigo.isEmpty());
    if (result) {
        QCOMPARE(result->codigo, codigo);
        // The street text given to the helper must come back as the place of the pick, next to the
        // resolved id 1231.
        QCOMPARE(result->pick, UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("SAN ISIDRO"),
                                          QStringLiteral("Av. Uno"), 1231));
    }
}

void TstGuiaUbigeoHelpers::fromCodigo_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("sentPath");
    QTest::addColumn<bool>("found");
    QTest::newRow("six digits, trimmed") << " 150131 " << "/api/auth/ubigeos/codigo/150131" << true;
    // An empty sentPath means that no request may leave: the length is checked after trimming and
    // before the network is used.
    QTest::newRow("five characters send nothing") << "15013" << "" << false;
    QTest::newRow("seven characters send nothing") << "1501310" << "" << false;
    QTest::newRow("unknown code") << "999999" << "/api/auth/ubigeos/codigo/999999" << false;
    // Service data are sent as one segment: a slash or dots cannot change the path.
    QTest::newRow("slash stays inside the segment") << "15/../" << "/api/auth/ubigeos/codigo/15%2F..%2F" << false;
}

void TstGuiaUbigeoHelpers::fromCodigo()
{
    QFETCH(QString, codigo);
    QFETCH(QString, sentPath);
    QFETCH(bool, found);
    HelpersFixture f;
    // "15/../" has six characters and so passes the length check. Its slashes travel as %2F and
    // its dots unchanged, which is why the route is registered in encoded form.
    f.service.on("GET", "/api/auth/ubigeos/codigo/15%2F..%2F", FakeResponse::json(404, "{}"));
    const std::optional<GuiaUbigeoResultado> result =
        runTask(guiaUbigeoFromCodigo(f.api, codigo, QStringLiteral("Km 4")));
    QCOMPARE(result.has_value(), found);
    if (result) {
        QCOMPARE(result->codigo, QStringLiteral("150131"));
        QCOMPARE(result->pick.lugar(), QStringLiteral("Km 4"));
        QCOMPARE(result->pick.idUbigeo(), qint64(1231));
    }
    if (sentPath.isEmpty()) {
        QVERIFY(f.service.requests().isEmpty());
    } else {
        QCOMPARE(f.service.requests().size(), 1);
        QCOMPARE(f.service.requests().first().path, sentPath);
    }
}

void TstGuiaUbigeoHelpers::fromCodigoFailuresReachTheCaller_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("message");
    // The 60-second deadline leaves room for the 500 to arrive first, while the 300 ms of the next
    // row ends the hung call quickly.
    QTest::newRow("refused") << "500500" << 60000 << "Error obteniendo ubigeo por código (500): caido";
    QTest::newRow("hung call ends at its deadline") << "777777" << 300
                                                    << "La consulta del ubigeo se demoró demasiado (timeout).";
}

void TstGuiaUbigeoHelpers::fromCodigoFailuresReachTheCaller()
{
    QFETCH(QString, codigo);
    QFETCH(int, deadlineMs);
    QFETCH(QString, message);
    HelpersFixture f;
    const std::exception_ptr error = runTaskError(
        guiaUbigeoFromCodigo(f.api, codigo, QString(), std::chrono::milliseconds(deadlineMs)));
    // A null pointer would mean that the task finished without throwing.
    QVERIFY(error);
    QCOMPARE(errorMessage(error), message);
}

void TstGuiaUbigeoHelpers::codigoDesdePick()
{
    HelpersFixture f;
    const UbigeoPick ok(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("SAN ISIDRO"), QString(), 1231);
    QCOMPARE(runTask(guiaUbigeoCodigoDesdePick(f.api, ok)), std::optional<QString>(QStringLiteral("150131")));
    // Id 99 makes the record route answer 500, and the helper turns that into an empty optional.
    // The final count of 2 shows that each pick was looked up by its id, one request per call.
    const UbigeoPick roto(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"), QString(), 99);
    QCOMPARE(runTask(guiaUbigeoCodigoDesdePick(f.api, roto)), std::optional<QString>());
    QCOMPARE(f.service.requestsTo("GET", kUbigeosPorId).size(), 2);
}

KORVAN_TEST_MAIN(TstGuiaUbigeoHelpers)

} // namespace tst_guia_ubigeo_helpers

#include "tst_guia_ubigeo_helpers.moc"
