/*
 * Checks how billing answers in JSON are read into pending services, registered vouchers,
 * pre-assembled invoices and sales-book candidates, and what those models then decide. In the
 * table-driven tests a `_data` slot lists inputs and expected results, and the slot of the same
 * name is run once per row, fetching its columns by name. Inputs go through the public readers
 * (`fromJson`, `fromApiRow` or a free parser), and results are compared mostly as display text.
 * The linking form is driven the way a screen would drive it: construct it for a service, apply
 * candidates or a failure, choose, type fields, then ask for the link. No slot leaves state for
 * another, so a row can be added or run alone.
 */
#include "features/modules/facturacion/comprobantes/forms/vincular_comprobante_form.h"
#include "features/modules/facturacion/comprobantes/models/candidatos_libro_servicio.h"
#include "features/modules/facturacion/base/models/factura_preensamblada.h"
#include "features/modules/facturacion/comprobantes/models/factura_servicio_parametros.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/facturacion_emitido.h"
#include "features/modules/facturacion/base/models/facturacion_pendiente.h"

#include "core/errors/app_exception.h"
#include "facturacion_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_facturacion_bandejas {

namespace {

using facturacion_test::obj;

// Wraps the text in an object because a `QJsonDocument` is rooted in an object or array, while the
// tables need bare values such as `true` or `"1"`. Text that does not parse gives an empty
// document, so the result would be Undefined rather than an error; a typo in a row can therefore
// look like an absent value.
QJsonValue val(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}").object().value(QStringLiteral("v"));
}

// The parsed value is dereferenced without a check, so the argument must be a readable number.
// Meant for literals written in the tests.
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// A pending service of a client with that document, guided on `fecha`.
FacturacionPendiente servicioDe(const QString &documento, const std::optional<QString> &fecha = std::nullopt)
{
    FacturacionPendiente s;
    s.idServicio = 41;
    s.codigo = QStringLiteral("SRV-41");
    s.clienteDocumento = documento;
    s.fechaGuiaRemision = fecha;
    return s;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared; a
// slot ending in `_data` is not a test of its own but the table of its partner. Slots without such
// a partner run once. As the class is declared in a source file, the `.moc` include at the end is
// what brings in its meta-object code.
class TstFacturacionBandejas : public QObject
{
    Q_OBJECT
private slots:
    void pendingRowReading_data();
    void pendingRowReading();
    void illTypedIdsFail_data();
    void illTypedIdsFail();
    void detectionQuestions_data();
    void detectionQuestions();
    void tipoComprobanteVentaKpi_data();
    void tipoComprobanteVentaKpi();

    void parseApiBool_data();
    void parseApiBool();
    void parseFormaPagoApi_data();
    void parseFormaPagoApi();
    void parseDetraccionRegistrado_data();
    void parseDetraccionRegistrado();
    void registeredVoucherRows_data();
    void registeredVoucherRows();
    void registeredVoucherAsPendingRow_data();
    void registeredVoucherAsPendingRow();
    void estadoFiscal();

    void preassembledGetters_data();
    void preassembledGetters();
    void preassembledFieldsAndTemplates();

    void candidateReaders_data();
    void candidateReaders();
    void candidatesLinkable();
    void linkableForClient_data();
    void linkableForClient();
    void periodFromGuideDate_data();
    void periodFromGuideDate();
    void linkSuccessMessage_data();
    void linkSuccessMessage();
    void uploadFileId_data();
    void uploadFileId();
    void linkValues_data();
    void linkValues();
    void linkSheetStates_data();
    void linkSheetStates();

    void serviceParametersQueryAndBody();
};

// ---- pending services ----

void TstFacturacionBandejas::pendingRowReading_data()
{
    // Column names and types must match the QFETCH lines of the partner slot exactly: a differing
    // name or type stops the test at run time, not when compiling.
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<QString>("documento");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("moneda");
    // Without a code, one is built from the id: 42 gives "SRV-42". The row also fixes the other
    // defaults: a placeholder customer name, an empty document, a zero total and PEN.
    QTest::newRow("no code, no customer") << obj("{\"id_servicio\":42}") << qint64(42) << "SRV-42"
                                           << "Cliente sin nombre" << "" << "0.00" << "PEN";
    // A fractional id is cut, not rounded, so 7.9 becomes 7. The null `total_factura` counts as
    // missing, and `monto_total` is tried before `total`: 1180 wins over 5.
    QTest::newRow("null invoice total falls to monto_total")
        << obj("{\"id_servicio\":7.9,\"codigo\":\"EXP-7\",\"total_factura\":null,\"monto_total\":1180,\"total\":5}")
        << qint64(7) << "EXP-7" << "Cliente sin nombre" << "" << "1180.00" << "PEN";
    // A missing id reads as 0 and still yields a code, "SRV-0". Amounts may come as text, and
    // "99.5" is shown with two decimals.
    QTest::newRow("alternative spellings")
        << obj("{\"cliente_nombre\":\"ACME\",\"cliente_documento\":\"20123456789\",\"total\":\"99.5\",\"moneda\":\"USD\"}")
        << qint64(0) << "SRV-0" << "ACME" << "20123456789" << "99.50" << "USD";
    // With both spellings present, `cliente_razon_social` goes before `cliente_nombre` and
    // `cliente_nro_doc` before `cliente_documento`. Swapping the lookup order would show "ACME"
    // and "2".
    QTest::newRow("legal name wins")
        << obj("{\"cliente_razon_social\":\"ACME SAC\",\"cliente_nombre\":\"ACME\",\"cliente_nro_doc\":\"1\","
               "\"cliente_documento\":\"2\"}")
        << qint64(0) << "SRV-0" << "ACME SAC" << "1" << "0.00" << "PEN";
}

void TstFacturacionBandejas::pendingRowReading()
{
    QFETCH(QJsonObject, row);
    QFETCH(qint64, id);
    QFETCH(QString, codigo);
    QFETCH(QString, cliente);
    QFETCH(QString, documento);
    QFETCH(QString, total);
    QFETCH(QString, moneda);
    // The row holds no nested detection object, yet the reader is expected to supply an empty
    // detection, so that later questions about the service have something to look at.
    const FacturacionPendiente p = FacturacionPendiente::fromJson(row);
    QCOMPARE(p.idServicio, id);
    QCOMPARE(p.codigo, codigo);
    QCOMPARE(p.clienteNombre, cliente);
    QCOMPARE(p.clienteDocumento, documento);
    QCOMPARE(p.total.toString(), total);
    QCOMPARE(p.moneda, moneda);
    // No "registro_externo" object: the empty detection.
    QCOMPARE(p.registroExterno, RegistroExternoDeteccion::vacia());
}

void TstFacturacionBandejas::illTypedIdsFail_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<int>("kind"); // 0 pending, 1 registered voucher
    // An id that is present with the wrong type is an error, even when its text is a number,
    // whereas an absent id is accepted and read as 0. The two nested cases below show that a fault
    // inside `registro_externo` makes the whole row fail.
    QTest::newRow("service id as text") << obj("{\"id_servicio\":\"42\"}") << 0;
    QTest::newRow("candidate count as text") << obj("{\"registro_externo\":{\"candidatos\":\"2\"}}") << 0;
    QTest::newRow("voucher id as bool") << obj("{\"registro_externo\":{\"id_comprobante\":true}}") << 0;
    QTest::newRow("registered voucher id as text") << obj("{\"id_comprobante\":\"9\"}") << 1;
    QTest::newRow("registered service id as object") << obj("{\"id_servicio\":{}}") << 1;
}

