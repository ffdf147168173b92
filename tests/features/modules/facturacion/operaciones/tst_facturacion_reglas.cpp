/*
 * Covers billing's rules without a network: polling waits, recognising a refusal for too many
 * requests, document types, credit and debit note bodies, the resend queue, bancarización ranges
 * and models, and today's date in Lima. Most tests feed text or JSON to one function and compare
 * exact decimals, strings or milliseconds. The JSON readers differ in strictness: the resend
 * models tolerate numbers written as text, while the bancarización models throw on them. Only the
 * last test touches global state, the application clock, and it puts that back before checking.
 */
#include "core/api/api_client.h"
#include "core/time/clock.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/operaciones/models/bancarizacion.h"
#include "features/modules/facturacion/comprobantes/models/nota_documento.h"
#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/facturacion/base/services/facturacion_poll.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

#include <chrono>

namespace tst_facturacion_reglas {

using namespace std::chrono_literals;

} // namespace tst_facturacion_reglas

// Needed for a QTest column holding note lines. It has to be outside the named namespace, which is
// why that namespace is closed above and opened again below; the chrono literals declared there
// stay in force.
Q_DECLARE_METATYPE(NotaItemDraft)

namespace tst_facturacion_reglas {

namespace {

// Text that isn't a JSON object yields an empty object rather than an error, so a typo in a
// literal would look like missing fields.
QJsonObject objeto(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Dereferences the parse result directly, so it is only for literals known to be valid numbers.
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// An included, taxed line unless another tipAfe is given. The blanks around the description are
// deliberate: the built body must come out without them. The code is left empty, and an empty code
// is omitted from the body.
NotaItemDraft linea(const char *cantidad, const char *precio, const QString &tipAfe = QStringLiteral("10"))
{
    NotaItemDraft d;
    d.descripcion = QStringLiteral(" Flete Lima - Ica ");
    d.unidad = QStringLiteral("ZZ");
    d.cantidad = dec(cantidad);
    d.cantidadOriginal = d.cantidad;
    d.precioUnitario = dec(precio);
    d.tipAfeIgv = tipAfe;
    return d;
}

// An origin whose texts carry blanks on both sides, so that the body shows whether each one is
// trimmed. The e-mail is blanks only and must be left out altogether.
SunatDocumento origenNota()
{
    SunatDocumento o;
    o.tipoDocumento = FactDocumentType::factura;
    o.serie = QStringLiteral(" F001 ");
    o.correlativo = QStringLiteral(" 123 ");
    o.moneda = QStringLiteral("USD");
    o.cliente.tipoDoc = QStringLiteral("6");
    o.cliente.numDoc = QStringLiteral(" 20123456789 ");
    o.cliente.razonSocial = QStringLiteral(" Transportes Andinos SAC ");
    o.cliente.email = QStringLiteral("  ");
    o.cliente.direccion = QStringLiteral(" Av. Arequipa 100 ");
    return o;
}

} // namespace

class TstFacturacionReglas : public QObject
{
    Q_OBJECT
private slots:
    void backoff_data();
    void backoff();
    void finalWaitSchedule_data();
    void finalWaitSchedule();
    void rateLimit_data();
    void rateLimit();
    void documentTypeFrom_data();
    void documentTypeFrom();
    void notaLineFromOrigin_data();
    void notaLineFromOrigin();
    void notaSubtotal_data();
    void notaSubtotal();
    void notaBuild_data();
    void notaBuild();
    void notaMotivos();
    void reenvioRows_data();
    void reenvioRows();
    void reenvioDigest();
    void bancarizacionRanges_data();
    void bancarizacionRanges();
    void bancarizacionModels();
    void todayInLima_data();
    void todayInLima();
};

// The next wait is one and a half times the last, capped at 6 s. The cap also lowers a longer
// wait, so 8 s comes down to 6 s.
void TstFacturacionReglas::backoff_data()
{
    QTest::addColumn<qint64>("previousUs");
    QTest::addColumn<qint64>("nextMs");
    QTest::newRow("2 s") << qint64(2000000) << qint64(3000);
    QTest::newRow("3 s") << qint64(3000000) << qint64(4500);
    QTest::newRow("4.5 s is cut to 6 s") << qint64(4500000) << qint64(6000);
    QTest::newRow("6 s stays") << qint64(6000000) << qint64(6000);
    QTest::newRow("8 s comes down to 6 s") << qint64(8000000) << qint64(6000);
    // 2000.999 ms is cut to 2000 before growing, which gives 3000; keeping the fraction would give
    // 3001.
    QTest::newRow("microseconds dropped") << qint64(2000999) << qint64(3000);
    // 1001 ms times 1.5 is 1501.5, which becomes 1502.
    QTest::newRow("a half rounds away from zero") << qint64(1001000) << qint64(1502);
    // Zero stays zero, so growth alone can't start a wait.
    QTest::newRow("zero") << qint64(0) << qint64(0);
}

void TstFacturacionReglas::backoff()
{
    QFETCH(qint64, previousUs);
    QFETCH(qint64, nextMs);
    QCOMPARE(siguienteIntervaloPoll(std::chrono::microseconds(previousUs)).count(), nextMs);
}

void TstFacturacionReglas::finalWaitSchedule_data()
{
    // Each ask: "ok" (an answer not yet final), "429" (refused for asking too often), "500".
    QTest::addColumn<QStringList>("asks");
    QTest::addColumn<QList<int>>("waitsMs");
    // After a plain answer the current interval is used first and grown afterwards, so the first
    // wait is the starting 2 s.
    QTest::newRow("answers only") << QStringList{"ok", "ok", "ok", "ok", "ok"} << QList<int>{2000, 3000, 4500, 6000, 6000};
    // The refusal lifts the interval to the 8 s floor and doesn't grow it. The next answer waits
    // those 8 s and then grows the interval, which the cap brings down to 6 s.
    QTest::newRow("429 first: the interval kept at 8 s, then grown to 6 s")
        << QStringList{"429", "ok", "ok"} << QList<int>{8000, 8000, 6000};
    // The interval had reached 6 s, below the floor, so the refusal raises it to 8 s and the
    // following answer still waits that long.
    QTest::newRow("429 late keeps a longer interval") << QStringList{"ok", "ok", "ok", "ok", "429", "ok"}
                                                      << QList<int>{2000, 3000, 4500, 6000, 8000, 8000};
    // A failure grows first: 2 s becomes 3 s and is waited. The answer waits 3 s again and grows
    // the interval to 4.5 s, and the last failure takes it to the 6 s cap before waiting.
    QTest::newRow("a failure grows the interval before its wait")
        << QStringList{"500", "ok", "500"} << QList<int>{3000, 3000, 6000};
}

// Replays the asks through one Steps object, which carries the interval from each ask to the next,
// so the order within a row matters.
void TstFacturacionReglas::finalWaitSchedule()
{
    QFETCH(QStringList, asks);
    QFETCH(QList<int>, waitsMs);
    const PollSchedule s = programaEsperaEstadoFinal();
    QCOMPARE(s.rateLimitFloor, 8000ms);
    PollSchedule::Steps steps(s);
    QList<int> got;
    // The first flag is true for any failure and the second only for a 429, so a 429 sets both.
    for (const QString &ask : asks)
        got << int(steps.after(ask != QLatin1String("ok"), ask == QLatin1String("429")).count());
    QCOMPARE(got, waitsMs);
}

void TstFacturacionReglas::rateLimit_data()
{
    // Picks the exception type built in the test: 0 a plain AppException, 1 an API error with
    // status 429, 2 one with status 500, 3 a time-out.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("limited");
    // The text says nothing about a limit here, so the status alone has to decide.
    QTest::newRow("status 429 with a detail of its own") << 1 << "Espere un momento" << true;
    QTest::newRow("status 500") << 2 << "Error API (500)" << false;
    // A plain exception has no status, so this row and the next three are recognised by their
    // wording.
    QTest::newRow("Spanish words") << 0 << "Demasiadas solicitudes, intente luego" << true;
    QTest::newRow("rate_limited code") << 0 << "RATE_LIMITED" << true;
    QTest::newRow("too many") << 0 << "Too Many Requests" << true;
    QTest::newRow("429 in the text") << 0 << "Error API (429)" << true;
    QTest::newRow("another refusal") << 0 << "Serie no autorizada" << false;
    QTest::newRow("a time-out") << 3 << "" << false;
}

void TstFacturacionReglas::rateLimit()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, limited);
    // Holds any of the exception types without throwing; the function under test has to find out
    // from the pointer which one it is.
    std::exception_ptr error;
    if (kind == 0)
        error = std::make_exception_ptr(AppException(text));
    else if (kind == 1)
        error = std::make_exception_ptr(FacturacionApiException(429, text));
    else if (kind == 2)
        error = std::make_exception_ptr(FacturacionApiException(500, text));
    else
        error = std::make_exception_ptr(TimeoutException(text));
    QCOMPARE(esErrorRateLimitFacturacion(error), limited);
}

