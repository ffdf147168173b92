/*
 * Drives SireLibroController against the fake service of the shared fixture, for purchases with
 * Banco(true) and for sales with Banco(false). The main path goes from the token to the download,
 * the upload for processing, a result held in memory, the save and a fresh read of the book. A ZIP
 * picked by the user joins that path at the upload and needs no token. Other tests cover the wait
 * between downloads, lost answers to the save, late answers for another period and what is kept or
 * dropped when the mode changes.
 */
#include "sire_libro_fixture.h"

#include "manual_task.h"
#include "manual_timers.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "test_main.h"

namespace tst_sire_libro_controller {

using namespace sire_test;
using namespace test_support;

namespace {

// The token has to be there before a download, so most tests start here. A failed QVERIFY returns
// from this helper only; the calling test goes on and is reported as failed.
void conToken(Banco &b)
{
    runTask(b.ctrl->obtenerTokenSire());
    QVERIFY(b.ctrl->tokenListo());
}

// Makes n rows whose ids carry the prefix, so filasDe("marzo", 2) gives marzo0 and marzo1. The
// prefix and the count show which answer filled the book.
QList<QJsonObject> filasDe(const QString &prefijo, int n)
{
    QList<QJsonObject> filas;
    for (int i = 0; i < n; ++i)
        filas << QJsonObject{{"row_crc", prefijo + QString::number(i)}, {"fecha_emision", "2025-03-01"}};
    return filas;
}

} // namespace

// There are no members: each test has its own fixture, and slots ending in _data supply the rows
// for their namesake.
class TstSireLibroController : public QObject
{
    Q_OBJECT

private slots:
    void tokenYDescargaEnOrden()
    {
        Banco b(true);
        runTask(b.ctrl->obtenerTokenSire());
        QVERIFY(b.ctrl->tokenListo());
        QVERIFY(!b.ctrl->obteniendoToken());
        QCOMPARE(b.avisosDe(SireAvisoTipo::exito).last(),
                 QStringLiteral("Listo, ya tienes el token. Puedes descargar cuando quieras."));
        b.ctrl->setPeriodoSire(2025, 3);
        b.ctrl->setTicket("  ");
        runTask(b.ctrl->descargarDesdeSire());
        // Purchases synchronise the official summary before the download. The whole list is
        // compared first because the body checks below rely on its positions: 4 is the download
        // and 5 the upload.
        QCOMPARE(b.pedidos(), (QStringList{"GET organizacion", "GET credenciales", "POST token",
                                           "POST compras/resumen-oficial/sincronizar", "POST compras/descargar",
                                           "POST compras/subir"}));
        // The token obtained is reused; a blank ticket is not sent.
        const QJsonObject descarga = QJsonDocument::fromJson(b.fake.requests().at(4).body).object();
        QCOMPARE(descarga.value("periodo").toString(), QStringLiteral("202503"));
        QVERIFY(!descarga.contains("ticket_id"));
        // The downloaded ZIP is sent on under a name built from the book and the chosen period.
        QVERIFY(b.fake.requests().at(5).body.contains("compras_202503.zip"));
        QVERIFY(b.ctrl->descargaSireOk());
        QCOMPARE(b.ctrl->resultado()->nuevos, 2);
        // The ZIP stays in memory after processing, which is what guardarZipDescargado() writes
        // later.
        QCOMPARE(b.ctrl->zipDescargado(), zipVacio());
        // Marked against the new rows: v1 was in the book already.
        QCOMPARE(b.ctrl->resultado()->registros.at(0).value("en_libro"), QJsonValue(true));
        QCOMPARE(b.ctrl->resultado()->registros.at(1).value("en_libro"), QJsonValue(false));
        QCOMPARE(b.avisosDe(SireAvisoTipo::exito).last(),
                 QStringLiteral("Descarga lista. Si el export difiere del resumen SUNAT, FV 621 usa el resumen oficial."));
        QVERIFY(b.avisosDe(SireAvisoTipo::error).isEmpty());
    }