void TstFacturacionBandejas::illTypedIdsFail()
{
    QFETCH(QJsonObject, row);
    QFETCH(int, kind);
    // Both readers share one table, and `kind` picks which of them must throw.
    if (kind == 0)
        QVERIFY_THROWS_EXCEPTION(AppException, FacturacionPendiente::fromJson(row));
    else
        QVERIFY_THROWS_EXCEPTION(AppException, FacturacionEmitido::fromApiRow(row));
}

void TstFacturacionBandejas::detectionQuestions_data()
{
    // The two `emite` columns ask the same question without and with permission. Together they
    // separate three outcomes: free to issue (true, true), issue only with permission (false,
    // true) and never issue (false, false).
    QTest::addColumn<QJsonObject>("registro");
    QTest::addColumn<bool>("detectado");
    QTest::addColumn<bool>("candidatos");
    QTest::addColumn<bool>("emiteSinPermiso");
    QTest::addColumn<bool>("emiteConPermiso");
    QTest::addColumn<bool>("vincular");
    QTest::addColumn<QString>("numero"); // "-": none
    QTest::newRow("nothing found") << QJsonObject() << false << false << true << true << false << "-";
    // A detected voucher counts as having candidates although no count was sent. It blocks a new
    // voucher only for users without permission, and its number is trimmed.
    QTest::newRow("detected with full number")
        << obj("{\"detectado\":true,\"numero_completo\":\" F001-12 \"}") << true << true << false << true << true
        << "F001-12";
    // Without a full number, series and number are trimmed separately and joined with a hyphen: "
    // F001" and "12 " give "F001-12".
    QTest::newRow("detected, series and number")
        << obj("{\"detectado\":true,\"serie\":\" F001\",\"numero\":\"12 \"}") << true << true << false << true << true
        << "F001-12";
    // The flag alone is not enough: a series without a number gives no usable voucher number, so
    // nothing counts as detected. The two candidates still make issuing depend on permission and
    // offer the link.
    QTest::newRow("detected without a number, two candidates")
        << obj("{\"detectado\":true,\"serie\":\"F001\",\"candidatos\":2}") << false << true << false << true << true
        << "-";
    // The flag must be a real JSON boolean here, unlike the values read by `parseApiBool`. The
    // text "true" leaves the service undetected, which also hides the number that came with it.
    QTest::newRow("detected as text is not detected")
        << obj("{\"detectado\":\"true\",\"numero_completo\":\"F001-1\"}") << false << false << true << true << false
        << "-";
    // Being linked forbids a new voucher even with permission. The number is available although
    // `detectado` is false, and the link option stays because the registration is not complete.
    QTest::newRow("linked, unfinished, no candidates")
        << obj("{\"vinculado\":true,\"numero_completo\":\"B001-5\"}") << false << false << false << false << true
        << "B001-5";
    // Completeness alone forbids issuing, but one candidate is still offered for linking. Only
    // together with `vinculado`, as in the next row, does the link option disappear.
    QTest::newRow("complete refuses even with permission")
        << obj("{\"completo\":true,\"candidatos\":1}") << false << true << false << false << true << "-";
    QTest::newRow("linked and complete hides the link")
        << obj("{\"vinculado\":true,\"completo\":true}") << false << false << false << false << false << "-";
}

void TstFacturacionBandejas::detectionQuestions()
{
    QFETCH(QJsonObject, registro);
    QFETCH(bool, detectado);
    QFETCH(bool, candidatos);
    QFETCH(bool, emiteSinPermiso);
    QFETCH(bool, emiteConPermiso);
    QFETCH(bool, vincular);
    QFETCH(QString, numero);
    QJsonObject row;
    // For the empty case the key is left out altogether, so that row tests a service with no
    // `registro_externo` rather than one holding an empty object.
    if (!registro.isEmpty())
        row.insert(QStringLiteral("registro_externo"), registro);
    const FacturacionPendiente p = FacturacionPendiente::fromJson(row);
    QCOMPARE(p.comprobanteExternoDetectado(), detectado);
    QCOMPARE(p.tieneCandidatosLibroSire(), candidatos);
    QCOMPARE(p.puedeEmitirNuevoComprobante(false), emiteSinPermiso);
    QCOMPARE(p.puedeEmitirNuevoComprobante(true), emiteConPermiso);
    QCOMPARE(p.muestraOpcionVincularLibroSire(), vincular);
    // An absent number is turned into "-" so that a plain QString column can tell it from an empty
    // text. Other tables here use the same mark.
    QCOMPARE(p.numeroComprobanteExternoDetectado().value_or(QStringLiteral("-")), numero);
}

void TstFacturacionBandejas::tipoComprobanteVentaKpi_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("codigo");
    // The type comes from the length of the trimmed document: 11 digits give a factura, "01", and
    // 8 digits a boleta, "03".
    QTest::newRow("RUC") << obj("{\"cliente_nro_doc\":\" 20123456789 \"}") << "01";
    QTest::newRow("DNI") << obj("{\"cliente_nro_doc\":\"12345678\"}") << "03";
    // A type already on the external record decides before the document does, even with no
    // `detectado` flag. It must be a sales type: the "09" of the next row is passed over, and the
    // 8-digit document gives "03".
    QTest::newRow("detected credit note") << obj("{\"registro_externo\":{\"tipo_comprobante\":\"07\"}}") << "07";
    QTest::newRow("a guide type is no sales type")
        << obj("{\"cliente_nro_doc\":\"12345678\",\"registro_externo\":{\"tipo_comprobante\":\"09\"}}") << "03";
}

void TstFacturacionBandejas::tipoComprobanteVentaKpi()
{
    QFETCH(QJsonObject, row);
    QFETCH(QString, codigo);
    QCOMPARE(FacturacionPendiente::fromJson(row).tipoComprobanteVentaKpi().codigoSunat(), codigo);
}

