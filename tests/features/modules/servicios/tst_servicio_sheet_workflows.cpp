/*
 * Drives the service sheet's upload flows against a fake server and file picker, checking what the
 * sheet holds and shows after each one. A test first prepares the list, the stored service, the
 * answer and the chosen file, then runs a flow to its end and reads the sheet back. The flows
 * cover a shipper's guide, a carrier's guide and a weight ticket, either extracted by the server
 * or just attached. They share one inline confirmation panel and one busy flag, so the tests also
 * check which stage owns the panel and that the flag is released. Failures, a timeout, an ended
 * login, a second upload during a running one, the panel's animation and snapshots come after the
 * plain paths.
 */
#include "core/ui/local_document_picker.h"
#include "features/modules/servicios/ui/servicio_sheet_extraction_summary.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_remitente.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ticket.h"
#include "features/modules/servicios/ui/servicio_sheet_transportista.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"
#include "widgets/module_sheet_buttons.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QUrlQuery>
#include <QVariantAnimation>

namespace tst_servicio_sheet_workflows {

using namespace test_support;
using namespace servicio_sheet_test;

namespace {

// The RUC is the reference for the ownership checks: a document quoting 20123456789 belongs to
// this client, and one quoting 20555555555 is refused on a service with id_cliente 7.
const QByteArray kCliente7 = "{\"id_cliente\":7,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"ACME SAC\","
                             "\"es_activo\":true}";
// A stored service whose shipper's guide is complete and whose rate is chosen.
const QByteArray kConRemitente = "\"numero_guia_remision\":\"EG07-000123\",\"estado_remitente\":\"completo\","
                                 "\"id_flete\":3";

int pdfPaginas(const QByteArray &bytes)
{
    return pdfPageCountFromBytes(bytes);
}

// Malformed JSON gives an empty object here rather than a failure, so a typo in a literal shows up
// later as a comparison against {}.
QJsonObject objetoDe(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Adds to the shared fixture what these flows depend on: client 7, whose RUC is compared, and rate
// 3, which kConRemitente refers to by id_flete. Changing either id here means changing the stored
// services too.
struct WfFixture : Fixture
{
    WfFixture() { registers({kCliente7}, {}, {}, {"{\"id_flete\":3,\"es_activo\":true,\"monto_base\":50}"}); }
    // Every service the controller has loaded, whatever a screen narrows.
    void loaded(const QList<QByteArray> &servicios)
    {
        // The list's answer has to be in place before the refresh that asks for it. The refresh is
        // then run to its end, so the services are held before a sheet opens and looks for
        // duplicates.
        service.on("GET", kServicios, FakeResponse::json(200, listOf(servicios)));
        runTask(providers.get<ServiciosController>().refresh(true));
    }

    // Prepares the stored service first, then opens the sheet on the same id and fields and waits
    // for the detail, so a flow started afterwards works on a filled form. The json argument is a
    // list of object members without braces, which is why tests can append ",\"id_cliente\":7" to
    // it. The returned pointer is the fixture's own sheet member.
    ServicioSheet *openStored(int id, const QByteArray &json)
    {
        stored(id, json);
        open(servicioDe(id, json));
        waitDetail();
        return sheet;
    }

    // Asks the sheet and the panel separately for their mode, so a panel left over from another
    // stage does not pass as open. The null test on the panel must stay before the call to its
    // mode().
    bool panelAbierto(InlineConfirmMode mode) const
    {
        return sheet->inlineConfirmActivo() && sheet->inlineConfirmMode() == mode && sheet->inlineConfirmPanel()
               && sheet->inlineConfirmPanel()->mode() == mode;
    }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Each test builds its own WfFixture, so no answers or sheet state pass between rows.
// Because the Q_OBJECT class lives in a .cpp, the .moc include at the end is required for it to
// link.
class TstServicioSheetWorkflows : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so sheets and snapshots are built under the same theme
    // setting.
    void initTestCase() { useTheme(false); }

    // The shipper's guide: refusals and checks in their order, each with its text.
    void remitenteChecks_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("answer");
        // Services the controller already holds, written as complete objects; the duplicate search
        // looks among these.
        QTest::addColumn<QList<QByteArray>>("otros");
        // Empty when the flow must end without a toast. It is independent of abre: a warning can
        // be shown while the panel still opens.
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("abre");

        const QByteArray pend = "\"estado_remitente\":\"pendiente\"";
        const QString noCorresponde = QString::fromUtf8(
            "El documento no corresponde a una guía de remitente. Sube la guía correcta en la pestaña Remitente.");
        // Wraps bare members into an accepted answer, so a row shows just the fields its check
        // reads.
        auto map = [](const QByteArray &m) { return "{\"ok\":true,\"extracted_remitente\":{" + m + "}}"; };
        // The answer has both an error and a carrier type. The expected text is about the carrier,
        // which shows that the type is looked at before "Ilegible" is used.
        QTest::newRow("ok false, TRANSPORTISTA wins over the error")
            << pend << QByteArray("{\"ok\":false,\"error\":\"Ilegible\",\"tipo_guia\":\"transportista\"}")
            << QList<QByteArray>()
            << QString::fromUtf8("El documento subido es una guía de TRANSPORTISTA, no de REMITENTE (EG07). Sube la guía "
                                 "remitente correcta en la pestaña Remitente.")
            << false;
        // With no type in the answer, the server's own error becomes the toast unchanged.
        QTest::newRow("ok false with its error") << pend << QByteArray("{\"ok\":false,\"error\":\"Ilegible\"}")
                                                 << QList<QByteArray>() << "Ilegible" << false;
        // With neither type nor error, a fixed text takes the place of the missing reason.
        QTest::newRow("ok false without error")
            << pend << QByteArray("{\"ok\":false}") << QList<QByteArray>()
            << QString::fromUtf8("El documento no es una Guía de Remisión REMITENTE (EG07).") << false;
        // EG07-1 would be an acceptable number by itself; the carrier flag is enough to refuse it.
        QTest::newRow("map says carrier")
            << pend << map("\"numero_guia_remision\":\"EG07-1\",\"es_guia_transportista\":true") << QList<QByteArray>()
            << QString::fromUtf8("El documento subido es una guía de transportista, no de remitente. Sube la guía "
                                 "correcta en la pestaña Remitente.")
            << false;
        // T001-5 lacks the EG07 series a shipper's guide must have, so the general refusal is
        // shown although the server answered ok.
        QTest::newRow("number of another series") << pend << map("\"numero_guia_remision\":\"T001-5\"")
                                                  << QList<QByteArray>() << noCorresponde << false;
        // The number comes under numero_guia_remitente instead of numero_guia_remision. It is good
        // enough to open the panel, but service 9 holding the same EG07-00015 raises no duplicate,
        // because the search does not use the fallback field.
        QTest::newRow("fallback number passes, duplicate not looked for")
            << pend << map("\"numero_guia_remitente\":\"EG07-00015\"")
            << QList<QByteArray>{servicio(9, "\"codigo\":\"EXP-9\",\"numero_guia_remision\":\"EG07-00015\"")}
            << QString() << true;
        // A doubtful series flag is outweighed by a number that starts with EG07, so this row
        // expects a toast and an open panel together.
        QTest::newRow("serie_ok false warns and opens")
            << pend << map("\"numero_guia_remision\":\"EG07-123\",\"serie_ok\":false,\"serie_eg\":\"EG07\"")
            << QList<QByteArray>()
            << QString::fromUtf8("El documento puede tener inconsistencias en la serie detectada, pero el número de "
                                 "guía es válido (EG07).")
            << true;
        // The number is the same EG07-123 as in the row above, but here the series itself is named
        // as T001. A contradicting series refuses the guide, where serie_ok false merely warns.
        QTest::newRow("serie_eg T001 refused") << pend << map("\"numero_guia_remision\":\"EG07-123\",\"serie_eg\":\"T001\"")
                                               << QList<QByteArray>() << noCorresponde << false;
        // Without a number, the guide passes on three fields together: es_guia_remision, a series
        // equal to EG07 whatever its case, and serie_ok true.
        QTest::newRow("no number, eg07 series in lower case")
            << pend << map("\"es_guia_remision\":true,\"serie_eg\":\"eg07\",\"serie_ok\":true") << QList<QByteArray>()
            << QString::fromUtf8("No se pudo extraer el número de guía explícitamente, pero el documento parece ser una "
                                 "guía de remisión válida (EG07).")
            << true;
        // Same as the row above but with serie_ok left out: an absent confirmation counts as none,
        // and the guide is refused.
        QTest::newRow("no number, series not confirmed")
            << pend << map("\"es_guia_remision\":true,\"serie_eg\":\"EG07\"") << QList<QByteArray>() << noCorresponde
            << false;
        // Shared by the next four rows, which differ in the loaded service alone. The number
        // EG07-77 and the RUC 20123456789 are what the duplicate search compares.
        const QByteArray eg = map("\"numero_guia_remision\":\"EG07-77\",\"remitente_ruc\":\"20123456789\"");
        // The match is service 5, the one being edited, so it is not its own duplicate even though
        // eg07-77 equals EG07-77 once case is ignored.
        QTest::newRow("same guide on the edited service")
            << pend << eg << QList<QByteArray>{servicio(5, "\"numero_guia_remision\":\"eg07-77\"")} << QString() << true;
        // The number matches, but 20999999999 differs from the document's 20123456789. The same
        // guide number under another client document is not a duplicate.
        QTest::newRow("other service of another client document")
            << pend << eg
            << QList<QByteArray>{servicio(9, "\"numero_guia_remision\":\"EG07-77\",\"cliente_nro_doc\":\"20999999999\"")}
            << QString() << true;
        // With no client document on the other service there is nothing to tell the two apart, so
        // the equal number decides. The spaces around EG07-77 are ignored, and the service is
        // named by its codigo.
        QTest::newRow("other service without client document")
            << pend << eg << QList<QByteArray>{servicio(9, "\"codigo\":\"EXP-9\",\"numero_guia_remision\":\" EG07-77 \"")}
            << QString::fromUtf8("Esta guía de remisión ya está registrada en el servicio EXP-9.") << false;
        // Both number and client document match. The message uses the trimmed client name and, as
        // service 9 has no codigo here, falls back to "ID 9".
        QTest::newRow("duplicate names the client, else the id")
            << pend << eg
            << QList<QByteArray>{servicio(9, "\"numero_guia_remision\":\"EG07-77\",\"cliente_nombre\":\" ACME \","
                                             "\"cliente_nro_doc\":\"20123456789\"")}
            << QString::fromUtf8("Esta guía de remisión ya está registrada para ACME en el servicio ID 9.") << false;
        // The one row whose stored service names a client. Client 7 has RUC 20123456789 and the
        // document says 20555555555, so the guide is refused and the text quotes both, the
        // document's first.
        QTest::newRow("another client's guide")
            << QByteArray(pend + ",\"id_cliente\":7")
            << map("\"numero_guia_remision\":\"EG07-80\",\"remitente_ruc\":\"20555555555\"") << QList<QByteArray>()
            << QString::fromUtf8("La guía no corresponde al cliente del servicio. RUC en el documento: 20555555555. RUC "
                                 "registrado: 20123456789.")
            << false;
    }

    // Each row opens service 5 over the loaded list, uploads one PDF and gets the row's answer.
    // Refusals are expected as toasts, with no error on the sheet and the busy flag down again.
    void remitenteChecks()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, answer);
        QFETCH(QList<QByteArray>, otros);
        QFETCH(QString, toast);
        QFETCH(bool, abre);
        WfFixture f;
        // Loaded before the sheet opens, because the duplicate rows need the other service to be
        // held by the time the answer is checked.
        f.loaded(otros);
        // A services screen's search must not hide a duplicate.
        f.providers.get<ServiciosController>().setSearch("zzz");
        f.openStored(5, stored);
        f.service.on("POST", kAutoRemitente, FakeResponse::json(200, answer));
        f.chooseFile("guia.pdf", pdfDe("GRR"));
        runTask(f.sheet->autoRemitente());