    void ventasSinResumenOficial()
    {
        Banco b(false);
        conToken(b);
        // The blanks around the ticket are cut before it is sent, as the body check below shows.
        b.ctrl->setTicket(" 20250300001 ");
        runTask(b.ctrl->descargarDesdeSire());
        // The sales book has no official summary step, and for the same reason its closing notice
        // does not mention one.
        QVERIFY(!b.pedidos().join(',').contains("sincronizar"));
        const QJsonObject descarga =
            QJsonDocument::fromJson(b.fake.requestsTo("POST", kRaiz + "ventas/descargar").at(0).body).object();
        QCOMPARE(descarga.value("ticket_id").toString(), QStringLiteral("20250300001"));
        QVERIFY(b.fake.requestsTo("POST", kRaiz + "ventas/subir").at(0).body.contains("ventas_"));
        QVERIFY(b.ctrl->descargaSireOk());
        // A successful download starts the 60 second wait too, not only a failed one.
        QCOMPARE(b.ctrl->etiquetaBotonDescargar(), QStringLiteral("Espera 1:00"));
        QCOMPARE(b.avisosDe(SireAvisoTipo::exito).last(),
                 QStringLiteral("Descarga lista. Revisa el resumen y guarda en BD cuando quieras."));
    }

    void descargaFallidaSincronizaOtraVez_data()
    {
        QTest::addColumn<FakeResponse>("respuesta");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("cooldown");
        QTest::addColumn<QString>("aviso");

        QTest::newRow("refused") << FakeResponse::json(400, R"({"detail":"Periodo sin propuesta"})")
                                 << "Periodo sin propuesta" << 60 << "Periodo sin propuesta";
        // Both refusals come with status 400; it is the "429" inside the detail that lengthens the
        // wait from 60 to 90 seconds and replaces the notice, while error() keeps the service's
        // own words.
        QTest::newRow("rate limit 429")
            << FakeResponse::json(400, R"({"detail":"SUNAT respondió 429 Too Many Requests"})")
            << "SUNAT respondió 429 Too Many Requests" << 90
            << "SUNAT limitó las consultas (429). Espera 1:30 e intenta de nuevo.";
        // Status 200 is not enough: an answer that is not a ZIP counts as a failed download and
        // starts the normal wait.
        QTest::newRow("not a zip") << FakeResponse::json(200, R"({"ticket":"12345678901234567890"})") << QString() << 60
                                   << QString();
    }

    void descargaFallidaSincronizaOtraVez()
    {
        QFETCH(FakeResponse, respuesta);
        QFETCH(QString, error);
        QFETCH(int, cooldown);
        QFETCH(QString, aviso);
        Banco b(true);
        b.fake.on("POST", kRaiz + "compras/descargar", respuesta);
        conToken(b);
        // Drops the requests made for the token, so the list below starts at the first
        // synchronisation.
        b.fake.clearRequests();
        runTask(b.ctrl->descargarDesdeSire());
        // The summary is synchronised before the download and once more after it fails. The upload
        // is missing because there is no file to process.
        QCOMPARE(b.pedidos(), (QStringList{"POST compras/resumen-oficial/sincronizar", "POST compras/descargar",
                                           "POST compras/resumen-oficial/sincronizar"}));
        QCOMPARE(b.avisosDe(SireAvisoTipo::info),
                 QStringList{"Resumen SUNAT sincronizado para FV 621 (aunque el export falle)."});
        QVERIFY(!b.ctrl->descargandoSire());
        QVERIFY(!b.ctrl->descargaSireOk());
        QVERIFY(!b.ctrl->resultado());
        QCOMPARE(b.ctrl->cooldownSegundos(), cooldown);
        QVERIFY(b.ctrl->descargaBloqueada());
        QVERIFY(b.ctrl->error());
        const QString shown = b.avisosDe(SireAvisoTipo::error).last();
        // A row that leaves these columns empty fixes no exact wording; the general checks on the
        // text still apply to it.
        if (!error.isEmpty())
            QCOMPARE(*b.ctrl->error(), error);
        if (!aviso.isEmpty())
            QCOMPARE(shown, aviso);
        QVERIFY(!shown.contains("Exception"));
        // The text comes partly from the service's answer, so it is checked for the token as well.
        QVERIFY(!shown.contains(kTokenSire));
        // The token survives a failed download.
        QVERIFY(b.ctrl->tokenListo());
    }