// The text may be a code, a name, a route segment or a label. A recognised resource kind takes
// precedence over it; a blank or unknown kind falls back to the text.
void TstFacturacionReglas::documentTypeFrom_data()
{
    QTest::addColumn<QString>("recurso");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("tipo"); // -1: none
    QTest::newRow("code") << "" << "01" << int(FactDocumentType::factura);
    QTest::newRow("code with blanks") << "" << " 01 " << int(FactDocumentType::factura);
    QTest::newRow("name in capitals") << "" << "NOTACREDITO" << int(FactDocumentType::notaCredito);
    QTest::newRow("segment") << "" << "credit-notes" << int(FactDocumentType::notaCredito);
    QTest::newRow("label") << "" << "Nota de crédito" << int(FactDocumentType::notaCredito);
    QTest::newRow("carrier guide code") << "" << "31" << int(FactDocumentType::guiaTransportista);
    QTest::newRow("service code") << "" << "RC" << int(FactDocumentType::resumenDiario);
    QTest::newRow("empty") << "" << "" << -1;
    // The route segment "credit-notes" is understood, but the English word for an invoice is not,
    // so there is no loose matching.
    QTest::newRow("unknown word") << "" << "invoice" << -1;
    // The two disagree on purpose: the text "01" alone would give an invoice.
    QTest::newRow("resource kind first") << "boletas" << "01" << int(FactDocumentType::boleta);
    QTest::newRow("blank resource kind") << "   " << "01" << int(FactDocumentType::factura);
    QTest::newRow("unknown resource kind") << "otra" << "07" << int(FactDocumentType::notaCredito);
}

