/*
 * Checks how JSON objects become service, attachment and guide records, and what those records
 * derive from their fields. Most tests are table driven: a _data slot lists small JSON texts with
 * the expected result, and the slot of the same name decodes each one and compares. For single
 * fields, fieldOf and guiaFieldOf turn a field's name into a QVariant, so that one column can hold
 * numbers, texts, dates and none. The rows pin down what a bad value does: depending on the field
 * it becomes none, takes a default, or makes the decoding throw DecodeException.
 */
#include "core/api/api_client.h"
#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/models/servicio_adjunto.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_servicios_records {

namespace {

// Malformed text gives a null document, whose object is empty. A typo in a row's JSON therefore
// shows up as missing keys, not as a parse error.
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// A service with the two required keys and the row's own.
QJsonObject servicio(const QByteArray &more = QByteArray())
{
    // The extra members come without braces or a leading comma: "codigo":123 is appended after
    // id_organizacion. With nothing to add, the comma must go too, or the JSON would be invalid
    // and decode as an empty object.
    return objectOf("{\"id_servicio\":5,\"id_organizacion\":1" + (more.isEmpty() ? QByteArray() : "," + more) + "}");
}

// An empty optional becomes an invalid QVariant, which isValid() tells apart from a 0 or an empty
// text.
template<typename T>
QVariant optional(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The expected amounts in the rows are doubles, so the Decimal is converted to one before it is
// compared.
QVariant amount(const std::optional<Decimal> &value)
{
    return value ? QVariant(value->toDouble()) : QVariant();
}

// One field of a decoded service, none as an invalid QVariant.
QVariant fieldOf(const Servicio &s, const QString &field)
{
    if (field == QLatin1String("idCliente"))
        return optional(s.idCliente);
    if (field == QLatin1String("pesoTicket"))
        return optional(s.pesoTicket);
    if (field == QLatin1String("codigo"))
        return optional(s.codigo);
    // This field, the other flag, the state and the service id are not optional, so they give a
    // valid QVariant whatever the JSON held.
    if (field == QLatin1String("esActivo"))
        return s.esActivo;
    if (field == QLatin1String("requiereResolucionDetraccion"))
        return s.requiereResolucionDetraccion;
    if (field == QLatin1String("fechaServicio"))
        return optional(s.fechaServicio);
    if (field == QLatin1String("fechaGuiaRemision"))
        return optional(s.fechaGuiaRemision);
    if (field == QLatin1String("fechaTicketPeso"))
        return optional(s.fechaTicketPeso);
    // Only the number of entries is compared. A missing list is invalid, while an empty one would
    // give 0, so the two stay distinct.
    if (field == QLatin1String("docEvidencias"))
        return s.docEvidencias ? QVariant(int(s.docEvidencias->size())) : QVariant();
    if (field == QLatin1String("totalFactura"))
        return amount(s.totalFactura);
    if (field == QLatin1String("estadoRemitente"))
        return s.estadoRemitente;
    if (field == QLatin1String("idServicio"))
        return s.idServicio;
    // Ends the program, so that a misspelt field name in a data row cannot pass as a none. It does
    // not return, which is why no value follows.
    qFatal("unknown field %s", qPrintable(field));
}

QVariant guiaFieldOf(const GuiaExtracted &g, const QString &field)
{
    if (field == QLatin1String("numeroGuiaRemision"))
        return optional(g.numeroGuiaRemision);
    // The one entry that is computed: a method chooses the main number, while the others read
    // stored fields.
    if (field == QLatin1String("numeroGuiaPrincipal"))
        return optional(g.numeroGuiaPrincipal());
    if (field == QLatin1String("numeroGuiaRemisionRelacionado"))
        return optional(g.numeroGuiaRemisionRelacionado);
    if (field == QLatin1String("fechaTexto"))
        return optional(g.fechaTexto);
    if (field == QLatin1String("fecha"))
        return optional(g.fecha);
    if (field == QLatin1String("pesoTicket"))
        return optional(g.pesoTicket);
    if (field == QLatin1String("remitenteRazon"))
        return optional(g.remitenteRazon);
    qFatal("unknown field %s", qPrintable(field));
}

// The file id is ten times the link id, 4 giving 40, so mixing up the two would show. Rows that
// repeat a link id and type give identical attachments.
QList<ServicioAdjunto> adjuntosOf(const QList<QPair<qint64, QString>> &rows)
{
    QList<ServicioAdjunto> out;
    for (const auto &[id, tipo] : rows) {
        ServicioAdjunto a;
        a.idVinculo = id;
        a.idArchivo = id * 10;
        a.tipoDoc = tipo;
        out.append(a);
    }
    return out;
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row; a slot
// without one runs once. The class is defined in a .cpp file, so its moc output has to be included
// at the end.
class TstServiciosRecords : public QObject
{
    Q_OBJECT
private slots:
    void minimalServicio();
    void servicioFields_data();
    void servicioFields();
    void servicioRefused_data();
    void servicioRefused();
    void derivedRules_data();
    void derivedRules();
    void etapaTransportista_data();
    void etapaTransportista();

    void adjuntoFromJson();
    void uploadResponse_data();
    void uploadResponse();
    void dedupeEtapaPorTipo_data();
    void dedupeEtapaPorTipo();

    void guiaExtracted_data();
    void guiaExtracted();
    void materialOrPesoPreview_data();
    void materialOrPesoPreview();
};

void TstServiciosRecords::minimalServicio()
{
    const Servicio s = Servicio::fromJson(servicio());
    QCOMPARE(s.idServicio, 5);
    // Absent optional values must be none, not 0 or an empty text, so that callers can tell "not
    // given" from a real value.
    QVERIFY(!s.codigo && !s.idCliente && !s.pesoTicket && !s.docsJson && !s.docEvidencias && !s.totalFactura);
    // No date is made up: a missing service date stays missing.
    QVERIFY(!s.fechaServicio);
    for (const QString &estado : {s.estadoRemitente, s.estadoTransportista, s.estadoTicketPeso, s.estadoServicioOperativo,
                                  s.estadoGastosRecurrentes})
        QCOMPARE(estado, QStringLiteral("pendiente"));
    for (const QString &modo : {s.modoRemitente, s.modoTransportista, s.modoTicket})
        QCOMPARE(modo, QStringLiteral("manual"));
    QCOMPARE(s.estado, QStringLiteral("borrador"));
    QVERIFY(!s.requiereResolucionDetraccion);
    // The two flags have opposite defaults: an absent es_activo means active, while an absent
    // resolution flag means not required.
    QVERIFY(s.esActivo);
}

// Each text is a fragment that servicio() adds to the two required keys, so a row shows only the
// member it tests.
void TstServiciosRecords::servicioFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected"); // invalid: none
    // The fraction is cut, not rounded: rounding would give 13.
    QTest::newRow("id as a whole number of a decimal") << QByteArray("\"id_cliente\":12.9") << "idCliente" << QVariant(qint64(12));
    QTest::newRow("null id is none") << QByteArray("\"id_cliente\":null") << "idCliente" << QVariant();
    QTest::newRow("weight as text") << QByteArray("\"peso_ticket\":\"12.5\"") << "pesoTicket" << QVariant(12.5);
    QTest::newRow("weight with blanks") << QByteArray("\"peso_ticket\":\" 7 \"") << "pesoTicket" << QVariant(7.0);
    QTest::newRow("weight with exponent") << QByteArray("\"peso_ticket\":\"1e2\"") << "pesoTicket" << QVariant(100.0);
    // The service decoder takes only a decimal point, unlike the guide decoder tested below, which
    // reads "28,5" as 28.5.
    QTest::newRow("weight with a decimal comma is none") << QByteArray("\"peso_ticket\":\"28,5\"") << "pesoTicket" << QVariant();
    QTest::newRow("weight with letters is none") << QByteArray("\"peso_ticket\":\"12 kg\"") << "pesoTicket" << QVariant();
    // A weight of the wrong type is dropped quietly. An id of the wrong type is not:
    // servicioRefused expects an exception for it.
    QTest::newRow("weight true is none") << QByteArray("\"peso_ticket\":true") << "pesoTicket" << QVariant();
    QTest::newRow("amount as text") << QByteArray("\"total_factura\":\"1180.50\"") << "totalFactura" << QVariant(1180.5);
    QTest::newRow("amount as number") << QByteArray("\"total_factura\":118") << "totalFactura" << QVariant(118.0);
    QTest::newRow("numeric code becomes text") << QByteArray("\"codigo\":123") << "codigo" << QVariant(QStringLiteral("123"));
    QTest::newRow("null es_activo is true") << QByteArray("\"es_activo\":null") << "esActivo" << QVariant(true);
    QTest::newRow("es_activo false") << QByteArray("\"es_activo\":false") << "esActivo" << QVariant(false);
    // Anything but a JSON true reads as false here, without an error. For es_activo the same text
    // "true" makes the decoding throw.
    QTest::newRow("flag only for literal true") << QByteArray("\"requiere_resolucion_detraccion\":\"true\"")
                                                 << "requiereResolucionDetraccion" << QVariant(false);
    QTest::newRow("flag number 1 is false") << QByteArray("\"requiere_resolucion_detraccion\":1")
                                             << "requiereResolucionDetraccion" << QVariant(false);
    QTest::newRow("flag true") << QByteArray("\"requiere_resolucion_detraccion\":true")
                               << "requiereResolucionDetraccion" << QVariant(true);
    QTest::newRow("guide date day first is none") << QByteArray("\"fecha_guia_remision\":\"05/03/2024\"")
                                                   << "fechaGuiaRemision" << QVariant();
    QTest::newRow("service date day first is none, never now")
        << QByteArray("\"fecha_servicio\":\"05/03/2024\"") << "fechaServicio" << QVariant();
    QTest::newRow("service date not a text is none") << QByteArray("\"fecha_servicio\":20240305") << "fechaServicio"
                                                    << QVariant();
    QTest::newRow("service date alone") << QByteArray("\"fecha_servicio\":\"2024-03-05\"") << "fechaServicio"
                                        << QVariant(QDate(2024, 3, 5));
    // In UTC this moment is already 04:30 on 6 March. The expected 5 March shows that no time zone
    // conversion may be applied before the day is taken.
    QTest::newRow("date-time keeps the day it is written with")
        << QByteArray("\"fecha_servicio\":\"2024-03-05T23:30:00-05:00\"") << "fechaServicio" << QVariant(QDate(2024, 3, 5));
    // The first ten characters alone would be a good date; the text is refused as a whole because
    // of what follows them.
    QTest::newRow("day with an unreadable time is none")
        << QByteArray("\"fecha_servicio\":\"2024-03-05Tlater\"") << "fechaServicio" << QVariant();
    // February 2024 has 29 days. The date must not roll over to 2 March.
    QTest::newRow("31 February is none") << QByteArray("\"fecha_ticket_peso\":\"2024-02-31\"") << "fechaTicketPeso"
                                         << QVariant();
    // Of the four entries, the empty object, the number and the text are dropped one by one; the
    // list itself is not refused for them.
    QTest::newRow("evidence list keeps non-empty objects")
        << QByteArray("\"doc_evidencias\":[{\"tipo_doc\":\"grt\"},{},3,\"x\"]") << "docEvidencias" << QVariant(1);
    QTest::newRow("evidence object is none") << QByteArray("\"doc_evidencias\":{\"tipo_doc\":\"grt\"}") << "docEvidencias"
                                             << QVariant();
    QTest::newRow("null state takes its default") << QByteArray("\"estado_remitente\":null") << "estadoRemitente"
                                                  << QVariant(QStringLiteral("pendiente"));
    // The field read here is just the service id: the point is that null does not throw, whereas
    // the text "x" does in servicioRefused.
    QTest::newRow("null resolution is fine") << QByteArray("\"id_resolucion_detraccion\":null") << "idServicio"
                                             << QVariant(qint64(5));
}

void TstServiciosRecords::servicioFields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const QVariant actual = fieldOf(Servicio::fromJson(servicio(json)), field);
    // Validity is compared first, so a none where a value is expected, or the reverse, fails by
    // itself. The values are compared only when there is one.
    QCOMPARE(actual.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(actual, expected);
}

// These are whole objects, not fragments, because some rows have to leave out a required key.
void TstServiciosRecords::servicioRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no organisation") << QByteArray("{\"id_servicio\":5}");
    QTest::newRow("organisation as text") << QByteArray("{\"id_servicio\":5,\"id_organizacion\":\"1\"}");
    QTest::newRow("no id") << QByteArray("{\"id_organizacion\":1}");
    // Digits in a text are not converted for an id, although a decimal number such as 12.9 is
    // accepted.
    QTest::newRow("client id as digits text") << QByteArray("{\"id_servicio\":5,\"id_organizacion\":1,\"id_cliente\":\"12\"}");
    QTest::newRow("vehicle id true") << QByteArray("{\"id_servicio\":5,\"id_organizacion\":1,\"id_vehiculo\":true}");
    QTest::newRow("es_activo as text") << QByteArray("{\"id_servicio\":5,\"id_organizacion\":1,\"es_activo\":\"true\"}");
    QTest::newRow("resolution as text") << QByteArray("{\"id_servicio\":5,\"id_organizacion\":1,\"id_resolucion_detraccion\":\"x\"}");
}

void TstServiciosRecords::servicioRefused()
{
    QFETCH(QByteArray, json);
    // One wrong member refuses the whole record, so a caller gets no half-filled service. Another
    // type of exception would fail the test too.
    QVERIFY_THROWS_EXCEPTION(DecodeException, Servicio::fromJson(objectOf(json)));
}

// Each row checks four derived results of the same service, so a change to one rule that disturbs
// another shows up.
void TstServiciosRecords::derivedRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("cerrado");
    QTest::addColumn<double>("detraccionEmpresa");
    QTest::addColumn<bool>("recurrentesConfirmado");
    QTest::addColumn<bool>("verde");
    QTest::newRow("capitalised confirmed closes") << QByteArray("\"estado\":\"Confirmado\"") << true << 0.0 << false << false;
    // The two rules read the blank differently: closing ignores case but does not trim, while the
    // recurring expenses rule trims. Confirmed recurring expenses also show green without any
    // programmed amount.
    QTest::newRow("confirmed with a blank does not close, recurring still confirmed")
        << QByteArray("\"estado\":\"confirmado \",\"estado_gastos_recurrentes\":\"confirmado \"") << false << 0.0 << true << true;
    // A detraction of 0.01 does not count as an amount, so the expense amount of 35 is used. The
    // bearer matches despite its capitals and blanks.
    QTest::newRow("company bears the expense amount when the detraction is 0.01")
        << QByteArray("\"modo_detraccion\":\" EMPRESA \",\"detraccion\":0.01,\"monto_gasto_detraccion_empresa\":35")
        << false << 35.0 << false << false;
    // Above 0.01 the detraction takes precedence: the result is 120, neither 35 nor the sum of
    // 155.
    QTest::newRow("company bears the detraction")
        << QByteArray("\"modo_detraccion\":\"empresa\",\"detraccion\":120,\"monto_gasto_detraccion_empresa\":35")
        << false << 120.0 << false << false;
    // The fallback has the same threshold as the detraction, so 0.01 in both leaves 0, not 0.01.
    QTest::newRow("both at 0.01 give 0")
        << QByteArray("\"modo_detraccion\":\"empresa\",\"detraccion\":0.01,\"monto_gasto_detraccion_empresa\":0.01")
        << false << 0.0 << false << false;
    QTest::newRow("another bearer gives 0")
        << QByteArray("\"modo_detraccion\":\"cliente\",\"detraccion\":120") << false << 0.0 << false << false;
    QTest::newRow("no bearer gives 0") << QByteArray("\"detraccion\":120") << false << 0.0 << false << false;
    // The amount alone is enough for green: the recurring expenses are still unconfirmed in this
    // row.
    QTest::newRow("programmed amount shows green") << QByteArray("\"monto_recurrente_programado\":0.5") << false << 0.0
                                                   << false << true;
    QTest::newRow("programmed 0 is not green") << QByteArray("\"monto_recurrente_programado\":0") << false << 0.0 << false
                                               << false;
}