    void cooldownEnRelojManual()
    {
        // Declared before the fixture so that the countdown is armed on the manual timers and not
        // on real ones.
        ManualTime time;
        Banco b(false);
        conToken(b);
        runTask(b.ctrl->descargarDesdeSire());
        QCOMPARE(b.ctrl->cooldownSegundos(), 60);
        QCOMPARE(b.ctrl->etiquetaBotonDescargar(), QStringLiteral("Espera 1:00"));
        QCOMPARE(b.ctrl->notaDescarga(),
                 QStringLiteral("SUNAT limita consultas seguidas. Podrás reintentar en 1:00."));
        // From a full minute up the label reads m:ss, below that plain seconds: 60 gives "1:00"
        // and 59 gives "59s".
        time.timers.advance(1s);
        QCOMPARE(b.ctrl->etiquetaBotonDescargar(), QStringLiteral("Espera 59s"));
        // Pressed meanwhile: told to wait, nothing sent.
        const int antes = int(b.fake.requests().size());
        runTask(b.ctrl->descargarDesdeSire());
        QCOMPARE(int(b.fake.requests().size()), antes);
        QCOMPARE(b.avisosDe(SireAvisoTipo::info).last(),
                 QStringLiteral("Espera 59s antes de volver a consultar SUNAT."));
        // 60 - 1 - 58 leaves the last second, the final step at which the button is still blocked.
        time.timers.advance(58s);
        QCOMPARE(b.ctrl->etiquetaBotonDescargar(), QStringLiteral("Espera 1s"));
        time.timers.advance(1s);
        QCOMPARE(b.ctrl->cooldownSegundos(), 0);
        QVERIFY(!b.ctrl->descargaBloqueada());
        QCOMPARE(b.ctrl->etiquetaBotonDescargar(), QStringLiteral("Descargar RVIE"));
        // At zero the timer is switched off and does not go on ticking in the background.
        QCOMPARE(time.timers.armedCount(), 0);

        // The second round starts at 90 seconds because of the 429 in the detail, so 30 seconds
        // later the label is back at "1:00".
        b.fake.on("POST", kRaiz + "ventas/descargar", FakeResponse::json(400, R"({"detail":"HTTP 429 de SUNAT"})"));
        runTask(b.ctrl->descargarDesdeSire());
        QCOMPARE(b.ctrl->etiquetaBotonDescargar(), QStringLiteral("Espera 1:30"));
        time.timers.advance(30s);
        QCOMPARE(b.ctrl->etiquetaBotonDescargar(), QStringLiteral("Espera 1:00"));
        // The controller is destroyed with a minute still to run; its timer has to go with it.
        b.ctrl.reset();
        QCOMPARE(time.timers.armedCount(), 0);
    }

    void credenciales_data()
    {
        QTest::addColumn<QByteArray>("credenciales");
        QTest::addColumn<QByteArray>("organizacion");
        // Each row breaks one condition: no stored credentials although a client id is present, a
        // missing clave_sol, and a RUC of 10 digits where 11 are needed.
        QTest::newRow("none stored") << QByteArray(R"({"tiene_credenciales":false,"client_id":"cid"})")
                                     << QByteArray(R"({"ruc":"20601234567"})");
        QTest::newRow("password missing")
            << QByteArray(R"({"tiene_credenciales":true,"client_id":"c","client_secret":"s","usuario_sol":"u"})")
            << QByteArray(R"({"ruc":"20601234567"})");
        QTest::newRow("RUC of 10")
            << QByteArray(R"({"tiene_credenciales":true,"client_id":"c","client_secret":"s","usuario_sol":"u","clave_sol":"k"})")
            << QByteArray(R"({"ruc":"2060123456"})");
    }

    void credenciales()
    {
        QFETCH(QByteArray, credenciales);
        QFETCH(QByteArray, organizacion);
        Banco b(true);
        b.fake.on("GET", kRaiz + "credenciales", FakeResponse::json(200, credenciales));
        b.fake.on("GET", kRaiz + "organizacion", FakeResponse::json(200, organizacion));
        runTask(b.ctrl->obtenerTokenSire());
        QVERIFY(!b.ctrl->tokenListo());
        // Credentials and organisation may be read to find out what is missing, but the token
        // itself is not requested.
        QVERIFY(!b.pedidos().contains("POST token"));
        // The three cases share one sentence, so the user is not told which of the fields is at
        // fault.
        QCOMPARE(b.avisosDe(SireAvisoTipo::error),
                 QStringList{"Faltan las credenciales de SIRE. Configúralas en Empresa > Credenciales."});
        // The download refuses before sending anything.
        b.fake.clearRequests();
        runTask(b.ctrl->descargarDesdeSire());
        QVERIFY(b.fake.requests().isEmpty());
        // The refused download adds its own error to the one from the token, which makes two.
        QCOMPARE(b.avisosDe(SireAvisoTipo::error).size(), 2);
    }