void TstFacturacionReglas::documentTypeFrom()
{
    QFETCH(QString, recurso);
    QFETCH(QString, texto);
    QFETCH(int, tipo);
    // Only a truly empty recurso takes the one-argument call; the row of blanks still goes through
    // the version with a resource kind and tests its fallback.
    const std::optional<FactDocumentType> got = recurso.isEmpty()
        ? ReenvioService::documentTypeFrom(texto)
        : ReenvioService::documentTypeFromRecurso(recurso, texto);
    QCOMPARE(got ? int(*got) : -1, tipo);
    // With no resource kind at all, the longer call must find a type exactly when the text alone
    // does.
    if (recurso.isEmpty())
        QCOMPARE(ReenvioService::documentTypeFromRecurso(std::nullopt, texto).has_value(), got.has_value());
}

// A line without a price gets one from total / quantity, or else from the net value plus 18 % tax.
// A quantity of 0 becomes 1 in the note.
void TstFacturacionReglas::notaLineFromOrigin_data()
{
    QTest::addColumn<QString>("cantidad");
    QTest::addColumn<QString>("precio");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("cantidadNota");
    QTest::addColumn<QString>("precioNota");
    // 100 times 1.18 gives 118.
    QTest::newRow("no quantity, price from the value plus IGV") << "0" << "0" << "0" << "100" << "1" << "118";
    // 472 / 4 gives 118.
    QTest::newRow("price from total over quantity") << "4" << "0" << "472" << "0" << "4" << "118";
    // The price can't be derived from 50 / 0, and the quantity of 1 set for the note isn't used in
    // its place, so the price stays 0.
    QTest::newRow("quantity 0 with a positive total keeps no price") << "0" << "0" << "50" << "0" << "1" << "0";
    // The item's own price wins even though total / quantity would give 250 and the value plus tax
    // 11.8.
    QTest::newRow("own price kept") << "2" << "59" << "500" << "10" << "2" << "59";
    QTest::newRow("total over quantity rounded to 4 places") << "3" << "0" << "100" << "0" << "3" << "33.3333";
}

