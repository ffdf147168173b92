/*
 * Drives the sheet that issues a credit note against an invoice, from loading motives and series
 * to the request body and what happens when the answer is lost. A fake service answers the
 * requests, a manual clock moves the waits, and the fixture joins both to the real repository and
 * API classes. Before sending, the sheet reads the client's notes of that day as a snapshot; if no
 * answer comes, it reads them again and looks for a new note against the same document. Tests wait
 * until a sheet is ready before they touch it, and declare the fixture first so that the sheet is
 * destroyed before it.
 */
#include "fake_service.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"
#include "features/modules/facturacion/base/domain/facturacion_series_lectura.h"
#include "features/modules/facturacion/ui/emitidos/nota_documento_emitir_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "widgets/korvan_number_fields.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

namespace tst_nota_documento_emitir_sheet {

using namespace std::chrono_literals;
using namespace test_routes;
using namespace test_support;

namespace {


QByteArray jsonNota(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// One listed note of 118.00 of that day against F001-123 (or another correlative).
QJsonObject notaListada(qint64 id, const char *tipo = "07", const char *correlativoOrigen = "00000123")
{
    // Day, total and client are those of the invoice from facturaOrigen at 118, so a listed note
    // differs from the one being sent only by its type or by the document it modifies. That makes
    // the extra notes near misses for the look-up.
    return QJsonObject{{"id", id},
                       {"tipo_documento", tipo},
                       {"serie", "FC01"},
                       {"correlativo", QString::number(id)},
                       {"numero_completo", QStringLiteral("FC01-%1").arg(id)},
                       {"fecha_emision", "2026-01-10"},
                       {"sunat_status", "ACEPTADO"},
                       {"totales", QJsonObject{{"total", 118}}},
                       {"documento_modificado", QJsonObject{{"serie", "F001"}, {"correlativo", correlativoOrigen}}},
                       {"cliente", QJsonObject{{"num_doc", "20100000001"}, {"razon_social", "Cliente SAC"}}}};
}

// Ids above 100 are debit notes; ids from 90 to 99 credit notes against F001-124.
QByteArray paginaNotas(const QList<qint64> &ids)
{
    QJsonArray items;
    // Ids choose the kind of note: 7 and 8 are credit notes against F001-123, 91 is one against
    // F001-124, and 101 is a debit note.
    for (qint64 id : ids)
        items.append(notaListada(id, id > 100 ? "08" : "07", id >= 90 && id < 100 ? "00000124" : "00000123"));
    // Reports one page in total, so the reader has no reason to ask for a second one and the read
    // counts of the tests stay exact.
    return jsonNota(QJsonObject{{"items", items},
                                {"paginacion", QJsonObject{{"pagina_actual", 1}, {"ultima_pagina", 1},
                                                           {"total", int(ids.size())}}}});
}

// The blanks around the client's name are deliberate: the body expected in cuerpoEnviado has it
// trimmed. Unit and tax code are left unset, yet that body carries "NIU" and "10".
SunatDocumento facturaOrigen(Decimal cantidad, Decimal precio)
{
    SunatDocumento d;
    d.id = 40;
    d.tipoDocumento = FactDocumentType::factura;
    d.serie = QStringLiteral("F001");
    d.correlativo = QStringLiteral("00000123");
    d.numeroCompleto = QStringLiteral("F001-00000123");
    d.moneda = QStringLiteral("PEN");
    d.cliente.tipoDoc = QStringLiteral("6");
    d.cliente.numDoc = QStringLiteral("20100000001");
    d.cliente.razonSocial = QStringLiteral(" Cliente SAC ");
    DocumentoItem item;
    item.codigo = QStringLiteral("FLT");
    item.descripcion = QStringLiteral("Flete Lima - Ica");
    item.cantidad = cantidad;
    item.precioUnitario = precio;
    d.items = {item};
    d.totales.total = precio * cantidad;
    return d;
}

// Sets up the signed-in program with replies that let a sheet load: three motives, one series and
// an empty list of notes. A test replaces a reply by registering the same route again before it
// opens the sheet.
struct NotaFixture : ProgramProvidersFixture
{
    // `limite`: the deadline of the motives and the create request.
    explicit NotaFixture(std::chrono::milliseconds limite = std::chrono::milliseconds(20000))
    {
        service.on("GET", kFacturacionMotivosNotaCredito,
                   FakeResponse::json(200, R"({"ok":true,"data":[{"codigo":"01","descripcion":"Anulación de la operación"},)"
                                           R"({"codigo":"05","descripcion":"Descuento por ítem"},)"
                                           R"({"codigo":"07","descripcion":"Devolución por ítem"}]})"));
        service.on("GET", kEmpresaSeriesComprobantes,
                   FakeResponse::json(200, R"({"items":[{"serie":"FC01","correlativo":5}]})"));
        service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, paginaNotas({})));
        // Provides the repository again with its own time-outs, so a test can shorten the wait for
        // a request that gets no answer. Only t.detalle changes; the other limits keep their
        // defaults.
        providers.provide<EmitidosRepository>([limite](ModulesProviders &p) {
            EmitidosRepository::Timeouts t;
            t.detalle = limite;
            return std::make_unique<EmitidosRepository>(
                p.get<ComprobantesFacturacionApi>(),
                std::make_unique<ReenvioService>(p.get<OperacionesFacturacionApi>(), p.get<ComprobantesFacturacionApi>()),
                t);
        });
        bag = std::make_unique<FacturacionSheetScopeBag>(captureFacturacionSheetScope(providers, variant));
    }

