/*
 * Checks the sheet that issues a credit note against an earlier document: the exact JSON it posts,
 * the motives and series it falls back on, and its limits on quantities, amounts and dates. A
 * fixture serves canned answers and sets the request deadline, facturaOrigen() builds the source
 * document, and listo() tells when the sheet can be used. Several tests deal with a create request
 * that is refused, lost or still under way. There the order of calls matters: the day's notes are
 * listed before the POST and again after a lost answer, and the difference decides whether the
 * note was issued. One test runs the series lookup alone, without a sheet.
 */
#include "app/shell/modules_providers_registry.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/api/facturacion_api.h"
#include "features/modules/facturacion/repositories/emitidos_repository.h"
#include "features/modules/facturacion/domain/facturacion_series_lectura.h"
#include "features/modules/facturacion/ui/emitidos/nota_documento_emitir_sheet.h"
#include "features/modules/facturacion/ui/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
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

#include <memory>

namespace tst_nota_documento_emitir_sheet {

using namespace test_support;

namespace {

const QString kNotasCredito = QStringLiteral("/api/v1/facturacion/credit-notes");
const QString kMotivosCredito = QStringLiteral("/api/v1/facturacion/credit-notes/catalogs/motivos");
const QString kEmitidosNota = QStringLiteral("/api/v1/facturacion/emitidos");
const QString kSeriesNota = QStringLiteral("/api/auth/empresa/laravel/series-comprobantes");
const QString kSucursalesNota = QStringLiteral("/api/auth/empresa/laravel/branches");

// QJsonObject writes its keys in alphabetical order, which does for answers served to the sheet.
// The body expected in cuerpoEnviado_data() is written out as text instead, because there the
// order is compared too.
QByteArray jsonNota(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// One listed credit note against F001-123.
QJsonObject notaListada(qint64 id, const char *tipo = "07")
{
    // The modified document and the client match facturaOrigen(), and the date matches the clock
    // of respuestaPerdida(). Only the id, with the numbers made from it, and the kind tell one
    // note from another.
    return QJsonObject{{"id", id},
                       {"tipo_documento", tipo},
                       {"serie", "FC01"},
                       {"correlativo", QString::number(id)},
                       {"numero_completo", QStringLiteral("FC01-%1").arg(id)},
                       {"fecha_emision", "2026-01-10"},
                       {"sunat_status", "ACEPTADO"},
                       {"documento_modificado", QJsonObject{{"serie", "F001"}, {"correlativo", "00000123"}}},
                       {"cliente", QJsonObject{{"num_doc", "20100000001"}, {"razon_social", "Cliente SAC"}}}};
}

// Ids above 100 are debit notes.
QByteArray paginaNotas(const QList<qint64> &ids)
{
    QJsonArray items;
    for (qint64 id : ids)
        items.append(notaListada(id, id > 100 ? "08" : "07"));
    // The page declares itself the last one, so the ids given are the complete list.
    return jsonNota(QJsonObject{{"items", items},
                                {"paginacion", QJsonObject{{"pagina_actual", 1}, {"ultima_pagina", 1},
                                                           {"total", int(ids.size())}}}});
}

// An issued factura with one line, whose total is price × quantity. The tests choose quantity and
// price to get easy numbers.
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
    // The blanks around the name are deliberate: the body expected in cuerpoEnviado_data() has
    // "Cliente SAC" without them.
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

// Holds no clock of its own. The tests declare ManualTime before the fixture, so that it is in
// place when the providers are built and outlives them.
struct NotaFixture
{
    // `limite`: the deadline of the motives and the create request.
    explicit NotaFixture(std::chrono::milliseconds limite = std::chrono::milliseconds(20000))
    {
        // Offers motives 01, 05 and 07. Motive 02 is not among them, so a test that needs it has
        // to make this request fail and use the built-in list.
        service.on("GET", kMotivosCredito,
                   FakeResponse::json(200, R"({"ok":true,"data":[{"codigo":"01","descripcion":"Anulación de la operación"},)"
                                           R"({"codigo":"05","descripcion":"Descuento por ítem"},)"
                                           R"({"codigo":"07","descripcion":"Devolución por ítem"}]})"));
        service.on("GET", kSeriesNota,
                   FakeResponse::json(200, R"({"items":[{"serie":"FC01","correlativo":5}]})"));
        // By default no note has been issued. respuestaPerdida() puts its own lists in place of
        // this one.
        service.on("GET", kEmitidosNota, FakeResponse::json(200, paginaNotas({})));
        providers = std::make_unique<ModulesProviders>(service.baseUrl());
        registerModuleProviders(*providers);
        // Has to come before the bag is captured, so that the sheet works with this repository and
        // its deadline.
        providers->provide<EmitidosRepository>([limite](ModulesProviders &p) {
            EmitidosRepository::Timeouts t;
            t.detalle = limite;
            return std::make_unique<EmitidosRepository>(p.get<FacturacionApi>(), t);
        });
        bag = std::make_unique<FacturacionSheetScopeBag>(captureFacturacionSheetScope(*providers, variant));
    }

    // The tests pass a temporary as origen, which is gone once the sheet is open, so the sheet has
    // to keep its own copy of what it needs.
    std::unique_ptr<NotaDocumentoEmitirSheet> abrir(const SunatDocumento &origen, bool credito = true)
    {
        auto sheet = std::make_unique<NotaDocumentoEmitirSheet>(*bag, credito, origen);
        sheet->resize(520, 900);
        sheet->show();
        return sheet;
    }

    // Two states have to settle: the sheet's own loading and that of the emit button, which can go
    // on after the first has ended.
    static bool listo(const NotaDocumentoEmitirSheet &s) { return !s.loading() && !s.emitButton()->loading(); }

    // Destroyed from the bottom up: the bag first, then the providers, then the service they call.
    TempPreferences prefs;
    FakeService service;
    ShellVariantNotifier variant;
    std::unique_ptr<ModulesProviders> providers;
    std::unique_ptr<FacturacionSheetScopeBag> bag;
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which QTest runs once
// per row with a new fixture.
class TstNotaDocumentoEmitirSheet : public QObject
{
    Q_OBJECT
private slots:
    void cuerpoEnviado_data();
    void cuerpoEnviado();
    void motivosDeRespaldo_data();
    void motivosDeRespaldo();
    void rechazoConOkFalso();
    void respuestaPerdida_data();
    void respuestaPerdida();
    void motivo07LimitaLaCantidad();
    void motivo05Totales();
    void destruidaMientrasEnvia();
    void fechaDentroDelRango_data();
    void fechaDentroDelRango();
    void seriesDeSucursales();
    void capturas();
};

// The bodies are compared byte by byte, so the order of the keys, the missing blanks and numbers
// without quotes all belong to the expectation.
void TstNotaDocumentoEmitirSheet::cuerpoEnviado_data()
{
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<QByteArray>("cuerpo");
    const QByteArray comun = R"("tipo_moneda":"PEN","cliente":{"tipo_doc":"6","num_doc":"20100000001","razon_social":"Cliente SAC"},)"
                             R"("doc_afectado_tipo":"01","doc_afectado_serie":"F001","doc_afectado_correlativo":"00000123",)";
    const QByteArray items = R"("items":[{"codigo":"FLT","descripcion":"Flete Lima - Ica","unidad":"NIU","cantidad":2,)"
                             R"("precio_unitario":59,"tip_afe_igv":"10","porcentaje_igv":18}],"enviar_automatico":true)";
    QTest::newRow("anulación") << "01" << "" << (R"({"serie":"FC01","fecha_emision":"2026-01-10",)" + comun
                                                + R"("cod_motivo":"01","des_motivo":"Anulación de la operación",)"
                                                + items + "}");
    // The RUC is typed with blanks and must reach the body as eleven digits, inside an observacion
    // that the first row does not have at all.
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
    // The issue date in the expected bodies comes from this clock.
    time.clock.set(QDateTime(QDate(2026, 1, 10), QTime(9, 30)));
    NotaFixture f;
    // The failure makes the sheet use its built-in motives, which include the 02 that the second
    // row needs.
    f.service.on("GET", kMotivosCredito, FakeResponse::json(500, "{}"));
    f.service.on("POST", kNotasCredito, FakeResponse::json(200, R"({"ok":true,"data":{"id":99}})"));
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(2), Decimal::fromInteger(59)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    sheet->elegirMotivo(motivo);
    if (!ruc.isEmpty())
        QTest::keyClicks(sheet->rucEdit(), ruc);
    // The spy is set up before emitir(), so that no signal can be missed.
    QSignalSpy terminada(sheet.get(), &NotaDocumentoEmitirSheet::terminada);
    sheet->emitir();
    QTRY_COMPARE(terminada.count(), 1);
    QCOMPARE(terminada.at(0).at(0).toBool(), true);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kNotasCredito);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.at(0).body, cuerpo);
    QCOMPARE(sheet->ultimoMensaje(), QStringLiteral("Nota de crédito emitida y enviada a SUNAT"));
}

// The two ways of losing the motives differ in what remains: after a 500 the series are kept,
// after a time-out there are none.
void TstNotaDocumentoEmitirSheet::motivosDeRespaldo_data()
{
    QTest::addColumn<bool>("agotado");
    QTest::addColumn<QStringList>("series");
    QTest::newRow("500: built-in list, series kept") << false << QStringList{"FC01"};
    QTest::newRow("time-out: built-in list, no series") << true << QStringList{};
}

void TstNotaDocumentoEmitirSheet::motivosDeRespaldo()
{
    QFETCH(bool, agotado);
    QFETCH(QStringList, series);
    ManualTime time;
    // A limit of 20 seconds would outlast the five that QTRY_VERIFY waits, so the row that hangs
    // gets 300 ms.
    NotaFixture f(std::chrono::milliseconds(agotado ? 300 : 20000));
    FakeResponse motivos = FakeResponse::json(500, "{}");
    motivos.hang = agotado;
    f.service.on("GET", kMotivosCredito, motivos);
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    if (agotado) {
        // Once the request has reached the service and hangs there, the sheet must still be
        // loading.
        QTRY_COMPARE(f.service.requestsTo("GET", kMotivosCredito).size(), 1);
        QVERIFY(sheet->loading());
    }
    QTRY_VERIFY(!sheet->loading());
    // In both rows the list is the built-in one, its motive 01 is chosen beforehand, and that
    // motive's description fills the glosa.
    QCOMPARE(sheet->motivos(), NotaDocumentoCatalogo::motivos(true));
    QCOMPARE(sheet->motivoSeleccionado(), QStringLiteral("01"));
    QCOMPARE(sheet->glosaEdit()->text(), QStringLiteral("Anulación de la operación"));
    QCOMPARE(sheet->series(), series);
    // A 500 on the motives is made up for without a word, whereas a time-out leaves an error to
    // show.
    QCOMPARE(sheet->errorCarga().isEmpty(), !agotado);
    QVERIFY(!sheet->errorCarga().startsWith(QStringLiteral("Exception: ")));
    if (agotado) {
        QTRY_VERIFY(!sheet->emitButton()->loading());
        // Without a series the sheet refuses by itself. The message says where to set one up, and
        // no POST goes out.
        sheet->emitir();
        QCOMPARE(sheet->ultimoMensaje(),
                 QStringLiteral("No hay serie de nota de crédito en Empresa › Sucursales fiscales."));
        QVERIFY(f.service.requestsTo("POST", kNotasCredito).isEmpty());
    }
}

// A refusal can come with HTTP status 200 and ok false. It must keep what the user entered and
// leave the sheet ready to send again.
void TstNotaDocumentoEmitirSheet::rechazoConOkFalso()
{
    ManualTime time;
    NotaFixture f;
    f.service.on("POST", kNotasCredito,
                 FakeResponse::json(200, R"({"ok":false,"error":"La serie FC01 no está autorizada"})"));
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(10), Decimal::fromInteger(5)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    sheet->elegirMotivo(QStringLiteral("07"));
    sheet->cantidadField(0)->edit()->selectAll();
    QTest::keyClicks(sheet->cantidadField(0)->edit(), QStringLiteral("4"));
    // Nothing is selected first, so the text is added to the glosa that motive 07 has filled in:
    // "Devolución por ítem" becomes "Devolución por ítem parcial".
    QTest::keyClicks(sheet->glosaEdit(), QStringLiteral(" parcial"));
    QSignalSpy terminada(sheet.get(), &NotaDocumentoEmitirSheet::terminada);
    sheet->emitir();
    QTRY_VERIFY(sheet->ultimoMensaje().contains(QStringLiteral("no está autorizada")));
    QVERIFY(!sheet->emitiendo());
    // A clear refusal means that no note was issued, so there is no reason to lock sending.
    QVERIFY(!sheet->envioBloqueado());
    QCOMPARE(terminada.count(), 0);
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromInteger(4));
    QCOMPARE(sheet->glosaEdit()->text(), QStringLiteral("Devolución por ítem parcial"));
    QVERIFY(sheet->emitButton()->isEnabled());
}

// Each row describes the list of notes served after the answer is lost. The list before sending
// holds note 7 alone, so whatever credit note is new must be the one just sent.
void TstNotaDocumentoEmitirSheet::respuestaPerdida_data()
{
    QTest::addColumn<QByteArray>("despues");
    QTest::addColumn<int>("estadoDespues");
    QTest::addColumn<bool>("emitida");
    QTest::addColumn<bool>("bloqueada");
    QTest::newRow("the earlier note is not this one") << paginaNotas({7}) << 200 << false << false;
    // Note 101 is new as well, but it is of kind 08. Comparing ids without the kind would wrongly
    // count the credit note as issued.
    QTest::newRow("a debit note of that day is not this one") << paginaNotas({7, 101}) << 200 << false << false;
    QTest::newRow("a new note: issued") << paginaNotas({7, 8}) << 200 << true << false;
    // Without a second list nobody can tell whether the note went through. Sending again might
    // issue it twice, so the sheet locks.
    QTest::newRow("check fails: locked") << QByteArray("{}") << 500 << false << true;
}

void TstNotaDocumentoEmitirSheet::respuestaPerdida()
{
    QFETCH(QByteArray, despues);
    QFETCH(int, estadoDespues);
    QFETCH(bool, emitida);
    QFETCH(bool, bloqueada);
    ManualTime time;
    time.clock.set(QDateTime(QDate(2026, 1, 10), QTime(9, 30)));
    // Long enough for the motives to come, short for the create that never answers.
    NotaFixture f(std::chrono::milliseconds(2000));
    // Served in turn: first the list read before sending, then the one read after the create
    // request has run out of time.
    f.service.on("GET", kEmitidosNota,
                 QList<FakeResponse>{FakeResponse::json(200, paginaNotas({7})), FakeResponse::json(estadoDespues, despues)});
    FakeResponse colgada = FakeResponse::json(200, "{}");
    colgada.hang = true;
    f.service.on("POST", kNotasCredito, colgada);
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    QSignalSpy terminada(sheet.get(), &NotaDocumentoEmitirSheet::terminada);
    sheet->emitir();
    // From the moment the POST is out until its fate is known, the sheet counts as sending and
    // cannot be cancelled.
    QTRY_COMPARE(f.service.requestsTo("POST", kNotasCredito).size(), 1);
    QVERIFY(sheet->emitiendo());
    QVERIFY(!sheet->cancelButton()->isEnabled());
    // The check asks for that day's notes of that kind, never the list's filters.
    const FakeRequest antes = f.service.requestsTo("GET", kEmitidosNota).at(0);
    // Both ends of the range are the issue date, so the list covers that one day.
    QVERIFY2(antes.query.contains(QStringLiteral("fecha_desde=2026-01-10")), qPrintable(antes.query));
    QVERIFY2(antes.query.contains(QStringLiteral("fecha_hasta=2026-01-10")), qPrintable(antes.query));
    // The wait has to cover the two-second limit of the create request and the check that follows,
    // so it gets more than the usual five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->emitiendo(), 10000);
    // Two lists are the least there can be, one before the POST and one after.
    const int consultas = int(f.service.requestsTo("GET", kEmitidosNota).size());
    // A note found issued also reloads the list.
    QVERIFY(emitida ? consultas >= 2 : consultas == 2);
    QCOMPARE(terminada.count(), emitida ? 1 : 0);
    QCOMPARE(sheet->envioBloqueado(), bloqueada);
    QVERIFY(sheet->cancelButton()->isEnabled());
    if (!emitida) {
        // A second attempt shows the difference: an unlocked sheet posts again, a locked one sends
        // the user to Emitidos.
        sheet->emitir();
        if (bloqueada)
            QVERIFY(sheet->ultimoMensaje().contains(QStringLiteral("Emitidos")));
        else
            QTRY_COMPARE(f.service.requestsTo("POST", kNotasCredito).size(), 2);
    }
    // Checked after the second attempt, so the one POST counted is the first.
    if (bloqueada)
        QCOMPARE(f.service.requestsTo("POST", kNotasCredito).size(), 1);
}

// With motive 07 the quantity returned may be anything up to the quantity on the source document,
// here 10.
void TstNotaDocumentoEmitirSheet::motivo07LimitaLaCantidad()
{
    ManualTime time;
    NotaFixture f;
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(10), Decimal::fromInteger(5)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    sheet->elegirMotivo(QStringLiteral("07"));
    QLineEdit *edit = sheet->cantidadField(0)->edit();
    edit->selectAll();
    // 12 is more than the 10 invoiced, so the line is held at 10.
    QTest::keyClicks(edit, QStringLiteral("12"));
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromInteger(10));
    // Emptying the field must leave 10 in the line and not zero.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromInteger(10));
    // The field takes four decimals and drops the fifth. Decimal counts in ten-thousandths, so
    // 1.2345 is 12345 units.
    QTest::keyClicks(edit, QStringLiteral("1.23456"));
    QCOMPARE(edit->text(), QStringLiteral("1.2345"));
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromUnits(12345));
    // 1.2345 × 5 = 6.1725, and the total keeps all four decimals.
    QCOMPARE(sheet->totales().total, Decimal::fromUnits(12345) * 5);
    // Going back to motive 01 drops the partial quantity, since a full annulment covers all 10
    // units.
    sheet->elegirMotivo(QStringLiteral("01"));
    QCOMPARE(sheet->lineas().at(0).cantidad, Decimal::fromInteger(10));
}