void TstServiciosRecords::derivedRules()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, cerrado);
    QFETCH(double, detraccionEmpresa);
    QFETCH(bool, recurrentesConfirmado);
    QFETCH(bool, verde);
    const Servicio s = Servicio::fromJson(servicio(json));
    QCOMPARE(s.cerradoOperativo(), cerrado);
    // The expected double is turned into a Decimal, so the comparison is made in the type the
    // method returns.
    QCOMPARE(s.montoDetraccionEmpresaEfectivo(), Decimal::fromDouble(detraccionEmpresa));
    QCOMPARE(s.gastosRecurrentesConfirmado(), recurrentesConfirmado);
    QCOMPARE(s.gastosRecurrentesMostrarVerde(), verde);
}

void TstServiciosRecords::etapaTransportista_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("cumple");
    QTest::addColumn<QString>("etiqueta");
    // The state alone fulfils the stage here, with an empty mode, and is matched without regard to
    // case or outer blanks.
    QTest::newRow("not applicable, capitals and blanks") << " NO_APLICA " << "" << true << "completo";
    QTest::newRow("complete") << "completo" << "manual" << true << "completo";
    // The mode alone can also fulfil the stage, even though the stored state is still pendiente.
    QTest::newRow("replaced by a carrier guide") << "pendiente" << "GRR_SUSTITUTA" << true << "completo";
    QTest::newRow("replaced, other spelling") << "pendiente" << "sustituida_por_grr" << true << "completo";
    QTest::newRow("pending virtual") << "pendiente" << "virtual" << false << "pendiente";
    // Only a fulfilled stage has its label replaced by "completo". Otherwise the stored text is
    // shown as it is, capital included.
    QTest::newRow("label keeps the stored text") << "Pendiente" << "manual" << false << "Pendiente";
}