    // The caller owns the sheet. It is built from the fixture's bag, so it should not outlive the
    // fixture.
    std::unique_ptr<NotaDocumentoEmitirSheet> abrir(const SunatDocumento &origen, bool credito = true)
    {
        auto sheet = std::make_unique<NotaDocumentoEmitirSheet>(*bag, credito, origen);
        sheet->resize(520, 900);
        sheet->show();
        return sheet;
    }

    // Two loads run apart, that of the sheet and that of its button, and both have to end before a
    // test sends. Otherwise a missing series or motive could stop the sending.
    static bool listo(const NotaDocumentoEmitirSheet &s) { return !s.loading() && !s.emitButton()->loading(); }

    // The reads of the look-up's own query (the client's notes of that day),
    // never the list's reloads.
    int lecturasDelDia() const
    {
        int n = 0;
        for (const FakeRequest &r : service.requestsTo("GET", kFacturacionEmitidos))
            n += r.query.contains(QStringLiteral("search=20100000001")) ? 1 : 0;
        return n;
    }

    // Declared before the bag that is captured from it. Members are destroyed in reverse order, so
    // the bag goes first.
    ShellVariantNotifier variant;
    std::unique_ptr<FacturacionSheetScopeBag> bag;
};

// Lets the sheet run, moving the manual clock on 5 s whenever it waits on it,
// until `hecho` holds.
template<typename Hecho>
bool avanzarHasta(ManualTime &time, Hecho hecho)
{
    // At most 40 steps of 5 s, that is 200 s of manual time, so a condition that is never met
    // fails the test and does not hang it.
    for (int i = 0; i < 40; ++i) {
        if (runEventsUntilDoneOrWaiting(time, hecho))
            return true;
        // With no timer armed, moving the clock would change nothing, so it gives up at once.
        if (time.timers.armedCount() == 0)
            return false;
        time.advance(5s);
    }
    // The last step may have just met the condition, so it is checked once more.
    return hecho();
}

} // namespace

class TstNotaDocumentoEmitirSheet : public QObject
{
    Q_OBJECT
private slots:
    void cuerpoEnviado_data();
    void cuerpoEnviado();
    void motivosDeRespaldo_data();
    void motivosDeRespaldo();
    void rechazoConOkFalso();
    void emisionUnaVez_data();
    void emisionUnaVez();
    void comprobarDeNuevo();
    void motivo07LimitaLaCantidad();
    void motivo05Totales();
    void destruidaMientrasEnvia();
    void fechaDentroDelRango_data();
    void fechaDentroDelRango();
    void seriesDeSucursales();
    void capturas();
};

