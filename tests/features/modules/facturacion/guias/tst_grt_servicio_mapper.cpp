/*
 * Maps a Servicio to a GrtPendienteItem and checks the id, the displayed code, the flat data and
 * the flow evaluation it carries. Each test writes trip fields as JSON text, which servicioDe
 * turns into a Servicio for grtPendienteFromServicio. Two tests compare the whole ordered JSON
 * byte for byte, so key order and absent keys count as much as values. The weight rows look at six
 * keys only, to check that each weight keeps the unit it was measured in. Shipper's guide evidence
 * fills gaps in the trip, and defaults come after both.
 */
#include "features/modules/facturacion/guias/domain/grt_servicio_mapper.h"

#include "features/modules/servicios/models/servicio.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_grt_servicio_mapper {

namespace {

// The fields come without outer braces. A missing or non-integer id becomes 57, and the
// organisation is set to 1 whatever the text says. Text that fails to parse yields an empty
// object, so a typo in a row shows up as a trip with just these two ids.
Servicio servicioDe(const QByteArray &campos)
{
    QJsonObject json = QJsonDocument::fromJson("{" + campos + "}").object();
    json.insert(QStringLiteral("id_servicio"), json.value(QLatin1String("id_servicio")).toInt(57));
    json.insert(QStringLiteral("id_organizacion"), 1);
    return Servicio::fromJson(json);
}

// Rendering as JSON keeps the type visible: the number 30 prints bare and the text "TNE" keeps its
// quotes. A missing key prints a marker of its own, so it cannot be confused with null.
QByteArray textoDe(const QJsonValue &v)
{
    if (v.isUndefined())
        return "<absent>";
    QByteArray out;
    OrderedJsonValue(v).write(out);
    return out;
}

} // namespace

class TstGrtServicioMapper : public QObject
{
    Q_OBJECT
private slots:
    void exactData();
    void weightPairing_data();
    void weightPairing();
    void tripWithoutEvidence();
};

void TstGrtServicioMapper::exactData()
{
    // The trip and its evidence overlap on purpose. The trip's plate ABC123 must win over ZZZ999,
    // while applied evidence beats extracted, giving "Minera SAC". Fields found in the extracted
    // payload alone, such as llegada_ubigeo, still come through.
    const Servicio s = servicioDe(R"("codigo":" ","fecha_servicio":"2024-03-05T10:00:00-05:00",
        "numero_guia_remision":"EG07-118","fecha_guia_remision":"2024-03-04",
        "origen":"Lima","destino":"","flete_lugar_destino":"Ica","flete_ubigeo_origen":"150101",
        "descripcion_carga":"Mineral","observaciones":null,"vehiculo_placa":"ABC123","conductor_nombre":" Juan Perez ",
        "conductor_dni":"12345678","cliente_nombre":"Cliente SA","cliente_nro_doc":"20111",
        "peso_bruto_kg":30000,"peso_neto_kg":29000,"unidad_ticket":"TN","peso_ticket":29,"id_conductor":3,"id_vehiculo":4,
        "doc_evidencias":[{"tipo_doc":"guia_transportista","payload_applied":{"remitente_ruc":"1"}},
          {"tipo_doc":"guia_remitente",
           "payload_extracted":{"llegada_ubigeo":"110101","remitente_razon_social":"Extraída","material_cantidad":2},
           "payload_applied":{"remitente_razon_social":"Minera SAC","remitente_ruc":"20999",
             "destinatario":{"ruc":"20555","nombre":"Planta"},"mod_traslado":"01","peso_bruto_unidad":"TNE",
             "placa_principal":"ZZZ999","observacion_grr":null}}])");
    const GrtPendienteItem item = grtPendienteFromServicio(s);
    QCOMPARE(item.idServicio, QStringLiteral("57"));
    // The blank code is replaced by one built from the id, 57, whereas codigo_expediente in the
    // data keeps the blank as it came.
    QCOMPARE(item.codigo, QStringLiteral("SRV-57"));
    // The empty destino is kept, but punto_llegada takes "Ica" from flete_lugar_destino. The
    // transfer date follows the guide's date, 2024-03-04, and not the service date. Null
    // observations leave no key. The consignee appears both flattened and as its nested map, whose
    // keys are sorted because QJsonObject stores them that way.
    QCOMPARE(item.datos.toOrderedJson().toJson(),
             QByteArray(R"({"id_servicio":57,"codigo_expediente":" ","fecha_servicio":"2024-03-05",)"
                        R"("numero_guia_remision":"EG07-118","fecha_guia_remision":"2024-03-04","fecha_traslado":"2024-03-04",)"
                        R"("origen":"Lima","destino":"","punto_partida":"Lima","punto_llegada":"Ica",)"
                        R"("partida_ubigeo":"150101","llegada_ubigeo":"110101","descripcion_carga":"Mineral",)"
                        R"("placa_principal":"ABC123","conductor_nombre":"Juan Perez","dni_conductor":"12345678",)"
                        R"("remitente_razon_social":"Minera SAC","remitente_ruc":"20999","cliente_nro_doc":"20111",)"
                        R"("cliente_nombre":"Cliente SA","destinatario_razon_social":"Planta","destinatario_ruc":"20555",)"
                        R"("material_descripcion":"Mineral","material_cantidad":2,"peso_ticket":29,"unidad_ticket":"TNE",)"
                        R"("peso_bruto_total":30000,"peso_bruto_unidad":"KGM","peso_total":30000,"und_peso_total":"KGM",)"
                        R"("id_conductor":3,"id_vehiculo":4,)"
                        R"("destinatario":{"nombre":"Planta","ruc":"20555"},"mod_traslado":"01","pagador_flete_tipo":"remitente"})"));
    // Public transport by the shipper's guide and no carrier: a carrier's guide citing it, nothing else missing.
    QCOMPARE(item.evaluacion.flujo(), GrtCasoFlujo::grtConGrr);
    QCOMPARE(item.evaluacion.faltantesGrrSustituta(), QStringList{QStringLiteral("transportista")});
    QCOMPARE(item.evaluacion.faltantesGrt(), QStringList{});
    // The stored evaluation must match one computed afresh from the item's own data, so the flow
    // shown for an item cannot disagree with its fields.
    QCOMPARE(item.evaluacion, GrtCasoEvaluacion::evaluar(item.datos.mapa()));
}