void TstServiciosRecords::etapaTransportista()
{
    QFETCH(QString, estado);
    QFETCH(QString, modo);
    QFETCH(bool, cumple);
    QFETCH(QString, etiqueta);
    QCOMPARE(Servicio::esTransportistaEtapaCumple(estado, modo), cumple);
    // The label needs only these two fields, so the service is filled by hand and no JSON is
    // decoded.
    Servicio s;
    s.estadoTransportista = estado;
    s.modoTransportista = modo;
    QCOMPARE(s.estadoTransportistaEtiquetaUi(), etiqueta);
}

void TstServiciosRecords::adjuntoFromJson()
{
    const ServicioAdjunto a = ServicioAdjunto::fromJson(objectOf(
        "{\"id_vinculo\":3,\"id_archivo\":8,\"tipo_doc\":\"otro\",\"nombre_original\":\"a.pdf\",\"size_bytes\":1200.7,"
        "\"url\":\"https://x\",\"sha256\":\"ab\"}"));
    QCOMPARE(a.idVinculo, 3);
    QCOMPARE(a.idArchivo, 8);
    QCOMPARE(a.tipoDoc, QStringLiteral("otro"));
    QCOMPARE(a.nombreOriginal, std::optional<QString>(QStringLiteral("a.pdf")));
    // A missing content type stays none here, whereas fromUploadResponse fills in application/pdf.
    QCOMPARE(a.mimeType, std::nullopt);
    // As with ids, the fraction is cut: 1200.7 becomes 1200.
    QCOMPARE(a.sizeBytes, std::optional<qint64>(1200));
    // Likewise a missing type is an empty text here, but "otro" in an upload response.
    QCOMPARE(ServicioAdjunto::fromJson(objectOf("{\"id_vinculo\":3,\"id_archivo\":8}")).tipoDoc, QString());
    QVERIFY_THROWS_EXCEPTION(DecodeException, ServicioAdjunto::fromJson(objectOf("{\"id_vinculo\":\"3\",\"id_archivo\":8}")));
    QVERIFY_THROWS_EXCEPTION(DecodeException, ServicioAdjunto::fromJson(objectOf("{\"id_vinculo\":3}")));
    // The size may be absent, but if it is there as a text the attachment is refused.
    QVERIFY_THROWS_EXCEPTION(DecodeException,
                             ServicioAdjunto::fromJson(objectOf("{\"id_vinculo\":3,\"id_archivo\":8,\"size_bytes\":\"9\"}")));
}

