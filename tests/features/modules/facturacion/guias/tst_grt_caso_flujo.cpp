/*
 * Classifies a trip's JSON into grtSinGrr, grtConGrr or grrSustituta and checks which fields each
 * flow reports as missing. Rows start as JSON text parsed by obj, or as a complete shipper's guide
 * that con overlays with changes. GrtCasoEvaluacion::evaluar then turns them into an immutable
 * result that the tests query. Missing fields are compared as ordered lists, so a new order fails
 * just as a wrong key does. The remaining tests cover evidence attached to a trip, the switch to
 * an explicit issue, and the label shown for a field key.
 */
#include "features/modules/facturacion/guias/domain/grt_caso_flujo.h"

#include "facturacion_test_support.h"

#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_grt_caso_flujo {

namespace {

using facturacion_test::obj;

// Everything a shipper's guide needs to stand in for the carrier's guide.
const char *const kGrrCompleta =
    R"({"numero_guia_remision":"EG07-118","fecha_traslado":"2024-03-05","placa_principal":"ABC123","dni_conductor":"12345678","mod_traslado":""})";

// The overlay is shallow: a key already in the base has its whole value replaced, and a new key is
// added. The base text is parsed again on each call, so one row's changes cannot leak into the
// next.
QJsonObject con(const char *base, const QJsonObject &cambios)
{
    QJsonObject o = obj(base);
    for (auto it = cambios.begin(); it != cambios.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace

} // namespace tst_grt_caso_flujo

// The macro specialises a global template, so the namespace is closed before it and reopened after
// it. It lets the enum travel as a QTest column.
Q_DECLARE_METATYPE(GrtCasoFlujo)

namespace tst_grt_caso_flujo {

// QTest finds the private slots through the meta-object, and a slot ending in _data supplies the
// rows for its namesake. Q_OBJECT in a .cpp file also requires the .moc include at the bottom.
class TstGrtCasoFlujo : public QObject
{
    Q_OBJECT
private slots:
    void evaluar_data();
    void evaluar();
    void evidenceOverridesTripWithoutChangingIt();
    void explicitIssue();
    void labels_data();
    void labels();
};

void TstGrtCasoFlujo::evaluar_data()
{
    QTest::addColumn<QJsonObject>("datos");
    QTest::addColumn<GrtCasoFlujo>("flujo");
    QTest::addColumn<QStringList>("faltaSustituta");
    QTest::addColumn<QStringList>("faltaGrt");

    // The nine keys reported when nothing usable is present, in the order the evaluation lists
    // them. Rows that reuse this list claim that their input counts for nothing.
    const QStringList todoGrtSinGrr{"remitente", "destinatario", "doc_relacionado", "fecha_traslado", "peso_total",
                                    "ruta_partida", "ruta_llegada", "vehiculo", "conductor"};
    QTest::newRow("nothing: no GRR, every GRT field in order")
        << QJsonObject{} << GrtCasoFlujo::grtSinGrr << QStringList{} << todoGrtSinGrr;
    // An empty list and a number made of one blank both count as absent, so the result equals that
    // of an empty trip.
    QTest::newRow("empty related list still missing")
        << obj(R"({"doc_relacionado":[],"doc_relacionado_numero":" "})") << GrtCasoFlujo::grtSinGrr << QStringList{}
        << todoGrtSinGrr;
    // Shipper, consignee, weight and route are absent here, yet both lists come back empty: a
    // substitute guide does not ask for the GRT's own fields.
    QTest::newRow("GRR complete: substitute whatever else is missing")
        << obj(kGrrCompleta) << GrtCasoFlujo::grrSustituta << QStringList{} << QStringList{};
    // Changing mod_traslado from empty to "01" makes the carrier mandatory and drops the flow to
    // grtConGrr. The GRT list now appears, without date, vehicle or driver, because the base guide
    // supplies them.
    QTest::newRow("public transport without carrier: only the carrier")
        << con(kGrrCompleta, {{"mod_traslado", "01"}}) << GrtCasoFlujo::grtConGrr << QStringList{"transportista"}
        << QStringList{"remitente", "destinatario", "peso_total", "ruta_partida", "ruta_llegada"};
    // The two lists disagree on purpose: the substitute asks for the carrier alone, while the GRT
    // still needs vehicle and driver. Neither names the date, because fecha_guia_remision stands
    // in for fecha_traslado.
    QTest::newRow("public transport, vehicle and driver not tested")
        << obj(R"({"numero_guia_remision":"T001-1","fecha_guia_remision":"2024-01-01","mod_traslado":"01"})")
        << GrtCasoFlujo::grtConGrr << QStringList{"transportista"}
        << QStringList{"remitente", "destinatario", "peso_total", "ruta_partida", "ruta_llegada", "vehiculo", "conductor"};
    QTest::newRow("public transport with carrier map")
        << con(kGrrCompleta, {{"mod_traslado", "01"}, {"transportista", QJsonObject{{"ruc", "20"}, {"razon_social", "T"}}}})
        << GrtCasoFlujo::grrSustituta << QStringList{} << QStringList{};
    // The camel-case number is enough to choose grtConGrr, yet the substitute list still names
    // numero_guia_remision and the GRT list asks for doc_relacionado_grr. The indicator replaces
    // the carrier check with the vehicle and driver checks, even under "01".
    QTest::newRow("M1L indicator: vehicle and driver tested, not the carrier")
        << obj(R"({"numeroGuiaRemision":"T1","fecha_traslado":"x","mod_traslado":"01","indicadores":["SUNAT_Envio_IndicadorVehiculo_m1l"]})")
        << GrtCasoFlujo::grtConGrr << QStringList{"numero_guia_remision", "vehiculo", "conductor"}
        << QStringList{"remitente", "destinatario", "doc_relacionado_grr", "peso_total", "ruta_partida", "ruta_llegada",
                       "vehiculo", "conductor"};
    // The flag arrives as text and is read without regard to blanks or case, so it lifts the
    // carrier requirement just as the indicator list does.
    QTest::newRow("indicador_m1l TRUE with blanks")
        << con(kGrrCompleta, {{"mod_traslado", "01"}, {"indicador_m1l", " TRUE "}}) << GrtCasoFlujo::grrSustituta
        << QStringList{} << QStringList{};
    // The name has four characters as typed but two once trimmed, which is below the minimum of
    // three shown by the next row. Measuring before trimming would let it pass.
    QTest::newRow("driver name of 2 characters fails")
        << obj(R"({"numero_guia_remision":"T1","fecha_traslado":"x","vehiculo":{"placa":"A1"},"conductor_nombre":" Al "})")
        << GrtCasoFlujo::grtConGrr << QStringList{"conductor"}
        << QStringList{"remitente", "destinatario", "peso_total", "ruta_partida", "ruta_llegada", "conductor"};
    QTest::newRow("driver name of 3 characters passes")
        << obj(R"({"numero_guia_remision":"T1","fecha_traslado":"x","vehiculo":{"placa":"A1"},"conductorNombre":"Ana"})")
        << GrtCasoFlujo::grrSustituta << QStringList{} << QStringList{};
    // A numeric 0 in peso_total ends the search for a weight, so the 5 in peso_ticket does not
    // rescue it. The other fields are satisfied through alternative spellings and nested maps.
    QTest::newRow("driver map with names, weight 0, route complete")
        << obj(R"({"conductor":{"nombres":"A","apellidos":"B"},"placaPrincipal":"X","peso_total":0,"peso_ticket":5,
                   "partida_ubigeo":"150101","origen":"Lima","llegada_ubigeo":"110101","punto_llegada":"Ica",
                   "remitente_ruc":"20","remitenteRazonSocial":"R","destinatarioRuc":"10","destinatario_razon_social":"D",
                   "doc_relacionado":[{"numero":"F001-1"}],"fecha_guia_remision":"2024-01-01"})")
        << GrtCasoFlujo::grtSinGrr << QStringList{} << QStringList{"peso_total"};
    QTest::newRow("weight -1 missing") << obj(R"({"peso_total":-1,"peso_ticket":5})") << GrtCasoFlujo::grtSinGrr
                                       << QStringList{} << todoGrtSinGrr;
    // Null is skipped and the next key is tried, which is where the text "0" is accepted. A
    // numeric 0 is refused in the driver map row, so the type of the value matters.
    QTest::newRow("null weight falls through, a text 0 counts")
        << obj(R"({"peso_total":null,"peso_bruto_total":"0","peso_ticket":-1})") << GrtCasoFlujo::grtSinGrr
        << QStringList{} << QStringList{"remitente", "destinatario", "doc_relacionado", "fecha_traslado", "ruta_partida",
                                        "ruta_llegada", "vehiculo", "conductor"};
    // A key that is present but empty blocks its fallback, so origen is not read and ruta_partida
    // is missing. The arrival has no punto_llegada key at all, so destino serves.
    QTest::newRow("empty address under punto_partida does not fall back to origen")
        << obj(R"({"peso_total":1,"partida_ubigeo":"1","punto_partida":"","origen":"Lima","llegada_ubigeo":"2","destino":"Ica"})")
        << GrtCasoFlujo::grtSinGrr << QStringList{}
        << QStringList{"remitente", "destinatario", "doc_relacionado", "fecha_traslado", "ruta_partida", "vehiculo",
                       "conductor"};
    QTest::newRow("ill-typed values count as missing")
        << obj(R"({"numero_guia_remision":null,"vehiculo":"ABC123","conductor":["x"],"doc_relacionado":"F1","peso_total":[]})")
        << GrtCasoFlujo::grtSinGrr << QStringList{} << todoGrtSinGrr;
}

void TstGrtCasoFlujo::evaluar()
{
    QFETCH(QJsonObject, datos);
    QFETCH(GrtCasoFlujo, flujo);
    QFETCH(QStringList, faltaSustituta);
    QFETCH(QStringList, faltaGrt);
    const GrtCasoEvaluacion e = GrtCasoEvaluacion::evaluar(datos);
    QCOMPARE(e.flujo(), flujo);
    QCOMPARE(e.faltantesGrrSustituta(), faltaSustituta);
    QCOMPARE(e.faltantesGrt(), faltaGrt);
    // Confirmation must be possible exactly when the flow is grrSustituta, so the expected value
    // is derived from the flow and needs no column.
    QCOMPARE(e.puedeConfirmarGrrSustituta(), flujo == GrtCasoFlujo::grrSustituta);
}

// The plate comes from the applied payload and the driver from the extracted one. A plain text
// entry, a carrier's guide and a later guide with a blank plate sit in the same list and must not
// spoil the result.
void TstGrtCasoFlujo::evidenceOverridesTripWithoutChangingIt()
{
    // The trip lacks plate and driver; the GRR evidence brings them, applied over extracted.
    QJsonObject datos = obj(R"({"numero_guia_remision":"T1","fecha_traslado":"2024-01-01","placa_principal":"",
        "doc_evidencias":["x",{"tipo_doc":"guia_transportista","payload_applied":{"dni_conductor":"1"}},
          {"tipo_doc":"guia_remitente","payload_extracted":{"placa_principal":"","dni_conductor":"12345678"},
           "payload_applied":{"placa_principal":"ABC123"}},
          {"tipo_doc":"guia_remitente","payload_applied":{"placa_principal":""}}]})");
    // The copy keeps its own value if the original is later written to, so comparing the two
    // reveals whether evaluar changed its input.
    const QJsonObject antes = datos;
    QCOMPARE(GrtCasoEvaluacion::evaluar(datos).flujo(), GrtCasoFlujo::grrSustituta);
    QCOMPARE(datos, antes);

    // An evidence that clears the number leaves the trip's own number in force.
    datos = obj(R"({"numero_guia_remision":"T1","doc_evidencias":[{"tipo_doc":"guia_remitente","payload_applied":{"numero_guia_remision":null}}]})");
    // The trip's "T1" still decides the flow, giving grtConGrr, while the field check sees the
    // number cleared by the evidence and names it first. Calling first() requires a non-empty
    // list.
    const GrtCasoEvaluacion e = GrtCasoEvaluacion::evaluar(datos);
    QCOMPARE(e.flujo(), GrtCasoFlujo::grtConGrr);
    QCOMPARE(e.faltantesGrrSustituta().first(), QStringLiteral("numero_guia_remision"));
}

void TstGrtCasoFlujo::explicitIssue()
{
    const GrtCasoEvaluacion sustituta = GrtCasoEvaluacion::evaluar(obj(kGrrCompleta));
    QVERIFY(sustituta.puedeConfirmarGrrSustituta());
    // Asking for an explicit issue moves a complete substitute to grtConGrr and withdraws the
    // confirmation, but both missing lists stay empty.
    const GrtCasoEvaluacion explicita = sustituta.comoEmisionGrtExplicita();
    QCOMPARE(explicita.flujo(), GrtCasoFlujo::grtConGrr);
    QVERIFY(explicita.faltantesGrrSustituta().isEmpty());
    QVERIFY(explicita.faltantesGrt().isEmpty());
    QVERIFY(!explicita.puedeConfirmarGrrSustituta());

    // Without a shipper's guide there is nothing to convert, so the result must equal the one it
    // came from.
    const GrtCasoEvaluacion sinGrr = GrtCasoEvaluacion::evaluar(QJsonObject{});
    QCOMPARE(sinGrr.comoEmisionGrtExplicita(), sinGrr);
}

void TstGrtCasoFlujo::labels_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("numero") << "numero_guia_remision" << "Número GRR";
    QTest::newRow("transportista") << "transportista" << "Datos del transportista (GRR)";
    QTest::newRow("doc grr") << "doc_relacionado_grr" << "Documento relacionado";
    QTest::newRow("partida") << "ruta_partida" << "Punto de partida (ubigeo y dirección)";
    QTest::newRow("vehiculo") << "vehiculo" << "Vehículo";
    // A key without a label is returned as it is, so the caller still has text to show.
    QTest::newRow("unknown") << "placa" << "placa";
}

void TstGrtCasoFlujo::labels()
{
    QFETCH(QString, clave);
    QFETCH(QString, etiqueta);
    QCOMPARE(etiquetaCampoGrt(clave), etiqueta);
}

KORVAN_TEST_MAIN(TstGrtCasoFlujo)

} // namespace tst_grt_caso_flujo

#include "tst_grt_caso_flujo.moc"