void TstNotaDocumentoEmitirSheet::cuerpoEnviado_data()
{
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<QByteArray>("cuerpo");
    // The bodies are compared byte by byte, so the order of the keys matters as much as the
    // values. This shared part holds the currency, the client and the document the note modifies.
    const QByteArray comun = R"("tipo_moneda":"PEN","cliente":{"tipo_doc":"6","num_doc":"20100000001","razon_social":"Cliente SAC"},)"
                             R"("doc_afectado_tipo":"01","doc_afectado_serie":"F001","doc_afectado_correlativo":"00000123",)";
    const QByteArray items = R"("items":[{"codigo":"FLT","descripcion":"Flete Lima - Ica","unidad":"NIU","cantidad":2,)"
                             R"("precio_unitario":59,"tip_afe_igv":"10","porcentaje_igv":18}],"enviar_automatico":true)";
    QTest::newRow("anulación") << "01" << "" << (R"({"serie":"FC01","fecha_emision":"2026-01-10",)" + comun
                                                + R"("cod_motivo":"01","des_motivo":"Anulación de la operación",)"
                                                + items + "}");
    // Same body with another motive, plus the remark at the very end. The number is typed with
    // blanks and has to arrive as digits only.
    QTest::newRow("RUC corregido") << "02" << "20 601 234 567" << (R"({"serie":"FC01","fecha_emision":"2026-01-10",)" + comun
                                                + R"("cod_motivo":"02","des_motivo":"Anulación por error en el RUC",)"
                                                + items + R"(,"observacion":"RUC correcto: 20601234567"})");
}

void TstNotaDocumentoEmitirSheet::cuerpoEnviado()
{
    QFETCH(QString, motivo);
    QFETCH(QString, ruc);
    QFETCH(QByteArray, cuerpo);
    ManualTime time;
    // The issue date comes from the clock, so it is set before the sheet opens; the expected
    // bodies carry 2026-01-10.
    time.clock.set(QDateTime(QDate(2026, 1, 10), QTime(9, 30)));
    NotaFixture f;
    // Replaces the motives of the fixture with a failure. The sheet then works from its built-in
    // list, which has motive 02; the fixture's reply does not.
    f.service.on("GET", kFacturacionMotivosNotaCredito, FakeResponse::json(500, "{}"));
    f.service.on("POST", kFacturacionNotasCredito, FakeResponse::json(200, R"({"ok":true,"data":{"id":99}})"));
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(2), Decimal::fromInteger(59)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    sheet->elegirMotivo(motivo);
    if (!ruc.isEmpty())
        QTest::keyClicks(sheet->rucEdit(), ruc);
    // The spy is in place before sending, so the signal cannot pass unseen.
    QSignalSpy terminada(sheet.get(), &NotaDocumentoEmitirSheet::terminada);
    sheet->emitir();
    QTRY_COMPARE(terminada.count(), 1);
    QCOMPARE(terminada.at(0).at(0).toBool(), true);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kFacturacionNotasCredito);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.at(0).body, cuerpo);
    QCOMPARE(sheet->ultimoMensaje(), QStringLiteral("Nota de crédito emitida y enviada a SUNAT"));
}

void TstNotaDocumentoEmitirSheet::motivosDeRespaldo_data()
{
    QTest::addColumn<bool>("agotado");
    QTest::addColumn<QStringList>("series");
    QTest::newRow("500: built-in list, series kept") << false << QStringList{"FC01"};
    // The two failures differ in what is left: after a 500 the series still load, while after a
    // time-out there are none and the sheet has to say so.
    QTest::newRow("time-out: built-in list, no series") << true << QStringList{};
}

void TstNotaDocumentoEmitirSheet::motivosDeRespaldo()
{
    QFETCH(bool, agotado);
    QFETCH(QStringList, series);
    ManualTime time;
    // A limit a loaded machine cannot reach before the request has arrived
    // and been seen waiting.
    NotaFixture f(std::chrono::milliseconds(agotado ? 2500 : 20000));
    FakeResponse motivos = FakeResponse::json(500, "{}");
    // The request is accepted and left without an answer, so only the repository's own time-out
    // can end the load.
    motivos.hang = agotado;
    f.service.on("GET", kFacturacionMotivosNotaCredito, motivos);
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    if (agotado) {
        // Makes sure the request has arrived and the sheet is still waiting for it. Without this,
        // a load that ended early for another reason could pass as a time-out.
        QTRY_COMPARE(f.service.requestsTo("GET", kFacturacionMotivosNotaCredito).size(), 1);
        QVERIFY(sheet->loading());
    }
    // The time-out runs in real time here, so the wait is longer than the 5 s QTRY_VERIFY would
    // allow.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->loading(), 15000);
    QCOMPARE(sheet->motivos(), NotaDocumentoCatalogo::motivos(true));
    // The first motive is chosen on loading and its description becomes the motive text, whichever
    // list it came from.
    QCOMPARE(sheet->motivoSeleccionado(), QStringLiteral("01"));
    QCOMPARE(sheet->glosaEdit()->text(), QStringLiteral("Anulación de la operación"));
    QCOMPARE(sheet->series(), series);
    // Only the time-out leaves a load error; after the 500 the built-in list steps in without one.
    QCOMPARE(sheet->errorCarga().isEmpty(), !agotado);
    QVERIFY(!sheet->errorCarga().startsWith(QStringLiteral("Exception: ")));
    if (agotado) {
        QTRY_VERIFY(!sheet->emitButton()->loading());
        // Without a series the sheet stops by itself and explains why, and no request leaves.
        sheet->emitir();
        QCOMPARE(sheet->ultimoMensaje(),
                 QStringLiteral("No hay serie de nota de crédito en Empresa › Sucursales fiscales."));
        QVERIFY(f.service.requestsTo("POST", kFacturacionNotasCredito).isEmpty());
    }
}

