/*
 * Checks how a guide row from the service is mapped to the extraction data, by comparing the
 * resulting JSON byte for byte. Each row of the table pairs an input object with the exact text
 * expected, so key order and the difference between a null and an absent key are both part of the
 * contract. The input is also compared with a copy taken beforehand, since the mapping must leave
 * it untouched.
 */
#include "facturacion_test_support.h"

#include "features/modules/facturacion/guias/domain/guia_emitida_datos.h"

#include <QTest>
#include "test_main.h"

namespace tst_guia_emitida_datos {

using facturacion_test::obj;

class TstGuiaEmitidaDatos : public QObject
{
    Q_OBJECT
private slots:
    void mapeo_data();
    void mapeo();
};

void TstGuiaEmitidaDatos::mapeo_data()
{
    QTest::addColumn<QJsonObject>("fila");
    QTest::addColumn<QByteArray>("esperado");

    // These keys are written even without a value, as null, and in this order. The empty row and
    // the sender guide share them as the tail of their expected text, so a new fixed key has to be
    // added here and in the two rows that spell out their whole text.
    const QByteArray fijosVacios =
        "\"remitente_ruc\":null,\"remitente_razon_social\":null,\"destinatario_ruc\":null,"
        "\"destinatario_razon_social\":null,\"partida_ubigeo\":null,\"llegada_ubigeo\":null,\"punto_partida\":null,"
        "\"punto_llegada\":null,\"peso_bruto_total\":null,\"material_descripcion\":null,\"material_cantidad\":null,"
        "\"material_unidad\":null,\"placa_principal\":null,\"conductor_nombre\":null,\"observaciones\":null";
    // An empty row still gets mod_traslado "02" as its default. Optional groups such as vehiculo,
    // conductores or the related document are left out entirely instead of being null.
    QTest::newRow("vacía") << QJsonObject()
                           << QByteArray("{\"mod_traslado\":\"02\",\"serie\":null,\"fecha_emision\":null,\"fecha_traslado\":"
                                         "null,\"und_peso_total\":null,")
                                  + fijosVacios + "}";
    // Shows which source wins. The recipient comes from destinatario_detalle, not from
    // destinatario with its "x", and the arrival address from the flat punto_llegada, since the
    // nested llegada has only an ubigeo. The plate gains a dash in placa_principal, ABC123 to
    // ABC-123, while vehiculo keeps it as sent. Both drivers are joined into one name, the first
    // item supplies the material fields, and subcontratado is true because of the subcontractor's
    // data, without an indicator for it.
    QTest::newRow("guía transportista completa")
        << obj("{\"tipo\":\"31\",\"serie\":\"V001\",\"fecha_emision\":\"2026-03-05\",\"envio\":{\"mod_traslado\":\"02\","
               "\"fecha_traslado\":\"2026-03-06\",\"und_peso_total\":\"TNE\",\"peso_total\":12.5},"
               "\"indicadores\":[\"SUNAT_Envio_IndicadorTransbordoProgramado\",\"SUNAT_Envio_IndicadorRetornoVehiculoEnvaseVacio\"],"
               "\"vehiculo\":{\"placa\":\"ABC123\"},\"conductores\":[{\"num_doc\":\"44556677\",\"nombres\":\"Ana\","
               "\"apellidos\":\"Díaz\"},{\"num_doc\":\"11112222\",\"nombres\":\"Luis\",\"apellidos\":\"Soto\"}],"
               "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":2,\"unidad\":\"NIU\"}],"
               "\"datos_subcontratador\":{\"razon_social\":\"Sub SAC\"},\"datos_pagador_flete\":{\"tipo\":\"tercero\","
               "\"num_doc\":\"20600000001\",\"razon_social\":\"Tercero SAC\"},\"remitente\":{\"num_doc\":\"20100070970\","
               "\"razon_social\":\"Minera SAC\"},\"destinatario\":{\"num_doc\":\"x\"},\"destinatario_detalle\":{\"num_doc\":"
               "\"20512345678\",\"razon_social\":\"Cliente SAC\"},\"direcciones\":{\"partida\":{\"ubigeo\":\"150131\","
               "\"direccion\":\"Av. Uno\"},\"llegada\":{\"ubigeo\":\"040101\"}},\"punto_llegada\":\"Calle Dos\","
               "\"observacion\":\"Frágil\",\"doc_relacionado\":[{\"tipo_codigo\":\"09\",\"numero\":\"EG07-118\","
               "\"ruc_emisor\":\"20100070970\"}]}")
        << QByteArray("{\"mod_traslado\":\"02\",\"serie\":\"V001\",\"fecha_emision\":\"2026-03-05\",\"fecha_traslado\":"
                      "\"2026-03-06\",\"und_peso_total\":\"TNE\",\"indicador_transbordo\":true,\"indicador_retorno_envases\":"
                      "true,\"vehiculo\":{\"placa\":\"ABC123\"},\"conductores\":[{\"apellidos\":\"Díaz\",\"nombres\":\"Ana\","
                      "\"num_doc\":\"44556677\"},{\"apellidos\":\"Soto\",\"nombres\":\"Luis\",\"num_doc\":\"11112222\"}],"
                      "\"items\":[{\"cantidad\":2,\"descripcion\":\"Cemento\",\"unidad\":\"NIU\"}],\"subcontratado\":true,"
                      "\"subcontratador_ruc\":null,\"subcontratador_razon_social\":\"Sub SAC\",\"pagador_flete_tipo\":"
                      "\"tercero\",\"pagador_tercero_ruc\":\"20600000001\",\"pagador_tercero_razon_social\":\"Tercero SAC\","
                      "\"remitente_ruc\":\"20100070970\",\"remitente_razon_social\":\"Minera SAC\",\"destinatario_ruc\":"
                      "\"20512345678\",\"destinatario_razon_social\":\"Cliente SAC\",\"partida_ubigeo\":\"150131\","
                      "\"llegada_ubigeo\":\"040101\",\"punto_partida\":\"Av. Uno\",\"punto_llegada\":\"Calle Dos\","
                      "\"peso_bruto_total\":12.5,\"material_descripcion\":\"Cemento\",\"material_cantidad\":2,"
                      "\"material_unidad\":\"NIU\",\"placa_principal\":\"ABC-123\",\"conductor_nombre\":"
                      "\"Ana Díaz, Luis Soto\",\"observaciones\":\"Frágil\",\"doc_relacionado_tipo\":\"09\","
                      "\"doc_relacionado_numero\":\"EG07-118\",\"doc_relacionado_ruc_emisor\":\"20100070970\","
                      "\"doc_relacionado_descripcion\":null}");
    // The type may also arrive as tipo_documento. A related document given as bare text adds no
    // doc_relacionado keys, and a driver without names is copied but leaves conductor_nombre null.
    // Plain text for the recipient becomes its razon social, whereas the sender's text, all
    // digits, fills neither sender field.
    QTest::newRow("un conductor en mapa, documento como texto, sin indicadores")
        << obj("{\"tipo_documento\":\"31\",\"mod_traslado\":\"01\",\"conductor\":{\"num_doc\":\"44556677\"},"
               "\"doc_relacionado\":[\"F001-1\"],\"destinatario\":\"Cliente Directo\",\"remitente\":\"20100070970\"}")
        << QByteArray("{\"mod_traslado\":\"01\",\"serie\":null,\"fecha_emision\":null,\"fecha_traslado\":null,"
                      "\"und_peso_total\":null,\"conductor\":{\"num_doc\":\"44556677\"},\"remitente_ruc\":null,"
                      "\"remitente_razon_social\":null,\"destinatario_ruc\":null,\"destinatario_razon_social\":"
                      "\"Cliente Directo\",\"partida_ubigeo\":null,\"llegada_ubigeo\":null,\"punto_partida\":null,"
                      "\"punto_llegada\":null,\"peso_bruto_total\":null,\"material_descripcion\":null,"
                      "\"material_cantidad\":null,\"material_unidad\":null,\"placa_principal\":null,\"conductor_nombre\":"
                      "null,\"observaciones\":null}");
    // The related document is well formed but type 09 leaves it out; in the complete row, type 31
    // carried it. The indicator alone is enough to set subcontratado, and then no subcontratador
    // keys appear, unlike when the subcontractor's data is present.
    QTest::newRow("la remitente no lleva documento relacionado")
        << obj("{\"tipo\":\"09\",\"doc_relacionado\":{\"tipo_codigo\":\"01\",\"numero\":\"F001-1\"},"
               "\"indicadores\":[\"SUNAT_Envio_IndicadorTrasporteSubcontratado\"]}")
        << QByteArray("{\"mod_traslado\":\"02\",\"serie\":null,\"fecha_emision\":null,\"fecha_traslado\":null,"
                      "\"und_peso_total\":null,\"subcontratado\":true,")
               + fijosVacios + "}";
}

void TstGuiaEmitidaDatos::mapeo()
{
    QFETCH(QJsonObject, fila);
    QFETCH(QByteArray, esperado);
    // QJsonObject shares its data until one side is written to, so this copy keeps the original
    // content if the mapping changes fila.
    const QJsonObject antes = fila;
    // The top level follows the order the mapping writes, which is why toOrderedJson() is compared
    // as text. Nested objects such as the drivers come out with their keys sorted, apellidos
    // before nombres, because QJsonObject keeps them that way.
    QCOMPARE(guiaApiADatosExtraccion(fila).toOrderedJson().toJson(), esperado);
    QCOMPARE(fila, antes);
}

KORVAN_TEST_MAIN(TstGuiaEmitidaDatos)

} // namespace tst_guia_emitida_datos

#include "tst_guia_emitida_datos.moc"