// ---- registered vouchers ----

void TstFacturacionBandejas::parseApiBool_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("expected");
    // Accepted are the boolean, the number 1 and the texts "true" and "1", with blanks and letter
    // case ignored. Anything else is false rather than an error: 2, "si", null, an absent value
    // and an object.
    QTest::newRow("true") << val("true") << true;
    QTest::newRow("1") << val("1") << true;
    QTest::newRow("1.0") << val("1.0") << true;
    QTest::newRow("TRUE in blanks") << val("\" TRUE \"") << true;
    QTest::newRow("text 1") << val("\"1\"") << true;
    QTest::newRow("2") << val("2") << false;
    QTest::newRow("si") << val("\"si\"") << false;
    QTest::newRow("null") << val("null") << false;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("object") << val("{}") << false;
}

void TstFacturacionBandejas::parseApiBool()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, expected);
    // The leading `::` is needed because the slot has the same name: inside the class, the plain
    // name would find the slot, which takes no arguments, and hide the free function.
    QCOMPARE(::parseApiBool(value), expected);
}

void TstFacturacionBandejas::parseFormaPagoApi_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("expected"); // "-": none
    // Once `forma_pago` is an object, the search stays inside it. Here it has no type, so the
    // answer is none, although the row's own `forma_pago_tipo` says "contado".
    QTest::newRow("object without tipo is not completed from the row")
        << obj("{\"forma_pago\":{\"x\":1},\"forma_pago_tipo\":\"contado\"}") << "-";
    QTest::newRow("object tipo") << obj("{\"forma_pago\":{\"tipo\":\"CREDITO\"}}") << "Crédito";
    QTest::newRow("object forma_pago_tipo") << obj("{\"forma_pago\":{\"forma_pago_tipo\":\"contado\"}}") << "Contado";
    // When `forma_pago` is not an object the order changes: the row's type goes first and the free
    // text is the last resort. Known types become labels ("credito" gives "Crédito"), while other
    // text is only trimmed.
    QTest::newRow("row type wins over the text") << obj("{\"forma_pago\":\"x\",\"forma_pago_tipo\":\"credito\"}")
                                                 << "Crédito";
    QTest::newRow("plain text") << obj("{\"forma_pago\":\" Transferencia \"}") << "Transferencia";
    // The word "null" sent as text counts as no value, so it never reaches the screen as a payment
    // method.
    QTest::newRow("the text null") << obj("{\"forma_pago\":\"null\"}") << "-";
    QTest::newRow("nothing") << QJsonObject() << "-";
    QTest::newRow("blank") << obj("{\"forma_pago\":\"  \",\"forma_pago_tipo\":\"\"}") << "-";
}

void TstFacturacionBandejas::parseFormaPagoApi()
{
    QFETCH(QJsonObject, row);
    QFETCH(QString, expected);
    QCOMPARE(::parseFormaPagoApi(row).value_or(QStringLiteral("-")), expected);
}

void TstFacturacionBandejas::parseDetraccionRegistrado_data()
{
    QTest::addColumn<QJsonValue>("raw");
    QTest::addColumn<QJsonValue>("fallback");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("monto"); // "-": none
    QTest::addColumn<QString>("porcentaje");
    const QJsonValue none(QJsonValue::Undefined);
    // A bare number is the amount, and the percentage is worked out from the total: 48 / 400 = 12
    // %. With a total of 0, as in the next row, there is nothing to divide by, so the amount is
    // kept and the percentage stays absent.
    QTest::newRow("number over the total") << val("48") << none << "400" << "48.00" << "12.00";
    QTest::newRow("number, no total") << val("48") << none << "0" << "48.00" << "-";
    // Zero means no detraction: both parts are absent, not "0.00".
    QTest::newRow("zero") << val("0") << none << "400" << "-" << "-";
    // The second argument is used only when the first holds no value: null is replaced by 40, and
    // 40 / 400 gives 10 %.
    QTest::newRow("null takes the fallback") << val("null") << val("40") << "400" << "40.00" << "10.00";
    // A stated percentage is kept and not checked against the amounts: 10 of 400 would be 2.5 %,
    // yet 4 is returned.
    QTest::newRow("object with both") << val("{\"monto\":10,\"porcentaje\":4}") << none << "400" << "10.00" << "4.00";
    // A percentage of 0 counts as missing and is worked out instead: 40 / 1000 = 4 %. The row also
    // covers the longer key and an amount sent as text.
    QTest::newRow("object, percentage worked out")
        << val("{\"monto_detraccion\":\"40\",\"porcentaje\":0}") << none << "1000" << "40.00" << "4.00";
    QTest::newRow("object, percentage alone") << val("{\"porcentaje_detraccion\":12}") << none << "0" << "-"
                                              << "12.00";
    QTest::newRow("a JSON text is not decoded") << val("\"{\\\"monto\\\":10}\"") << none << "400" << "-" << "-";
}

void TstFacturacionBandejas::parseDetraccionRegistrado()
{
    QFETCH(QJsonValue, raw);
    QFETCH(QJsonValue, fallback);
    QFETCH(QString, total);
    QFETCH(QString, monto);
    QFETCH(QString, porcentaje);
    const DetraccionRegistrada d = ::parseDetraccionRegistrado(raw, fallback, *Decimal::fromString(total));
    // Amount and percentage are independent optionals, and either can be present without the
    // other, so they are compared separately.
    QCOMPARE(d.monto ? d.monto->toString() : QStringLiteral("-"), monto);
    QCOMPARE(d.porcentaje ? d.porcentaje->toString() : QStringLiteral("-"), porcentaje);
}