// A non-empty error text means the answer must be refused. The other columns are then mere
// fillers, since the test never gets to compare them.
void TstServiciosRecords::uploadResponse_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error"); // empty: decodes
    QTest::addColumn<qint64>("idVinculo");
    QTest::addColumn<qint64>("idArchivo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("mime");
    // Both ids come from the link object; the empty file object contributes nothing, so the
    // content type takes its default.
    QTest::newRow("link holds everything, no content type")
        << QByteArray("{\"vinculo\":{\"id_vinculo\":31,\"id_archivo\":77,\"tipo_doc\":\"ticket_peso\"},\"archivo\":{}}")
        << "" << qint64(31) << qint64(77) << "ticket_peso" << "application/pdf";
    // The parts are gathered from three places: the file id from the top level, the link id from
    // the link and the content type from the file object.
    QTest::newRow("file id at the top, no type anywhere")
        << QByteArray("{\"id_archivo\":12,\"vinculo\":{\"id_vinculo\":4},\"archivo\":{\"mime_type\":\"image/png\"}}")
        << "" << qint64(4) << qint64(12) << "otro" << "image/png";
    QTest::newRow("type at the top") << QByteArray("{\"id_archivo\":12,\"tipo_doc\":\"guia_remitente\",\"vinculo\":{\"id_vinculo\":4}}")
                                     << "" << qint64(4) << qint64(12) << "guia_remitente" << "application/pdf";
    // Together with the next row this fixes the order of the checks: when both ids are missing the
    // file id is reported, so it is looked for before the link id.
    QTest::newRow("no link, file id at the top") << QByteArray("{\"id_archivo\":12}") << "upload adjunto sin id_vinculo"
                                                 << qint64(0) << qint64(0) << "" << "";
    QTest::newRow("no link, no file id") << QByteArray("{\"url\":\"x\"}") << "upload adjunto sin id_archivo" << qint64(0)
                                         << qint64(0) << "" << "";
    // A link of the wrong kind has its own message and is not treated as if it were absent.
    QTest::newRow("link is no object") << QByteArray("{\"id_archivo\":12,\"vinculo\":[1]}")
                                       << "Adjunto ilegible: \"vinculo\" no es un objeto." << qint64(0) << qint64(0) << "" << "";
    QTest::newRow("file id as text") << QByteArray("{\"id_archivo\":\"12\",\"vinculo\":{\"id_vinculo\":4}}")
                                     << "Adjunto ilegible: \"id_archivo\" falta o no es un número." << qint64(0) << qint64(0)
                                     << "" << "";
}