// A 200 answer with "ok" false is a refusal and not a success: the sheet stays open, keeps what
// was typed and lets the user send again.
void TstNotaDocumentoEmitirSheet::rechazoConOkFalso()
{
    ManualTime time;
    NotaFixture f;
    f.service.on("POST", kFacturacionNotasCredito,
                 FakeResponse::json(200, R"({"ok":false,"error":"La serie FC01 no está autorizada"})"));
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(10), Decimal::fromInteger(5)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    sheet->elegirMotivo(QStringLiteral("07"));
    // Selecting everything first makes the typed 4 replace the 10; otherwise the digits would be
    // added to it.
    sheet->cantidadField(0)->edit()->selectAll();
    QTest::keyClicks(sheet->cantidadField(0)->edit(), QStringLiteral("4"));
    // Typed behind the text that came with motive 07, so the later check shows that neither the
    // default nor the addition is lost.
    QTest::keyClicks(sheet->glosaEdit(), QStringLiteral(" parcial"));
    QSignalSpy terminada(sheet.get(), &NotaDocumentoEmitirSheet::terminada);
    sheet->emitir();
    QTRY_VERIFY(sheet->ultimoMensaje().contains(QStringLiteral("no está autorizada")));
    QVERIFY(!sheet->emitiendo());
    QVERIFY(!sheet->envioBloqueado());
    QCOMPARE(terminada.count(), 0);
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromInteger(4));
    QCOMPARE(sheet->glosaEdit()->text(), QStringLiteral("Devolución por ítem parcial"));
    QVERIFY(sheet->emitButton()->isEnabled());
}

void TstNotaDocumentoEmitirSheet::emisionUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<int>("listadaDesde"); // the look-up's read (1 is the snapshot) that first lists the note
    QTest::addColumn<bool>("listaFalla");  // every read after the snapshot fails
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("emitida");
    QTest::addColumn<bool>("abierta");
    QTest::addColumn<int>("lecturas");
    const QString emitidaTexto = QStringLiteral("Nota de crédito emitida y enviada a SUNAT");
    const QString rechazo = QStringLiteral("La serie FC01 no está autorizada");
    // One row for each way the fake server can treat a create. A stored note has to end as issued
    // and a refused one leaves the form open. An answer that arrives needs the snapshot only, 1
    // read; a lost one needs a look-up too, 2 reads.
    for (const FakeWriteScenario s : fake_write::all()) {
        const bool guarda = fake_write::stores(s);
        const bool responde = fake_write::answers(s);
        // Lost answers look at once and find this note.
        QTest::newRow(fake_write::name(s)) << s << 2 << false << (guarda ? emitidaTexto : rechazo) << guarda << !guarda
                                           << (responde ? 1 : 2);
    }
    // Read 1 is the snapshot, reads 2 and 3 do not list the note yet and read 4 does, hence 4
    // reads in all.
    QTest::newRow("504, the list lags two reads") << FakeWriteScenario::gatewayTimeoutAfterCreate << 4 << false
                                                 << emitidaTexto << true << false << 4;
    // From read 99 on means not within this test. The sheet takes the snapshot and looks 12 more
    // times, 13 reads, then treats the note as not issued and lets the user send again.
    QTest::newRow("dropped, never listed: not issued after the window")
        << FakeWriteScenario::dropAfterCreate << 99 << false
        << QStringLiteral("La nota no figura en Emitidos: podés emitirla otra vez.") << false << true << 1 + 12;
    // Neither issued nor open: if the look-ups fail, nothing shows whether the note exists, so
    // sending stays blocked to avoid a second one.
    QTest::newRow("dropped, the look-up fails: unknown") << FakeWriteScenario::dropAfterCreate << 2 << true
        << QStringLiteral("No pudimos comprobar si la nota se registró. Buscala en Emitidos antes de volver a emitirla.")
        << false << false << 1 + 12;
}