void TstFacturacionBandejas::registeredVoucherRows_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("expediente");
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("xml");
    QTest::addColumn<QString>("estado");
    // A file id proves the PDF even though `tiene_pdf` is false, and `tiene_xml_subido` outranks
    // `tiene_xml`. A blank `servicio_codigo` is skipped in favour of `codigo`, and a missing SUNAT
    // state reads as "no_enviado".
    QTest::newRow("file id gives a PDF; uploaded XML wins")
        << obj("{\"tiene_pdf\":false,\"id_archivo\":3,\"tiene_xml_subido\":\"1\",\"tiene_xml\":false,"
               "\"servicio_codigo\":\" \",\"codigo\":\"SRV-0007\",\"numero_completo\":\" F001-9 \"}")
        << "F001-9" << "SRV-0007" << "" << true << true << "no_enviado";
    // Service id 0 stands for no service, so no "SRV-0" is built here, unlike in pending rows. The
    // time is dropped from the date, and a series without a number is shown without a trailing
    // hyphen.
    QTest::newRow("series only, no code, service 0")
        << obj("{\"serie\":\"F001\",\"id_servicio\":0,\"fecha_emision\":\"2025-01-31T15:00:00\","
               "\"estado_sunat\":\"ACEPTADO\"}")
        << "F001" << "Sin expediente" << "2025-01-31" << false << false << "ACEPTADO";
    // A date too short to be a full day, "2025-1", passes through unchanged instead of failing the
    // row. A state of blanks only is treated as missing.
    QTest::newRow("number only, service 15")
        << obj("{\"numero\":\"77\",\"id_servicio\":15,\"fecha_emision\":\"2025-1\",\"estado_sunat\":\" \"}")
        << "77" << "SRV-15" << "2025-1" << false << false << "no_enviado";
    QTest::newRow("nothing at all") << QJsonObject() << "" << "Sin expediente" << "" << false << false
                                    << "no_enviado";
}

void TstFacturacionBandejas::registeredVoucherRows()
{
    QFETCH(QJsonObject, row);
    QFETCH(QString, numero);
    QFETCH(QString, expediente);
    QFETCH(QString, fecha);
    QFETCH(bool, pdf);
    QFETCH(bool, xml);
    QFETCH(QString, estado);
    const FacturacionEmitido e = FacturacionEmitido::fromApiRow(row);
    QCOMPARE(e.numeroDisplay(), numero);
    QCOMPARE(e.expedienteDisplay(), expediente);
    QCOMPARE(e.fechaEmision, fecha);
    QCOMPARE(e.tienePdf, pdf);
    QCOMPARE(e.tieneXml, xml);
    QCOMPARE(e.estadoSunatKpi(), estado);
    QCOMPARE(e.moneda, QStringLiteral("PEN"));
}

void TstFacturacionBandejas::registeredVoucherAsPendingRow_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<bool>("detectado");
    QTest::addColumn<bool>("completo");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("cliente");
    QTest::newRow("no number at all") << obj("{\"id_servicio\":5}") << false << false << "—" << "—";
    // Number plus PDF makes the record complete; the XML is not needed. The customer comes from
    // the snapshot fields, and where name or code is missing, as in the neighbouring rows, a dash
    // is shown.
    QTest::newRow("number and PDF")
        << obj("{\"serie\":\"F001\",\"correlativo\":\"8\",\"id_archivo\":1,\"servicio_codigo\":\"EXP-1\","
               "\"tercero_nombre_snapshot\":\"ACME\",\"tercero_doc_snapshot\":\"20123456789\"}")
        << true << true << "EXP-1" << "ACME";
    QTest::newRow("PDF skipped counts as complete") << obj("{\"numero_completo\":\"B001-2\",\"pdf_omitido\":true}")
                                                    << true << true << "—" << "—";
}

void TstFacturacionBandejas::registeredVoucherAsPendingRow()
{
    QFETCH(QJsonObject, row);
    QFETCH(bool, detectado);
    QFETCH(bool, completo);
    QFETCH(QString, codigo);
    QFETCH(QString, cliente);
    const FacturacionEmitido e = FacturacionEmitido::fromApiRow(row);
    const FacturacionPendiente p = e.toPendienteTabla();
    // Must come before the dereferences below: a failed QVERIFY leaves the slot, so an absent
    // record is reported instead of being read.
    QVERIFY(p.registroExterno);
    QCOMPARE(p.registroExterno->detectado, detectado);
    QVERIFY(p.registroExterno->vinculado);
    QCOMPARE(p.registroExterno->completo, completo);
    QCOMPARE(p.registroExterno->candidatos, qint64(0));
    // The number is present exactly when the voucher counts as detected. `vinculado`, by contrast,
    // is true even for a voucher with no number.
    QCOMPARE(p.registroExterno->numeroCompleto.has_value(), detectado);
    QCOMPARE(p.codigo, codigo);
    QCOMPARE(p.clienteNombre, cliente);
    QCOMPARE(p.idServicio, e.idServicio.value_or(0));
    // The issue date takes the place of the guide date. These rows have no date, so the result is
    // an optional holding an empty text, which is not the same as an empty optional.
    QCOMPARE(p.fechaGuiaRemision, std::optional<QString>(e.fechaEmision));
    QCOMPARE(p.baseImponible, Decimal());
    // A linked voucher is never issued again.
    QVERIFY(!p.puedeEmitirNuevoComprobante(true));
}

void TstFacturacionBandejas::estadoFiscal()
{
    // These flags are read as leniently as `parseApiBool` reads them: " true" and "1" hold, 0 and
    // 2 do not, and the extra `facturado` key changes nothing. The parentheses around the expected
    // value keep the macro from splitting it at the comma inside the braces.
    QCOMPARE(EstadoFiscalServicio::fromJson(obj("{\"tiene_pdf\":\" true\",\"tiene_xml\":0,\"facturado\":true}")),
             (EstadoFiscalServicio{true, false}));
    QCOMPARE(EstadoFiscalServicio::fromJson(obj("{\"tiene_pdf\":2,\"tiene_xml\":\"1\"}")),
             (EstadoFiscalServicio{false, true}));
}

// ---- the pre-assembled invoice ----

void TstFacturacionBandejas::preassembledGetters_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("observaciones");
    QTest::addColumn<bool>("resumen");
    QTest::addColumn<QString>("descripcion");
    QTest::newRow("empty object") << QJsonObject() << "01" << "0.00" << QStringList() << false << "";
    // A numeric type becomes text without padding, so 3 gives "3" and not "03"; code comparing it
    // must allow for both forms. Remarks are trimmed, blank ones dropped, and a number among them
    // is turned into text.
    QTest::newRow("numeric type, total absent")
        << obj("{\"tipo_comprobante\":3,\"monto_total\":236,\"observaciones\":[\" a \",\"\",3],"
               "\"_resumen_emision\":{\"x\":1},\"_descripcion_linea\":\"Flete\"}")
        << "3" << "236.00" << QStringList{"a", "3"} << true << "Flete";
    // A `total` that is present but unreadable gives 0.00 and does not fall through to
    // `monto_total`; only an absent or null one does, as the next row shows. Remarks that are not
    // a list, and a summary that is not an object, are treated as missing.
    QTest::newRow("total as unreadable text takes no fallback")
        << obj("{\"total\":\"abc\",\"monto_total\":9,\"observaciones\":\"texto\",\"_resumen_emision\":[1]}")
        << "01" << "0.00" << QStringList() << false << "";
    QTest::newRow("null total falls back") << obj("{\"tipo_comprobante\":null,\"total\":null,\"monto_total\":\"5.5\"}")
                                           << "01" << "5.50" << QStringList() << false << "";
}