void TstServiciosRecords::uploadResponse()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QFETCH(qint64, idVinculo);
    QFETCH(qint64, idArchivo);
    QFETCH(QString, tipo);
    QFETCH(QString, mime);
    try {
        const ServicioAdjunto a = ServicioAdjunto::fromUploadResponse(objectOf(json));
        // Reached only if decoding did not throw, so it catches a bad answer that was accepted. In
        // the opposite case, a good answer refused, the handler below compares the message with an
        // empty text.
        QVERIFY2(error.isEmpty(), "decoded an answer it must refuse");
        QCOMPARE(a.idVinculo, idVinculo);
        QCOMPARE(a.idArchivo, idArchivo);
        QCOMPARE(a.tipoDoc, tipo);
        QCOMPARE(a.mimeType, std::optional<QString>(mime));
    } catch (const DecodeException &e) {
        QCOMPARE(e.message(), error);
    }
}

void TstServiciosRecords::dedupeEtapaPorTipo_data()
{
    using Rows = QList<QPair<qint64, QString>>;
    QTest::addColumn<Rows>("input");
    QTest::addColumn<QList<qint64>>("kept");
    // Ids 4 and 9 share a type, so 9 stays, in its own place: the result is 2, 9, 5 in input
    // order, not sorted by id.
    QTest::newRow("newest shipper guide, other types kept in order")
        << Rows{{4, "guia_remitente"}, {2, "otro"}, {9, "guia_remitente"}, {5, "constancia_pesos_medidas"}}
        << QList<qint64>{2, 9, 5};
    QTest::newRow("no stage attachment: unchanged") << Rows{{3, "otro"}, {1, "constancia_pesos_medidas"}} << QList<qint64>{3, 1};
    // 7 and 9 count as the same type, so 9 stays. The leading blank makes the type of 8 a
    // different text, which keeps it from being merged with them.
    QTest::newRow("capitals count, blanks do not")
        << Rows{{7, "TICKET_PESO"}, {9, "ticket_peso"}, {8, " ticket_peso"}} << QList<qint64>{9, 8};
    // Attachments are compared by link id. The highest is 6, so both that carry it stay and only 2
    // is dropped.
    QTest::newRow("two attachments on the same link both stay")
        << Rows{{6, "guia_transportista"}, {6, "guia_transportista"}, {2, "guia_transportista"}} << QList<qint64>{6, 6};
}