// With motive 05 the user enters an amount per line, which cannot exceed the line's own total.
void TstNotaDocumentoEmitirSheet::motivo05Totales()
{
    ManualTime time;
    NotaFixture f;
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    sheet->elegirMotivo(QStringLiteral("05"));
    QTest::keyClicks(sheet->montoLineaField(0)->edit(), QStringLiteral("200"));
    // The 200 typed is cut to 118, the total of the line.
    QCOMPARE(sheet->lineas().at(0).montoAjuste, Decimal::fromInteger(118));
    // The price includes 18 % of IGV: 118 / 1.18 = 100, which leaves 18 of tax. The two parts are
    // compared at two decimals, the total exactly.
    const NotaTotalesPreview t = sheet->totales();
    QCOMPARE(t.subtotal.rounded(2), Decimal::fromInteger(100));
    QCOMPARE(t.igv.rounded(2), Decimal::fromInteger(18));
    QCOMPARE(t.total, Decimal::fromInteger(118));
    QVERIFY2(sheet->totalView()->text().contains(QStringLiteral("118.00")), qPrintable(sheet->totalView()->text()));
}

// The sheet may go away while its note is being sent. The answer then has to be handled without
// it, and the list of notes still brought up to date.
void TstNotaDocumentoEmitirSheet::destruidaMientrasEnvia()
{
    ManualTime time;
    NotaFixture f;
    FakeResponse retenida = FakeResponse::json(200, R"({"ok":true,"data":{"id":99}})");
    // Unlike a hanging answer, this one is kept by the service until releaseHeld() lets it go, so
    // the test decides when it arrives.
    retenida.heldBack();
    f.service.on("POST", kNotasCredito, retenida);
    auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(1), Decimal::fromInteger(118)));
    QTRY_VERIFY(NotaFixture::listo(*sheet));
    QSignalSpy terminada(sheet.get(), &NotaDocumentoEmitirSheet::terminada);
    sheet->emitir();
    QTRY_COMPARE(f.service.heldCount(), 1);
    // Cancel is refused while the note is on its way.
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QCOMPARE(terminada.count(), 0);
    // Destroys the sheet between request and answer. Code that still reached for its widgets
    // afterwards would touch freed memory.
    sheet.reset();
    // The controller belongs to the fixture's bag and so lives on. One list was read before the
    // POST, and the second that the test waits for is the reload.
    QCOMPARE(f.service.releaseHeld(), 1);
    // The reload the controller starts after the answer still runs.
    QTRY_VERIFY(f.service.requestsTo("GET", kEmitidosNota).size() >= 2);
}