// Each weight beside its own unit: the ticket's under `unidad_ticket`, the
// gross under `peso_bruto_unidad`, the total under `und_peso_total`.
void TstGrtServicioMapper::weightPairing_data()
{
    QTest::addColumn<QByteArray>("campos");
    QTest::addColumn<QByteArray>("ticket");
    QTest::addColumn<QByteArray>("unidadTicket");
    QTest::addColumn<QByteArray>("bruto");
    QTest::addColumn<QByteArray>("unidad");
    QTest::addColumn<QByteArray>("total");
    QTest::addColumn<QByteArray>("unidadTotal");
    // The unit constants carry their JSON quotes because textoDe prints texts quoted, while the
    // absence marker has none.
    const QByteArray no("<absent>");
    const QByteArray kgm(R"("KGM")");
    const QByteArray tne(R"("TNE")");

    // Gross weight supplies the total, in kilograms, and the ticket keeps its own 30 tonnes beside
    // it.
    QTest::newRow("gross kg, TN ticket") << QByteArray(R"("peso_bruto_kg":30000,"peso_ticket":30,"unidad_ticket":"TN")")
                                         << QByteArray("30") << tne << QByteArray("30000") << kgm
                                         << QByteArray("30000") << kgm;
    // Borrowing the guide's unit would turn 30000 kilograms into 30000 tonnes, so the guide's
    // weights and units are left out once the trip has a gross weight.
    QTest::newRow("gross kg, GRR unit TNE ignored")
        << QByteArray(R"("peso_bruto_kg":30000,"doc_evidencias":[{"tipo_doc":"guia_remitente","payload_applied":{"peso_bruto_unidad":"TNE","peso_bruto_total":30,"und_peso_total":"TNE"}}])")
        << no << no << QByteArray("30000") << kgm << QByteArray("30000") << kgm;
    // With no ticket weight, the net stands in for it and is converted to the ticket's unit: 29500
    // / 1000 = 29.5 TNE. It gives no total, and peso_bruto_unidad follows the ticket's unit
    // although there is no gross.
    QTest::newRow("net kg into TN") << QByteArray(R"("peso_neto_kg":29500,"unidad_ticket":"TN")") << QByteArray("29.5")
                                    << tne << no << tne << no << no;
    // The unit is recognised as a full word too, whatever its case or surrounding blanks.
    QTest::newRow("net kg into Toneladas") << QByteArray(R"("peso_neto_kg":29500,"unidad_ticket":" toneladas ")")
                                           << QByteArray("29.5") << tne << no << tne << no << no;
    QTest::newRow("net kg, KG") << QByteArray(R"("peso_neto_kg":29500,"unidad_ticket":"KG")") << QByteArray("29500")
                                << kgm << no << kgm << no << no;
    QTest::newRow("net kg, KGS") << QByteArray(R"("peso_neto_kg":29500,"unidad_ticket":"kgs")") << QByteArray("29500")
                                 << kgm << no << kgm << no << no;
    // Without a unit the net is treated as tonnes and divided by 1000, and the unit is written out
    // so that 29.5 is not left bare.
    QTest::newRow("net kg, no unit: tonnes as the sheet reads it")
        << QByteArray(R"("peso_neto_kg":29500)") << QByteArray("29.5") << tne << no << tne << no << no;
    QTest::newRow("ticket 30 TN") << QByteArray(R"("peso_ticket":30,"unidad_ticket":"TN")") << QByteArray("30") << tne
                                  << no << tne << QByteArray("30") << tne;
    // A ticket weight is not rescaled. It keeps its 30000 with the unit normalised from KG to KGM,
    // and becomes the total since there is no gross.
    QTest::newRow("ticket 30000 KG") << QByteArray(R"("peso_ticket":30000,"unidad_ticket":"KG")") << QByteArray("30000")
                                     << kgm << no << kgm << QByteArray("30000") << kgm;
    QTest::newRow("ticket KGS, net ignored")
        << QByteArray(R"("peso_ticket":12.5,"peso_neto_kg":99,"unidad_ticket":"KGS")") << QByteArray("12.5") << kgm
        << no << kgm << QByteArray("12.5") << kgm;
    // The guide's gross is passed on as the text "31,2", comma included, with its own unit. It is
    // not promoted to a total.
    QTest::newRow("GRR gross keeps the GRR unit")
        << QByteArray(R"("doc_evidencias":[{"tipo_doc":"guia_remitente","payload_extracted":{"peso_bruto_total":"31,2","peso_bruto_unidad":"TNE"}}])")
        << no << no << QByteArray(R"("31,2")") << tne << no << no;
    QTest::newRow("GRR units never reach the trip's weights") // the ticket weight is the one the form reads
        << QByteArray(R"("peso_ticket":30,"unidad_ticket":"TN","doc_evidencias":[{"tipo_doc":"guia_remitente","payload_applied":{"peso_bruto_unidad":"KGM","unidad_ticket":"KGM","und_peso_total":"KGM"}}])")
        << QByteArray("30") << tne << no << tne << QByteArray("30") << tne;
    // The 0 is still reported as the gross, and its presence stops the ticket's 12.5 from becoming
    // the total. That leaves room for the guide's 13, which arrives together with its own TNE.
    QTest::newRow("gross 0: no total from the trip, the GRR's fills it")
        << QByteArray(R"("peso_bruto_kg":0,"peso_ticket":12.5,"unidad_ticket":"KG","doc_evidencias":[{"tipo_doc":"guia_remitente","payload_applied":{"peso_total":13,"und_peso_total":"TNE"}}])")
        << QByteArray("12.5") << kgm << QByteArray("0") << kgm << QByteArray("13") << tne;
    // A unit without a weight to describe is dropped, so none of the six keys appears.
    QTest::newRow("no weight at all") << QByteArray(R"("unidad_ticket":"TN")") << no << no << no << no << no << no;
}