    void rechazoDelTokenQueEcoaLaClave()
    {
        Banco b(true);
        // The service repeats the password and the secret in its error text. The controller has to
        // mask them and still show the rest of the sentence.
        const QByteArray eco = compacto(QJsonObject{
            {"detail", QString("Credenciales inválidas: clave_sol=%1 client_secret=%2").arg(kClaveSol, kSecreto)}});
        b.fake.on("POST", kRaiz + "token", FakeResponse::json(400, eco));
        QSignalSpy cambios(b.ctrl.get(), &SireLibroController::changed);
        runTask(b.ctrl->obtenerTokenSire());
        QVERIFY(!b.ctrl->tokenListo());
        QVERIFY(!b.ctrl->obteniendoToken());
        // At least two signals: one when the request for the token begins and one when it ends, so
        // a view can show and hide its progress.
        QVERIFY(cambios.count() >= 2);
        // value(0) gives an empty text when there is no notice, so the check fails cleanly where
        // at(0) would abort the run.
        const QString shown = b.avisosDe(SireAvisoTipo::error).value(0);
        QVERIFY(shown.startsWith("Credenciales inválidas"));
        QVERIFY2(!shown.contains(kClaveSol), qPrintable(shown));
        QVERIFY(!shown.contains(kSecreto));
        // The stored error is checked apart from the notice, since a view can read either of them.
        QVERIFY(!b.ctrl->error()->contains(kClaveSol));
        QVERIFY(shown.contains(QStringLiteral("••••")));
    }

    void archivoConPeriodoEnElNombre_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("enviado");
        QTest::addColumn<bool>("avisaPeriodo");
        QTest::newRow("period in the name") << "compras_202503.zip" << "202503" << true;
        // After "LE" come the 11 digits of the RUC and then the period 202503. Reading the first
        // six digits instead would give 206012, which passes for December 2060, so the RUC has to
        // be skipped.
        QTest::newRow("LE name with RUC") << "LE2060123456720250300080400021112.zip" << "202503" << true;
        // 13 is not a month, so the name gives no period and the one already chosen, 202601, is
        // sent.
        QTest::newRow("month 13 keeps the wheels") << "compras_202513.zip" << "202601" << false;
        QTest::newRow("same period, no notice") << "compras_202601.zip" << "202601" << false;
    }