// One create whatever the answer; a lost one is looked up among the client's
// notes of that day, where a debit note and a credit note against another
// document, made meanwhile, are never taken for this one.
void TstNotaDocumentoEmitirSheet::emisionUnaVez()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(int, listadaDesde);
    QFETCH(bool, listaFalla);
    QFETCH(QString, texto);
    QFETCH(bool, emitida);
    QFETCH(bool, abierta);
    QFETCH(int, lecturas);
    ManualTime time;
    time.clock.set(QDateTime(QDate(2026, 1, 10), QTime(9, 30)));
    // Short for the create that never answers, long enough for the motives.
    NotaFixture f(escenario == FakeWriteScenario::holdAfterCreate ? 1000ms : 20000ms);
    // Set by the fake server once it has stored the note. It is shared because the callback keeps
    // its own copy of the pointer.
    auto guardada = std::make_shared<bool>(false);
    f.service.onCreate("POST", kFacturacionNotasCredito, escenario, R"({"ok":true,"data":{"id":8}})",
                       QStringLiteral("La serie FC01 no está autorizada"), [guardada] { *guardada = true; });
    QStringList mostradoAlMirar;
    // Stays null until the sheet exists, since the handler below is registered first and might be
    // called while the sheet is being built.
    NotaDocumentoEmitirSheet *vista = nullptr;
    f.service.on("GET", kFacturacionEmitidos, [&](const FakeRequest &r) {
        // Requests without a search are reloads of the general list. They are answered but not
        // counted, so they do not shift the numbers of the reads.
        if (!r.query.contains(QStringLiteral("search=")))
            return FakeResponse::json(200, paginaNotas({7}));
        const int lectura = f.lecturasDelDia(); // this one included
        // Read 1 is the snapshot, taken before sending, so the text about checking is collected
        // from read 2 on.
        if (lectura >= 2 && vista)
            mostradoAlMirar << vista->busyTextView()->text();
        if (lectura == 2 && vista && listaFalla)
            saveSnapshotsInThemes(vista, QStringLiteral("nota_comprobando"));
        if (lectura >= 2 && listaFalla)
            return FakeResponse::json(500, "");
        // Note 7 is already in the snapshot, so it cannot be the new one. Notes 101 and 91 are new
        // but of another type or against another document, which leaves 8 as the only match.
        QList<qint64> ids{7};
        if (lectura >= 2)
            ids << 101 << 91; // made elsewhere meanwhile
        if (*guardada && lectura >= listadaDesde)
            ids << 8;
        return FakeResponse::json(200, paginaNotas(ids));
    });
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    vista = sheet.get();
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    QCOMPARE(sheet->totales().total, Decimal::fromInteger(118));
    QSignalSpy terminada(sheet.get(), &NotaDocumentoEmitirSheet::terminada);
    // The count is taken at the moment the sheet reports its end, so reads that start afterwards
    // do not spoil the comparison.
    int lecturasAlTerminar = -1;
    connect(sheet.get(), &NotaDocumentoEmitirSheet::terminada, sheet.get(),
            [&] { lecturasAlTerminar = f.lecturasDelDia(); });
    sheet->emitir();
    // Checked right after the call, with no event loop in between: the sheet has to lock itself at
    // once, not when the request leaves.
    QVERIFY(sheet->emitiendo());
    QVERIFY(!sheet->cancelButton()->isEnabled());
    QVERIFY(avanzarHasta(time, [&] { return !sheet->emitiendo(); }));

    // The central rule of the test: whatever happens to the answer, one press sends one create.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionNotasCredito).size(), 1);
    QCOMPARE(sheet->ultimoMensaje(), texto);
    QCOMPARE(terminada.count(), emitida ? 1 : 0);
    QCOMPARE(emitida ? lecturasAlTerminar : f.lecturasDelDia(), lecturas);
    // The snapshot asks for that day's credit notes, never the list's filters.
    const FakeRequest antes = f.service.requestsTo("GET", kFacturacionEmitidos).at(0);
    QVERIFY2(antes.query.contains(QStringLiteral("fecha_desde=2026-01-10")), qPrintable(antes.query));
    QVERIFY2(antes.query.contains(QStringLiteral("fecha_hasta=2026-01-10")), qPrintable(antes.query));
    const bool buscada = !fake_write::answers(escenario);
    // The message about checking has to appear only if the answer was lost; with an answer, no
    // second read takes place.
    QCOMPARE(mostradoAlMirar.isEmpty(), !buscada);
    for (const QString &t : mostradoAlMirar)
        QCOMPARE(t, QStringLiteral("No llegó la respuesta. Estamos comprobando si la nota se registró…"));
    QVERIFY(!sheet->ultimoMensaje().contains(QStringLiteral("Exception")));
    if (emitida) {
        QVERIFY(sheet->emitida().has_value());
        // This send's note: the answer's, or the one the look-up found.
        if (buscada)
            QCOMPARE(sheet->emitida()->documento->id, qint64(8));
        else
            QCOMPARE(sheet->emitida()->respuesta.value("data").toObject().value("id").toInt(), 8);
        // The rest concerns a sheet that has not issued the note.
        return;
    }
    // Blocked sending, a disabled button and the offer to check again go together. An open sheet
    // has none of the three.
    QCOMPARE(sheet->envioBloqueado(), !abierta);
    QCOMPARE(sheet->emitButton()->isEnabled(), abierta);
    QCOMPARE(sheet->comprobarButton() != nullptr, !abierta);
    if (!abierta || escenario == FakeWriteScenario::refusedOkFalse || lecturas > 2)
        saveSnapshotsInThemes(sheet.get(), !abierta ? QStringLiteral("nota_sin_confirmar")
                                                : lecturas > 2 ? QStringLiteral("nota_no_figura")
                                                               : QStringLiteral("nota_rechazada"));
    // Closing is allowed whatever the outcome.
    QVERIFY(sheet->cancelButton()->isEnabled());
    // A second try tells the two states apart: an open sheet sends another create, while a blocked
    // one repeats its message and sends nothing.
    sheet->emitir();
    if (abierta) {
        QTRY_COMPARE(f.service.requestsTo("POST", kFacturacionNotasCredito).size(), 2);
    } else {
        QCOMPARE(sheet->ultimoMensaje(), texto);
        // Gives a request sent by mistake time to reach the service before the count is read.
        QTest::qWait(20);
        QCOMPARE(f.service.requestsTo("POST", kFacturacionNotasCredito).size(), 1);
    }
}