        // Retried rather than compared once, so a toast that appears shortly after the task ends
        // is still accepted.
        QTRY_COMPARE(lastToast(), toast);
        QCOMPARE(f.panelAbierto(InlineConfirmMode::remitente), abre);
        // The cache is written only when every check passed.
        QCOMPARE(f.sheet->remitenteExtraido().has_value(), abre);
        QVERIFY(!f.sheet->guardando());
        QVERIFY(!f.sheet->error());
        // One request per row, refused or not: the checks judge the server's answer, so the upload
        // has already happened when they run. The id in the query is that of the opened service.
        const QList<FakeRequest> sent = f.service.requestsTo("POST", kAutoRemitente);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QUrlQuery(sent[0].query).queryItemValue("id_servicio"), QStringLiteral("5"));
    }

    // The carrier's guide: prerequisites, refusal and checks.
    void transportistaChecks_data()
    {
        // These members become stored service 5. For the prerequisite rows they decide the outcome
        // before any file is picked.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("abre");

        const QString noCorresponde = QString::fromUtf8(
            "El documento no corresponde a una guía de transportista. Sube la guía correcta en la pestaña Transportista.");
        auto map = [](const QByteArray &m) { return "{\"ok\":true,\"extracted_transportista\":{" + m + "}}"; };
        // An answer that would pass the checks, so the two prerequisite rows can fail just because
        // of the stored service.
        const QByteArray ok = map("\"numero_guia_transportista\":\"T001-88\",\"es_guia_transportista\":true");
        // Number and rate are both present; the pending state alone stops the flow.
        QTest::newRow("shipper's guide pending")
            << QByteArray("\"numero_guia_remision\":\"EG07-000123\",\"estado_remitente\":\"pendiente\",\"id_flete\":3")
            << ok << QString::fromUtf8("Completa Guía Remitente (Documento/Virtual) primero.") << false;
        // The shipper's guide is complete here, so the missing id_flete is what stops the flow.
        // The state is checked in the row above, the rate in this one.
        QTest::newRow("no rate") << QByteArray("\"numero_guia_remision\":\"EG07-1\",\"estado_remitente\":\"completo\"")
                                 << ok << QString::fromUtf8("Selecciona Flete antes de continuar con Transportista.")
                                 << false;
        // The document's kind wins over the error text: "x" is not shown, just as in the shipper's
        // flow.
        QTest::newRow("refused as a shipper's guide")
            << kConRemitente << QByteArray("{\"ok\":false,\"error\":\"x\",\"es_guia_remitente\":true}")
            << QString::fromUtf8("El documento subido es una guía de REMITENTE (EG07), no de TRANSPORTISTA. Sube la guía "
                                 "transportista correcta en la pestaña Transportista.")
            << false;
        // The EG07 series in the number outweighs es_guia_transportista true. The wording differs
        // from the row above, which tells a refusal by the server from one made on an accepted
        // answer.
        QTest::newRow("EG07-55 is a shipper's guide even when flagged carrier")
            << kConRemitente << map("\"numero_guia_transportista\":\"EG07-55\",\"es_guia_transportista\":true")
            << QString::fromUtf8("El documento subido es una guía de remitente, no de transportista. Sube la guía "
                                 "correcta en la pestaña Transportista.")
            << false;
        // A number such as T001-88 is not proof by itself; some field must also say that the
        // document is a carrier's guide.
        QTest::newRow("not recognised as carrier") << kConRemitente << map("\"numero_guia_transportista\":\"T001-88\"")
                                                   << noCorresponde << false;
        // Ends in the same text as the row above, so the toast does not tell which of the two
        // checks refused the guide.
        QTest::newRow("neither number nor citation") << kConRemitente << map("\"tipo_guia\":\" transportista \"")
                                                     << noCorresponde << false;
        // The cited "eg07-000123 " equals the stored EG07-000123 once case and outer spaces are
        // ignored. Here tipo_ok stands in for es_guia_transportista as the sign of a carrier's
        // guide.
        QTest::newRow("citation folded equal")
            << kConRemitente
            << map("\"numero_guia_transportista\":\"T001-88\",\"tipo_ok\":true,\"numero_guia_remitente\":\"eg07-000123 \"")
            << QString() << true;
        // The guide cites EG07-999 while the service holds EG07-000123. The text names the cited
        // number first and the registered one second.
        QTest::newRow("citation of another guide")
            << kConRemitente
            << map("\"numero_guia_transportista\":\"T001-88\",\"tipo_ok\":true,\"numero_guia_remitente\":\"EG07-999\"")
            << QString::fromUtf8("La guía de transportista referencia una guía de remisión diferente (EG07-999) a la "
                                 "registrada en este servicio (EG07-000123). No se puede cargar una guía que no "
                                 "corresponde al mismo servicio.")
            << false;
        // No citation is given, so that check has nothing to compare. The number t001-44 equals
        // the T001-44 of service 9 apart from case, which makes it a duplicate.
        QTest::newRow("duplicate carrier's guide")
            << kConRemitente << map("\"numero_guia_transportista\":\"t001-44\",\"es_guia_transportista\":true")
            << QString::fromUtf8("Esta guía de transportista ya está registrada en el servicio EXP-9.") << false;
    }

    // Mirrors the shipper's test, with one more thing to tell apart: rows stopped by a
    // prerequisite must not reach the picker or the server, the others must reach each exactly
    // once.
    void transportistaChecks()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        QFETCH(bool, abre);
        WfFixture f;
        // The same other service for every row. Its T001-44 matches the duplicate row alone; the
        // other rows that give a number use T001-88 or EG07-55.
        f.loaded({servicio(9, "\"codigo\":\"EXP-9\",\"numero_guia_transportista\":\"T001-44\"")});
        f.providers.get<ServiciosController>().setSearch("zzz");
        f.openStored(5, stored);
        f.service.on("POST", kAutoTransportista, FakeResponse::json(200, answer));
        f.chooseFile("grt.pdf", pdfDe("GRT"));
        runTask(f.sheet->autoTransportista());

        QTRY_COMPARE(lastToast(), toast);
        QCOMPARE(f.panelAbierto(InlineConfirmMode::transportista), abre);
        QCOMPARE(f.sheet->transportistaExtraido().has_value(), abre);
        QVERIFY(!f.sheet->guardando());
        QVERIFY(!f.sheet->error());
        // Prerequisites stop the flow before the picker.
        const bool prerrequisito = toast.startsWith("Completa") || toast.startsWith("Selecciona");
        // Counts picks and requests separately, so a flow that opened the picker and then stopped
        // on a prerequisite would fail here even without an upload.
        QCOMPARE(f.picks, prerrequisito ? 0 : 1);
        QCOMPARE(f.service.requestsTo("POST", kAutoTransportista).size(), prerrequisito ? 0 : 1);
    }

    // A new service: the proposal adopts the answer's id, fills the form and
    // opens the panel in the shipper's tab; cancelling empties the stage.
    void remitenteUploadOpensPanelInItsTab()
    {
        WfFixture f;
        // Opens the sheet with no stored service, so there is no id to send and the answer has to
        // supply one.
        f.open(std::nullopt);
        const QByteArray pdf = pdfDe("GRR EG07-4567");
        // The document's RUC is that of the suggested client 7, so the proposal can be adopted
        // without an ownership refusal.
        f.service.on("POST", kAutoRemitente,
                     FakeResponse::json(200, "{\"ok\":true,\"id_servicio\":41,\"suggested_id_cliente\":7,"
                                             "\"extracted_remitente\":{\"numero_guia_remision\":\"EG07-4567\","
                                             "\"remitente_ruc\":\"20123456789\",\"punto_partida\":\"LIMA\","
                                             "\"material\":\"CEMENTO\"}}"));
        f.chooseFile("guia.pdf", pdf);
        runTask(f.sheet->autoRemitente());

        // A new service must leave id_servicio out of the query altogether, not send it empty.
        // After the answer the sheet holds id 41.
        QCOMPARE(QUrlQuery(f.service.requestsTo("POST", kAutoRemitente)[0].query).hasQueryItem("id_servicio"), false);
        QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(41));
        // The code is built from the guide number: the part after the series in EG07-4567 gives
        // EXP-4567.
        QCOMPARE(f.sheet->codigoCtrl().text(), QStringLiteral("EXP-4567"));
        QCOMPARE(f.sheet->origenCtrl().text(), QStringLiteral("LIMA"));
        QCOMPARE(f.sheet->idCliente(), std::optional<qint64>(7));
        QCOMPARE(f.sheet->remitenteFlujo(), std::optional<QString>("automatico"));
        QVERIFY(f.panelAbierto(InlineConfirmMode::remitente));
        InlineConfirmPanel *panel = f.sheet->inlineConfirmPanel();
        QCOMPARE(panel->extra().value("numero_guia_remision").toString(), QStringLiteral("EG07-4567"));
        // The answer had no serie_eg; it is taken from the number, EG07-4567 giving EG07. The
        // shipper's map is therefore completed before the panel gets it, whereas the carrier's is
        // passed on as received.
        QCOMPARE(panel->extra().value("serie_eg").toString(), QStringLiteral("EG07"));
        // The preview holds the very bytes that were picked, along with the file's path, since a
        // PDF needs no conversion.
        QCOMPARE(panel->filePreview()->bytes, pdf);
        QCOMPARE(panel->filePreview()->path, std::optional<QString>("/tmp/guia.pdf"));
        QCOMPARE(panel->headerTitle(), QStringLiteral("Confirmar datos"));
        ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
        // Checks the widget tree, not the selected tab: the panel has to be built inside its own
        // stage.
        QVERIFY(tab->isAncestorOf(panel));

        // A rebuild keeps the same live panel.
        f.sheet->onPesoTrioFieldChanged(std::nullopt);
        // Compares pointers, so a replacement panel with equal contents would fail. Replacing it
        // would lose what the user has typed into it.
        QCOMPARE(f.sheet->inlineConfirmPanel(), panel);

        // The panel must not be used after this click: the sheet no longer has it, and the
        // extraction and file bytes are dropped with it. Showing another stage's panel, by
        // contrast, keeps the held extraction.
        panel->cancelButton()->click();
        QVERIFY(!f.sheet->inlineConfirmActivo());
        QVERIFY(!f.sheet->inlineConfirmPanel());
        QVERIFY(!f.sheet->remitenteExtraido());
        QVERIFY(!f.sheet->remitenteArchivoBytes());
    }

    // The carrier's panel gets the extracted map as it came.
    void transportistaUploadOpensPanelWithTheMapAsReceived()
    {
        WfFixture f;
        f.openStored(5, kConRemitente);
        // otro_dato is there to show that fields beyond the guide's number and type also get
        // through. Comparing whole objects below catches both a dropped and an added member.
        const QByteArray map = "{\"numero_guia_transportista\":\"T001-88\",\"tipo_ok\":true,\"otro_dato\":\"x\"}";
        f.service.on("POST", kAutoTransportista,
                     FakeResponse::json(200, "{\"ok\":true,\"extracted_transportista\":" + map + "}"));
        f.chooseFile("grt.pdf", pdfDe("GRT"));
        runTask(f.sheet->autoTransportista());

        QVERIFY(f.panelAbierto(InlineConfirmMode::transportista));
        QCOMPARE(f.sheet->inlineConfirmPanel()->extra(), objetoDe(map));
        QCOMPARE(f.sheet->modoTransportista(), QStringLiteral("automatico"));
        // The choice of mode follows from the upload itself; the test never picks "automatico" by
        // hand, yet the panel lands in the carrier's tab.
        QVERIFY(f.sheet->transportistaTab()->isAncestorOf(f.sheet->inlineConfirmPanel()));
        QCOMPARE(QUrlQuery(f.service.requestsTo("POST", kAutoTransportista)[0].query).queryItemValue("id_servicio"),
                 QStringLiteral("5"));
    }

    // The ticket's map: raw entry and exit weights, number and date.
    void ticketMap_data()
    {
        // ticket is the interpreted answer and raw the reading behind it. The rows show which of
        // the two supplies each field and when weights are converted.
        QTest::addColumn<QByteArray>("ticket");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("bruto");
        QTest::addColumn<QString>("tara");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("unidad");
        QTest::addColumn<QDate>("fecha");

        // Mixes a numeric weight, a weight written as text and a padded number, so all three forms
        // must be read from the raw map.
        const QByteArray raw = "{\"peso_ingreso_kg\":32500,\"peso_salida_kg\":\"12500\",\"numero\":\" T-77 \"}";
        // No unit is given, so TN is assumed and the raw kilograms are divided by 1000: 32500
        // gives 32.5 and 12500 gives 12.5. The date is read day first, 5/3/2025 being 5 March.
        QTest::newRow("kilograms become tonnes") << QByteArray("{\"fecha_ticket_peso\":\"5/3/2025\"}") << raw << "32.5"
                                                 << "12.5" << "T-77" << "TN" << QDate(2025, 3, 5);
        // The unit is accepted in lower case and stored as KG, and then 32500 and 12500 stay
        // undivided. No date was sent, so none is expected.
        QTest::newRow("KG keeps kilograms") << QByteArray("{\"unidad_ticket\":\"kg\"}") << raw << "32500"
                                            << "12500" << "T-77" << "KG" << QDate();
        // 80 is left as it is under TN instead of becoming 0.08, so conversion depends on the size
        // of the value too. Without an exit weight the tare stays empty, and the date in
        // year-first form sets no date.
        QTest::newRow("small TN value stays")
            << QByteArray("{\"numero_ticket_peso\":\"N-1\",\"fecha_ticket_peso\":\"2025-03-05\"}")
            << QByteArray("{\"peso_ingreso_kg\":80}") << "80" << QString() << "N-1" << "TN" << QDate();
        // The interpreted 30 and 10 are used instead of the raw 32.5 and 12.5. The choice is made
        // field by field: the number is missing in ticket and still comes from raw as T-77.
        QTest::newRow("extracted weights win over raw")
            << QByteArray("{\"peso_bruto_kg\":\"30\",\"peso_tara_kg\":\"10\",\"peso_ticket\":\"20\"}") << raw << "30"
            << "10" << "T-77" << "TN" << QDate();
    }

    // Checks that one reading reaches three places alike: the form's fields, the map handed to the
    // panel and the held extraction. A change to just one of them fails here.
    void ticketMap()
    {
        QFETCH(QByteArray, ticket);
        QFETCH(QByteArray, raw);
        QFETCH(QString, bruto);
        QFETCH(QString, tara);
        QFETCH(QString, numero);
        QFETCH(QString, unidad);
        QFETCH(QDate, fecha);
        WfFixture f;
        f.openStored(5, kConRemitente);
        // Unlike the guides' answers this one has no ok member; the two maps are enough for the
        // ticket flow to open its panel.
        f.service.on("POST", kAutoTicket,
                     FakeResponse::json(200, "{\"extracted_ticket\":" + ticket + ",\"extracted_ticket_raw\":" + raw + "}"));
        const QByteArray pdf = pdfDe("TICKET");
        f.chooseFile("ticket.pdf", pdf);
        runTask(f.sheet->autoTicketAdjunto());

        QVERIFY(f.panelAbierto(InlineConfirmMode::ticket));
        QCOMPARE(f.sheet->pesoBrutoCtrl().text(), bruto);
        QCOMPARE(f.sheet->pesoTaraCtrl().text(), tara);
        QCOMPARE(f.sheet->numeroTicketCtrl().text(), numero);
        QCOMPARE(f.sheet->unidadTicket(), unidad);
        // A missing date is turned into a null QDate, so rows without one can be compared with the
        // same line.
        QCOMPARE(f.sheet->fechaTicket().value_or(QDate()), fecha);
        const QJsonObject extra = f.sheet->inlineConfirmPanel()->extra();
        // Goes through QVariant so that the weight compares equal whether the map holds it as a
        // number or as text.
        QCOMPARE(extra.value("peso_bruto_kg").toVariant().toString(), bruto);
        QCOMPARE(extra.value("numero_ticket_peso").toString(), numero);
        QCOMPARE(f.sheet->ticketExtraido()->numeroTicketPeso, std::optional<QString>(numero));
        // The raw map is kept untouched, with its kilograms and its padded number, even when the
        // form shows converted values.
        QCOMPARE(f.sheet->ticketExtraidoRaw(), std::optional<QJsonObject>(objetoDe(raw)));
        QCOMPARE(*f.sheet->ticketArchivoBytes(), pdf);
        QVERIFY(f.sheet->ticketTab()->inlineHost()->isAncestorOf(f.sheet->inlineConfirmPanel()));
        QVERIFY(!f.sheet->guardando());
        QCOMPARE(QUrlQuery(f.service.requestsTo("POST", kAutoTicket)[0].query).queryItemValue("id_servicio"),
                 QStringLiteral("5"));
    }

    // A proposal that does not come in time leaves the user typing the data.
    void ticketFallsBackToManualAfterTimeout()
    {
        WfFixture f;
        // Takes the current deadlines, shortens just the ticket's and puts them back before the
        // upload starts. The 300 ms keep the test short, and the other requests keep their usual
        // limits.
        ServiciosDeadlines d = f.providers.get<ServiciosRepository>().deadlines();
        d.ticket = std::chrono::milliseconds(300);
        f.providers.get<ServiciosRepository>().setDeadlines(d);
        f.openStored(5, kConRemitente);
        // The server never answers, so the deadline is the one way the flow can end.
        f.service.on("POST", kAutoTicket, FakeResponse::never());
        f.chooseFile("ticket.pdf", pdfDe("TICKET"));
        runTask(f.sheet->autoTicketAdjunto());

        QVERIFY(f.panelAbierto(InlineConfirmMode::ticket));
        // The panel gets an empty map, while the held extraction exists with nothing but the
        // default unit TN. The user is therefore in the ticket stage with blank data to complete.
        QCOMPARE(f.sheet->inlineConfirmPanel()->extra(), QJsonObject());
        QCOMPARE(f.sheet->ticketExtraido()->unidadTicket, std::optional<QString>("TN"));
        QVERIFY(!f.sheet->ticketExtraido()->numeroTicketPeso);
        QTRY_COMPARE(lastToast(), QStringLiteral("No se pudieron extraer datos del archivo. Ingresa los datos manualmente."));
        // For the ticket a timeout is not an error: the toast explains it and manual entry goes
        // on.
        QVERIFY(!f.sheet->error());
        QVERIFY(!f.sheet->guardando());
        // Nothing extracted is typed in for the user.
        QVERIFY(f.sheet->numeroTicketCtrl().text().isEmpty());
        QVERIFY(f.sheet->pesoTicketCtrl().text().isEmpty());
    }

    // Attached without extraction: a guide image becomes one A4 page, a PDF stays as it is.
    void attachOnly_data()
    {
        // Selects which of the two attach-only flows the row runs; picked is the name chosen by
        // the user and kept the one the sheet must hold afterwards.
        QTest::addColumn<bool>("transportista");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("imagen");
        QTest::addColumn<QString>("kept");

        // The image is recognised despite its upper-case extension, which is replaced: scan.PNG
        // becomes scan.pdf.
        QTest::newRow("image to A4") << false << "scan.PNG" << true << "scan.pdf";
        // Nothing is left of .png once the extension is removed, so a default name is used.
        QTest::newRow("only an extension") << false << ".png" << true << "guia_remitente.pdf";
        // A PDF keeps its bytes and its name, including the case of the extension.
        QTest::newRow("PDF kept") << false << "GUIA.PDF" << false << "GUIA.PDF";
        // Just the last extension is replaced, so foto.jpg.png becomes foto.jpg.pdf.
        QTest::newRow("carrier's image") << true << "foto.jpg.png" << true << "foto.jpg.pdf";
        QTest::newRow("carrier's PDF") << true << "grt.pdf" << false << "grt.pdf";
    }

    // Runs the flow the row selects and checks that file, name and panel agree, without an
    // extraction behind them.
    void attachOnly()
    {
        QFETCH(bool, transportista);
        QFETCH(QString, picked);
        QFETCH(bool, imagen);
        QFETCH(QString, kept);
        WfFixture f;
        f.openStored(5, kConRemitente + ",\"id_cliente\":7");
        // Real image bytes are needed here, because the conversion has to decode them.
        const QByteArray bytes = imagen ? pngDe(Qt::darkGreen) : pdfDe("GUIA");
        f.chooseFile(picked, bytes);
        runTask(transportista ? f.sheet->adjuntarGuiaTransportistaSinOcr() : f.sheet->adjuntarGuiaRemitenteSinOcr());

        const InlineConfirmMode mode = transportista ? InlineConfirmMode::transportista : InlineConfirmMode::remitente;
        QVERIFY(f.panelAbierto(mode));
        const std::optional<InlineFilePreview> preview = f.sheet->inlineConfirmPreview();
        QCOMPARE(preview->fileName, kept);
        // The path is given just when the preview is the picked file itself. A converted image
        // exists in memory alone, and pointing at the original picture would show something other
        // than the PDF that is kept.
        QCOMPARE(preview->path.has_value(), !imagen);
        if (imagen) {
            QVERIFY(preview->bytes.startsWith("%PDF"));
            QCOMPARE(pdfPaginas(preview->bytes), 1);
        } else {
            QCOMPARE(preview->bytes, bytes);
        }
        QCOMPARE(transportista ? f.sheet->transportistaSoloAdjunto() : f.sheet->remitenteSoloAdjunto(), true);
        const std::optional<QString> nombre =
            transportista ? f.sheet->transportistaArchivoNombre() : f.sheet->remitenteArchivoNombre();
        QCOMPARE(nombre, std::optional<QString>(kept));
        QCOMPARE(f.sheet->inlineConfirmPanel()->extra(), QJsonObject());
        // The title depends on the stage as well: the shipper's panel announces manual entry,
        // while the carrier's keeps its usual title even though nothing was extracted.
        QCOMPARE(f.sheet->inlineConfirmPanel()->headerTitle(),
                 transportista ? QString::fromUtf8("Datos extraídos de la guía") : QStringLiteral("Adjuntar y completar a mano"));
        QVERIFY(f.service.requestsTo("POST", kAutoRemitente).isEmpty());
        QVERIFY(!f.sheet->guardando());
    }

    // An attach-only ticket empties the ticket fields first; a cancel leaves them empty.
    void ticketAttachOnlyResetsFields()
    {
        WfFixture f;
        // OLD comes from the stored service, and the 9 set below is entered in the open form.
        // Clearing must reach both kinds of value.
        f.openStored(5, kConRemitente + ",\"numero_ticket_peso\":\"OLD\",\"estado_ticket_peso\":\"pendiente\"");
        f.sheet->pesoBrutoCtrl().setText("9");
        f.chooseFile("t.pdf", pdfDe("T"));
        runTask(f.sheet->adjuntarTicketSinOcr());
        QVERIFY(f.panelAbierto(InlineConfirmMode::ticket));
        QVERIFY(f.sheet->ticketSoloAdjunto());
        QCOMPARE(f.sheet->numeroTicketCtrl().text(), QString());
        QCOMPARE(f.sheet->pesoBrutoCtrl().text(), QString());
        // Cancels through the panel's handler directly. File and attach-only mark go with it, but
        // OLD does not come back: the clearing done at the start is not undone.
        f.sheet->inlineConfirmPanel()->handleInlineCancel();
        QVERIFY(!f.sheet->inlineConfirmActivo());
        QVERIFY(!f.sheet->ticketArchivoBytes());
        QVERIFY(!f.sheet->ticketSoloAdjunto());
        QCOMPARE(f.sheet->numeroTicketCtrl().text(), QString());
    }

    // Reopening a held extraction; a stale panel of another stage gives way.
    void cachedShipperExtractionReopens()
    {
        WfFixture f;
        f.openStored(5, "\"estado_remitente\":\"pendiente\"");
        f.service.on("POST", kAutoRemitente,
                     FakeResponse::json(200, "{\"ok\":true,\"extracted_remitente\":{\"numero_guia_remision\":\"EG07-9\"}}"));
        f.chooseFile("g.pdf", pdfDe("G"));
        runTask(f.sheet->autoRemitente());
        // Another stage's panel overwrites the panel fields but not this stage's cache.
        f.chooseFile("t.pdf", pdfDe("T"));
        // Puts a ticket panel in place directly, without running the ticket flow, so the panel
        // changes stage while the shipper's extraction stays held.
        f.sheet->setupInlineConfirm(QJsonObject(), InlineFilePreview{"t.pdf", pdfDe("T"), std::nullopt}, GuiaExtracted(),
                                    InlineConfirmMode::ticket);
        QVERIFY(f.sheet->remitenteExtraido());
        QVERIFY(!f.panelAbierto(InlineConfirmMode::remitente));
        // The held extraction is offered again on its tab, with its summary.
        ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
        // Visibility is asked relative to the tab, so the check holds even when that tab is not
        // the one on screen.
        QVERIFY(tab->usarCacheButton()->isVisibleTo(tab));
        const QList<InlineExtractionSummary *> resumenes = tab->findChildren<InlineExtractionSummary *>();
        QCOMPARE(resumenes.size(), 1);
        QVERIFY(resumenes[0]->isVisibleTo(tab));
        tab->usarCacheButton()->click();
        // The click merely starts the reopening, so the panel is waited for. Calling the same
        // action again below, with the panel already open, must leave it open.
        QTRY_VERIFY(f.panelAbierto(InlineConfirmMode::remitente));
        runTask(f.sheet->useCachedGuiaRemitente());
        QVERIFY(f.panelAbierto(InlineConfirmMode::remitente));
        // The reopened preview works from the held bytes and has no file path, even though the
        // first upload was a PDF picked from disk.
        QVERIFY(!f.sheet->inlineConfirmPreview()->path);
        QCOMPARE(f.sheet->inlineConfirmExtra()->value("numero_guia_remision").toString(), QStringLiteral("EG07-9"));
    }

    // Failures end the flow with the error and without the busy flag.
    void failuresEndTheFlow()
    {
        WfFixture f;
        f.openStored(5, kConRemitente);
        // The detail text must reach the user inside the sheet's error, after the flow's name and
        // the status code.
        f.service.on("POST", kAutoRemitente, FakeResponse::json(500, "{\"detail\":\"OCR caído\"}"));
        f.chooseFile("g.pdf", pdfDe("G"));
        runTask(f.sheet->autoRemitente());
        QVERIFY(f.sheet->error());
        QVERIFY2(f.sheet->error()->contains(QString::fromUtf8("Automático remitente falló (500): OCR caído")),
                 qPrintable(*f.sheet->error()));
        QVERIFY(!f.sheet->guardando());
        QVERIFY(!f.sheet->inlineConfirmActivo());
        // The failure is in the error banner alone; repeating it as a toast would report it twice.
        QCOMPARE(lastToast(), QString());

        // A picture that is not one cannot become a PDF.
        f.chooseFile("roto.png", QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
        runTask(f.sheet->adjuntarGuiaRemitenteSinOcr());
        // Starting with the conversion text also shows that the earlier 500 message has been
        // replaced, as this is the same sheet.
        QVERIFY(f.sheet->error()->startsWith(QString::fromUtf8("No se pudo convertir la imagen a PDF: ")));
        QVERIFY(!f.sheet->remitenteSoloAdjunto());
        QVERIFY(!f.sheet->guardando());
        QVERIFY(!f.sheet->inlineConfirmActivo());
    }

    // A picture that cannot become a PDF: its failure worded once in the
    // banner, never toasted, the flow ended and the attach-only mark dropped.
    void unconvertiblePictureWordedOnce_data()
    {
        QTest::addColumn<bool>("remitente");
        QTest::newRow("shipper's guide") << true;
        QTest::newRow("carrier's guide") << false;
    }

    // Both attach-only flows must report a failed conversion the same way and leave no trace of
    // the attempt.
    void unconvertiblePictureWordedOnce()
    {
        QFETCH(bool, remitente);
        WfFixture f;
        f.openStored(5, kConRemitente);
        // The 8 bytes of the PNG signature followed by the 10 of "not really" make the length of
        // 18. The file looks like a PNG from its start but cannot be decoded.
        f.chooseFile("roto.png", QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
        // Created before the flow runs, so a toast shown at any point of it is recorded, not just
        // the last one.
        ToastLog shown;
        runTask(remitente ? f.sheet->adjuntarGuiaRemitenteSinOcr() : f.sheet->adjuntarGuiaTransportistaSinOcr());
        const QString prefijo = QString::fromUtf8("No se pudo convertir la imagen a PDF: ");
        QVERIFY(f.sheet->error());
        // Counting the prefix catches an error that is wrapped a second time on its way up, which
        // startsWith alone would accept.
        QVERIFY2(f.sheet->error()->startsWith(prefijo) && f.sheet->error()->count(prefijo) == 1,
                 qPrintable(*f.sheet->error()));
        QCOMPARE(shown.shown(), QStringList());
        QVERIFY(!(remitente ? f.sheet->remitenteSoloAdjunto() : f.sheet->transportistaSoloAdjunto()));
        QVERIFY(!f.sheet->guardando());
        QVERIFY(!f.sheet->inlineConfirmActivo());
        // The conversion comes before anything is sent, so its failure must leave the server
        // without a single write.
        QVERIFY(f.writes().isEmpty());
    }

    // The end of the login while a proposal waits stops the flow silently:
    // no error, no toast, no panel (the ticket opens no manual one), not busy.
    void loginEndingMidFlowIsSilent_data()
    {
        // The stage travels as an int and is cast back in the test, so the enum needs no metatype
        // of its own to serve as a column.
        QTest::addColumn<int>("stage");
        QTest::newRow("shipper's guide") << int(InlineConfirmMode::remitente);
        QTest::newRow("carrier's guide") << int(InlineConfirmMode::transportista);
        QTest::newRow("weight ticket") << int(InlineConfirmMode::ticket);
    }

    void loginEndingMidFlowIsSilent()
    {
        QFETCH(int, stage);
        const auto mode = InlineConfirmMode(stage);
        WfFixture f;
        f.openStored(5, kConRemitente);
        // Path and flow below are chosen by the same mode and must stay paired; otherwise the held
        // answer would wait for a request that never comes.
        const QString path = mode == InlineConfirmMode::remitente       ? kAutoRemitente
                             : mode == InlineConfirmMode::transportista ? kAutoTransportista
                                                                        : kAutoTicket;
        // The answer is held back so that the login can end while the flow is waiting for it.
        f.service.on("POST", path, FakeResponse::json(200, "{\"ok\":true}").heldBack());
        f.chooseFile("doc.pdf", pdfDe("DOC"));
        // Set up before the flow starts, since the request may be held as soon as the flow runs.
        QSignalSpy held(&f.service, &FakeService::requestHeld);
        QCoro::Task<void> running = mode == InlineConfirmMode::remitente       ? f.sheet->autoRemitente()
                                    : mode == InlineConfirmMode::transportista ? f.sheet->autoTransportista()
                                                                               : f.sheet->autoTicketAdjunto();
        // wait() notices just a signal emitted while it waits. If the request was held before
        // that, the count decides instead.
        QVERIFY(held.wait(5000) || f.service.heldCount() == 1);
        // Confirms that the flow really is under way; without this, a flow that had never started
        // would pass the silent checks below.
        QVERIFY(f.sheet->guardando());
        // Aborting the scope stands for the end of the login. The held answer is never released,
        // so the flow can end through the abort alone, and the task is then run out before the
        // sheet is read.
        f.providers.abortScope()->abort();
        runTask(std::move(running));
        QVERIFY(!f.sheet->guardando());
        QVERIFY(!f.sheet->error());
        QVERIFY(!f.sheet->inlineConfirmActivo());
        QCOMPARE(lastToast(), QString());
    }

    // The service the carrier's flows create first: a failure is reported, never left hanging.
    void carrierFlowsReportAFailedCreation_data()
    {
        QTest::addColumn<bool>("ocr");
        QTest::newRow("with extraction") << true;
        QTest::newRow("attach only") << false;
    }

    // Both carrier flows need a service id, the attach-only one included, so each must create the
    // service first and stop when that fails.
    void carrierFlowsReportAFailedCreation()
    {
        QFETCH(bool, ocr);
        WfFixture f;
        f.openStored(5, kConRemitente);
        // The sheet is opened with a complete shipper's guide to get past the prerequisites, and
        // then loses its id so that the flow has to create a service.
        f.sheet->form().setIdServicio(std::nullopt);
        f.service.on("POST", kServicios, FakeResponse::json(500, "{\"detail\":\"sin cupo\"}"));
        f.chooseFile("grt.pdf", pdfDe("GRT"));
        runTask(ocr ? f.sheet->autoTransportista() : f.sheet->adjuntarGuiaTransportistaSinOcr());
        QVERIFY(f.sheet->error());
        QVERIFY2(f.sheet->error()->contains(QString::fromUtf8("Crear servicio falló (500): sin cupo")),
                 qPrintable(*f.sheet->error()));
        QVERIFY(!f.sheet->guardando());
        QVERIFY(!f.sheet->inlineConfirmActivo());
        // The picked file is not kept and no extraction is requested: a guide has nowhere to go
        // without a service.
        QVERIFY(!f.sheet->transportistaArchivoBytes());
        QVERIFY(f.service.requestsTo("POST", kAutoTransportista).isEmpty());
    }

    // While a flow runs every other upload returns at once.
    void busyFlowsReturnAtOnce()
    {
        WfFixture f;
        f.openStored(5, kConRemitente);
        // Held back so that the first flow stays busy while the others are tried.
        f.service.on("POST", kAutoRemitente,
                     FakeResponse::json(200, "{\"ok\":true,\"extracted_remitente\":{\"numero_guia_remision\":\"EG07-2\"}}")
                         .heldBack());
        f.chooseFile("g.pdf", pdfDe("G"));
        QCoro::Task<void> running = f.sheet->autoRemitente();
        // Created after the flow has started, so the signal may already have passed; the held
        // count in the next check covers that case.
        QSignalSpy held(&f.service, &FakeService::requestHeld);
        QVERIFY(held.wait(5000) || f.service.heldCount() == 1);
        QVERIFY(f.sheet->guardando());
        QVERIFY(!f.sheet->remitenteTab()->subirButton()->isEnabled());
        // Taken after the first flow has picked its file, so any increase comes from the calls
        // below.
        const int picks = f.picks;
        // The methods are called directly, past the disabled button, which shows that the flows
        // themselves refuse to run while another is busy.
        runTask(f.sheet->autoTransportista());
        runTask(f.sheet->adjuntarGuiaRemitenteSinOcr());
        runTask(f.sheet->autoTicketAdjunto());
        runTask(f.sheet->adjuntarTicketSinOcr());
        QCOMPARE(f.picks, picks);
        // The first flow must still finish normally and open its panel: the refused calls may not
        // clear its busy flag or change its stage.
        f.service.releaseHeld();
        runTask(std::move(running));
        QVERIFY(!f.sheet->guardando());
        QVERIFY(f.panelAbierto(InlineConfirmMode::remitente));
    }

    // The panel grows with its form over 300 ms instead of jumping.
    void panelFollowsItsFormHeight()
    {
        WfFixture f;
        f.openStored(5, kConRemitente);
        // The carrier's tab has to be the current one, or the panel would never become visible.
        f.sheet->goToTab(2);
        f.sheet->pickTransportistaChoice("automatico");
        f.sheet->setupInlineConfirm(QJsonObject(), InlineFilePreview{"g.pdf", pdfDe("G"), std::nullopt},
                                    GuiaExtracted(), InlineConfirmMode::transportista);
        InlineConfirmPanel *panel = f.sheet->inlineConfirmPanel();
        QTRY_VERIFY(panel->isVisible());
        // The opening animation must be over before the height is read, or the starting value
        // would be one of its intermediate heights.
        QTRY_VERIFY(panel->sizeAnimation()->state() == QAbstractAnimation::Stopped);
        const int antes = panel->height();
        QCOMPARE(antes, panel->alturaObjetivo());
        // Shared between the test and the builder, which the panel stores and calls later.
        auto builds = std::make_shared<int>(0);
        panel->setFormBuilder([builds](InlineConfirmPanel &, QWidget *slot) {
            ++*builds;
            // The panel may call the builder several times on the same slot. The call is counted
            // each time, but the field is added once, so the height grows by 200 and not by a
            // multiple of it.
            if (slot->layout())
                return;
            auto *column = new QVBoxLayout(slot);
            column->setContentsMargins(0, 0, 0, 0);
            auto *campo = new QWidget(slot);
            campo->setFixedHeight(200);
            column->addWidget(campo);
        });
        // The target is waited for because the new form's height is known only after layout. From
        // there the animation must run towards that same target.
        QTRY_VERIFY(panel->alturaObjetivo() >= antes + 200);
        QCOMPARE(panel->sizeAnimation()->duration(), 300);
        QCOMPARE(panel->sizeAnimation()->easingCurve().type(), QEasingCurve::Linear);
        QCOMPARE(panel->sizeAnimation()->endValue().toInt(), panel->alturaObjetivo());
        QTRY_VERIFY_WITH_TIMEOUT(panel->sizeAnimation()->state() == QAbstractAnimation::Stopped, 5000);
        QCOMPARE(panel->height(), panel->alturaObjetivo());

        // The same confirmation again: the live panel stays and its form is built anew.
        const int antesBuilds = *builds;
        // Repeats the confirmation with the same stage and preview. The pointer has to stay the
        // same while the build counter rises: the form is renewed inside the live panel.
        f.sheet->setupInlineConfirm(QJsonObject(), f.sheet->inlineConfirmPreview(), GuiaExtracted(),
                                    InlineConfirmMode::transportista);
        QCOMPARE(f.sheet->inlineConfirmPanel(), panel);
        QVERIFY(*builds > antesBuilds);
    }

    // Takes three pictures: the carrier's panel, the ticket's panel on the same sheet, and a
    // shipper's photo at phone width. Each is taken after thumbnail and animation have settled, as
    // an unfinished one would make pictures differ between runs.
    void snapshots()
    {
        WfFixture f;
        f.pages.window.resize(1280, 900);
        f.openStored(5, kConRemitente + ",\"estado_ticket_peso\":\"pendiente\"");
        f.service.on("POST", kAutoTransportista,
                     FakeResponse::json(200, "{\"ok\":true,\"extracted_transportista\":{\"numero_guia_transportista\":"
                                             "\"T001-88\",\"tipo_ok\":true,\"transportista_razon_social\":\"TRANSPORTES "
                                             "SUR SAC\",\"placa_principal\":\"ABC-123\"}}"));
        f.chooseFile("grt.pdf", pdfDe("GUIA TRANSPORTISTA T001-88"));
        runTask(f.sheet->autoTransportista());
        f.sheet->goToTab(2);
        InlineConfirmPanel *panel = f.sheet->inlineConfirmPanel();
        // The PDF thumbnail arrives later than the panel, so it gets up to 10 seconds before the
        // picture is taken.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->pdfThumbPending(), 10000);
        QTRY_VERIFY(panel->isVisible());
        QTRY_VERIFY(panel->sizeAnimation()->state() == QAbstractAnimation::Stopped);
        saveSnapshot(&f.pages.window, QStringLiteral("servicio_workflows_transportista_panel"));

        // Runs a second flow on the sheet whose carrier panel is still open, to show that the
        // ticket takes its place.
        f.service.on("POST", kAutoTicket,
                     FakeResponse::json(200, "{\"extracted_ticket\":{\"numero_ticket_peso\":\"T-77\",\"peso_ticket\":"
                                             "\"20\",\"fecha_ticket_peso\":\"05/03/2025\"}}"));
        f.chooseFile("ticket.pdf", pdfDe("TICKET T-77"));
        runTask(f.sheet->autoTicketAdjunto());
        f.sheet->goToTab(3);
        // The panel is fetched from the sheet again instead of using the earlier pointer, which
        // belongs to the carrier's stage and may no longer be valid.
        QTRY_VERIFY(f.sheet->inlineConfirmPanel() && f.sheet->inlineConfirmPanel()->isVisible());
        // One panel at a time: the carrier's gave way.
        QVERIFY(f.sheet->ticketTab()->isAncestorOf(f.sheet->inlineConfirmPanel()));
        QVERIFY(!f.sheet->transportistaTab()->isAncestorOf(f.sheet->inlineConfirmPanel()));
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet->inlineConfirmPanel()->pdfThumbPending(), 10000);
        QTRY_VERIFY(f.sheet->inlineConfirmPanel()->sizeAnimation()->state() == QAbstractAnimation::Stopped);
        // The full target height must be reached, or the picture would show the ticket's form cut
        // off.
        QCOMPARE(f.sheet->inlineConfirmPanel()->height(), f.sheet->inlineConfirmPanel()->alturaObjetivo());
        saveSnapshot(&f.pages.window, QStringLiteral("servicio_workflows_ticket_panel"));

        // A shipper's guide photo attached by hand, on a phone's width.
        WfFixture g;
        g.pages.window.resize(390, 844);
        g.openStored(6, "\"estado_remitente\":\"pendiente\"");
        g.sheet->goToTab(1);
        // An image this time, so the thumbnail below is drawn from the converted PDF and not from
        // the picked file.
        g.chooseFile("foto guia.png", pngDe(QColor(200, 170, 120)));
        runTask(g.sheet->adjuntarGuiaRemitenteSinOcr());
        InlineConfirmPanel *rem = g.sheet->inlineConfirmPanel();
        QVERIFY(rem);
        QTRY_VERIFY(rem->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!rem->pdfThumbPending(), 10000);
        QTRY_VERIFY(rem->sizeAnimation()->state() == QAbstractAnimation::Stopped);
        QCOMPARE(rem->headerTitle(), QStringLiteral("Adjuntar y completar a mano"));
        saveSnapshot(&g.pages.window, QStringLiteral("servicio_workflows_remitente_adjunto_390"));
    }
};

// Stands inside the namespace, so the test class can be named without qualifying it.
KORVAN_UI_TEST_MAIN(TstServicioSheetWorkflows)

} // namespace tst_servicio_sheet_workflows

#include "tst_servicio_sheet_workflows.moc"