    void archivoConPeriodoEnElNombre()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, enviado);
        QFETCH(bool, avisaPeriodo);
        SireLibroDependencias deps;
        // The file arrives as bytes in memory with no path; archivoSobreElTecho() covers the
        // opposite case.
        deps.elegirZip = [nombre] { return std::optional<PlatformFile>(PlatformFile{nombre, QString(), zipVacio()}); };
        Banco b(true, std::move(deps));
        b.ctrl->setPeriodoSire(2026, 1);
        QSignalSpy ruedas(b.ctrl.get(), &SireLibroController::periodoSireInferido);
        runTask(b.ctrl->elegirYSubirZip());
        QCOMPARE(b.pedidos(), QStringList{"POST compras/subir"});
        // In a multipart body a blank line ends the headers of a part and a line break ends its
        // value. Matching both proves that the period was sent as a field of its own and not
        // merely as part of the file name.
        QVERIFY(b.fake.requests().at(0).body.contains("\r\n\r\n" + enviado.toLatin1() + "\r\n"));
        QCOMPARE(b.ctrl->periodoSire(), enviado);
        // The signal goes out whenever the name yields a valid period, even the one already
        // chosen: compras_202601.zip gives 1 signal, compras_202513.zip gives 0. The notice below
        // is stricter and appears only when the period really changes.
        QCOMPARE(ruedas.count(), enviado == "202601" && !nombre.contains("202601") ? 0 : 1);
        QVERIFY(!b.ctrl->procesandoZip());
        QVERIFY(b.ctrl->resultado());
        // A picked file is processed like a download but does not count as one, and its bytes are
        // not kept for saving.
        QVERIFY(!b.ctrl->descargaSireOk());
        QVERIFY(b.ctrl->zipDescargado().isEmpty());
        QStringList esperados;
        // The period notice comes before the result, so the order of the list matters here.
        if (avisaPeriodo)
            esperados << "Usamos el período " + enviado + " del nombre del archivo.";
        esperados << "Listo: 2 nuevos, 1 ya estaban, 0 con error.";
        QCOMPARE(b.avisosDe(SireAvisoTipo::exito), esperados);
    }

    void archivoSobreElTecho()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath("compras_202503.zip");
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The ceiling itself plus the bytes of the empty ZIP, so the file is over the limit for
        // certain.
        f.write(zipVacio() + QByteArray(int(kTechoPrueba), 'x'));
        // Closed before the upload so that buffered bytes are on disk and the file has its full
        // size when it is looked at.
        f.close();
        SireLibroDependencias deps;
        // The bytes are left empty and only the path is given, so the size has to be found from
        // the file on disk.
        deps.elegirZip = [ruta] { return std::optional<PlatformFile>(PlatformFile{"compras_202503.zip", ruta, {}}); };
        Banco b(true, std::move(deps));
        runTask(b.ctrl->elegirYSubirZip());
        QVERIFY(b.fake.requests().isEmpty());
        QCOMPARE(b.avisosDe(SireAvisoTipo::error), QStringList{SireLibroController::textoZipDemasiadoGrande(kTechoPrueba)});
        // The text is built from the limit passed in; the real constant gives the 64 MB sentence.
        QCOMPARE(SireLibroController::textoZipDemasiadoGrande(kContabilidadMaxBytesArchivo),
                 QStringLiteral("El archivo pesa más de 64 MB y no lo enviamos. Elige el ZIP del período que te dio SUNAT."));
        QVERIFY(!b.ctrl->resultado());
        QVERIFY(!b.ctrl->procesandoZip());
    }

    void archivoVacioOCancelado()
    {
        bool cancelar = true;
        SireLibroDependencias deps;
        // The flag is captured by reference, so one fixture can play first the cancelled picker
        // and then the empty file. The return type is written out because the two returns differ
        // in type.
        deps.elegirZip = [&cancelar]() -> std::optional<PlatformFile> {
            if (cancelar)
                return std::nullopt;
            return PlatformFile{"x.zip", QString(), QByteArray()};
        };
        Banco b(true, std::move(deps));
        runTask(b.ctrl->elegirYSubirZip());
        // Cancelling is a choice and not an error, so it passes in silence; a file without content
        // is reported.
        QVERIFY(b.avisos.isEmpty());
        cancelar = false;
        runTask(b.ctrl->elegirYSubirZip());
        QCOMPARE(b.avisosDe(SireAvisoTipo::error), QStringList{"No pudimos leer el archivo. Prueba con otro ZIP."});
        QVERIFY(b.fake.requests().isEmpty());
    }

    void guardarPerdidoReleeElLibro_data()
    {
        QTest::addColumn<FakeWriteScenario>("escenario");
        for (FakeWriteScenario s : {FakeWriteScenario::dropAfterCreate, FakeWriteScenario::badGatewayAfterCreate,
                                    FakeWriteScenario::gatewayTimeoutAfterCreate, FakeWriteScenario::holdAfterCreate,
                                    FakeWriteScenario::notJsonAfterCreate})
            QTest::newRow(fake_write::name(s)) << s;
    }

    void guardarPerdidoReleeElLibro()
    {
        QFETCH(FakeWriteScenario, escenario);
        Banco b(true);
        // Turned on when the service handles the save, even though the answer is lost. The book
        // shows its 3 rows only from then on, which proves that the reading came after the write.
        bool guardado = false;
        b.fake.onCreate("POST", kRaiz + "compras/guardar", escenario, R"({"insertados":3})", "no", [&guardado] { guardado = true; });
        b.fake.on("GET", kRaiz + "compras", [&guardado](const FakeRequest &) {
            return FakeResponse::json(200, listado(guardado ? filasDe("g", 3) : QList<QJsonObject>()));
        });
        conToken(b);
        runTask(b.ctrl->descargarDesdeSire());
        QVERIFY(b.ctrl->resultado());
        // The token and the download have made requests and notices of their own; the counts below
        // are about the save.
        b.fake.clearRequests();
        b.avisos.clear();
        QSignalSpy cambios(b.ctrl.get(), &SireLibroController::changed);
        runTask(b.ctrl->guardarEnBd());
        QCOMPARE(b.fake.requestsTo("POST", kRaiz + "compras/guardar").size(), 1);
        // The rows sent are every processed row, marked.
        const QJsonArray enviadas = QJsonDocument::fromJson(b.fake.requestsTo("POST", kRaiz + "compras/guardar").at(0).body)
                                        .object().value("registros").toArray();
        QCOMPARE(enviadas.size(), 3);
        QVERIFY(enviadas.at(0).toObject().contains("en_libro"));
        // The answer is missing, so no success is claimed even though the rows turn out to be in
        // the book.
        QCOMPARE(b.avisosDe(SireAvisoTipo::error), QStringList{SireLibroController::textoGuardadoIncierto()});
        QVERIFY(b.avisosDe(SireAvisoTipo::exito).isEmpty());
        QCOMPARE(*b.ctrl->error(), SireLibroController::textoGuardadoIncierto());
        // The book was read again before the save opens: it shows what the lost answer stored.
        QCOMPARE(b.fake.requestsTo("GET", kRaiz + "compras").size(), 1);
        QCOMPARE(b.ctrl->libro().total(), 3);
        QVERIFY(b.ctrl->guardarAbierto());
        // The processed rows are kept, so the user can compare them with the book and save again
        // if needed.
        QVERIFY(b.ctrl->resultado());
        QVERIFY(cambios.count() > 0);
    }

    void guardarPerdidoCierraHastaReleer()
    {
        Banco b(true);
        b.fake.onCreate("POST", kRaiz + "compras/guardar", FakeWriteScenario::badGatewayAfterCreate, "{}", "no");
        // The delay of 150 ms opens a gap between the notice of the lost answer and the end of the
        // re-read, in which the save has to stay closed.
        b.fake.on("GET", kRaiz + "compras", FakeResponse::json(200, listado({})).after(150));
        conToken(b);
        runTask(b.ctrl->descargarDesdeSire());
        auto watched = startWatched(b.ctrl->guardarEnBd());
        QVERIFY(QTest::qWaitFor([&] { return !b.avisosDe(SireAvisoTipo::error).isEmpty(); }, 5000));
        QVERIFY(!b.ctrl->guardarAbierto());
        // This second press falls inside that gap and ends without sending, so the count stays at
        // one.
        runTask(b.ctrl->guardarEnBd());
        QCOMPARE(b.fake.requestsTo("POST", kRaiz + "compras/guardar").size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return watched->done; }, 5000));
        QVERIFY(b.ctrl->guardarAbierto());
    }

    void guardarBien_data()
    {
        QTest::addColumn<bool>("compras");
        QTest::newRow("purchases") << true;
        QTest::newRow("sales") << false;
    }

    void guardarBien()
    {
        QFETCH(bool, compras);
        Banco b(compras);
        const QString libro = compras ? "compras" : "ventas";
        // Starts at -1 to mean "the book was not read". The handler then stores how many sales
        // notices had gone out by the time of the read.
        int avisosAlLeer = -1;
        b.fake.on("GET", kRaiz + libro, [&](const FakeRequest &) {
            avisosAlLeer = b.avisosVentas;
            return FakeResponse::json(200, listado(filasDe("x", 4)));
        });
        conToken(b);
        runTask(b.ctrl->descargarDesdeSire());
        QSignalSpy cambios(b.ctrl.get(), &SireLibroController::changed);
        bool vioGuardando = false;
        // The closed state lasts only while the task runs, so it has to be caught from the change
        // signal; after runTask() it is open again.
        connect(b.ctrl.get(), &SireLibroController::changed, this, [&] { vioGuardando |= !b.ctrl->guardarAbierto(); });
        runTask(b.ctrl->guardarEnBd());
        QVERIFY(vioGuardando);
        QCOMPARE(b.avisosDe(SireAvisoTipo::exito).last(), QStringLiteral("Guardamos 3 registro(s) en la base de datos."));
        // A confirmed save drops the processed rows, unlike a lost answer, which keeps them.
        QVERIFY(!b.ctrl->resultado());
        // The 4 rows come from the fresh read, not from the 3 reported as saved.
        QCOMPARE(b.ctrl->libro().total(), 4);
        QCOMPARE(b.avisosVentas, compras ? 0 : 1);
        // Still 0 at the moment of the read: the book is loaded first and the sales notice goes
        // out after it. For purchases no such notice is sent.
        QCOMPARE(avisosAlLeer, 0);
    }

    void nadaQueGuardar()
    {
        Banco b(true);
        // Without a processed file there is nothing to send, so the call ends with an error before
        // any request.
        runTask(b.ctrl->guardarEnBd());
        QCOMPARE(b.avisosDe(SireAvisoTipo::error), QStringList{"No hay registros del archivo para guardar."});
        QVERIFY(b.fake.requests().isEmpty());
    }

    void libroFallidoYRespuestaVieja()
    {
        Banco b(true);
        // The period in the query picks the case: January comes 250 ms late with 9 rows, February
        // fails, and other periods get 2 rows at once.
        b.fake.on("GET", kRaiz + "compras", [](const FakeRequest &r) {
            if (r.query.contains("202501"))
                return FakeResponse::json(200, listado(filasDe("viejo", 9))).after(250);
            if (r.query.contains("202502"))
                return FakeResponse::json(500, R"({"detail":"Base caída"})");
            return FakeResponse::json(200, listado(filasDe("marzo", 2)));
        });
        QVERIFY(b.ctrl->aplicarPeriodoLibro("2025-01"));
        auto vieja = startWatched(b.ctrl->cargarLibroGuardado());
        // This one call changes the period, stores it for the book's scope and starts the load;
        // the test does not ask for one. aplicarPeriodoLibro() above is followed by an explicit
        // load instead.
        b.ctrl->elegirPeriodoLibro("2025-03");
        QCOMPARE(b.periodos.mesYyyyMmRequeridoPara("stag_sire_compras"), QStringLiteral("2025-03"));
        // Waits until the January answer has been handled. Its 9 rows arrive after the 2 of March
        // and must not replace them.
        QVERIFY(QTest::qWaitFor([&] { return vieja->done; }, 5000));
        QVERIFY(!b.ctrl->cargandoLibro());
        QCOMPARE(b.ctrl->libro().total(), 2);
        QCOMPARE(b.ctrl->libro().filas().at(0).datos.value("row_crc").toString(), QStringLiteral("marzo0"));

        QVERIFY(b.ctrl->aplicarPeriodoLibro("2025-02"));
        runTask(b.ctrl->cargarLibroGuardado());
        // A failed load empties the book, so the rows of March are not left standing under
        // February. The notice is a general sentence, and the service's detail is kept in error().
        QCOMPARE(b.ctrl->libro().total(), 0);
        QCOMPARE(b.avisosDe(SireAvisoTipo::error), QStringList{"No se pudo cargar el libro."});
        QCOMPARE(*b.ctrl->error(), QStringLiteral("Base caída"));
        // A text the picker cannot read changes nothing.
        b.ctrl->elegirPeriodoLibro("2025-13");
        QCOMPARE(b.ctrl->periodoLibro(), QStringLiteral("202502"));
    }

    void periodoDelLibroDesdeLaTienda()
    {
        Banco b(false);
        // The store is filled before a second controller is built, because the period is taken
        // over at construction. The stored "2024-11" becomes 202411 inside and "Noviembre 2024" on
        // screen.
        b.periodos.setMesPara("stag_sire_ventas", QStringLiteral("2024-11"));
        SireLibroController c(*b.repo, &b.periodos, false);
        QCOMPARE(c.periodoLibro(), QStringLiteral("202411"));
        QCOMPARE(c.periodoLibroLabel(), QStringLiteral("Noviembre 2024"));
        QCOMPARE(c.periodoScope(), QStringLiteral("stag_sire_ventas"));
    }

    void elegirModoDescartaTokenYResultado()
    {
        Banco b(true);
        conToken(b);
        // Picking a mode discards the token, so the download path below has to ask for a new one.
        b.ctrl->pickModo("sire");
        QCOMPARE(*b.ctrl->modo(), QStringLiteral("sire"));
        QVERIFY(!b.ctrl->tokenListo());
        conToken(b);
        runTask(b.ctrl->descargarDesdeSire());
        QVERIFY(b.ctrl->resultado());
        // Picking the mode that is already active switches it off, and the processed result and
        // the ZIP in memory go with it.
        b.ctrl->pickModo("sire");
        QVERIFY(!b.ctrl->modo());
        QVERIFY(!b.ctrl->tokenListo());
        QVERIFY(!b.ctrl->resultado());
        QVERIFY(b.ctrl->zipDescargado().isEmpty());
        // The cooldown is kept across flows.
        QVERIFY(b.ctrl->cooldownSegundos() > 0);
    }

    void guardarZip_data()
    {
        QTest::addColumn<QString>("elegida");
        QTest::addColumn<bool>("escrituraFalla");
        QTest::addColumn<QString>("escrita");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("a zip path") << "/tmp/x/mio.zip" << false << "/tmp/x/mio.zip" << "ZIP guardado correctamente.";
        // A choice that does not end in .zip is taken as a folder, and the name made from book and
        // period is added to it.
        QTest::newRow("a folder") << "/tmp/x" << false << "/tmp/x/compras_202503.zip" << "ZIP guardado correctamente.";
        // The path in the third column is the one tried first. When writing there fails, the file
        // goes to the documents folder and the notice says where it ended up.
        QTest::newRow("documents fallback") << "/tmp/x" << true << "/tmp/x/compras_202503.zip"
                                            << "ZIP guardado en: /docs/compras_202503.zip";
        QTest::newRow("no place") << "" << false << "" << "No elegiste dónde guardar. El archivo no se guardó.";
    }

    void guardarZip()
    {
        QFETCH(QString, elegida);
        QFETCH(bool, escrituraFalla);
        QFETCH(QString, escrita);
        QFETCH(QString, aviso);
        QString rutaEscrita;
        QString nombreDocumentos;
        SireLibroDependencias deps;
        // The parameters are taken by value because a coroutine can outlive the arguments of its
        // call. The captures stay in the lambda object, which has to exist until the task has
        // ended.
        deps.elegirDestino = [elegida](QString titulo, QString nombre) -> QCoro::Task<std::optional<QString>> {
            Q_UNUSED(titulo);
            Q_UNUSED(nombre);
            co_return elegida;
        };
        deps.escribir = [&rutaEscrita, escrituraFalla](QString ruta, QByteArray) -> QCoro::Task<void> {
            // Noted before the failure is thrown, so the row with the fallback can still check
            // which path was tried.
            rutaEscrita = ruta;
            if (escrituraFalla)
                throw AppException(QStringLiteral("Sin permiso para escribir."));
            co_return;
        };
        deps.guardarEnDocumentos = [&nombreDocumentos](QByteArray, QString nombre) -> QCoro::Task<std::optional<QString>> {
            nombreDocumentos = nombre;
            co_return QStringLiteral("/docs/") + nombre;
        };
        Banco b(true, std::move(deps));
        // Set before the download because the period becomes part of the suggested file name.
        b.ctrl->setPeriodoSire(2025, 3);
        conToken(b);
        runTask(b.ctrl->descargarDesdeSire());
        // Clears the notices of the token and the download, so the single one left belongs to
        // saving the ZIP.
        b.avisos.clear();
        runTask(b.ctrl->guardarZipDescargado());
        QCOMPARE(rutaEscrita, escrita);
        QCOMPARE(b.avisos.size(), 1);
        QCOMPARE(b.avisos.at(0).second, aviso);
        // Stays empty unless the fallback ran, so a successful write is shown not to leave a
        // second copy in the documents folder.
        QCOMPARE(nombreDocumentos, escrituraFalla ? QStringLiteral("compras_202503.zip") : QString());
    }
};

KORVAN_TEST_MAIN(TstSireLibroController)

} // namespace tst_sire_libro_controller

#include "tst_sire_libro_controller.moc"