// Unknown: "Comprobar de nuevo" reads once more against the same snapshot and
// takes the note once it is listed; nothing is sent again.
void TstNotaDocumentoEmitirSheet::comprobarDeNuevo()
{
    ManualTime time;
    time.clock.set(QDateTime(QDate(2026, 1, 10), QTime(9, 30)));
    NotaFixture f;
    // The create is received and its answer dropped, so the sheet depends on the look-up alone.
    f.service.onCreate("POST", kFacturacionNotasCredito, FakeWriteScenario::dropAfterCreate, {}, {});
    // The look-up fails until the list recovers.
    auto recuperada = std::make_shared<bool>(false);
    f.service.on("GET", kFacturacionEmitidos, [&, recuperada](const FakeRequest &r) {
        const bool delDia = r.query.contains(QStringLiteral("search="));
        // The snapshot, read 1, succeeds; each later read for that day fails until the flag is
        // set. That leads to the unknown state this test starts from.
        if (delDia && f.lecturasDelDia() >= 2 && !*recuperada)
            return FakeResponse::json(500, "");
        return FakeResponse::json(200, paginaNotas(delDia && f.lecturasDelDia() >= 2 ? QList<qint64>{7, 91, 8}
                                                                                   : QList<qint64>{7}));
    });
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    QSignalSpy terminada(sheet.get(), &NotaDocumentoEmitirSheet::terminada);
    sheet->emitir();
    QVERIFY(avanzarHasta(time, [&] { return !sheet->emitiendo(); }));
    QVERIFY(sheet->envioBloqueado());
    QVERIFY(sheet->comprobarButton());
    QCOMPARE(sheet->comprobarButton()->text(), QStringLiteral("Comprobar de nuevo"));

    *recuperada = true;
    // Taken just before the click, so the check below proves that the button reads once and does
    // not start another full round of look-ups.
    const int antes = f.lecturasDelDia();
    QTest::mouseClick(sheet->comprobarButton(), Qt::LeftButton);
    QVERIFY(avanzarHasta(time, [&] { return terminada.count() == 1; }));
    QCOMPARE(terminada.at(0).at(0).toBool(), true);
    QCOMPARE(f.lecturasDelDia(), antes + 1);
    // 7 was in the snapshot and 91 belongs to another document, so 8 is taken although it comes
    // last in the list.
    QCOMPARE(sheet->emitida()->documento->id, qint64(8));
    QCOMPARE(sheet->ultimoMensaje(), QStringLiteral("Nota de crédito emitida y enviada a SUNAT"));
    QCOMPARE(f.service.requestsTo("POST", kFacturacionNotasCredito).size(), 1);
}