void TstFacturacionBandejas::preassembledGetters()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, tipo);
    QFETCH(QString, total);
    QFETCH(QStringList, observaciones);
    QFETCH(bool, resumen);
    QFETCH(QString, descripcion);
    const FacturaPreensamblada f = FacturaPreensamblada::fromJson(json);
    // The model hands back the object it was given, keys and values untouched, even where a getter
    // would normalise or reject them.
    QCOMPARE(f.json(), json);
    QCOMPARE(f.tipoComprobanteCodigo(), tipo);
    QCOMPARE(f.total().toString(), total);
    QCOMPARE(f.observacionesTextos(), observaciones);
    QCOMPARE(f.resumenEmision().has_value(), resumen);
    QCOMPARE(f.descripcionLinea(), descripcion);
    // The empty object also serves to pin the defaults of the getters that have no column: zero
    // amounts, empty lists and no model id.
    if (json.isEmpty()) {
        QCOMPARE(f.baseImponible(), Decimal());
        QCOMPARE(f.detraccion(), Decimal());
        QCOMPARE(f.adelantoMonto(), Decimal());
        QVERIFY(f.camposRequeridosEmision().isEmpty());
        QVERIFY(f.modelosDisponibles().isEmpty());
        QVERIFY(!f.idModeloUsado());
    }
}

void TstFacturacionBandejas::preassembledFieldsAndTemplates()
{
    // One object mixes good and bad entries in each list, so the checks below show what is
    // dropped. Adding a well-formed entry changes the expected sizes.
    const FacturaPreensamblada f = FacturaPreensamblada::fromJson(obj(
        "{\"_campos_requeridos_emision\":[{\"campo\":\"adelanto\",\"label\":\"Adelanto\",\"requerido\":\"true\","
        "\"valor_actual\":null,\"moneda\":\"PEN\",\"opciones\":[{\"value\":1,\"label\":\"Uno\"},\"x\"]},\"texto\"],"
        "\"_modelos_disponibles\":[{\"id_modelo\":3,\"nombre_modelo\":\"Mina\"},{\"nombre_modelo\":\"Sin id\"},"
        "{\"id_modelo\":\"4\"},7],"
        "\"_id_modelo_usado\":3.8,\"_adelanto_monto\":\"150\",\"base_imponible\":200,\"detraccion\":24}"));
    const QList<CampoEmisionRequerido> campos = f.camposRequeridosEmision();
    // The plain text "texto" in the list is skipped, leaving one field. The size is checked first
    // because the reads of element 0 below depend on it.
    QCOMPARE(campos.size(), 1);
    QCOMPARE(campos.at(0).campo, QStringLiteral("adelanto"));
    QCOMPARE(campos.at(0).label, QStringLiteral("Adelanto"));
    // A text "true" is not the boolean.
    QVERIFY(!campos.at(0).requerido);
    // A null current value is kept as a present null. The empty field at the end of this slot
    // shows the other case, where the key is absent and there is no value at all; the two must not
    // be merged.
    QCOMPARE(campos.at(0).valorActual, std::optional<QJsonValue>(QJsonValue(QJsonValue::Null)));
    QCOMPARE(campos.at(0).moneda, std::optional<QString>(QStringLiteral("PEN")));
    QVERIFY(!campos.at(0).motivo);
    // The option's numeric value 1 is turned into the text "1", and the stray "x" is dropped.
    QCOMPARE(campos.at(0).opciones, (QList<CampoEmisionOpcion>{{QStringLiteral("1"), QStringLiteral("Uno")}}));
    const QList<QJsonObject> modelos = f.modelosDisponibles();
    // A template needs a numeric id. Of four entries, the one without an id, the one with the text
    // "4" and the bare 7 are left out. The id in use is read more loosely, 3.8 being cut to 3.
    QCOMPARE(modelos.size(), 1);
    QCOMPARE(modelos.at(0).value(QStringLiteral("nombre_modelo")).toString(), QStringLiteral("Mina"));
    QCOMPARE(f.idModeloUsado(), std::optional<qint64>(3));
    QCOMPARE(f.adelantoMonto(), dec("150"));
    QCOMPARE(f.baseImponible(), dec("200"));
    QCOMPARE(f.detraccion(), dec("24"));

    const CampoEmisionRequerido vacio = CampoEmisionRequerido::fromJson(QJsonObject());
    QVERIFY(vacio.campo.isEmpty() && vacio.label.isEmpty() && !vacio.valorActual && vacio.opciones.isEmpty());
}

// ---- sales-book candidates ----

void TstFacturacionBandejas::candidateReaders_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("periodo");
    QTest::addColumn<QString>("sugerido");
    // With nothing to go on, the suggested type is "01" and the period is empty. Null values and
    // an `items` that is not a list, in the next row, end the same way.
    QTest::newRow("empty answer") << QJsonObject() << 0 << "" << "01";
    QTest::newRow("items not a list") << obj("{\"items\":{\"a\":1},\"periodo\":null,\"tipo_sugerido\":null}") << 0
                                      << "" << "01";
    // Unlike the fields and templates of the pre-assembled invoice, list elements are not
    // filtered: the bare 3 becomes an empty candidate, so two elements give two items. A numeric
    // period is read as text.
    QTest::newRow("numeric period, every element read")
        << obj("{\"items\":[{},3],\"periodo\":202601,\"tipo_sugerido\":\"03\"}") << 2 << "202601" << "03";
}

void TstFacturacionBandejas::candidateReaders()
{
    QFETCH(QJsonObject, answer);
    QFETCH(int, items);
    QFETCH(QString, periodo);
    QFETCH(QString, sugerido);
    const CandidatosLibroServicio c = CandidatosLibroServicio::fromJson(answer);
    QCOMPARE(c.items.size(), items);
    QCOMPARE(c.periodo, periodo);
    QCOMPARE(c.tipoSugerido, sugerido);
    for (const CandidatoLibroSireVenta &item : c.items)
        QCOMPARE(item, CandidatoLibroSireVenta{});
}

