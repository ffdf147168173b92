/*
 * Checks how the flat data for a carrier's guide is put together from a service form, a stored
 * trip and an extracted shipper's guide. The first tests fix the merge rules on small JSON
 * objects: gaps are filled, values already there win, and a weight travels with its unit. The next
 * ones call datosGrtDesdeServicioActual with different mixes of sources to show which one takes
 * precedence. One test carries the result on through the emission state and the payload builder,
 * so that the weight and unit are checked in the final body.
 */
#include "fake_service.h"
#include "register_test_support.h"

#include "features/modules/empresa/api/empresa_api.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/grt_sunat_payload.h"
#include "features/modules/facturacion/guias/domain/servicio_grt_datos.h"
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"
#include "features/modules/servicios/forms/servicio_form.h"
#include "ui_test_main.h"

#include <QJsonDocument>

namespace tst_servicio_grt_datos {

using namespace servicio_grt_datos;

namespace {

// Text that is not a valid JSON object gives an empty object without an error, so a typing slip in
// a case shows up as missing keys.
QJsonObject objeto(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// QJsonObject walks its keys in sorted order, so the target starts out alphabetical, whatever
// order the literal has. Keys added later by the merge follow after these.
GuiaDatosPlanos planos(const QByteArray &json)
{
    GuiaDatosPlanos d;
    const QJsonObject o = objeto(json);
    for (auto it = o.begin(); it != o.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// Comparing the text checks the order of the keys and the type of each value as well as the
// content: 5 and "5" differ.
QByteArray texto(const GuiaDatosPlanos &d)
{
    return d.toOrderedJson().toJson();
}

// The argument is a run of JSON members without braces and must hold at least one, because a comma
// is put before it.
Servicio servicioDe(const QByteArray &more)
{
    return Servicio::fromJson(objeto("{\"id_servicio\":5,\"id_organizacion\":1," + more + "}"));
}

} // namespace

// The merge tests and the form tests use data rows; the others each set up one mix of form, trip
// and extraction.
class TstServicioGrtDatos : public QObject
{
    Q_OBJECT

private slots:
    void mergeLlenaSoloHuecos_data()
    {
        QTest::addColumn<QByteArray>("destino");
        QTest::addColumn<QByteArray>("fuente");
        QTest::addColumn<QByteArray>("esperado");
        // A blank in the source neither replaces the target's empty text nor adds the missing key
        // b.
        QTest::newRow("source blanks skipped") << QByteArray("{\"a\":\"\"}") << QByteArray("{\"a\":\"  \",\"b\":null}")
                                               << QByteArray("{\"a\":\"\"}");
        QTest::newRow("missing key taken") << QByteArray("{}") << QByteArray("{\"a\":\"x\"}")
                                           << QByteArray("{\"a\":\"x\"}");
        // Blankness is judged on the trimmed text, but the value is copied as it is, with its
        // spaces.
        QTest::newRow("blank target text replaced, untrimmed")
            << QByteArray("{\"a\":\"  \"}") << QByteArray("{\"a\":\" y \"}") << QByteArray("{\"a\":\" y \"}");
        QTest::newRow("null target replaced") << QByteArray("{\"a\":null}") << QByteArray("{\"a\":5}")
                                              << QByteArray("{\"a\":5}");
        QTest::newRow("non-blank target text wins") << QByteArray("{\"a\":\"x\"}") << QByteArray("{\"a\":\"z\"}")
                                                    << QByteArray("{\"a\":\"x\"}");
        QTest::newRow("numeric id never replaced") << QByteArray("{\"id_conductor\":7}")
                                                   << QByteArray("{\"id_conductor\":9}")
                                                   << QByteArray("{\"id_conductor\":7}");
        // false and an empty map count as values, so only null, blank text and missing keys are
        // gaps.
        QTest::newRow("false and empty map stay") << QByteArray("{\"f\":false,\"m\":{}}")
                                                  << QByteArray("{\"f\":true,\"m\":{\"k\":1}}")
                                                  << QByteArray("{\"f\":false,\"m\":{}}");
        // The unit changes although the target's was not blank: 28000 beside the old TNE would
        // mean tonnes instead of kilograms. The unit keeps its place in the order and the weight
        // is appended.
        QTest::newRow("a weight brings its unit over the target's")
            << QByteArray("{\"peso_bruto_unidad\":\"TNE\"}")
            << QByteArray("{\"peso_bruto_total\":28000,\"peso_bruto_unidad\":\"KGM\"}")
            << QByteArray("{\"peso_bruto_unidad\":\"KGM\",\"peso_bruto_total\":28000}");
        // With no unit of its own, the new weight must not inherit one. Keeping TN would turn
        // 28000 into 28000 tonnes, so the key is removed.
        QTest::newRow("a weight without a unit takes the target's away")
            << QByteArray("{\"unidad_ticket\":\"TN\"}") << QByteArray("{\"peso_ticket\":28000,\"unidad_ticket\":\" \"}")
            << QByteArray("{\"peso_ticket\":28000}");
        // The target's 30 wins, so the source's KGM is dropped too; together they would read as 30
        // kg.
        QTest::newRow("a unit never moves without its weight")
            << QByteArray("{\"peso_total\":30}") << QByteArray("{\"peso_total\":28000,\"und_peso_total\":\"KGM\"}")
            << QByteArray("{\"peso_total\":30}");
        QTest::newRow("a kept weight keeps its unit")
            << QByteArray("{\"peso_ticket\":30,\"unidad_ticket\":\"TNE\"}")
            << QByteArray("{\"peso_ticket\":28000,\"unidad_ticket\":\"KGM\"}")
            << QByteArray("{\"peso_ticket\":30,\"unidad_ticket\":\"TNE\"}");
        QTest::newRow("new keys go last") << QByteArray("{\"z\":\"1\"}") << QByteArray("{\"a\":\"2\",\"z\":\"3\"}")
                                          << QByteArray("{\"z\":\"1\",\"a\":\"2\"}");
    }
    void mergeLlenaSoloHuecos()
    {
        QFETCH(QByteArray, destino);
        QFETCH(QByteArray, fuente);
        QFETCH(QByteArray, esperado);
        GuiaDatosPlanos d = planos(destino);
        // The merge changes its first argument in place, so the target is compared after the call.
        mergeGrtDatosNoVacios(d, objeto(fuente));
        QCOMPARE(texto(d), esperado);
    }

    // A new service: the form's fields in their order, blanks and unset ids left out.
    void servicioNuevoDesdeFormulario_data()
    {
        QTest::addColumn<bool>("conGuia");
        QTest::addColumn<QByteArray>("esperado");
        // The transfer date is taken from the shipper's guide, 4 March, and not from the service's
        // 1 March. The origin is written twice, as origen and as punto_partida.
        QTest::newRow("with the shipper's guide date")
            << true
            << QByteArray("{\"id_servicio\":12,\"codigo_expediente\":\"EXP-1\",\"numero_guia_remision\":\"EG01-9\","
                          "\"fecha_guia_remision\":\"2026-03-04\",\"fecha_traslado\":\"2026-03-04\",\"origen\":\"Lima\","
                          "\"punto_partida\":\"Lima\",\"id_cliente\":3,\"id_vehiculo\":8,"
                          "\"fecha_servicio\":\"2026-03-01\"}");
        // Without a guide date its key is left out, and fecha_traslado falls back to the service's
        // date, 1 March.
        QTest::newRow("the service's date carries the goods")
            << false
            << QByteArray("{\"id_servicio\":12,\"codigo_expediente\":\"EXP-1\",\"numero_guia_remision\":\"EG01-9\","
                          "\"fecha_traslado\":\"2026-03-01\",\"origen\":\"Lima\",\"punto_partida\":\"Lima\","
                          "\"id_cliente\":3,\"id_vehiculo\":8,\"fecha_servicio\":\"2026-03-01\"}");
    }
    void servicioNuevoDesdeFormulario()
    {
        QFETCH(bool, conGuia);
        QFETCH(QByteArray, esperado);
        ServicioForm form;
        form.setIdServicio(12);
        // Form texts are trimmed, unlike those in the merge: "  EXP-1 " becomes EXP-1, and a
        // destination of blanks leaves no key at all.
        form.codigo().setText(QStringLiteral("  EXP-1 "));
        form.numeroGuiaRemision().setText(QStringLiteral("EG01-9"));
        form.origen().setText(QStringLiteral(" Lima"));
        form.destino().setText(QStringLiteral("   "));
        form.setFechaServicio(QDate(2026, 3, 1));
        if (conGuia)
            form.setFechaGuiaRemision(QDate(2026, 3, 4));
        form.setIdCliente(3);
        form.setIdVehiculo(8);
        QCOMPARE(texto(datosGrtDesdeServicioActual(form, std::nullopt, std::nullopt)), esperado);
    }

    void sinIdNoLoEscribe()
    {
        ServicioForm form;
        form.setFechaServicio(QDate(2026, 1, 9));
        const GuiaDatosPlanos d = datosGrtDesdeServicioActual(form, std::nullopt, std::nullopt);
        // With just a service date set, that date fills both keys and id_servicio is absent rather
        // than zero or null.
        QCOMPARE(d.claves(), (QStringList{"fecha_traslado", "fecha_servicio"}));
        QCOMPARE(d.value("fecha_traslado").toString(), QStringLiteral("2026-01-09"));
    }

    // The held extraction only fills gaps: the trip's consignee and weight stay,
    // a key the trip lacks comes from the guide, and the evidence is not read.
    void extraccionRetenidaSoloLlenaHuecos()
    {
        const Servicio s = servicioDe(
            "\"origen\":\"\",\"peso_bruto_kg\":1200,\"vehiculo_placa\":\"\","
            "\"doc_evidencias\":[{\"tipo_doc\":\"guia_remitente\",\"payload_extracted\":{\"destinatario_ruc\":\"20111111111\","
            "\"origen\":\"Chancay\"}}]");
        GuiaExtracted g;
        g.destinatarioRuc = QStringLiteral("20999999999");
        g.pesoBrutoTotal = 900;
        g.placaPrincipal = QStringLiteral("ABC-123");
        ServicioForm form;
        const GuiaDatosPlanos d = datosGrtDesdeServicioActual(form, s, g);
        // In this test 20111111111 occurs only inside the trip's evidence, and it is expected over
        // the held guide's 20999999999.
        QCOMPARE(d.value("destinatario_ruc").toString(), QStringLiteral("20111111111"));
        // The trip's peso_bruto_kg appears under peso_bruto_total, so the guide's 900 finds no gap
        // to fill. The blank plate is a gap and takes ABC-123.
        QCOMPARE(d.value("peso_bruto_total").toDouble(), 1200.0);
        QCOMPARE(d.value("placa_principal").toString(), QStringLiteral("ABC-123"));
        QCOMPARE(d.value("id_servicio").toInteger(), 5);
        // The evidence would have filled the blank origin; with a held extraction it is not merged.
        QCOMPARE(d.value("origen").toString(), QString());
    }

    // Without an extraction the trip's shipper's-guide evidence fills the gaps
    // (applied over extracted); a number already there stays.
    void evidenciaLlenaHuecosSinExtraccion()
    {
        const Servicio s = servicioDe(
            "\"origen\":\"\",\"id_conductor\":4,\"doc_evidencias\":[{\"tipo_doc\":\"ticket\",\"payload_extracted\":"
            "{\"origen\":\"Ticket\"}},{\"tipo_doc\":\"guia_remitente\",\"payload_extracted\":{\"origen\":\"Huaral\","
            "\"id_conductor\":77,\"destinatario\":{\"ruc\":\"20555555555\",\"razon_social\":\"MINERA SUR\"}},"
            "\"payload_applied\":{\"origen\":\"Chancay\"}}]");
        ServicioForm form;
        const GuiaDatosPlanos d = datosGrtDesdeServicioActual(form, s, std::nullopt);
        // Three origins compete for the blank one. The ticket is passed over although it comes
        // first, and the applied Chancay beats the extracted Huaral.
        QCOMPARE(d.value("origen").toString(), QStringLiteral("Chancay"));
        QCOMPARE(d.value("id_conductor").toInteger(), 4);
        // The evidence holds the consignee as a nested object, which must come out as two flat
        // keys.
        QCOMPARE(d.value("destinatario_ruc").toString(), QStringLiteral("20555555555"));
        QCOMPARE(d.value("destinatario_razon_social").toString(), QStringLiteral("MINERA SUR"));
    }

    // A trip stored with a 30 TN ticket and a held shipper's guide of 28000 kg:
    // the carrier's guide sends one of the two weights with its own unit.
    void guiaEnviaElPesoConSuUnidad_data()
    {
        QTest::addColumn<bool>("conExtraccion");
        QTest::addColumn<QString>("unidadExtraida");
        QTest::addColumn<double>("peso");
        QTest::addColumn<QString>("unidad");
        QTest::newRow("extraction in KGM") << true << "KGM" << 28000.0 << "KGM";
        // Units end up as the codes of the final body: kg becomes KGM, a missing unit counts as
        // KGM, and the ticket's TN becomes TNE.
        QTest::newRow("extraction in kg") << true << "kg" << 28000.0 << "KGM";
        QTest::newRow("extraction without a unit") << true << "" << 28000.0 << "KGM";
        QTest::newRow("no extraction: the ticket") << false << "" << 30.0 << "TNE";
    }
    void guiaEnviaElPesoConSuUnidad()
    {
        QFETCH(bool, conExtraccion);
        QFETCH(QString, unidadExtraida);
        QFETCH(double, peso);
        QFETCH(QString, unidad);
        const Servicio s =
            servicioDe("\"peso_ticket\":30,\"unidad_ticket\":\"TN\",\"numero_guia_remision\":\"EG07-5\"");
        std::optional<GuiaExtracted> g;
        if (conExtraccion) {
            // An empty unit in the data row leaves the field unset instead of storing an empty
            // text, which is the case that the third row is about.
            g.emplace();
            g->pesoBrutoTotal = 28000;
            if (!unidadExtraida.isEmpty())
                g->pesoBrutoUnidad = unidadExtraida;
        }
        ServicioForm form;
        const GuiaDatosPlanos datos = datosGrtDesdeServicioActual(form, s, g);

        FakeService service;
        EmpresaRepository empresa{std::make_unique<EmpresaApi>(service.baseUrl(), test_support::registerTestToken(),
                                                               test_support::registerTestOrgId())};
        GuiasFacturacionApi billing(service.baseUrl(), test_support::registerTestToken(), test_support::registerTestOrgId());
        GuiasController guias(billing);
        // The state is given both objects by name, so they are declared before it and outlive it.
        // Passing through datosMerged() and build() checks that no later step pairs the weight
        // with the other source's unit.
        GuiaTransportistaEmisionSheetState estado(GuiaTransportistaDependencias{empresa, guias}, datos.mapa());
        const QJsonObject cuerpo = GrtSunatPayload::leer(GrtSunatPayload::build(estado.datosMerged()));
        QCOMPARE(cuerpo.value("peso_total").toDouble(), peso);
        QCOMPARE(cuerpo.value("und_peso_total").toString(), unidad);
    }

    // A new service with a held extraction: the consignee under its two keys.
    void nuevoConExtraccionNormalizaDestinatario()
    {
        ServicioForm form;
        form.origen().setText(QStringLiteral("Lima"));
        GuiaExtracted g;
        g.destinatarioRuc = QStringLiteral("20444444444");
        g.destinatarioRazon = QStringLiteral("AGRO NORTE");
        g.puntoPartida = QStringLiteral("Otro punto");
        const GuiaDatosPlanos d = datosGrtDesdeServicioActual(form, std::nullopt, g);
        // What was typed in the form wins: the origin Lima has already filled punto_partida, so
        // the guide's "Otro punto" is not used.
        QCOMPARE(d.value("punto_partida").toString(), QStringLiteral("Lima"));
        QCOMPARE(d.value("destinatario_ruc").toString(), QStringLiteral("20444444444"));
        QCOMPARE(d.value("destinatario_razon_social").toString(), QStringLiteral("AGRO NORTE"));
    }
};

// The class with Q_OBJECT is declared in this source file, so the generated .moc has to be
// included at the end.
KORVAN_UI_TEST_MAIN(TstServicioGrtDatos)

} // namespace tst_servicio_grt_datos

#include "tst_servicio_grt_datos.moc"
