/*
 * Exercises the attachment side of the voucher sheet through a ComprobantesApi that talks to a
 * fake service. A test that needs a sheet builds its own Hoja, scripts the service's answer, runs
 * the sheet's task to its end, and then reads back both the sheet state and the requests the
 * service received. The answer has to be scripted before the task starts. Uploads return an
 * optional error text, so an empty optional means that no error was reported.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "listado_fixture.h"
#include "manual_task.h"

#include <QTest>

#include "test_main.h"

namespace tst_nuevo_comprobante_adjunto {

using namespace listado_fixture;

// The voucher's attachment in the sheet state: sent once through the fake
// service, every lost or refused answer worded in Spanish with the
// attachment as it was; the consulted voucher's load and its file ids.
class TstNuevoComprobanteAdjunto : public QObject
{
    Q_OBJECT

    struct Hoja
    {
        // Declaration order matters: api is built from f, and s is given only the bare pointer to
        // api. Members are destroyed in reverse, so the state goes first, then the api, then the
        // fixture.
        Fixture f;
        std::unique_ptr<ComprobantesApi> api;
        std::unique_ptr<NuevoComprobanteSheetState> s;

        explicit Hoja(std::chrono::milliseconds plazo = std::chrono::milliseconds(3000),
                      NuevoComprobanteEntrada e = {})
            : api(f.api<ComprobantesApi>(plazo))
        {
            NuevoComprobanteDependencias d;
            d.api = api.get();
            s = std::make_unique<NuevoComprobanteSheetState>(d, std::move(e));
        }
    };

private slots:
    void mimePorNombre_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("mime");
        // Blanks around the name and capitals in the extension must not change the type: "
        // Factura.PDF " still gives application/pdf.
        QTest::newRow("PDF mayúsculas") << QStringLiteral(" Factura.PDF ") << QStringLiteral("application/pdf");
        QTest::newRow("jpeg") << QStringLiteral("a.jpeg") << QStringLiteral("image/jpeg");
        QTest::newRow("jpg") << QStringLiteral("a.JPG") << QStringLiteral("image/jpeg");
        QTest::newRow("png") << QStringLiteral("a.png") << QStringLiteral("image/png");
        QTest::newRow("webp") << QStringLiteral("a.webp") << QStringLiteral("image/webp");
        // An extension outside the accepted ones gives no type, which the test compares as an
        // empty text.
        QTest::newRow("otro") << QStringLiteral("a.xml") << QString();
    }

    void mimePorNombre()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, mime);
        QCOMPARE(NuevoComprobanteSheetState::mimeTypeParaAdjuntoComprobante(nombre).value_or(QString()), mime);
    }

    void subida()
    {
        Hoja h;
        h.f.service.on("POST", kComprobantesAdjunto, FakeResponse::json(200, R"({"id_archivo":77})"));
        // The third argument is left empty, yet the request checked below still has to carry
        // application/pdf for the name "f.PDF".
        const std::optional<QString> error = runTask(
            h.s->uploadAdjuntoDesdeBytes("%PDF-1.4 cuerpo", QStringLiteral("f.PDF"), std::nullopt, QByteArray("mini")));
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(h.s->idArchivo(), std::optional<qint64>(77));
        // No "nombre_original": the picked name stays.
        QCOMPARE(h.s->nombreArchivo(), std::optional<QString>(QStringLiteral("f.PDF")));
        // The bytes kept in the state are those of the last argument, not the uploaded body.
        QCOMPARE(h.s->archivoBytes(), QByteArray("mini"));
        QVERIFY(!h.s->subiendoAdjunto());
        const QList<FakeRequest> pedidos = h.f.service.requests();
        // A failed QCOMPARE leaves the test here, so pedidos[0] below is not read from an empty
        // list.
        QCOMPARE(pedidos.size(), 1);
        QVERIFY(pedidos[0].body.contains("Content-Type: application/pdf"));
        QVERIFY(pedidos[0].body.contains("filename=\"f.PDF\""));
    }

    // Every ending of the upload but a stored one: one request, a Spanish text
    // that never reads as success, and the attachment as it was.
    void fallosDeSubida_data()
    {
        QTest::addColumn<int>("escenario");
        // True where the service may already hold the file although no usable answer came back;
        // false only for the explicit refusal, whose outcome is known.
        QTest::addColumn<bool>("incierto");
        QTest::newRow("se corta tras guardar") << int(FakeWriteScenario::dropAfterCreate) << true;
        QTest::newRow("502") << int(FakeWriteScenario::badGatewayAfterCreate) << true;
        QTest::newRow("504") << int(FakeWriteScenario::gatewayTimeoutAfterCreate) << true;
        QTest::newRow("pasa el plazo") << int(FakeWriteScenario::holdAfterCreate) << true;
        QTest::newRow("200 no JSON") << int(FakeWriteScenario::notJsonAfterCreate) << true;
        QTest::newRow("200 ok false") << int(FakeWriteScenario::refusedOkFalse) << false;
    }

    void fallosDeSubida()
    {
        QFETCH(int, escenario);
        QFETCH(bool, incierto);
        const auto e = static_cast<FakeWriteScenario>(escenario);
        // Only the held answer needs the short deadline.
        Hoja h(e == FakeWriteScenario::holdAfterCreate ? std::chrono::milliseconds(300) : std::chrono::milliseconds(5000));
        // Puts an earlier attachment in place, so a failed upload that overwrote it with 77 and
        // "n.pdf", or cleared it, would show in the last checks.
        h.s->setAdjunto(5, QStringLiteral("anterior.pdf"));
        h.f.service.onCreate("POST", kComprobantesAdjunto, e, R"({"id_archivo":77,"nombre_original":"n.pdf"})",
                             QStringLiteral("Archivo rechazado"));
        const std::optional<QString> error =
            runTask(h.s->uploadAdjuntoDesdeBytes("%PDF-1.4", QStringLiteral("n.pdf"), std::nullopt, std::nullopt));
        QVERIFY(error);
        QVERIFY2(error->startsWith(QStringLiteral("Error subiendo adjunto: ")), qPrintable(*error));
        // Raw English error words must not leak into the text shown to the user.
        for (const char *crudo : {"Exception", "Gateway", "Bad Gateway", "Timeout", "Unknown error"})
            QVERIFY2(!error->contains(QLatin1String(crudo)), qPrintable(*error));
        // The doubt is worded only for uncertain endings. A refusal must not raise it, and carries
        // the service's own reason instead.
        QCOMPARE(error->contains(QStringLiteral("No se sabe si el archivo llegó")), incierto);
        if (!incierto)
            QVERIFY2(error->contains(QStringLiteral("Archivo rechazado")), qPrintable(*error));
        // The upload is not repeated by itself: after a lost answer the file may already be
        // stored, and a second POST could store it twice.
        QCOMPARE(h.f.service.requestsTo("POST", kComprobantesAdjunto).size(), 1);
        QCOMPARE(h.s->idArchivo(), std::optional<qint64>(5));
        QCOMPARE(h.s->nombreArchivo(), std::optional<QString>(QStringLiteral("anterior.pdf")));
        QVERIFY(!h.s->subiendoAdjunto());
    }

    // A 2xx without the file id is no stored file: nothing refers to one.
    void respuestaSinIdNoAdjunta()
    {
        Hoja h;
        // The answer has status 200 and a file name, so only the absent id can turn it into an
        // error.
        h.f.service.on("POST", kComprobantesAdjunto, FakeResponse::json(200, R"({"nombre_original":"x.pdf"})"));
        const std::optional<QString> error =
            runTask(h.s->uploadAdjuntoDesdeBytes("%PDF-1.4", QStringLiteral("n.pdf"), std::nullopt, std::nullopt));
        QVERIFY(error);
        QVERIFY(!h.s->idArchivo());
    }

    // While one upload waits, another sends nothing.
    void unaSubidaALaVez()
    {
        Hoja h;
        // The answer is held until releaseHeld, which keeps the first upload pending while the
        // second one is tried.
        h.f.service.on("POST", kComprobantesAdjunto, FakeResponse::json(200, R"({"id_archivo":8})").heldBack());
        const auto primera =
            test_support::startWatched(h.s->uploadAdjuntoDesdeBytes("%PDF-1.4", QStringLiteral("a.pdf"), {}, {}));
        QTRY_VERIFY(h.s->subiendoAdjunto());
        // Waits until the first request has reached the service; from here on, a count above 1 can
        // only come from the second upload.
        QTRY_COMPARE(h.f.service.requests().size(), 1);
        const std::optional<QString> segunda =
            runTask(h.s->uploadAdjuntoDesdeBytes("%PDF-1.4", QStringLiteral("b.pdf"), {}, {}));
        // The ignored call reports no error either, so an empty result alone does not prove that a
        // file was stored.
        QVERIFY(!segunda);
        QCOMPARE(h.f.service.releaseHeld(), 1);
        QTRY_VERIFY(primera->done);
        QCOMPARE(h.f.service.requests().size(), 1);
        QCOMPARE(h.s->idArchivo(), std::optional<qint64>(8));
    }

    // Removing the attachment clears the whole general part.
    void quitarLimpiaLaParteGeneral()
    {
        NuevoComprobanteEntrada e;
        // The sheet opens with one detail line for this expense, which is why two added lines make
        // three below.
        e.gastosIniciales = fiscal_fixtures::gastos(R"([{"id_gasto":7,"fecha_gasto":"2025-03-01"}])");
        Hoja h(std::chrono::milliseconds(3000), e);
        NuevoComprobanteSheetState &s = *h.s;
        // Type and currency are set away from the "factura" and "PEN" expected after the removal,
        // so that the reset can be seen.
        s.setTipo(QStringLiteral("boleta"));
        s.setMoneda(QStringLiteral("USD"));
        s.setSerie(QStringLiteral("B001"));
        s.setNumero(QStringLiteral("9"));
        s.setRuc(QStringLiteral("20111111111"));
        s.setRazonSocial(QStringLiteral("ACME"));
        s.setTotalTexto(QStringLiteral("90"));
        s.agregarDetalle();
        s.agregarDetalle();
        QCOMPARE(s.detalle().size(), 3);
        s.setAdjunto(3, QStringLiteral("f.pdf"));
        s.quitarAdjunto();
        QCOMPARE(s.tipo(), QStringLiteral("factura"));
        QCOMPARE(s.moneda(), QStringLiteral("PEN"));
        for (const QString &t : {s.serie(), s.numero(), s.ruc(), s.razonSocial(), s.totalTexto()})
            QVERIFY(t.isEmpty());
        QVERIFY(!s.idArchivo());
        QVERIFY(!s.nombreArchivo());
        // The two added lines go, and the one that remains is again tied to expense 7, not a blank
        // one.
        QCOMPARE(s.detalle().size(), 1);
        QCOMPARE(s.detalle()[0].idGasto, std::optional<qint64>(7));
    }

    // The consulted voucher: the service's copy over the listing's row, the
    // listing's alone when the read fails; its name and candidate files.
    void consultaCarga_data()
    {
        QTest::addColumn<bool>("falla");
        QTest::newRow("leída") << false;
        QTest::newRow("falla: la del listado") << true;
    }

    void consultaCarga()
    {
        QFETCH(bool, falla);
        NuevoComprobanteEntrada e;
        e.soloLectura = true;
        // The listing's copy differs from the service's in number, type and lines, so each check
        // tells which one was used. Both add up to 59.00: 1 * 9 + 2 * 25 here, 1 * 59 there.
        e.comprobanteInicial = fiscal_fixtures::objeto(
            R"({"id_comprobante":7,"serie":"F001","numero":"","tipo":"factura","total":"59.00","id_archivo":9,
                "items":[{"descripcion":"","cantidad":"1","precio_unitario":"9"},{"descripcion":"","cantidad":"2","precio_unitario":"25"}]})");
        e.comprobantes = {*e.comprobanteInicial};
        Hoja h(std::chrono::milliseconds(3000), e);
        h.f.service.on("GET", kComprobante7,
                       falla ? FakeResponse::json(500, R"({"detail":"x"})")
                             : FakeResponse::json(200, R"({"data":{"id_comprobante":7,"serie":"F001","numero":"12","tipo":"boleta",
                                                           "total":"59.00","id_archivo":9,"meta_json":{"nombre_original":"f.pdf"},
                                                           "items":[{"descripcion":"Flete","cantidad":"1","precio_unitario":"59"}]}})"));
        runTask(h.s->cargarConsultaSoloLectura());
        // The loading mark has to be cleared after a failed read as well.
        QVERIFY(!h.s->cargando());
        QCOMPARE(h.s->numero(), falla ? QString() : QStringLiteral("12"));
        QCOMPARE(h.s->tipo(), falla ? QStringLiteral("factura") : QStringLiteral("boleta"));
        // The listing's row carries no file name, so one is made from the file id: 9 gives
        // "comprobante_adjunto_9.pdf".
        QCOMPARE(h.s->nombreArchivo().value_or(QString()),
                 falla ? QStringLiteral("comprobante_adjunto_9.pdf") : QStringLiteral("f.pdf"));
        // File 9 appears in both the listing's row and the service's copy, but must be listed
        // once.
        QCOMPARE(h.s->idsAdjuntoComprobanteActivos(), QList<qint64>{9});
        QVERIFY(h.s->tieneAdjuntoComprobanteAbierto());
        // The service's row wins whole.
        QCOMPARE(h.s->detalle().size(), falla ? 2 : 1);
    }
};

KORVAN_TEST_MAIN(TstNuevoComprobanteAdjunto)

} // namespace tst_nuevo_comprobante_adjunto

#include "tst_nuevo_comprobante_adjunto.moc"