void TstFacturacionBandejas::candidatesLinkable()
{
    // Here `tipo` stands in for `tipo_comprobante` and is kept as sent, "1" and not "01". Series
    // and number together count as having a number, but no full number is made up from them.
    const CandidatoLibroSireVenta full = CandidatoLibroSireVenta::fromJson(
        obj("{\"id_row\":12.7,\"tipo\":\"1\",\"serie\":\"F001\",\"numero\":\"9\",\"total\":\"118.5\","
            "\"moneda\":\"PEN\",\"periodo\":\"202601\",\"fecha_emision\":\"2026-01-15\"}"));
    QCOMPARE(full.idRow, qint64(12));
    QCOMPARE(full.tipoComprobante, QStringLiteral("1"));
    QCOMPARE(full.total, std::optional<Decimal>(dec("118.5")));
    QVERIFY(full.tieneNumero());
    QVERIFY(!full.numeroCompleto);

    // A text id does not throw here, as it would for a pending service; it reads as 0, meaning the
    // candidate has no row id. A series alone is not a number.
    const CandidatoLibroSireVenta texto = CandidatoLibroSireVenta::fromJson(obj("{\"id_row\":\"5\",\"serie\":\"F001\"}"));
    QCOMPARE(texto.idRow, qint64(0));
    QVERIFY(!texto.tieneNumero());
    QVERIFY(!texto.total);
    QVERIFY(CandidatoLibroSireVenta::fromJson(obj("{\"numero_completo\":\" B001-3 \"}")).tieneNumero());

    const CandidatoLibroSireVenta boleta = CandidatoLibroSireVenta::fromJson(obj("{\"tipo_comprobante\":\"03\"}"));
    const CandidatoLibroSireVenta nota = CandidatoLibroSireVenta::fromJson(obj("{\"tipo_comprobante\":\"07\"}"));
    const QList<CandidatoLibroSireVenta> todos{full, boleta, nota, texto};
    // Types are compared whether or not they carry the leading zero, so "1" matches "01", and
    // below "3" matches "03". A candidate with no type is kept among the facturas only. The input
    // order is preserved, which the list comparison relies on.
    QCOMPARE(CandidatoLibroSireVenta::filtrarVinculables(todos, QStringLiteral("01")),
             (QList<CandidatoLibroSireVenta>{full, texto}));
    QCOMPARE(CandidatoLibroSireVenta::filtrarVinculables(todos, QStringLiteral("3")),
             (QList<CandidatoLibroSireVenta>{boleta}));
    // Asking for credit notes finds nothing although one is in the list: "07" is not linkable,
    // whatever the filter says.
    QVERIFY(CandidatoLibroSireVenta::filtrarVinculables(todos, QStringLiteral("07")).isEmpty());
}

void TstFacturacionBandejas::linkableForClient_data()
{
    QTest::addColumn<QString>("documento");
    // Positions in the candidate list built by the partner slot; changing that list means changing
    // these numbers too.
    QTest::addColumn<QList<int>>("kept");
    // Candidates: 0 "01", 1 "03", 2 "07", 3 "1".
    QTest::newRow("company RUC 20: facturas") << "20123456789" << QList<int>{0, 3};
    QTest::newRow("person with RUC 10: both, in order") << "10456789012" << QList<int>{0, 1, 3};
    // Only the digits count: " 10-45678901-2 " becomes 10456789012, 11 digits starting with 10, so
    // both facturas and boletas are kept.
    QTest::newRow("RUC 10 written with blanks") << " 10-45678901-2 " << QList<int>{0, 1, 3};
    QTest::newRow("DNI: boletas") << "45678901" << QList<int>{1};
    // The prefix 10 matters only with 11 digits. These seven digits are neither such a RUC nor an
    // 8-digit DNI, and the result is facturas only, the same as for a company.
    QTest::newRow("10 but not 11 digits: DNI-like rule") << "1045678" << QList<int>{0, 3};
}

void TstFacturacionBandejas::linkableForClient()
{
    QFETCH(QString, documento);
    QFETCH(QList<int>, kept);
    QList<CandidatoLibroSireVenta> todos;
    for (const char *tipo : {"01", "03", "07", "1"}) {
        CandidatoLibroSireVenta c;
        // Taken before the append, so the ids run 1 to 4. Distinct ids let the comparison notice a
        // wrong pick even between otherwise similar candidates.
        c.idRow = todos.size() + 1;
        c.tipoComprobante = QString::fromLatin1(tipo);
        todos << c;
    }
    QList<CandidatoLibroSireVenta> expected;
    for (int i : kept)
        expected << todos.at(i);
    QCOMPARE(CandidatoLibroSireVenta::filtrarVinculablesParaCliente(todos, documento), expected);
}

void TstFacturacionBandejas::periodFromGuideDate_data()
{
    QTest::addColumn<std::optional<QString>>("fecha");
    QTest::addColumn<QString>("periodo");
    // Hyphens are removed and the first six characters taken: "2026-01-15" becomes "20260115" and
    // then "202601". The calendar is not consulted, so the slashed date below gives "2026/0";
    // callers must not take the result for a valid period.
    QTest::newRow("ISO date") << std::optional<QString>(QStringLiteral("2026-01-15")) << "202601";
    QTest::newRow("without separators") << std::optional<QString>(QStringLiteral("20260115")) << "202601";
    QTest::newRow("ISO date-time, blanks around")
        << std::optional<QString>(QStringLiteral(" 2026-03-01T10:00:00 ")) << "202603";
    // Something that already looks like a period is refused, since a date must have more than six
    // characters.
    QTest::newRow("six characters: too short") << std::optional<QString>(QStringLiteral("202601")) << "";
    QTest::newRow("slashes: its first six characters") << std::optional<QString>(QStringLiteral("2026/01/15"))
                                                         << "2026/0";
    // The length is judged after trimming: the raw text has eight characters but only five remain,
    // so the result is empty.
    QTest::newRow("seven only once trimmed") << std::optional<QString>(QStringLiteral("  20261 ")) << "";
    QTest::newRow("none") << std::optional<QString>() << "";
}

void TstFacturacionBandejas::periodFromGuideDate()
{
    QFETCH(std::optional<QString>, fecha);
    QFETCH(QString, periodo);
    QCOMPARE(periodoFromFechaGuia(fecha), periodo);
}

void TstFacturacionBandejas::linkSuccessMessage_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("xml");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("nothing sent") << false << false << "Comprobante vinculado.";
    QTest::newRow("PDF") << true << false << "Comprobante vinculado con PDF.";
    QTest::newRow("XML") << false << true << "Comprobante vinculado con XML.";
    QTest::newRow("both") << true << true << "Comprobante vinculado con PDF y XML.";
}

void TstFacturacionBandejas::linkSuccessMessage()
{
    QFETCH(bool, pdf);
    QFETCH(bool, xml);
    QFETCH(QString, mensaje);
    QCOMPARE(mensajeExitoVinculacion(pdf, xml), mensaje);
}