void TstFacturacionReglas::notaLineFromOrigin()
{
    QFETCH(QString, cantidad);
    QFETCH(QString, precio);
    QFETCH(QString, total);
    QFETCH(QString, valor);
    QFETCH(QString, cantidadNota);
    QFETCH(QString, precioNota);
    DocumentoItem item;
    item.codigo = QStringLiteral("P1");
    item.cantidad = *Decimal::fromString(cantidad);
    item.precioUnitario = *Decimal::fromString(precio);
    item.total = *Decimal::fromString(total);
    item.valorUnitario = *Decimal::fromString(valor);
    const NotaItemDraft d = NotaItemDraft::fromDocumentoItem(item);
    QCOMPARE(d.cantidad, *Decimal::fromString(cantidadNota));
    // The original quantity is the one after correction, so an item with quantity 0 has 1 in both
    // fields.
    QCOMPARE(d.cantidadOriginal, d.cantidad);
    QCOMPARE(d.precioUnitario, *Decimal::fromString(precioNota));
    QVERIFY(d.incluido);
    QCOMPARE(d.montoAjuste, Decimal());
    QCOMPARE(d.codigo, QStringLiteral("P1"));
    // Only the named fields change. The original quantity stays as it was, so it still tells what
    // the line started with after an edit.
    const NotaItemDraft changed = d.copyWith({.cantidad = Decimal::fromInteger(7), .incluido = false});
    QCOMPARE(changed.cantidad, Decimal::fromInteger(7));
    QVERIFY(!changed.incluido);
    QCOMPARE(changed.cantidadOriginal, d.cantidadOriginal);
}

// A taxed line's price includes the tax, so the subtotal divides it out: 2 x 118 / 1.18 = 200. An
// exempt line keeps the full 236.
void TstFacturacionReglas::notaSubtotal_data()
{
    QTest::addColumn<QString>("cantidad");
    QTest::addColumn<QString>("precio");
    QTest::addColumn<QString>("tipAfe");
    QTest::addColumn<QString>("subtotal");
    QTest::newRow("taxed") << "2" << "118" << "10" << "200";
    QTest::newRow("exempt") << "2" << "118" << "20" << "236";
    // 3 x 33.3333 = 99.9999, and divided by 1.18 that rounds to 84.7457. Dividing and rounding
    // first would give 28.2486 x 3 = 84.7458.
    QTest::newRow("taxed, multiplication first") << "3" << "33.3333" << "10" << "84.7457";
}

void TstFacturacionReglas::notaSubtotal()
{
    QFETCH(QString, cantidad);
    QFETCH(QString, precio);
    QFETCH(QString, tipAfe);
    QFETCH(QString, subtotal);
    NotaItemDraft d;
    d.cantidad = *Decimal::fromString(cantidad);
    d.precioUnitario = *Decimal::fromString(precio);
    d.tipAfeIgv = tipAfe;
    QCOMPARE(d.subtotalLinea(), *Decimal::fromString(subtotal));
}