void TstServiciosRecords::dedupeEtapaPorTipo()
{
    using Rows = QList<QPair<qint64, QString>>;
    // The alias is needed because QFETCH is a macro, which would split the type at the comma
    // between the pair's arguments.
    QFETCH(Rows, input);
    QFETCH(QList<qint64>, kept);
    QList<qint64> ids;
    for (const ServicioAdjunto &a : ServicioAdjunto::dedupeEtapaPorTipo(adjuntosOf(input)))
        ids << a.idVinculo;
    QCOMPARE(ids, kept);
}

// Whole objects again, as a guide has no required key: even an empty object decodes.
void TstServiciosRecords::guiaExtracted_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("second key, trimmed") << QByteArray("{\"guia_remision\":\"  T001-55 \"}") << "numeroGuiaRemision"
                                         << QVariant(QStringLiteral("T001-55"));
    // A key holding only blanks counts as absent, so the next key is tried.
    QTest::newRow("blank first key gives way") << QByteArray("{\"numero_guia_remision\":\"  \",\"guia_remision\":\"T1\"}")
                                               << "numeroGuiaPrincipal" << QVariant(QStringLiteral("T1"));
    QTest::newRow("carrier guide alone is the main number") << QByteArray("{\"numero_guia_transportista\":\"V9-1\"}")
                                                           << "numeroGuiaPrincipal" << QVariant(QStringLiteral("V9-1"));
    QTest::newRow("nothing gives no main number") << QByteArray("{}") << "numeroGuiaPrincipal" << QVariant();
    // The related number is taken only when a carrier guide number is present too; the next row
    // drops that number and gets none.
    QTest::newRow("related guide read with a carrier guide")
        << QByteArray("{\"numero_guia_transportista\":\"V9\",\"numero_guia_remitente_relacionado\":\"R4\"}")
        << "numeroGuiaRemisionRelacionado" << QVariant(QStringLiteral("R4"));
    QTest::newRow("related guide ignored without one")
        << QByteArray("{\"numero_guia_remitente_relacionado\":\"R4\"}") << "numeroGuiaRemisionRelacionado" << QVariant();
    // The carrier guide number also decides which date is used: 2 January with it, and 1 January
    // in the next row without it.
    QTest::newRow("carrier's date with a carrier guide")
        << QByteArray("{\"numero_guia_transportista\":\"V9\",\"fecha_guia_remision\":\"01/01/2024\","
                      "\"fecha_guia_transportista\":\"02/01/2024\"}")
        << "fecha" << QVariant(QDate(2024, 1, 2));
    QTest::newRow("shipper's date without one")
        << QByteArray("{\"fecha_guia_remision\":\"01/01/2024\",\"fecha_guia_transportista\":\"02/01/2024\"}") << "fecha"
        << QVariant(QDate(2024, 1, 1));
    // Guide dates are day first, so this is 5 March, not 3 May. The service decoder refuses the
    // day-first form.
    QTest::newRow("dashes read as slashes") << QByteArray("{\"fecha_guia_remision\":\"05-03-2024\"}") << "fecha"
                                            << QVariant(QDate(2024, 3, 5));
    QTest::newRow("31 February is no date, the text stays")
        << QByteArray("{\"fecha_guia_remision\":\"31/02/2024\"}") << "fecha" << QVariant();
    // The text and the date are separate fields: a date that does not exist is none, but what was
    // read remains available.
    QTest::newRow("text of a refused date kept") << QByteArray("{\"fecha_guia_remision\":\"31/02/2024\"}") << "fechaTexto"
                                                 << QVariant(QStringLiteral("31/02/2024"));
    // With no guide date the ticket's is used. One-digit days and months are accepted, and the
    // year 24 is read as 2024.
    QTest::newRow("ticket date as fallback") << QByteArray("{\"fecha_ticket_peso\":\"5/3/24\"}") << "fecha"
                                             << QVariant(QDate(2024, 3, 5));
    QTest::newRow("decimal comma weight") << QByteArray("{\"peso_ticket\":\"28,5\"}") << "pesoTicket" << QVariant(28.5);
    // With both a comma and a point the text is refused, instead of being guessed as 1.25 or
    // 1250.5.
    QTest::newRow("grouped weight is none") << QByteArray("{\"peso_ticket\":\"1,250.5\"}") << "pesoTicket" << QVariant();
    // The first key that holds something decides, even if it cannot be read; the 30 is not used.
    // Only a null, as in the next row, lets the second key in.
    QTest::newRow("unreadable weight does not fall back")
        << QByteArray("{\"peso_ticket\":\"abc\",\"peso\":30}") << "pesoTicket" << QVariant();
    QTest::newRow("null weight falls back") << QByteArray("{\"peso_ticket\":null,\"peso\":30}") << "pesoTicket"
                                            << QVariant(30.0);
    QTest::newRow("sixth key of the shipper's name") << QByteArray("{\"nombre_emisor\":\"ANDES SAC\"}") << "remitenteRazon"
                                                     << QVariant(QStringLiteral("ANDES SAC"));
}

