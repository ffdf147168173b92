#include "features/modules/comprobantes/api/comprobantes_api.h"

#include "fake_service.h"
#include "multipart_parts.h"
#include "routes/comprobantes_routes.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_comprobantes_api {

using namespace test_routes;
using namespace test_support;

namespace {

std::unique_ptr<ComprobantesApi> client(const QString &base,
                                        std::chrono::milliseconds deadline = ComprobantesApi::kDeadline)
{
    return std::make_unique<ComprobantesApi>(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("12"); },
        deadline);
}

QCoro::Task<QJsonObject> subir(ComprobantesApi &api, bool xml, QByteArray bytes, QString nombre,
                               std::optional<QString> tipo)
{
    if (xml)
        return api.uploadXmlFiscal(std::move(bytes), std::move(nombre));
    return api.uploadAdjunto(std::move(bytes), std::move(nombre), std::move(tipo));
}

} // namespace

class TstComprobantesApi : public QObject
{
    Q_OBJECT
private slots:
    void uploads_data();
    void uploads();
    void refusals_data();
    void refusals();
    void uploadIsCutByItsDeadline();
};

void TstComprobantesApi::uploads_data()
{
    QTest::addColumn<bool>("xml");
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<QString>("tipo"); // empty: none given
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("part");

    QTest::newRow("pdf, base without /api/auth")
        << false << "" << "application/pdf" << "/api/auth/comprobantes/upload-adjunto"
        << "file=factura.pdf (application/pdf)";
    QTest::newRow("attachment without type, base already under /api/auth")
        << false << "/api/auth" << "" << "/api/auth/comprobantes/upload-adjunto"
        << "file=factura.pdf (application/octet-stream)";
    QTest::newRow("xml") << true << "" << "" << "/api/auth/comprobantes/upload-xml-fiscal"
                         << "file=factura.pdf (application/xml)";
}

void TstComprobantesApi::uploads()
{
    QFETCH(bool, xml);
    QFETCH(QString, baseSuffix);
    QFETCH(QString, tipo);
    QFETCH(QString, path);
    QFETCH(QString, part);

    FakeService fake;
    fake.on("POST", path, FakeResponse::json(201, "{\"id_archivo\":77,\"nombre\":\"x\"}"));
    const auto api = client(fake.baseUrl() + baseSuffix);
    const QByteArray bytes("%PDF-1.4 contenido\x00\x01", 20);
    const QJsonObject answer = runTask(subir(*api, xml, bytes, QStringLiteral("factura.pdf"),
                                             tipo.isEmpty() ? std::nullopt : std::optional<QString>(tipo)));

    QCOMPARE(answer.value(QLatin1String("id_archivo")).toInt(), 77);
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &sent = fake.requests().first();
    QCOMPARE(sent.path, path);
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.header("x-organization-id"), QByteArray("12"));
    QVERIFY(sent.header("content-type").startsWith("multipart/form-data"));
    QCOMPARE(multipartParts(sent), QStringList{part});
    QVERIFY(sent.body.contains(bytes));
}

void TstComprobantesApi::refusals_data()
{
    QTest::addColumn<bool>("xml");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("message");

    QTest::newRow("attachment refused") << false << FakeResponse::json(413, "{\"detail\":\"Archivo muy grande\"}")
                                        << "Error subiendo adjunto (413): {\"detail\":\"Archivo muy grande\"}";
    QTest::newRow("xml refused") << true << FakeResponse::text(500, "boom") << "Error subiendo XML (500): boom";
    QTest::newRow("2xx that is no object") << true << FakeResponse::json(200, "[1]")
                                           << "FormatException: la respuesta de la subida no es un objeto JSON";
}

void TstComprobantesApi::refusals()
{
    QFETCH(bool, xml);
    QFETCH(FakeResponse, answer);
    QFETCH(QString, message);

    FakeService fake;
    fake.on("POST", kComprobantesAdjunto, answer);
    fake.on("POST", kComprobantesXmlFiscal, answer);
    const auto api = client(fake.baseUrl());
    const std::exception_ptr error =
        runTaskError(subir(*api, xml, QByteArray("<a/>"), QStringLiteral("a.xml"), std::nullopt));
    QCOMPARE(errorMessage(error), message);
}

void TstComprobantesApi::uploadIsCutByItsDeadline()
{
    FakeService fake;
    fake.on("POST", kComprobantesAdjunto, FakeResponse::never());
    const auto api = client(fake.baseUrl(), std::chrono::milliseconds(300));
    const std::exception_ptr error =
        runTaskError(api->uploadAdjunto(QByteArray("%PDF"), QStringLiteral("a.pdf"), QStringLiteral("application/pdf")));
    QVERIFY(errorAs<TimeoutException>(error));
    QCOMPARE(errorMessage(error), QStringLiteral("El servidor tardó demasiado en responder. Intentá de nuevo."));
}

KORVAN_TEST_MAIN(TstComprobantesApi)

} // namespace tst_comprobantes_api

#include "tst_comprobantes_api.moc"