void TstNotaDocumentoEmitirSheet::motivo07LimitaLaCantidad()
{
    ManualTime time;
    NotaFixture f;
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(10), Decimal::fromInteger(5)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    sheet->elegirMotivo(QStringLiteral("07"));
    QLineEdit *edit = sheet->cantidadField(0)->edit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("12"));
    // The invoice has 10, so a typed 12 is held at 10 in the line.
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromInteger(10));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // An empty box does not bring the line to zero; the quantity stays at 10.
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromInteger(10));
    QTest::keyClicks(edit, QStringLiteral("1.23456"));
    // The box takes four decimals at most: the 6 of "1.23456" is refused as it is typed, not
    // rounded to 1.2346.
    QCOMPARE(edit->text(), QStringLiteral("1.2345"));
    // fromUnits counts ten-thousandths, so 12345 stands for 1.2345. The total below is the
    // unrounded product, 6.1725.
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromUnits(12345));
    QCOMPARE(sheet->totales().total, Decimal::fromUnits(12345) * 5);
    // Going back to a whole-document motive undoes the partial return, in the sheet's own lines
    // and not just in what is sent.
    sheet->elegirMotivo(QStringLiteral("01"));
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromInteger(10));
}

void TstNotaDocumentoEmitirSheet::motivo05Totales()
{
    ManualTime time;
    NotaFixture f;
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    sheet->elegirMotivo(QStringLiteral("05"));
    QTest::keyClicks(sheet->montoLineaField(0)->edit(), QStringLiteral("200"));
    // The line is worth 1 x 118, so a discount of 200 is held at 118.
    QCOMPARE(sheet->lineas().at(0).montoAjuste, Decimal::fromInteger(118));
    const NotaTotalesPreview t = sheet->totales();
    // Splitting off the tax can leave decimals beyond the cents, so both parts are rounded first.
    // The total needs no division and is compared as it is.
    QCOMPARE(t.subtotal.rounded(2), Decimal::fromInteger(100));
    QCOMPARE(t.igv.rounded(2), Decimal::fromInteger(18));
    QCOMPARE(t.total, Decimal::fromInteger(118));
    QVERIFY2(sheet->totalView()->text().contains(QStringLiteral("118.00")), qPrintable(sheet->totalView()->text()));
}

void TstNotaDocumentoEmitirSheet::destruidaMientrasEnvia()
{
    ManualTime time;
    NotaFixture f;
    FakeResponse retenida = FakeResponse::json(200, R"({"ok":true,"data":{"id":99}})");
    // Holds the answer back until releaseHeld, so the sheet can be destroyed while its request is
    // still pending.
    retenida.heldBack();
    f.service.on("POST", kFacturacionNotasCredito, retenida);
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    QSignalSpy terminada(sheet.get(), &NotaDocumentoEmitirSheet::terminada);
    sheet->emitir();
    // Waits until the service holds the request; destroying the sheet sooner might test a note
    // that was never sent.
    QTRY_COMPARE(f.service.heldCount(), 1);
    // Cancel is refused while the note is on its way.
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QCOMPARE(terminada.count(), 0);
    sheet.reset();
    // The answer arrives when the sheet is gone. The 1 confirms that a held request was still
    // there to answer.
    QCOMPARE(f.service.releaseHeld(), 1);
    // The reload the controller starts after the answer still runs.
    QTRY_VERIFY(f.service.requestsTo("GET", kFacturacionEmitidos).size() >= 2);
}

void TstNotaDocumentoEmitirSheet::fechaDentroDelRango_data()
{
    QTest::addColumn<QDate>("elegida");
    QTest::addColumn<QDate>("queda");
    // Both ends of the range count as inside: from 1 January of last year to 1 January of next
    // year, seen from 10 January 2026. One day further on either side leaves the date at today.
    const QDate hoy(2026, 1, 10);
    QTest::newRow("1 January of the year before") << QDate(2025, 1, 1) << QDate(2025, 1, 1);
    QTest::newRow("the day before that") << QDate(2024, 12, 31) << hoy;
    QTest::newRow("1 January of the year after") << QDate(2027, 1, 1) << QDate(2027, 1, 1);
    QTest::newRow("the day after that") << QDate(2027, 1, 2) << hoy;
}