void TstServiciosRecords::guiaExtracted()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const QVariant actual = guiaFieldOf(GuiaExtracted::fromJson(objectOf(json)), field);
    // Compared as in servicioFields: validity first, then the value if there is one.
    QCOMPARE(actual.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(actual, expected);
}

void TstServiciosRecords::materialOrPesoPreview_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("preview");
    // A whole quantity is written with one decimal, 30 as 30.0, and the unit is trimmed before it
    // is appended.
    QTest::newRow("material with quantity and unit")
        << QByteArray("{\"material_descripcion\":\"Arena\",\"material_cantidad\":30,\"material_unidad\":\" m3 \"}")
        << "Arena · 30.0 m3";
    // The decimal comma is read as in the weights. Without a unit the text must end at the number,
    // with no blank after it.
    QTest::newRow("fractional quantity") << QByteArray("{\"material\":\"Arena\",\"material_cantidad\":\"12,5\"}")
                                         << "Arena · 12.5";
    QTest::newRow("material alone") << QByteArray("{\"material_descripcion\":\"Arena\"}") << "Arena";
    // Gross weight stands in when there is no material, and its number is formatted the same way.
    QTest::newRow("gross weight with unit") << QByteArray("{\"peso_bruto\":950,\"peso_bruto_unidad\":\"KG\"}")
                                            << "PESO BRUTO: 950.0 KG";
    // A material of only blanks counts as missing, so the dash is shown in place of an empty text.
    QTest::newRow("neither") << QByteArray("{\"material_descripcion\":\"  \"}") << "—";
}

void TstServiciosRecords::materialOrPesoPreview()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, preview);
    QCOMPARE(GuiaExtracted::fromJson(objectOf(json)).materialOrPesoPreview(), preview);
}

KORVAN_TEST_MAIN(TstServiciosRecords)

} // namespace tst_servicios_records

#include "tst_servicios_records.moc"
