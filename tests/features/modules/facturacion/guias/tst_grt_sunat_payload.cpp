/*
 * Turns flat guide data into the ordered body sent for a carrier's guide, and checks the message
 * given when that body is incomplete. Input rows share one route, and expected bodies are
 * assembled from matching pieces, so each row spells out just what it varies. The validation rows
 * run build first and validate its result, while the related document rows pass hand-written
 * bodies straight to their validator. A separate test splits a written place into department,
 * province and district.
 */
#include "facturacion_test_support.h"
#include "manual_timers.h"

#include "features/modules/facturacion/guias/domain/grt_sunat_payload.h"

#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_grt_sunat_payload {

using facturacion_test::obj;

namespace {

// The route and dates every complete row shares.
const char *const kRuta = "\"fecha_emision\":\"2026-03-05\",\"fecha_traslado\":\"2026-03-06\","
                          "\"partida_ubigeo\":\"150101\",\"punto_partida\":\"Av. Grau 1\","
                          "\"llegada_ubigeo\":\"040101\",\"punto_llegada\":\"Calle Mercaderes 2\"";

// The expected counterpart of kRuta, in the body's key order. Its dates repeat those of kRuta, so
// a change in one has to be made in the other.
const char *const kCabeceraRuta = "{\"tipo_documento\":\"31\",\"serie\":\"V001\",\"fecha_emision\":\"2026-03-05\","
                                  "\"enviar_automatico\":true,\"fecha_traslado\":\"2026-03-06\",\"mod_traslado\":\"02\",";

// The input's punto_partida and punto_llegada come out as partida_direccion and llegada_direccion.
// These stand apart from the header because the weight goes between the two.
const char *const kPuntos = "\"partida_ubigeo\":\"150101\",\"partida_direccion\":\"Av. Grau 1\","
                            "\"llegada_ubigeo\":\"040101\",\"llegada_direccion\":\"Calle Mercaderes 2\",";

// The separating comma is added just when extra fields follow, since a trailing comma would make
// the JSON invalid.
QJsonObject datos(const QByteArray &resto)
{
    return obj(QByteArray("{\"serie\":\"V001\",") + kRuta + (resto.isEmpty() ? "" : ",") + resto + "}");
}

// Replaces a value in a complete row, so a single field can be spoiled. The object is taken by
// value, which leaves the caller's untouched.
QJsonObject con(QJsonObject o, const char *clave, const QJsonValue &valor)
{
    o.insert(QLatin1String(clave), valor);
    return o;
}

// Fixes the order of the body: header, weight, route, middle, tail. The middle must not end in a
// comma, and a tail must begin with its own.
QByteArray cuerpoCon(const QByteArray &peso, const QByteArray &medio, const QByteArray &cola = {})
{
    return QByteArray(kCabeceraRuta) + peso + "," + kPuntos + medio + cola + "}";
}

} // namespace

class TstGrtSunatPayload : public QObject
{
    Q_OBJECT
private slots:
    void vacioDaLosValoresPorDefecto();
    void cuerpo_data();
    void cuerpo();
    void validacion_data();
    void validacion();
    void docRelacionado_data();
    void docRelacionado();
    void ubigeoDeTexto_data();
    void ubigeoDeTexto();
};

void TstGrtSunatPayload::vacioDaLosValoresPorDefecto()
{
    // The clock has to be in place before build runs, because both missing dates are filled with
    // today's date.
    test_support::ManualTime time; // today is 2026-01-15 in Lima
    const OrderedJsonObject body = GrtSunatPayload::build(QJsonObject());
    // An empty row still yields a body: weight 1 in KGM, one generic item and the shipper as
    // payer. Shipper, vehicle and driver have no default, so their keys are absent.
    QCOMPARE(body.toJson(),
             QByteArray("{\"tipo_documento\":\"31\",\"serie\":\"\",\"fecha_emision\":\"2026-01-15\","
                        "\"enviar_automatico\":true,\"fecha_traslado\":\"2026-01-15\",\"mod_traslado\":\"02\","
                        "\"peso_total\":1,\"und_peso_total\":\"KGM\",\"partida_ubigeo\":\"\",\"partida_direccion\":\"\","
                        "\"llegada_ubigeo\":\"\",\"llegada_direccion\":\"\",\"items\":[{\"descripcion\":"
                        "\"Carga transportada\",\"cantidad\":1,\"unidad\":\"NIU\"}],"
                        "\"datos_pagador_flete\":{\"tipo\":\"remitente\"}}"));
    // One message is returned even though much is missing, and the departure ubigeo is the first
    // thing reported.
    QCOMPARE(GrtSunatPayload::validarPayloadFiscora(body), QStringLiteral("El ubigeo de partida debe tener 6 dígitos."));
}