// Each row gives the lines, the series and the motive, and expects either the exact body or the
// message of the refusal.
void TstFacturacionReglas::notaBuild_data()
{
    QTest::addColumn<QList<NotaItemDraft>>("lineas");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<bool>("sinTipo");
    QTest::addColumn<QString>("expected"); // the body, or the refusal

    // Six decimals and a code with blanks; the body must carry 33.3333 and "P-01".
    NotaItemDraft precioLargo = linea("2", "33.333333");
    precioLargo.codigo = QStringLiteral(" P-01 ");
    // A blank unit becomes "NIU" in the body, and an exempt line has no "porcentaje_igv".
    NotaItemDraft exento = linea("1", "50", QStringLiteral("20"));
    exento.unidad = QStringLiteral("  ");
    NotaItemDraft excluida = linea("5", "10");
    excluida.incluido = false;
    // Only two of the four lines reach the body: one is excluded and the last has quantity 0.
    // Dropped lines don't stop the note as long as one usable line remains.
    const QList<NotaItemDraft> buenas{precioLargo, excluida, exento, linea("0", "10")};
    // Compared as text, so the order of the keys counts as well as their values. The customer has
    // no "email" key, because the origin's is blank.
    const QString cuerpo = QString::fromUtf8(
        "{\"serie\":\"FC01\",\"fecha_emision\":\"2026-01-15\",\"tipo_moneda\":\"USD\","
        "\"cliente\":{\"tipo_doc\":\"6\",\"num_doc\":\"20123456789\",\"razon_social\":\"Transportes Andinos SAC\","
        "\"direccion\":\"Av. Arequipa 100\"},"
        "\"doc_afectado_tipo\":\"01\",\"doc_afectado_serie\":\"F001\",\"doc_afectado_correlativo\":\"123\","
        "\"cod_motivo\":\"07\",\"des_motivo\":\"Devolución por ítem\","
        "\"items\":[{\"codigo\":\"P-01\",\"descripcion\":\"Flete Lima - Ica\",\"unidad\":\"ZZ\",\"cantidad\":2,"
        "\"precio_unitario\":33.3333,\"tip_afe_igv\":\"10\",\"porcentaje_igv\":18},"
        "{\"descripcion\":\"Flete Lima - Ica\",\"unidad\":\"NIU\",\"cantidad\":1,\"precio_unitario\":50,"
        "\"tip_afe_igv\":\"20\"}],"
        "\"enviar_automatico\":true,\"observacion\":\"Devuelve una línea\"}");
    const QString sinLineas = QStringLiteral("La nota debe incluir al menos una línea con cantidad mayor a cero.");
    const QString serieMala = QStringLiteral("La serie debe tener 4 caracteres.");
    const QString sinMotivo = QStringLiteral("El motivo SUNAT es obligatorio.");

    QTest::newRow("body in order, series trimmed") << buenas << " FC01 " << " 07 " << " Devolución por ítem " << false
                                                 << cuerpo;
    // The series and the motive are bad too, so this row fixes the order of the checks: lines come
    // before the others.
    QTest::newRow("all excluded fails first even with a bad series")
        << QList<NotaItemDraft>{excluida} << "F1" << "" << "" << false << sinLineas;
    QTest::newRow("all with quantity 0") << QList<NotaItemDraft>{linea("0", "10")} << "FC01" << "01" << "x" << false
                                        << sinLineas;
    QTest::newRow("series of 5") << buenas << "FC001" << "01" << "x" << false << serieMala;
    // Five characters as typed but three once trimmed, so the length is measured after trimming.
    QTest::newRow("series of 3 once trimmed") << buenas << " F01 " << "01" << "x" << false << serieMala;
    // Code and description are both required; this row blanks the description and the next one the
    // code.
    QTest::newRow("motive of blanks") << buenas << "FC01" << "01" << "   " << false << sinMotivo;
    QTest::newRow("motive code blank") << buenas << "FC01" << " " << "Anulación" << false << sinMotivo;
    // The last column isn't a body here. The test checks single fields for this row, and the text
    // would only be compared if the note were refused.
    QTest::newRow("origin without type") << QList<NotaItemDraft>{exento} << "FC01" << "01" << "x" << true
                                         << "doc_afectado_tipo:01";
}