void TstGrtServicioMapper::weightPairing()
{
    QFETCH(QByteArray, campos);
    QFETCH(QByteArray, ticket);
    QFETCH(QByteArray, unidadTicket);
    QFETCH(QByteArray, bruto);
    QFETCH(QByteArray, unidad);
    QFETCH(QByteArray, total);
    QFETCH(QByteArray, unidadTotal);
    // The row passes through the real mapping, evidence included, before the six keys are read.
    // QCOMPARE leaves the function at the first mismatch, so later keys of that row go unchecked
    // until it is mended.
    const GuiaDatosPlanos d = grtPendienteFromServicio(servicioDe(campos)).datos;
    QCOMPARE(textoDe(d.value(QStringLiteral("peso_ticket"))), ticket);
    QCOMPARE(textoDe(d.value(QStringLiteral("unidad_ticket"))), unidadTicket);
    QCOMPARE(textoDe(d.value(QStringLiteral("peso_bruto_total"))), bruto);
    QCOMPARE(textoDe(d.value(QStringLiteral("peso_bruto_unidad"))), unidad);
    QCOMPARE(textoDe(d.value(QStringLiteral("peso_total"))), total);
    QCOMPARE(textoDe(d.value(QStringLiteral("und_peso_total"))), unidadTotal);
}

void TstGrtServicioMapper::tripWithoutEvidence()
{
    // The evidence type must match exactly: "guia_remitente_x" is not a shipper's guide, so its
    // "01" is ignored and mod_traslado falls back to "02".
    const GrtPendienteItem item = grtPendienteFromServicio(
        servicioDe(R"("codigo":" SRV-9 ","fecha_servicio":"2024-01-31","id_ejecutora":2,"id_vehiculo_secundario":5,
                      "doc_evidencias":[{"tipo_doc":"guia_remitente_x","payload_applied":{"mod_traslado":"01"}}])"));
    QCOMPARE(item.codigo, QStringLiteral("SRV-9"));
    // The displayed code is trimmed but codigo_expediente keeps its blanks. With no guide date,
    // the transfer date takes the service date, and fields without a value leave no key behind.
    QCOMPARE(item.datos.toOrderedJson().toJson(),
             QByteArray(R"({"id_servicio":57,"codigo_expediente":" SRV-9 ","fecha_servicio":"2024-01-31",)"
                        R"("fecha_traslado":"2024-01-31","id_ejecutora":2,"id_vehiculo_secundario":5,)"
                        R"("mod_traslado":"02","pagador_flete_tipo":"remitente"})"));
    QCOMPARE(item.evaluacion.flujo(), GrtCasoFlujo::grtSinGrr);
}

KORVAN_TEST_MAIN(TstGrtServicioMapper)

} // namespace tst_grt_servicio_mapper

#include "tst_grt_servicio_mapper.moc"