void TstGrtSunatPayload::cuerpo_data()
{
    QTest::addColumn<QJsonObject>("entrada");
    QTest::addColumn<QByteArray>("esperado");

    // The end of the body when the row brings neither a guide number nor a material, so the item
    // gets its generic description.
    const QByteArray sinGuia = "\"items\":[{\"descripcion\":\"Carga transportada\",\"cantidad\":1,\"unidad\":\"NIU\"}],"
                               "\"datos_pagador_flete\":{\"tipo\":\"remitente\"}";
    // The weight is taken from peso_ticket because no peso_total is given. The comma is read as a
    // decimal point, and the unit falls back to KGM.
    QTest::newRow("peso con coma decimal") << datos("\"peso_ticket\":\"12,5\"")
                                           << cuerpoCon("\"peso_total\":12.5,\"und_peso_total\":\"KGM\"", sinGuia);
    // Text that is not a number gives the default weight of 1, the same as no weight at all.
    QTest::newRow("peso ilegible") << datos("\"peso_total\":\"doce\"")
                                   << cuerpoCon("\"peso_total\":1,\"und_peso_total\":\"KGM\"", sinGuia);
    QTest::newRow("TN son toneladas") << datos("\"peso_total\":30,\"und_peso_total\":\"TN\"")
                                      << cuerpoCon("\"peso_total\":30,\"und_peso_total\":\"TNE\"", sinGuia);
    // The unit can also come from peso_bruto_unidad, and lower case is accepted.
    QTest::newRow("ton") << datos("\"peso_total\":30,\"peso_bruto_unidad\":\"ton\"")
                         << cuerpoCon("\"peso_total\":30,\"und_peso_total\":\"TNE\"", sinGuia);
    QTest::newRow("KG") << datos("\"peso_total\":30,\"und_peso_total\":\"KG\"")
                        << cuerpoCon("\"peso_total\":30,\"und_peso_total\":\"KGM\"", sinGuia);

    // The shipper's number is kept as typed, 12 characters with its hyphen, and is given tipo_doc
    // "1". The issuer's RUC in the related document keeps the digits alone, 20100070970, which
    // makes 11. The guide number also supplies the item's description.
    QTest::newRow("grr del remitente con guion en el ruc")
        << datos("\"numero_guia_remision\":\"EG07-118\",\"remitente_ruc\":\"20100-070970\","
                 "\"remitente_razon_social\":\"Minera SAC\",\"destinatario_ruc\":\"12345678\","
                 "\"destinatario_razon_social\":\"Ana Díaz\"")
        << cuerpoCon("\"peso_total\":1,\"und_peso_total\":\"KGM\"",
                  "\"remitente\":{\"tipo_doc\":\"1\",\"num_doc\":\"20100-070970\",\"razon_social\":\"Minera SAC\"},"
                  "\"destinatario\":{\"tipo_doc\":\"1\",\"num_doc\":\"12345678\",\"razon_social\":\"Ana Díaz\"},"
                  "\"doc_relacionado\":[{\"tipo_codigo\":\"09\",\"numero\":\"EG07-118\",\"tipo_descripcion\":"
                  "\"GUIA DE REMISION REMITENTE\",\"ruc_emisor\":\"20100070970\"}],"
                  "\"items\":[{\"descripcion\":\"Carga según GRR EG07-118\",\"cantidad\":1,\"unidad\":\"NIU\"}],"
                  "\"datos_pagador_flete\":{\"tipo\":\"remitente\",\"tipo_doc\":\"1\",\"num_doc\":\"20100-070970\","
                  "\"razon_social\":\"Minera SAC\"}");
    // The type "1" is padded to "01" and the blank in the number becomes a hyphen. No issuer is
    // given for the invoice, so the shipper's RUC serves. With 11 digits it also earns tipo_doc
    // "6".
    QTest::newRow("factura tipo 1 con blanco, ruc del remitente")
        << datos("\"doc_relacionado_tipo\":\"1\",\"doc_relacionado_numero\":\"F001 123\",\"remitente_ruc\":\"20100070970\","
                 "\"remitente_razon_social\":\"Minera SAC\"")
        << cuerpoCon("\"peso_total\":1,\"und_peso_total\":\"KGM\"",
                  "\"remitente\":{\"tipo_doc\":\"6\",\"num_doc\":\"20100070970\",\"razon_social\":\"Minera SAC\"},"
                  "\"doc_relacionado\":[{\"tipo_codigo\":\"01\",\"numero\":\"F001-123\",\"tipo_descripcion\":\"Factura\","
                  "\"ruc_emisor\":\"20100070970\"}],"
                  "\"items\":[{\"descripcion\":\"Carga transportada\",\"cantidad\":1,\"unidad\":\"NIU\"}],"
                  "\"datos_pagador_flete\":{\"tipo\":\"remitente\",\"tipo_doc\":\"6\",\"num_doc\":\"20100070970\","
                  "\"razon_social\":\"Minera SAC\"}");
    // A list holding no maps is passed over in favour of the loose fields. The number is put in
    // upper case, and the ticket goes out without ruc_emisor because the row offers none.
    QTest::newRow("lista de textos cae a los campos sueltos")
        << datos("\"doc_relacionado\":[\"F001-9\",\"x\"],\"doc_relacionado_tipo\":\"12\",\"doc_relacionado_numero\":"
                 "\"t00001234\",\"doc_relacionado_descripcion\":\"Ticket balanza\"")
        << cuerpoCon("\"peso_total\":1,\"und_peso_total\":\"KGM\"",
                  "\"doc_relacionado\":[{\"tipo_codigo\":\"12\",\"numero\":\"T00001234\",\"tipo_descripcion\":"
                  "\"Ticket balanza\"}],"
                      + sinGuia);
    // An entry with a blank number is discarded, which leaves the guide number to build the
    // related document. Without a name there is no remitente block, yet the payer still carries
    // the RUC.
    QTest::newRow("entradas sin número caen a la grr")
        << datos("\"doc_relacionado\":[{\"tipo_codigo\":\"01\",\"numero\":\" \"}],\"numero_guia_remision\":\"T001-5\","
                 "\"remitente_ruc\":\"20100070970\"")
        << cuerpoCon("\"peso_total\":1,\"und_peso_total\":\"KGM\"",
                  "\"doc_relacionado\":[{\"tipo_codigo\":\"09\",\"numero\":\"T001-5\",\"tipo_descripcion\":"
                  "\"GUIA DE REMISION REMITENTE\",\"ruc_emisor\":\"20100070970\"}],"
                  "\"items\":[{\"descripcion\":\"Carga según GRR T001-5\",\"cantidad\":1,\"unidad\":\"NIU\"}],"
                  "\"datos_pagador_flete\":{\"tipo\":\"remitente\",\"tipo_doc\":\"6\",\"num_doc\":\"20100070970\"}");
    // The plate is trimmed but keeps its lower case. A four-word name splits in half, "Juan
    // Carlos" and "Pérez Soto". The licence stays as an empty text, and the quantity "1,5" becomes
    // the number 1.5.
    QTest::newRow("vehículo por placas y conductor por nombre")
        << datos("\"placa_principal\":\"abc-123 \",\"vehiculo_tuce\":\"TUCE1\",\"placa_secundaria\":\"XYZ789\","
                 "\"conductor_nombre\":\"Juan Carlos Pérez Soto\",\"dni_conductor\":\"12345678\","
                 "\"material_descripcion\":\"Cemento\",\"material_cantidad\":\"1,5\",\"material_unidad\":\"TNE\","
                 "\"observaciones\":\"  Frágil \"")
        << cuerpoCon("\"peso_total\":1,\"und_peso_total\":\"KGM\"",
                  "\"vehiculo\":{\"placa\":\"abc-123\",\"nro_circulacion\":\"TUCE1\",\"cod_emisor\":\"01\","
                  "\"secundarios\":[{\"placa\":\"XYZ789\"}]},"
                  "\"conductor\":{\"tipo_doc\":\"1\",\"num_doc\":\"12345678\",\"tipo\":\"Principal\",\"nombres\":"
                  "\"Juan Carlos\",\"apellidos\":\"Pérez Soto\",\"licencia\":\"\"},"
                  "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":1.5,\"unidad\":\"TNE\"}],"
                  "\"datos_pagador_flete\":{\"tipo\":\"remitente\"},\"observacion\":\"Frágil\"");
    // QJsonObject sorts its keys, so the guide's order has to be imposed while copying. The
    // conductores list wins over the single conductor, and the text entry among the items is
    // dropped.
    QTest::newRow("bloques copiados en el orden de la guía")
        << datos("\"vehiculo\":{\"placa\":\"ABC123\",\"cod_emisor\":\"02\",\"nro_circulacion\":\"C1\"},"
                 "\"conductores\":[{\"licencia\":\"Q1\",\"nombres\":\"Ana\",\"apellidos\":\"Díaz\",\"num_doc\":"
                 "\"12345678\",\"tipo_doc\":\"1\",\"tipo\":\"Principal\"}],\"conductor\":{\"num_doc\":\"87654321\"},"
                 "\"items\":[{\"unidad\":\"KGM\",\"cantidad\":2,\"descripcion\":\"Arena\"},\"suelto\"],"
                 "\"pagador_flete_tipo\":\"tercero\",\"pagador_tercero_ruc\":\"20600000001\","
                 "\"pagador_tercero_razon_social\":\"Tercero SAC\"")
        << cuerpoCon("\"peso_total\":1,\"und_peso_total\":\"KGM\"",
                  "\"vehiculo\":{\"placa\":\"ABC123\",\"nro_circulacion\":\"C1\",\"cod_emisor\":\"02\"},"
                  "\"conductores\":[{\"tipo_doc\":\"1\",\"num_doc\":\"12345678\",\"tipo\":\"Principal\",\"nombres\":"
                  "\"Ana\",\"apellidos\":\"Díaz\",\"licencia\":\"Q1\"}],"
                  "\"items\":[{\"descripcion\":\"Arena\",\"cantidad\":2,\"unidad\":\"KGM\"}],"
                  "\"datos_pagador_flete\":{\"tipo\":\"tercero\",\"tipo_doc\":\"6\",\"num_doc\":\"20600000001\","
                  "\"razon_social\":\"Tercero SAC\"}");
    // Ten digits do not make a RUC, so there is no subcontractor block and both spellings of its
    // indicator are removed. The empty and unknown indicators go too, leaving the transshipment
    // one.
    QTest::newRow("subcontratado con ruc de 10 pierde su indicador")
        << datos("\"subcontratado\":true,\"subcontratador_ruc\":\"2060000000\",\"subcontratador_razon_social\":\"Sub\","
                 "\"indicadores\":[\"SUNAT_Envio_IndicadorTrasporteSubcontratado\",\"SUNAT_Envio_IndicadorSubcontratado\","
                 "\"SUNAT_Envio_IndicadorTransbordoProgramado\",\"\",\"OTRO\"]")
        << cuerpoCon("\"peso_total\":1,\"und_peso_total\":\"KGM\"", sinGuia,
                  ",\"indicadores\":[\"SUNAT_Envio_IndicadorTransbordoProgramado\"]");
    // With 11 digits the subcontractor gets its block and is also used as the freight payer. The
    // two boolean flags become indicator texts, placed at the very end of the body.
    QTest::newRow("subcontratado completo")
        << datos("\"subcontratado\":true,\"subcontratador_ruc\":\"20600000002\",\"subcontratador_razon_social\":\"Sub SAC\","
                 "\"indicador_subcontratado\":true,\"indicador_transbordo\":true,\"pagador_flete_tipo\":\"subcontratador\"")
        << cuerpoCon("\"peso_total\":1,\"und_peso_total\":\"KGM\"",
                  "\"items\":[{\"descripcion\":\"Carga transportada\",\"cantidad\":1,\"unidad\":\"NIU\"}],"
                  "\"datos_pagador_flete\":{\"tipo\":\"subcontratador\",\"tipo_doc\":\"6\",\"num_doc\":\"20600000002\","
                  "\"razon_social\":\"Sub SAC\"},\"datos_subcontratador\":{\"num_doc\":\"20600000002\",\"razon_social\":"
                  "\"Sub SAC\"}",
                  ",\"indicadores\":[\"SUNAT_Envio_IndicadorTrasporteSubcontratado\","
                  "\"SUNAT_Envio_IndicadorTransbordoProgramado\"]");
}