// One path serves both outcomes. A body is compared with the expected text and a refusal with its
// message, so a row that ends the wrong way fails on the comparison.
void TstFacturacionReglas::notaBuild()
{
    QFETCH(QList<NotaItemDraft>, lineas);
    QFETCH(QString, serie);
    QFETCH(QString, codigo);
    QFETCH(QString, descripcion);
    QFETCH(bool, sinTipo);
    QFETCH(QString, expected);
    SunatDocumento origen = origenNota();
    // Removes what the note normally copies from its origin. The defaults must then appear: type
    // "01", customer document type "6" and currency "PEN".
    if (sinTipo) {
        origen.tipoDocumento.reset();
        origen.cliente.tipoDoc = QStringLiteral(" ");
        origen.moneda = QString();
    }
    try {
        // The observation is passed with blanks around it and must appear trimmed in the body.
        const OrderedJsonObject body = NotaDocumentoPayload::build(codigo, descripcion, QStringLiteral("2026-01-15"),
                                                                   lineas, QStringLiteral(" Devuelve una línea "),
                                                                   origen, serie);
        const QJsonObject read = QJsonDocument::fromJson(body.toJson()).object();
        if (sinTipo) {
            QCOMPARE(read.value("doc_afectado_tipo").toString(), QStringLiteral("01"));
            QCOMPARE(read.value("cliente").toObject().value("tipo_doc").toString(), QStringLiteral("6"));
            QCOMPARE(read.value("tipo_moneda").toString(), QStringLiteral("PEN"));
        } else {
            QCOMPARE(QString::fromUtf8(body.toJson()), expected);
        }
    } catch (const NotaDocumentoInvalidaException &e) {
        QCOMPARE(e.message(), expected);
    }
}

void TstFacturacionReglas::notaMotivos()
{
    // The English keys are accepted as well, and the description keeps its blanks; trimming
    // happens when the note is built.
    QCOMPARE(NotaMotivoCatalogo::fromJson(objeto("{\"code\":\"01\",\"description\":\" Uno \"}")),
             (NotaMotivoCatalogo{QStringLiteral("01"), QStringLiteral(" Uno ")}));
    // "codigo" wins over "code" when both are present, a numeric code is turned into text, and a
    // missing description becomes empty.
    QCOMPARE(NotaMotivoCatalogo::fromJson(objeto("{\"codigo\":2,\"code\":\"x\"}")),
             (NotaMotivoCatalogo{QStringLiteral("2"), QString()}));
    // Twelve entries end in code "13", so a motive's position in the list is not its code.
    QCOMPARE(NotaMotivoCatalogo::motivosCredito().size(), 12);
    QCOMPARE(NotaMotivoCatalogo::motivosCredito().last(),
             (NotaMotivoCatalogo{QStringLiteral("13"), QStringLiteral("Ajustes – montos y/o fechas de pago")}));
    QCOMPARE(NotaMotivoCatalogo::motivosDebito().size(), 3);
    QCOMPARE(NotaMotivoCatalogo::motivosDebito().at(2).descripcion, QStringLiteral("Penalidades / otros conceptos"));
}

// Each row mixes several oddities of the queue's JSON. A total counts only when it is a number
// above zero; 0, -3 and "abc" all give none.
void TstFacturacionReglas::reenvioRows_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<qint64>("id"); // -1: none
    QTest::addColumn<QString>("total"); // "": none
    QTest::addColumn<int>("accion");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("conModificado");
    // The id is read from the text "17", and the number is built as series, dash, number. The
    // total compares by value, so "118.50" equals 118.5.
    QTest::newRow("series and number joined, id as text")
        << "{\"serie\":\"F001\",\"numero\":45,\"external_id\":\"17\",\"tipo\":\"07\",\"total\":\"118.50\"}"
        << "F001-45" << qint64(17) << "118.5" << int(ReenvioAccion::reenviar) << "NC" << false;
    // A series without a number isn't shown as half a number but as a dash. The unreadable
    // external_id falls back to "id", and an unknown type is its own label.
    QTest::newRow("only a series") << "{\"serie\":\"F001\",\"external_id\":\"x\",\"id\":9,\"tipo_doc\":\"XX\"}"
                                   << "—" << qint64(9) << "" << int(ReenvioAccion::reenviar) << "XX" << false;
    // The action is matched without regard to case or blanks around it, and an empty type is shown
    // as a dash.
    QTest::newRow("full number wins, no id") << "{\"numero_completo\":\"B001-9\",\"serie\":\"F\",\"numero\":1,"
                                                "\"total\":0,\"accion\":\"CORREGIR \",\"tipo\":\"\"}"
                                             << "B001-9" << qint64(-1) << "" << int(ReenvioAccion::corregir) << "—"
                                             << false;
    // The id 4.9 is cut to 4, an unknown action becomes a resend, and a reference made of blanks
    // counts as none.
    QTest::newRow("negative total, other action, blank reference")
        << "{\"total\":-3,\"accion\":\"anular\",\"documento_modificado_ref\":\"  \",\"tipo\":\"31\",\"id\":4.9}"
        << "—" << qint64(4) << "" << int(ReenvioAccion::reenviar) << "GRT" << false;
    QTest::newRow("total not a number, reference kept")
        << "{\"total\":\"abc\",\"documento_modificado_ref\":\" F001-1 \",\"tipo_documento\":\"RC\"}"
        << "—" << qint64(-1) << "" << int(ReenvioAccion::reenviar) << "RC" << true;
}