void TstFacturacionBandejas::uploadFileId_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("id"); // -1: refused
    QTest::newRow("number cut to an integer") << "{\"id_archivo\":12.9}" << qint64(12);
    // Too large for 32 bits, so this row fails if the id passes through an `int` on its way to
    // `qint64`.
    QTest::newRow("large number") << "{\"id_archivo\":9007199254}" << qint64(9007199254);
    QTest::newRow("text is no number") << "{\"id_archivo\":\"12\"}" << qint64(-1);
    QTest::newRow("null") << "{\"id_archivo\":null}" << qint64(-1);
    QTest::newRow("absent") << "{\"id\":3}" << qint64(-1);
}

void TstFacturacionBandejas::uploadFileId()
{
    QFETCH(QString, json);
    QFETCH(qint64, id);
    const QJsonObject answer = obj(json.toUtf8().constData());
    if (id >= 0) {
        QCOMPARE(idArchivoDeSubida(answer), id);
        return;
    }
    // A plain try block is used because the message matters as well as the type; the QFAIL inside
    // it is reached only when nothing was thrown.
    try {
        idArchivoDeSubida(answer);
        QFAIL("an answer without a numeric id was taken");
    } catch (const AppException &e) {
        QCOMPARE(e.message(), QStringLiteral("Upload sin id_archivo"));
    }
}

void TstFacturacionBandejas::linkValues_data()
{
    QTest::addColumn<QString>("respuesta");
    // The mark for no choice is -1 and not 0, because a candidate without a row id is chosen by
    // passing 0, as one row below does.
    QTest::addColumn<qint64>("elegir"); // -1: no choice made
    QTest::addColumn<QStringList>("campos"); // serie, numero, periodo as typed; "-" keeps the field
    QTest::addColumn<qint64>("idRow");
    QTest::addColumn<QStringList>("documento"); // periodo, tipo, serie, numero
    QTest::addColumn<QString>("error");

    // A lone candidate that has its number needs no choice: the link carries its row id 7. Its own
    // period, 202512, wins over the list's 202601.
    QTest::newRow("one candidate with its number: preselected, linked by row")
        << "{\"periodo\":\"202601\",\"items\":[{\"id_row\":7,\"tipo_comprobante\":\"01\",\"serie\":\"F001\","
           "\"numero\":\"45\",\"numero_completo\":\"F001-45\",\"periodo\":\"202512\"}]}"
        << qint64(-1) << QStringList{"-", "-", "-"} << qint64(7) << QStringList{"202512", "01", "F001", "45"} << "";
    // Without a number the lone candidate cannot be linked by row, so the row id becomes 0 and
    // series and number come from the typed fields. They are trimmed but keep their letter case,
    // and the period is the one of the list.
    QTest::newRow("one candidate without number: fields and the list's period")
        << "{\"periodo\":\"202601\",\"tipo_sugerido\":\"01\",\"items\":[{\"id_row\":7,\"tipo_comprobante\":\"01\"}]}"
        << qint64(-1) << QStringList{" f001 ", " 88 ", "-"} << qint64(0)
        << QStringList{"202601", "01", "f001", "88"} << "";
    QTest::newRow("one candidate without number, empty fields")
        << "{\"periodo\":\"202601\",\"items\":[{\"id_row\":7,\"tipo_comprobante\":\"01\"}]}" << qint64(-1)
        << QStringList{"", "", "-"} << qint64(0) << QStringList{} << "Serie y número son obligatorios.";
    // Row id 0 means the link must identify the voucher by its data. The type stays "1" as
    // received, and the missing period is filled from the list.
    QTest::newRow("chosen candidate without row id: by its own data")
        << "{\"periodo\":\"202601\",\"items\":[{\"id_row\":0,\"tipo\":\"1\",\"serie\":\"F002\",\"numero\":\"9\"},"
           "{\"id_row\":8,\"tipo\":\"01\",\"serie\":\"F003\",\"numero\":\"1\"}]}"
        << qint64(0) << QStringList{"-", "-", "-"} << qint64(0) << QStringList{"202601", "1", "F002", "9"} << "";
    // The second candidate is taken by row id 8, and its null period falls back to 202601. The
    // document data is filled in even though the row id already identifies it.
    QTest::newRow("chosen candidate of two, by row")
        << "{\"periodo\":\"202601\",\"items\":[{\"id_row\":5,\"tipo\":\"01\",\"serie\":\"F002\",\"numero\":\"9\"},"
           "{\"id_row\":8,\"tipo\":\"01\",\"serie\":\"F003\",\"numero\":\"1\",\"periodo\":null}]}"
        << qint64(8) << QStringList{"-", "-", "-"} << qint64(8) << QStringList{"202601", "01", "F003", "1"} << "";
    // With no candidates the typed period is used, trimmed, and the type is the suggested "03". An
    // empty period in the answer does not stand in the way.
    QTest::newRow("manual: the typed period, also without one in the answer")
        << "{\"periodo\":\"\",\"tipo_sugerido\":\"03\",\"items\":[]}" << qint64(-1)
        << QStringList{"B001", "12", " 202602 "} << qint64(0) << QStringList{"202602", "03", "B001", "12"} << "";
    // "2026-1" has six characters, so a check of the length alone would let it through; it is
    // refused because they are not six digits.
    QTest::newRow("manual: a period that is no YYYYMM")
        << "{\"items\":[]}" << qint64(-1) << QStringList{"B001", "12", "2026-1"} << qint64(0) << QStringList{}
        << "Período SIRE inválido (use AAAAMM).";
    // Everything is wrong here, and the message names the period. Changing the order of the checks
    // in the form would change which error the user sees first.
    QTest::newRow("manual: the period is checked before series and number")
        << "{\"items\":[]}" << qint64(-1) << QStringList{"", "", "20261"} << qint64(0) << QStringList{}
        << "Período SIRE inválido (use AAAAMM).";
}

void TstFacturacionBandejas::linkValues()
{
    QFETCH(QString, respuesta);
    QFETCH(qint64, elegir);
    QFETCH(QStringList, campos);
    QFETCH(qint64, idRow);
    QFETCH(QStringList, documento);
    QFETCH(QString, error);

    VincularComprobanteForm form(servicioDe(QStringLiteral("20123456789"), QStringLiteral("2026-01-20")));
    form.aplicarCandidatos(CandidatosLibroServicio::fromJson(obj(respuesta.toUtf8().constData())));
    // Comes after the candidates are applied, since the choice refers to one of them, and before
    // the fields are typed.
    if (elegir >= 0)
        form.seleccionar(elegir);
    // "-" leaves the form's own value alone, while an empty text overwrites it; the row with empty
    // fields depends on that difference.
    if (campos[0] != u"-")
        form.setSerie(campos[0]);
    if (campos[1] != u"-")
        form.setNumero(campos[1]);
    if (campos[2] != u"-")
        form.setPeriodo(campos[2]);
    // One path serves both outcomes. If an error was expected but none is thrown, the QVERIFY2
    // fails; if one is thrown unexpectedly, its message is compared with an empty text and fails
    // too.
    try {
        const VinculoComprobante v = form.vinculo();
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("expected ") + error));
        QCOMPARE(v.idRow, idRow);
        QCOMPARE((QStringList{v.documento.periodo, v.documento.tipoComprobante, v.documento.serie,
                              v.documento.numero}),
                 documento);
        // The form may return the period as typed, with blanks around it, while the link holds it
        // trimmed; hence the trim on one side only.
        QCOMPARE(form.periodoVinculo().trimmed(), v.documento.periodo);
    } catch (const AppException &e) {
        QCOMPARE(e.message(), error);
    }
}