void TstGrtSunatPayload::cuerpo()
{
    QFETCH(QJsonObject, entrada);
    QFETCH(QByteArray, esperado);
    // The whole text is compared, so a misplaced or surplus key fails the row as much as a wrong
    // value.
    QCOMPARE(GrtSunatPayload::build(entrada).toJson(), esperado);
}

void TstGrtSunatPayload::validacion_data()
{
    QTest::addColumn<QJsonObject>("entrada");
    QTest::addColumn<QString>("esperado");

    // Enough to pass every check once the shared route is added. Rows built on it can break one
    // thing and know that the message comes from that.
    const QByteArray completo = "\"vehiculo\":{\"placa\":\"ABC123\"},\"conductor_nombre\":\"Juan Pérez\","
                                "\"dni_conductor\":\"12345678\",\"licencia_conductor\":\"Q1\","
                                "\"remitente_ruc\":\"20100070970\",\"numero_guia_remision\":\"EG07-118\"";
    // An empty expected text means that the body is accepted.
    QTest::newRow("completo") << datos(completo) << QString();
    QTest::newRow("ubigeo de llegada corto") << con(datos(completo), "llegada_ubigeo", "04010")
                                             << "El ubigeo de llegada debe tener 6 dígitos.";
    // A single blank does not count as an address.
    QTest::newRow("sin dirección de partida")
        << con(datos(completo), "punto_partida", " ") << "Indica la dirección de partida.";
    // An empty vehicle map is no vehicle. The driver here lacks a document as well, but the
    // vehicle is reported first.
    QTest::newRow("vehículo vacío") << datos("\"vehiculo\":{},\"conductor_nombre\":\"Juan Pérez\"")
                                    << "Indica el vehículo del transporte.";
    QTest::newRow("sin conductor") << datos("\"placa_principal\":\"ABC123\"") << "Indica al menos un conductor.";
    // The text entry gets no message of its own yet keeps its place, so the third entry is named
    // as driver 3. The first driver is complete, which lets the check move on to the 7-digit DNI.
    QTest::newRow("tercer conductor con dni de 7")
        << datos("\"placa_principal\":\"ABC123\",\"conductores\":[{\"num_doc\":\"12345678\",\"nombres\":\"A\","
                 "\"apellidos\":\"B\",\"licencia\":\"L\"},\"no\",{\"num_doc\":\"1234567\"}]")
        << "Conductor 3: DNI inválido.";
    // A single word is taken as the given name and leaves the surnames empty. A lone driver is
    // called "principal" in the message and not by number.
    QTest::newRow("un solo nombre") << datos("\"placa_principal\":\"ABC123\",\"conductor_nombre\":\"Juan\","
                                             "\"dni_conductor\":\"12345678\"")
                                    << "Conductor principal: faltan los apellidos.";
    QTest::newRow("sin licencia") << datos("\"placa_principal\":\"ABC123\",\"conductor_nombre\":\"Juan Pérez\","
                                           "\"dni_conductor\":\"12345678\"")
                                  << "Conductor principal: falta la licencia.";
    // The subcontractor is complete here, so the one thing left to report is the third party who
    // pays the freight.
    const QByteArray sub = completo + ",\"subcontratado\":true,\"subcontratador_ruc\":\"20600000002\","
                                      "\"subcontratador_razon_social\":\"Sub SAC\",\"pagador_flete_tipo\":\"tercero\"";
    QTest::newRow("tercero sin documento") << datos(sub) << "Indica el RUC o DNI del pagador del flete (tercero).";
    // An 8-digit number is accepted as the payer's document, which moves the complaint on to the
    // missing name.
    QTest::newRow("tercero sin nombre") << datos(sub + ",\"pagador_tercero_ruc\":\"12345678\"")
                                        << "Indica la razón social del pagador del flete (tercero).";
    // A valid vehicle and driver with no document, so the rows below reach the related document
    // checks.
    const QByteArray transporte = "\"placa_principal\":\"ABC123\",\"conductor_nombre\":\"Juan Pérez\","
                                  "\"dni_conductor\":\"12345678\",\"licencia_conductor\":\"Q1\"";
    // The guide number alone is not enough: with a 10-digit shipper's RUC no related document is
    // built, so the message asks for the document and not for the RUC.
    QTest::newRow("ruc de 10 no hace documento")
        << datos(transporte + ",\"numero_guia_remision\":\"EG07-118\",\"remitente_ruc\":\"2010007097\"")
        << "Indica el documento relacionado (factura, boleta, guía remitente, etc.).";
    // A document given in the list is kept even without an issuer, so here the message can ask for
    // the RUC itself.
    QTest::newRow("grr sin ruc emisor")
        << datos(transporte + ",\"doc_relacionado\":[{\"tipo_codigo\":\"09\",\"numero\":\"EG07-118\"}]")
        << "Indica el RUC del remitente (emisor de la guía remitente, 11 dígitos).";
    // There is no shipper's RUC to fall back on, and the message names the kind of document that
    // lacks its issuer.
    QTest::newRow("boleta sin ruc emisor")
        << datos(transporte + ",\"doc_relacionado_tipo\":\"03\",\"doc_relacionado_numero\":\"B001-2\"")
        << "Indica el RUC del emisor de la boleta (11 dígitos).";
    // A number starting with F is accepted under type "03" once an 11-digit issuer is given.
    QTest::newRow("boleta escrita como factura")
        << datos(transporte + ",\"doc_relacionado_tipo\":\"03\",\"doc_relacionado_numero\":\"F001-2\","
                              "\"doc_relacionado_ruc_emisor\":\"20100070970\"")
        << QString();
    // The number has two of the four hyphenated parts that the message shows, so it is refused
    // even though the issuer is valid.
    QTest::newRow("dam mal escrita")
        << datos(transporte + ",\"doc_relacionado_tipo\":\"50\",\"doc_relacionado_numero\":\"118-2026\","
                              "\"doc_relacionado_ruc_emisor\":\"20100070970\"")
        << "DAM: use formato 118-2026-10-001234.";
}