void TstFacturacionReglas::reenvioRows()
{
    QFETCH(QString, json);
    QFETCH(QString, numero);
    QFETCH(qint64, id);
    QFETCH(QString, total);
    QFETCH(int, accion);
    QFETCH(QString, label);
    QFETCH(bool, conModificado);
    const OperacionReenvioPendiente r = OperacionReenvioPendiente::fromJson(objeto(json.toUtf8().constData()));
    QCOMPARE(r.numeroCompleto, numero);
    QCOMPARE(r.id.value_or(-1), id);
    QCOMPARE(r.total, total.isEmpty() ? std::nullopt : Decimal::fromString(total));
    QCOMPARE(int(r.accion), accion);
    QCOMPARE(r.tipoLabel(), label);
    QCOMPARE(r.documentoModificadoRef.has_value(), conModificado);
    // No row supplies a customer or a status, so these two checks cover their defaults.
    QCOMPARE(r.cliente, QStringLiteral("—"));
    QCOMPARE(r.sunatStatus, QStringLiteral("Pendiente"));
}

// An empty reply must equal a default-built summary, including its standard message for an empty
// queue.
void TstFacturacionReglas::reenvioDigest()
{
    const ReenvioColaResumen cero = ReenvioColaResumen::fromJson(QJsonObject());
    QCOMPARE(cero, ReenvioColaResumen());
    QCOMPARE(cero.cuerpoVacio(), QStringLiteral("No hay comprobantes pendientes de reenvío o corrección."));
    // Counts may arrive as text or with decimals: "12" gives 12, 7.9 is cut to 7 and "x" becomes
    // 0. A message from the service replaces the standard one, without its outer blanks.
    const ReenvioColaResumen r = ReenvioColaResumen::fromJson(
        objeto("{\"total_bridge\":\"12\",\"aceptados\":7.9,\"rechazados\":\"x\",\"total_accionables\":3,"
               "\"mensaje\":\"  Todo al día \"}"));
    QCOMPARE(r.total, 12);
    QCOMPARE(r.aceptados, 7);
    QCOMPARE(r.rechazados, 0);
    QCOMPARE(r.totalAccionables, 3);
    QCOMPARE(r.cuerpoVacio(), QStringLiteral("Todo al día"));
    QCOMPARE(ReenvioAccion(ReenvioAccion::corregir).toString(), QStringLiteral("ReenvioAccion.corregir"));
}

// A range starts on the 1st and ends on the last day of the month, except in the current month,
// where it ends today.
void TstFacturacionReglas::bancarizacionRanges_data()
{
    QTest::addColumn<int>("anio");
    QTest::addColumn<int>("mes");
    QTest::addColumn<QDate>("hoy");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::newRow("current month on its 7th") << 2026 << 3 << QDate(2026, 3, 7) << "2026-03-01" << "2026-03-07";
    QTest::newRow("past February of a leap year") << 2024 << 2 << QDate(2026, 3, 7) << "2024-02-01" << "2024-02-29";
    QTest::newRow("past February") << 2025 << 2 << QDate(2026, 3, 7) << "2025-02-01" << "2025-02-28";
    // March is also the month of "hoy", but a year earlier, so comparing the month alone would
    // wrongly cut this range at the 7th.
    QTest::newRow("same month of another year") << 2025 << 3 << QDate(2026, 3, 7) << "2025-03-01" << "2025-03-31";
    QTest::newRow("December") << 2025 << 12 << QDate(2026, 1, 2) << "2025-12-01" << "2025-12-31";
}