void TstFacturacionBandejas::linkSheetStates_data()
{
    QTest::addColumn<QString>("respuesta"); // empty: still loading; "error": the load failed
    QTest::addColumn<bool>("vinculado");
    QTest::addColumn<qint64>("elegir");
    QTest::addColumn<bool>("puede");
    QTest::addColumn<QString>("intro"); // empty: not shown in that state
    QTest::addColumn<QString>("numero");

    // Neither candidate states a type; they remain linkable for this company RUC because an
    // untyped one is treated as a factura. Only the second has a full number, so both ways of
    // showing a number are covered.
    const QString dos = QStringLiteral(
        "{\"items\":[{\"id_row\":5,\"serie\":\"F002\",\"numero\":\"9\",\"total\":100},"
        "{\"id_row\":8,\"serie\":\"F003\",\"numero\":\"1\",\"numero_completo\":\"F003-00000001\"}]}");
    QTest::newRow("loading") << "" << false << qint64(0) << false << "" << "—";
    // Two candidates are never narrowed down by the form: until one is chosen there is nothing to
    // confirm and no number to show.
    QTest::newRow("two candidates, none chosen")
        << dos << false << qint64(0) << false << "Seleccioná el comprobante en el libro SIRE y confirmá." << "—";
    QTest::newRow("two candidates, one chosen")
        << dos << false << qint64(8) << true << "Confirmá el comprobante del libro SIRE." << "F003-00000001";
    QTest::newRow("chosen without full number: series and number")
        << dos << false << qint64(5) << true << "Confirmá el comprobante del libro SIRE." << "F002-9";
    // The only candidate is a credit note, so it is filtered out and the form switches to manual
    // entry. Confirming is already possible with empty fields, because they are checked when the
    // link is asked for, not here.
    QTest::newRow("none linkable: manual") << "{\"items\":[{\"id_row\":3,\"tipo\":\"07\"}]}" << false << qint64(0)
                                           << true << "Indicá los datos del comprobante y confirmá en un solo paso."
                                           << "—";
    QTest::newRow("failed load") << "error" << false << qint64(0) << false << "" << "—";
    // The candidates are applied as well, yet the form goes by the existing link: it can be
    // confirmed without a choice, and the number shown is the one from the service's detection.
    QTest::newRow("already linked") << dos << true << qint64(0) << true
                                    << "Comprobante vinculado. Adjuntá documentos y completá el registro."
                                    << "F001-00000077";
}

void TstFacturacionBandejas::linkSheetStates()
{
    QFETCH(QString, respuesta);
    QFETCH(bool, vinculado);
    QFETCH(qint64, elegir);
    QFETCH(bool, puede);
    QFETCH(QString, intro);
    QFETCH(QString, numero);

    FacturacionPendiente s = servicioDe(QStringLiteral("20123456789"));
    // The detection has to be in place before the form is built, since the service is handed over
    // in the constructor.
    if (vinculado) {
        RegistroExternoDeteccion d;
        d.detectado = true;
        d.vinculado = true;
        d.numeroCompleto = QStringLiteral("F001-00000077");
        s.registroExterno = d;
    }
    VincularComprobanteForm form(s);
    QCOMPARE(form.yaVinculado(), vinculado);
    // An empty answer calls neither method, which leaves the form in its loading state.
    if (respuesta == u"error")
        form.falloCarga(QStringLiteral("Error 500"));
    else if (!respuesta.isEmpty())
        form.aplicarCandidatos(CandidatosLibroServicio::fromJson(obj(respuesta.toUtf8().constData())));
    // In this table 0 means no choice, unlike in `linkValues`; its candidates that get chosen have
    // positive row ids.
    if (elegir > 0)
        form.seleccionar(elegir);
    if (vinculado)
        QVERIFY(!form.seleccion());
    QCOMPARE(form.puedeConfirmar(), puede);
    if (!intro.isEmpty())
        QCOMPARE(form.intro(), intro);
    QCOMPARE(form.numeroMostrado(), numero);
    // Being busy blocks confirming in any of these states, including those where it was allowed a
    // moment ago. It is set last because it would upset the check of `puede` above.
    form.setOcupado(true);
    QVERIFY(!form.puedeConfirmar());
}

void TstFacturacionBandejas::serviceParametersQueryAndBody()
{
    // Query amounts keep at least one decimal and drop further trailing zeros: 150 gives "150.0"
    // and 150.50 gives "150.5". Significant digits are not rounded away, as 0.0125 shows.
    QCOMPARE(textoMontoConsulta(dec("150")), QStringLiteral("150.0"));
    QCOMPARE(textoMontoConsulta(dec("150.50")), QStringLiteral("150.5"));
    QCOMPARE(textoMontoConsulta(dec("0.0125")), QStringLiteral("0.0125"));
    QCOMPARE(textoMontoConsulta(dec("-3")), QStringLiteral("-3.0"));

    FacturaServicioParametros p;
    QVERIFY(p.toQuery().isEmpty());
    QCOMPARE(p.toBody().toJson(), QByteArray("{}"));
    // Texts of blanks only count as not set, so neither the query nor the body below mentions
    // them.
    p.tipoMineral = QStringLiteral("  ");
    p.cuota1Fecha = QStringLiteral(" ");
    p.adelanto = dec("150");
    // The same advance of 150 is written in two ways: as the text "150.0" in the query and as the
    // JSON number 150 in the body. The two formats must not be unified.
    QCOMPARE(p.toQuery(), (url_rules::QueryItems{{QStringLiteral("adelanto"), QStringLiteral("150.0")}}));
    QCOMPARE(p.toBody().toJson(), QByteArray("{\"adelanto\":150}"));
}

KORVAN_TEST_MAIN(TstFacturacionBandejas)

} // namespace tst_facturacion_bandejas

#include "tst_facturacion_bandejas.moc"