// The range runs from 1 January of last year to 1 January of next year, both included. A date
// outside it is ignored and the current one stays, instead of moving to the nearest end.
void TstNotaDocumentoEmitirSheet::fechaDentroDelRango_data()
{
    QTest::addColumn<QDate>("elegida");
    QTest::addColumn<QDate>("queda");
    // Has to be the same day as the clock in fechaDentroDelRango(), because the sheet starts on
    // today's date.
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

// Runs the lookup without a sheet: when the series registry is empty, the series come from the
// branches.
void TstNotaDocumentoEmitirSheet::seriesDeSucursales()
{
    TempPreferences prefs;
    FakeService service;
    service.on("GET", kSeriesNota, FakeResponse::json(200, R"({"items":[]})"));
    // The branches give their series in two shapes, a text separated by commas and an array, with
    // mixed case and FC01 in both. The result has each series once and in capitals, and FC012, one
    // character longer than the others, is left out.
    service.on("GET", kSucursalesNota,
               FakeResponse::json(200, R"({"items":[{"series_nota_credito":"fc01, FC012"},)"
                                       R"({"series_nota_credito":["FC01","fc02"]}]})"));
    ModulesProviders providers(service.baseUrl());
    registerModuleProviders(providers);
    facturacion_series::CargaSeries carga;
    carga.tipo = QStringLiteral("nota_credito");
    carga.campoSucursal = QStringLiteral("series_nota_credito");
    carga.modo = SeriesDeSucursales::todasEnMayusculas;
    const SeriesComprobanteRegistro r =
        runTask(facturacion_series::cargarSeries(providers.get<EmpresaRepository>(), carga));
    QCOMPARE(r.series, (QStringList{"FC01", "FC02"}));
    const QList<FakeRequest> pedidos = service.requestsTo("GET", kSeriesNota);
    // The registry is asked twice before the branches count: first plainly, then with ensure=true
    // once the plain answer has come back empty.
    QCOMPARE(pedidos.size(), 2);
    QVERIFY2(!pedidos.at(0).query.contains(QStringLiteral("ensure")), qPrintable(pedidos.at(0).query));
    QVERIFY2(pedidos.at(1).query.contains(QStringLiteral("ensure=true")), qPrintable(pedidos.at(1).query));
}

// Takes six pictures, three motives in two themes, each from a new clock, fixture and sheet so
// that nothing carries over.
void TstNotaDocumentoEmitirSheet::capturas()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        for (const char *motivo : {"01", "05", "07"}) {
            ManualTime time;
            time.clock.set(QDateTime(QDate(2026, 1, 10), QTime(9, 30)));
            NotaFixture f;
            auto sheet = f.abrir(facturaOrigen(Decimal::fromInteger(10), Decimal::fromInteger(59)));
            QTRY_VERIFY(NotaFixture::listo(*sheet));
            sheet->elegirMotivo(QString::fromLatin1(motivo));
            // A QByteArray compares by content, whereas == on the bare char pointers would compare
            // addresses.
            const QByteArray codigo(motivo);
            // Quantity fields exist for motive 07 alone and amount fields for 05 alone. With the
            // other motives tried here the accessors return null, so check before using them.
            QCOMPARE(sheet->cantidadField(0) != nullptr, codigo == "07");
            QCOMPARE(sheet->montoLineaField(0) != nullptr, codigo == "05");
            if (codigo == "07") {
                sheet->cantidadField(0)->edit()->selectAll();
                QTest::keyClicks(sheet->cantidadField(0)->edit(), QStringLiteral("3"));
            }
            // The boxes the rebuilt body replaced go first, as they would on screen.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Deferred deletes need the call of their own above, since the general one can leave
            // them queued. This one then delivers what is left, such as the layout requests,
            // before the picture is taken.
            QCoreApplication::sendPostedEvents();
            saveSnapshot(sheet.get(), QStringLiteral("nota_credito_%1_%2").arg(QLatin1String(motivo), dark ? "oscuro" : "claro"));
        }
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstNotaDocumentoEmitirSheet)

} // namespace tst_nota_documento_emitir_sheet

#include "tst_nota_documento_emitir_sheet.moc"