void TstNotaDocumentoEmitirSheet::fechaDentroDelRango()
{
    QFETCH(QDate, elegida);
    QFETCH(QDate, queda);
    ManualTime time;
    time.clock.set(QDateTime(QDate(2026, 1, 10), QTime(9, 30)));
    NotaFixture f;
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    sheet->elegirFecha(elegida);
    QCOMPARE(sheet->fechaEmision(), queda);
}

void TstNotaDocumentoEmitirSheet::seriesDeSucursales()
{
    // Needs no sheet: this tests the loading of the series directly, with the repository of a
    // signed-in program.
    ProgramProvidersFixture login;
    FakeService &service = login.service;
    ModulesProviders &providers = login.providers;
    // No series registered, so the loader has to fall back on those of the branches.
    service.on("GET", kEmpresaSeriesComprobantes, FakeResponse::json(200, R"({"items":[]})"));
    // The branches give their series in two shapes, a text with commas and an array. "fc01" and
    // "FC01" have to merge into one once in capitals, and the five-character FC012 has to be left
    // out, which gives FC01 and FC02.
    service.on("GET", kEmpresaBranches,
               FakeResponse::json(200, R"({"items":[{"series_nota_credito":"fc01, FC012"},)"
                                       R"({"series_nota_credito":["FC01","fc02"]}]})"));
    facturacion_series::CargaSeries carga;
    carga.tipo = QStringLiteral("nota_credito");
    carga.campoSucursal = QStringLiteral("series_nota_credito");
    carga.modo = SeriesDeSucursales::todasEnMayusculas;
    const SeriesComprobanteRegistro r =
        runTask(facturacion_series::cargarSeries(providers.get<EmpresaRepository>(), carga));
    QCOMPARE(r.series, (QStringList{"FC01", "FC02"}));
    const QList<FakeRequest> pedidos = service.requestsTo("GET", kEmpresaSeriesComprobantes);
    // An empty first answer leads to a second request with ensure=true. The first one has to go
    // without it, so a plain read comes before it.
    QCOMPARE(pedidos.size(), 2);
    QVERIFY2(!pedidos.at(0).query.contains(QStringLiteral("ensure")), qPrintable(pedidos.at(0).query));
    QVERIFY2(pedidos.at(1).query.contains(QStringLiteral("ensure=true")), qPrintable(pedidos.at(1).query));
}

void TstNotaDocumentoEmitirSheet::capturas()
{
    // Each motive gets its own clock, fixture and sheet, so nothing chosen for one shows up in the
    // pictures of the next.
    for (const char *motivo : {"01", "05", "07"}) {
        ManualTime time;
        time.clock.set(QDateTime(QDate(2026, 1, 10), QTime(9, 30)));
        NotaFixture f;
        auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(10), Decimal::fromInteger(59)));
        QTRY_VERIFY(NotaFixture::listo(*sheet));
        sheet->elegirMotivo(QString::fromLatin1(motivo));
        const QByteArray codigo(motivo);
        // The per-line boxes depend on the motive: quantity for 07, amount for 05 and neither for
        // 01, where the getters return null.
        QCOMPARE(sheet->cantidadField(0) != nullptr, codigo == "07");
        QCOMPARE(sheet->montoLineaField(0) != nullptr, codigo == "05");
        if (codigo == "07") {
            sheet->cantidadField(0)->edit()->selectAll();
            QTest::keyClicks(sheet->cantidadField(0)->edit(), QStringLiteral("3"));
        }
        // The boxes the rebuilt body replaced go first, as they would on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Delivers what is still posted once the old boxes are gone, layout requests among it, so
        // the picture shows the settled form.
        QCoreApplication::sendPostedEvents();
        saveSnapshotsInThemes(sheet.get(), QStringLiteral("nota_credito_%1").arg(QLatin1String(motivo)));
    }
}

KORVAN_UI_TEST_MAIN(TstNotaDocumentoEmitirSheet)

} // namespace tst_nota_documento_emitir_sheet

#include "tst_nota_documento_emitir_sheet.moc"