void TstGrtSunatPayload::validacion()
{
    QFETCH(QJsonObject, entrada);
    QFETCH(QString, esperado);
    // Validation sees what build produced and not the raw row, so defaults and dropped entries are
    // already applied. An absent error becomes an empty text to match the expected column.
    const std::optional<QString> error = GrtSunatPayload::validarPayloadFiscora(GrtSunatPayload::build(entrada));
    QCOMPARE(error.value_or(QString()), esperado);
}

void TstGrtSunatPayload::docRelacionado_data()
{
    QTest::addColumn<QJsonObject>("cuerpo");
    QTest::addColumn<QString>("esperado");
    // Number and issuer are both valid, so the refusal can come from the type alone.
    QTest::newRow("tipo no permitido")
        << obj("{\"doc_relacionado\":[{\"tipo_codigo\":\"07\",\"numero\":\"F001-1\",\"ruc_emisor\":\"20100070970\"}]}")
        << "El tipo de documento relacionado no es válido para GRT (solo factura, boleta, guía remitente, ticket o DAM).";
    // build passes over text entries like this one, so the case is reached by calling the
    // validator directly.
    QTest::newRow("no es un mapa") << obj("{\"doc_relacionado\":[\"F001-1\"]}") << "El documento relacionado no es válido.";
    QTest::newRow("sin número") << obj("{\"doc_relacionado\":[{\"tipo_codigo\":\"12\",\"numero\":\" \"}]}")
                                << "Indica el número del documento relacionado.";
    // A ticket is accepted without an issuer's RUC, unlike the shipper's guide and the boleta
    // above.
    QTest::newRow("ticket") << obj("{\"doc_relacionado\":[{\"tipo_codigo\":\"12\",\"numero\":\"T-1\"}]}") << QString();
}