void TstFacturacionReglas::bancarizacionRanges()
{
    QFETCH(int, anio);
    QFETCH(int, mes);
    QFETCH(QDate, hoy);
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    QCOMPARE(bancarizacionDesde(anio, mes), desde);
    QCOMPARE(bancarizacionHasta(anio, mes, hoy), hasta);
}

// Missing fields take defaults and 4.7 is cut to 4, but a number written as text is refused with
// an exception, unlike in the resend models.
void TstFacturacionReglas::bancarizacionModels()
{
    const BancarizacionEstadisticas vacia = BancarizacionEstadisticas::fromJson(objeto("{\"total_sujetos\":4.7}"));
    QCOMPARE(vacia.totalSujetos, 4);
    // With no rate in the reply, compliance reads as 100 and not 0; the thresholds default to 2000
    // PEN and 500 USD.
    QCOMPARE(vacia.tasaCumplimiento, Decimal::fromInteger(100));
    QCOMPARE(vacia.umbralPen, Decimal::fromInteger(2000));
    QCOMPARE(vacia.umbralUsd, Decimal::fromInteger(500));
    const BancarizacionEstadisticas llena =
        BancarizacionEstadisticas::fromJson(objeto("{\"tasa_cumplimiento\":87.5,\"umbrales\":{\"PEN\":3500,\"USD\":1000}}"));
    QCOMPARE(llena.tasaCumplimiento, dec("87.5"));
    QCOMPARE(llena.umbralPen, Decimal::fromInteger(3500));
    QVERIFY_THROWS_EXCEPTION(AppException, BancarizacionEstadisticas::fromJson(objeto("{\"total_sujetos\":\"4\"}")));

    const DocumentoSinBancarizacion doc = DocumentoSinBancarizacion::fromJson(objeto("{\"numero_completo\":\"F001-1\"}"));
    QCOMPARE(doc.moneda, QStringLiteral("PEN"));
    // A missing amount is zero, while the amount written as text below throws, so absent and
    // malformed are not treated alike.
    QCOMPARE(doc.monto, Decimal());
    QVERIFY(!doc.fechaEmision);
    QVERIFY_THROWS_EXCEPTION(AppException, DocumentoSinBancarizacion::fromJson(objeto("{\"monto\":\"2500\"}")));

    // Only the JSON value true sets a flag. The text "true" and the number 1 both leave it off.
    const BancarizacionMedioPago medio = BancarizacionMedioPago::fromJson(
        objeto("{\"codigo\":\"001\",\"requiere_banco\":\"true\",\"requiere_fecha\":true,\"requiere_numero_operacion\":1}"));
    QVERIFY(!medio.requiereBanco);
    QVERIFY(medio.requiereFecha);
    QVERIFY(!medio.requiereNumeroOperacion);
}

// Lima is five hours behind UTC, so the date changes there at 05:00 UTC: 02:00 on the 8th is still
// 21:00 on the 7th.
void TstFacturacionReglas::todayInLima_data()
{
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<QDate>("lima");
    QTest::newRow("evening in Lima is the next day in UTC")
        << QDateTime(QDate(2026, 3, 8), QTime(2, 0), Qt::UTC) << QDate(2026, 3, 7);
    QTest::newRow("after 05:00 UTC") << QDateTime(QDate(2026, 3, 8), QTime(5, 0), Qt::UTC) << QDate(2026, 3, 8);
    // One minute before midnight in Lima, so the year as well as the day has to step back.
    QTest::newRow("new year's eve") << QDateTime(QDate(2026, 1, 1), QTime(4, 59), Qt::UTC) << QDate(2025, 12, 31);
}

void TstFacturacionReglas::todayInLima()
{
    QFETCH(QDateTime, utc);
    QFETCH(QDate, lima);
    ManualClock clock(utc);
    setAppClock(&clock);
    const QDate got = fechaHoyLima();
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the application clock pointing at a destroyed local.
    setAppClock(nullptr);
    QCOMPARE(got, lima);
}

KORVAN_TEST_MAIN(TstFacturacionReglas)

} // namespace tst_facturacion_reglas

#include "tst_facturacion_reglas.moc"