void TstGrtSunatPayload::docRelacionado()
{
    QFETCH(QJsonObject, cuerpo);
    QFETCH(QString, esperado);
    QCOMPARE(GrtSunatPayload::validarDocRelacionado(cuerpo).value_or(QString()), esperado);
}

void TstGrtSunatPayload::ubigeoDeTexto_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    // Pieces are read from the right: department, province, then district. What stands before
    // them, here the street, is ignored.
    QTest::newRow("dirección y lugar") << "Av. Grau 1 - Miraflores - Lima - Lima" << "Lima|Lima|Miraflores";
    QTest::newRow("tres") << " Cayma - Arequipa - Arequipa " << "Arequipa|Arequipa|Cayma";
    // The separator is a hyphen with a blank on each side, so this is one piece and nothing is
    // recognised.
    QTest::newRow("guiones pegados") << "Miraflores-Lima" << "||";
    // Fewer than three pieces give no partial answer: all three parts stay unset.
    QTest::newRow("dos piezas") << "Miraflores - Lima" << "||";
    QTest::newRow("vacío") << "  " << "||";
}

void TstGrtSunatPayload::ubigeoDeTexto()
{
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    const GrtUbigeoTexto u = grtParseUbigeoTexto(texto);
    // Unset parts are joined as empty texts, so "||" stands for a place that could not be split.
    QCOMPARE(QStringList({u.departamento.value_or(QString()), u.provincia.value_or(QString()),
                          u.distrito.value_or(QString())})
                 .join(QLatin1Char('|')),
             esperado);
}

KORVAN_TEST_MAIN(TstGrtSunatPayload)

} // namespace tst_grt_sunat_payload

#include "tst_grt_sunat_payload.moc"
