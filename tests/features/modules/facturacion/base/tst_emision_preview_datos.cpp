/*
 * Checks how the preview data for invoices and carrier guides is derived from its different
 * sources. The first tests cover small rules such as splitting a driver's name, filling a template
 * and reading a draft's configuration. The middle ones turn JSON into a GuiaGrtPreviewSnapshot or
 * a PlantillaContextoEjemplo, the latter also through a repository that talks to a fake server.
 * The template tests then combine a draft, a customer and an optional trip context through
 * draftPreview, and the last ones check section titles, guide numbers and credit cards. Structs
 * are mostly flattened to texts joined with "|", so that one table cell holds a full expected
 * value.
 */
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/base/domain/emision_preview_secciones.h"
#include "features/modules/facturacion/guias/domain/guia_logistica_models.h"
#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"
#include "features/modules/facturacion/guias/models/guia_grt_preview_snapshot.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "features/modules/facturacion/plantillas/models/modelo_plantilla_engine.h"

#include "fake_service.h"
#include "facturacion_test_support.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_emision_preview_datos {

namespace {

// Text that isn't a JSON object yields an empty object, so a slip in the test JSON appears as
// missing values and not as an error.
QJsonObject objDatos(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The order is label|plate|permit|issuer code. A "-" marks an unset optional, so an optional
// holding an empty text would look different.
QString slotVehiculo(const GuiaGrtPreviewVehiculoSlot &v)
{
    return QStringList{v.etiqueta, v.placa, v.constancia.value_or(QStringLiteral("-")),
                       v.codEmisor.value_or(QStringLiteral("-"))}
        .join(QLatin1Char('|'));
}

// These fields are plain strings. A "—" in an expected text therefore comes from the snapshot
// itself and is not a filler added here.
QString slotConductor(const GuiaGrtPreviewConductorSlot &c)
{
    return QStringList{c.etiqueta, c.rol, c.tipoDoc, c.numDoc, c.nombres, c.apellidos, c.licencia}.join(
        QLatin1Char('|'));
}

Decimal decDatos(const char *t)
{
    return Decimal::fromString(QString::fromLatin1(t)).value();
}

// The address stays unset unless a test passes one, which lets the tests tell a customer without
// an address from one with it.
Cliente clienteDatos(const char *ruc, const char *direccion = nullptr)
{
    Cliente c;
    c.idCliente = 7;
    c.rucCliente = QString::fromLatin1(ruc);
    c.razonSocial = QStringLiteral("Agro Sur SAC");
    if (direccion)
        c.direccion = QString::fromUtf8(direccion);
    return c;
}

// An empty text means that no context exists at all, while "{}" gives a context without data. The
// draft tests depend on being able to pass the first.
std::optional<PlantillaContextoEjemplo> contextoDatos(const QString &json)
{
    if (json.isEmpty())
        return std::nullopt;
    return PlantillaContextoEjemplo::fromApi(QJsonDocument::fromJson(json.toUtf8()).object());
}

// The customer has an eleven-digit number starting with 20 and no address, and the detraction
// account is empty. Tests that need another customer or account call fromDraft directly.
ComprobanteEmisionPreviewData draftPreview(const QString &config, const QString &contexto = QString(),
                                           const QMap<QString, QString> &cuentas = {})
{
    return ComprobanteEmisionPreviewData::fromDraft(
        ModeloFacturacionDraft(QJsonDocument::fromJson(config.toUtf8()).object()), clienteDatos("20123456789"),
        QString(), cuentas, contextoDatos(contexto));
}

// The order is label|amount|date|days|amount text|date text. The last two are override texts, and
// a "-" there means that the real amount and date are to be shown.
QString cuotaTexto(const ComprobanteCuotaPreview &c)
{
    return QStringList{c.etiqueta.value_or(QStringLiteral("-")), c.monto.toString(), c.fecha,
                       c.dias ? QString::number(*c.dias) : QStringLiteral("-"),
                       c.montoTexto.value_or(QStringLiteral("-")), c.fechaTexto.value_or(QStringLiteral("-"))}
        .join(QLatin1Char('|'));
}

} // namespace

// Holds no fields; each slot builds what it needs. The groups follow the way the data takes: small
// rules, guide snapshot, example context, draft preview, sections.
class TstEmisionPreviewDatos : public QObject
{
    Q_OBJECT

private slots:
    void nombreConductor_data();
    void nombreConductor();
    void tipoComprobante_data();
    void tipoComprobante();
    void renderPlantilla_data();
    void renderPlantilla();
    void contextoParaUi();
    void draftLeeSuConfiguracion();
    void tipoOperacion_data();
    void tipoOperacion();
    void ubigeoPersonalizado_data();
    void ubigeoPersonalizado();

    void snapshotVehiculos_data();
    void snapshotVehiculos();
    void snapshotConductores_data();
    void snapshotConductores();
    void snapshotPeso_data();
    void snapshotPeso();
    void snapshotDocumentoRelacionado_data();
    void snapshotDocumentoRelacionado();
    void snapshotRutaYSerie();

    void contextoEjemplo_data();
    void contextoEjemplo();
    void contextoLeidoPorLaRed();

    void draftImportes_data();
    void draftImportes();
    void draftUnidadTicket_data();
    void draftUnidadTicket();
    void draftCuotas_data();
    void draftCuotas();
    void draftDescripcionYObservaciones();
    void draftRutaYGuias();

    void numeracionSecciones_data();
    void numeracionSecciones();
    void serieNumeroGuia_data();
    void serieNumeroGuia();
    void tarjetasCredito_data();
    void tarjetasCredito();
};

void TstEmisionPreviewDatos::nombreConductor_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("nombres");
    QTest::addColumn<QString>("apellidos");
    QTest::newRow("vacío") << "   " << "" << "";
    // A single word counts as given name, so the surname stays empty.
    QTest::newRow("una palabra") << " Juan " << "Juan" << "";
    QTest::newRow("dos palabras") << "Juan  Pérez" << "Juan" << "Pérez";
    // The split depends on the number of words: three give one given name and two surnames, four
    // give two of each. Tabs, line breaks and repeated blanks count as one separator.
    QTest::newRow("tres palabras") << "Juan Pérez Soto" << "Juan" << "Pérez Soto";
    QTest::newRow("cuatro con tabs") << "Juan\tCarlos  Pérez \n Soto" << "Juan Carlos" << "Pérez Soto";
}

void TstEmisionPreviewDatos::nombreConductor()
{
    QFETCH(QString, nombre);
    QFETCH(QString, nombres);
    QFETCH(QString, apellidos);
    const NombreConductorPartes partes = splitNombreConductor(nombre);
    QCOMPARE(partes.nombres, nombres);
    QCOMPARE(partes.apellidos, apellidos);
}

void TstEmisionPreviewDatos::tipoComprobante_data()
{
    QTest::addColumn<QString>("documento");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("RUC 20") << "20123456789" << "01";
    // Hyphens are removed before the digits are counted, so this is the same eleven-digit number
    // as in the row above.
    QTest::newRow("RUC 20 con guiones") << "20-12345678-9" << "01";
    // Eight digits, or eleven starting with 10, give "03". The remaining inputs in the table,
    // among them 15…, an empty text and seven digits, fall back to "01".
    QTest::newRow("DNI") << "45678912" << "03";
    QTest::newRow("RUC 10") << "10456789123" << "03";
    QTest::newRow("RUC 15") << "15456789123" << "01";
    QTest::newRow("vacío") << "" << "01";
    QTest::newRow("7 dígitos") << "4567891" << "01";
}

void TstEmisionPreviewDatos::tipoComprobante()
{
    QFETCH(QString, documento);
    QFETCH(QString, tipo);
    QCOMPARE(ModeloFacturacionDraft::inferirTipoComprobante(documento), tipo);
}

void TstEmisionPreviewDatos::renderPlantilla_data()
{
    QTest::addColumn<QString>("plantilla");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("variables") << "Flete {origen} - {destino}" << "Flete Lima - Ica";
    // A known variable with an empty value vanishes and leaves its blanks behind, hence the two
    // spaces. An unknown one keeps its braces, which makes it visible in the result.
    QTest::newRow("sin valor queda") << "GR {guia_remitente} {otra}" << "GR  {otra}";
    QTest::newRow("repetida") << "{origen}/{origen}" << "Lima/Lima";
    // Blanks or a hyphen between the braces mean it is no variable name, and a brace that isn't
    // closed is plain text. All of that is copied unchanged.
    QTest::newRow("no es nombre") << "{ origen } {ori-gen}" << "{ origen } {ori-gen}";
    QTest::newRow("sin cierre") << "{origen" << "{origen";
}

void TstEmisionPreviewDatos::renderPlantilla()
{
    QFETCH(QString, plantilla);
    QFETCH(QString, esperado);
    const QMap<QString, QString> valores{{QStringLiteral("origen"), QStringLiteral("Lima")},
                                         {QStringLiteral("destino"), QStringLiteral("Ica")},
                                         {QStringLiteral("guia_remitente"), QString()}};
    QCOMPARE(ModeloPlantillaEngine::render(plantilla, valores), esperado);
}

void TstEmisionPreviewDatos::contextoParaUi()
{
    // Without a context the seven variables still exist with empty values. That is what lets
    // render blank them out and not leave their braces standing.
    const QMap<QString, QString> sinContexto = ModeloPlantillaEngine::contextoParaUi(std::nullopt);
    QCOMPARE(sinContexto.keys().size(), 7);
    QVERIFY(sinContexto.contains(QStringLiteral("guia_transportista")));
    QCOMPARE(sinContexto.value(QStringLiteral("placas")), QString());

    // The set of names is fixed: "extra" is dropped, values are trimmed, and names missing from
    // the input are added, so the count is seven again.
    const QMap<QString, QString> contexto{{QStringLiteral("origen"), QStringLiteral("  Lima ")},
                                          {QStringLiteral("extra"), QStringLiteral("x")}};
    const QMap<QString, QString> ctx = ModeloPlantillaEngine::contextoParaUi(contexto);
    QCOMPARE(ctx.value(QStringLiteral("origen")), QStringLiteral("Lima"));
    QVERIFY(!ctx.contains(QStringLiteral("extra")));
    QCOMPARE(ctx.keys().size(), 7);
}

void TstEmisionPreviewDatos::draftLeeSuConfiguracion()
{
    // Mixes strict and lenient inputs: flags written as "true" or 1 beside a real true, numbers
    // written as text, a blank template and a broken entry in the instalment list.
    const ModeloFacturacionDraft d(objDatos(
        "{\"sujeta_detraccion\":\"true\",\"incluir_observaciones\":true,\"adelanto_monto\":\"500\","
        "\"porcentaje_detraccion\":\"4\",\"plantilla_cuentas_cobro\":\"  \","
        "\"componentes\":{\"descripcion_glosa\":{\"habilitado\":true},\"adelanto_observaciones\":{\"habilitado\":1}},"
        "\"cuotas_pago\":[{\"dias\":30,\"modo\":\"monto\",\"valor\":2000},{\"dias\":\"60\"},\"x\"]}"));
    // Only a JSON true counts as a flag. The text "true" is refused here, and so is the 1 given
    // for adelanto_observaciones below.
    QVERIFY(!d.sujetaDetraccion());
    QVERIFY(d.incluirObservaciones());
    QCOMPARE(d.adelantoMonto(), Decimal::fromInteger(500));
    QCOMPARE(d.porcentajeDetraccion(), Decimal::fromInteger(4));
    QVERIFY(d.glosaHabilitada());
    QVERIFY(!d.adelantoObservacionesHabilitado());
    QVERIFY(!d.incluyeCuentasCobroEnObs());
    const QList<ModeloCuotaPagoRegla> reglas = d.cuotasPago();
    // The "x" in the list is no object and is skipped, which leaves two rules out of three
    // entries.
    QCOMPARE(reglas.size(), 2);
    QCOMPARE(reglas.at(0), (ModeloCuotaPagoRegla{30, QStringLiteral("monto"), 2000.0}));
    // Days may come as text. A rule without a mode takes "saldo", the remainder, and its value
    // stays unset instead of becoming 0.
    QCOMPARE(reglas.at(1), (ModeloCuotaPagoRegla{60, QStringLiteral("saldo"), std::nullopt}));
    // Accounts belong in the observations as soon as the template isn't blank; the "  " used above
    // doesn't qualify.
    QVERIFY(ModeloFacturacionDraft(objDatos("{\"plantilla_cuentas_cobro\":\" {banco_cobro} \"}"))
                .incluyeCuentasCobroEnObs());
}

void TstEmisionPreviewDatos::tipoOperacion_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("tipo");
    // Both codes carry blanks, so each row also checks trimming. The fragment has no braces, which
    // leaves room for the rows to add their own keys.
    const char *tipos = "\"tipo_operacion\":\" 0101 \",\"tipo_operacion_detraccion\":\" 1001 \"";
    QTest::newRow("sin detracción") << QString::fromLatin1("{%1}").arg(QLatin1String(tipos)) << "0101";
    // The code for detraction needs two switches: the draft is subject to it and the component is
    // enabled. This row and the last one have one of the two and keep 0101.
    QTest::newRow("sujeta, componente apagado")
        << QString::fromLatin1("{%1,\"sujeta_detraccion\":true}").arg(QLatin1String(tipos)) << "0101";
    QTest::newRow("sujeta con componente")
        << QString::fromLatin1("{%1,\"sujeta_detraccion\":true,\"componentes\":{\"detraccion\":{\"habilitado\":true}}}")
               .arg(QLatin1String(tipos))
        << "1001";
    QTest::newRow("componente sin sujeta")
        << QString::fromLatin1("{%1,\"componentes\":{\"detraccion\":{\"habilitado\":true}}}").arg(QLatin1String(tipos))
        << "0101";
}

void TstEmisionPreviewDatos::tipoOperacion()
{
    QFETCH(QString, config);
    QFETCH(QString, tipo);
    QCOMPARE(ModeloFacturacionDraft(objDatos(config.toUtf8().constData())).tipoOperacionEfectivo(), tipo);
}

void TstEmisionPreviewDatos::ubigeoPersonalizado_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("lugar");
    QTest::addColumn<QString>("esperado");
    // The arguments come as code, label and place, but the text puts the label first and the code
    // last. Each part is trimmed.
    QTest::newRow("los tres") << " 150101 " << " Lima " << " Av. Sol " << "Lima · Av. Sol · 150101";
    QTest::newRow("solo código") << "150101" << "  " << "" << "150101";
    // Blank parts take their separator with them, and with no part left the result is unset and
    // not an empty text.
    QTest::newRow("ninguno") << " " << "" << "\t" << "<none>";
}

void TstEmisionPreviewDatos::ubigeoPersonalizado()
{
    QFETCH(QString, codigo);
    QFETCH(QString, etiqueta);
    QFETCH(QString, lugar);
    QFETCH(QString, esperado);
    QCOMPARE(ModeloFacturacionDraft::ubigeoPersonalizadoPreview(codigo, etiqueta, lugar)
                 .value_or(QStringLiteral("<none>")),
             esperado);
}

// ---- carrier-guide snapshot ----

void TstEmisionPreviewDatos::snapshotVehiculos_data()
{
    QTest::addColumn<QString>("datos");
    QTest::addColumn<QStringList>("esperados");
    // The flat form takes snake_case and camelCase keys side by side, and each plate gets the
    // permit that belongs to it.
    QTest::newRow("plano")
        << "{\"placa_principal\":\" ABC-123 \",\"vehiculo_tuce\":\"T1\",\"placaSecundaria\":\"XYZ-9\","
           "\"nro_circulacion_secundario\":\"T2\"}"
        << QStringList{"Vehículo principal|ABC-123|T1|-", "Vehículo secundario 1|XYZ-9|T2|-"};
    // The plate decides whether a slot exists; a permit number by itself gives none.
    QTest::newRow("plano sin placas") << "{\"vehiculo_tuce\":\"T1\"}" << QStringList();
    // The number in the label is the position in the list. The blank at position 1 and the null at
    // position 3 give no slot, so the one plate left is called number 2.
    QTest::newRow("anidado con lista de placas")
        << "{\"vehiculo\":{\"placa\":\"ABC-123\",\"nro_circulacion\":\"C1\",\"cod_emisor\":\"E1\","
           "\"placa_secundaria\":[\" \",\"XYZ-9\",null]}}"
        << QStringList{"Vehículo principal|ABC-123|C1|E1", "Vehículo secundario 2|XYZ-9|-|-"};
    QTest::newRow("anidado con placa secundaria de texto")
        << "{\"vehiculo\":{\"placa_principal\":\"ABC-123\",\"placa_secundaria\":\"XYZ-9\"}}"
        << QStringList{"Vehículo principal|ABC-123|-|-", "Vehículo secundario 1|XYZ-9|-|-"};
    // Positions count here too: the bare 7 and the empty plate use up 2 and 3, so C-3 becomes
    // number 4. With two usable entries in secundarios, placa_secundaria is left out.
    QTest::newRow("dos secundarios ignoran placa_secundaria")
        << "{\"vehiculo\":{\"placa\":\"A-1\",\"secundarios\":[{\"placa\":\"B-2\",\"cod_emisor\":\"E\"},7,"
           "{\"placa\":\"\"},{\"placa_principal\":\"C-3\",\"nro_circulacion\":\"N3\"}],"
           "\"placa_secundaria\":\"Z-9\"}}"
        << QStringList{"Vehículo principal|A-1|-|-", "Vehículo secundario 1|B-2|-|E",
                       "Vehículo secundario 4|C-3|N3|-"};
    // With a single entry in secundarios, placa_secundaria still gives a slot of its own, and both
    // slots carry the number 1. There is no main plate, so no main slot either.
    QTest::newRow("un secundario: placa_secundaria no se suma")
        << "{\"vehiculo\":{\"secundarios\":[{\"placa\":\"B-2\"}],\"placa_secundaria\":\"Z-9\"}}"
        << QStringList{"Vehículo secundario 1|B-2|-|-", "Vehículo secundario 1|Z-9|-|-"};
}

void TstEmisionPreviewDatos::snapshotVehiculos()
{
    QFETCH(QString, datos);
    QFETCH(QStringList, esperados);
    QStringList got;
    // The loop runs over a data member of a temporary snapshot, which keeps the whole snapshot
    // alive until the loop ends. That wouldn't hold for a getter that returns a reference.
    for (const GuiaGrtPreviewVehiculoSlot &v : GuiaGrtPreviewSnapshot::fromDatos(objDatos(datos.toUtf8())).vehiculos)
        got << slotVehiculo(v);
    QCOMPARE(got, esperados);
}

void TstEmisionPreviewDatos::snapshotConductores_data()
{
    QTest::addColumn<QString>("datos");
    QTest::addColumn<QStringList>("esperados");
    // The four words are split two and two, by the rule tested in nombreConductor. The role and
    // document type "1" are defaults, and the missing licence is shown as a dash.
    QTest::newRow("plano de cuatro palabras sin licencia")
        << "{\"dni_conductor\":\"45678912\",\"conductor_nombre\":\"Juan Carlos Pérez Soto\"}"
        << QStringList{"Conductor principal|Principal|1|45678912|Juan Carlos|Pérez Soto|—"};
    QTest::newRow("plano de una palabra")
        << "{\"conductorNombre\":\"Juan\",\"licenciaConductor\":\"Q123\"}"
        << QStringList{"Conductor principal|Principal|1||Juan||Q123"};
    QTest::newRow("plano de dos palabras")
        << "{\"conductor_nombre\":\"Juan Pérez\"}" << QStringList{"Conductor principal|Principal|1||Juan|Pérez|—"};
    // Without a name the given name stays empty while the surname shows a dash. In the one-word
    // row above it is the surname that is empty, so the two cases can be told apart.
    QTest::newRow("DNI sin nombre")
        << "{\"dni_conductor\":\"45678912\"}" << QStringList{"Conductor principal|Principal|1|45678912||—|—"};
    // A licence alone doesn't make a driver; a name or a document number is needed.
    QTest::newRow("plano vacío") << "{\"licencia_conductor\":\"Q1\"}" << QStringList();
    // The text in the middle and the entry with just a licence give no slot, and the flat name is
    // ignored because the list has entries. The role is taken from "tipo", and missing names
    // become dashes.
    QTest::newRow("lista con un texto en medio")
        << "{\"conductores\":[{\"dni\":\"111\",\"nombres\":\"Ana\"},\"x\",{\"num_doc\":\"222\",\"tipo\":\"Relevo\","
           "\"tipo_doc\":\"4\",\"apellidos\":\"Rojas\",\"licencia\":\"L2\"},{\"licencia\":\"solo\"}],"
           "\"conductor_nombre\":\"No Cuenta\"}"
        << QStringList{"Conductor principal|Principal|1|111|Ana|—|—", "Conductor secundario 2|Relevo|4|222|—|Rojas|L2"};
    // An empty list counts as absent, so the nested "conductor" object is read instead.
    QTest::newRow("lista vacía cae al mapa")
        << "{\"conductores\":[],\"conductor\":{\"num_doc\":\"333\"}}"
        << QStringList{"Conductor principal|Principal|1|333|—|—|—"};
    // A list that has an entry, even an unusable one, ends the search. The flat document number
    // isn't used and the result is empty.
    QTest::newRow("lista sin conductores válidos no cae")
        << "{\"conductores\":[{}],\"dni_conductor\":\"45678912\"}" << QStringList();
}

void TstEmisionPreviewDatos::snapshotConductores()
{
    QFETCH(QString, datos);
    QFETCH(QStringList, esperados);
    QStringList got;
    for (const GuiaGrtPreviewConductorSlot &c :
         GuiaGrtPreviewSnapshot::fromDatos(objDatos(datos.toUtf8())).conductores)
        got << slotConductor(c);
    QCOMPARE(got, esperados);
}

void TstEmisionPreviewDatos::snapshotPeso_data()
{
    QTest::addColumn<QString>("datos");
    QTest::addColumn<double>("peso");
    QTest::addColumn<QString>("unidad");
    // A decimal comma is accepted: "30,5" is 30.5. Without a unit, kilograms are assumed.
    QTest::newRow("coma decimal") << "{\"peso_total\":\"30,5\"}" << 30.5 << "KGM";
    // Spellings of tonnes, in either case and with blanks around them, all become TNE; the rows
    // below go through the variants.
    QTest::newRow("número, ton") << "{\"peso_ticket\":12,\"und_peso_total\":\"ton\"}" << 12.0 << "TNE";
    QTest::newRow("TN son toneladas") << "{\"peso_total\":3,\"und_peso_total\":\"TN\"}" << 3.0 << "TNE";
    QTest::newRow("tne en la otra clave") << "{\"peso_bruto_total\":1,\"peso_bruto_unidad\":\"tne\"}" << 1.0 << "TNE";
    // The amount is not converted: 30500 kilograms stay 30500 and just the unit is normalised.
    QTest::newRow("kg") << "{\"peso_total\":30500,\"und_peso_total\":\"kg\"}" << 30500.0 << "KGM";
    QTest::newRow("sin unidad") << "{\"peso_total\":5}" << 5.0 << "KGM";
    QTest::newRow("TN con espacios, como se envía") << "{\"peso_total\":5,\"und_peso_total\":\" TN\"}" << 5.0 << "TNE";
    QTest::newRow("KGM de SUNAT") << "{\"peso_total\":5,\"und_peso_total\":\"KGM\"}" << 5.0 << "KGM";
    QTest::newRow("TONELADAS") << "{\"peso_total\":5,\"und_peso_total\":\"toneladas\"}" << 5.0 << "TNE";
    // The first weight key that isn't null decides. "abc" is present but unreadable, so there is
    // no weight even though peso_ticket holds 9; the null in the next row does pass on to the next
    // key.
    QTest::newRow("abc no es peso") << "{\"peso_total\":\"abc\",\"peso_ticket\":9}" << -1.0 << "KGM";
    QTest::newRow("null pasa a la siguiente") << "{\"peso_total\":null,\"peso_ticket\":\"9\"}" << 9.0 << "KGM";
    QTest::newRow("sin peso") << "{}" << -1.0 << "KGM";
}

void TstEmisionPreviewDatos::snapshotPeso()
{
    QFETCH(QString, datos);
    QFETCH(double, peso);
    QFETCH(QString, unidad);
    const GuiaGrtPreviewSnapshot s = GuiaGrtPreviewSnapshot::fromDatos(objDatos(datos.toUtf8()));
    // −1 stands for an unset weight in the table, which works because none of the rows has a
    // negative weight.
    QCOMPARE(s.pesoTotal.value_or(-1.0), peso);
    QCOMPARE(s.unidadPeso, unidad);
}

void TstEmisionPreviewDatos::snapshotDocumentoRelacionado_data()
{
    // The first text is type|number|issuer|description of the related document, or "-" if there is
    // none. After it come whether the sender's guide gets a card of its own and the sender's
    // document type.
    QTest::addColumn<QString>("datos");
    QTest::addColumn<QString>("relacionado");
    QTest::addColumn<bool>("tarjetaGr");
    QTest::addColumn<QString>("tipoDocRemitente");
    // Without a doc_relacionado list the sender's guide itself becomes the related document, with
    // type 09 and the sender as issuer. It then needs no separate card.
    QTest::newRow("GRR con RUC de 11")
        << "{\"remitente_ruc\":\"20123456789\",\"numero_guia_remision\":\"EG01-15\"}"
        << "09|EG01-15|20123456789|GUIA DE REMISION REMITENTE" << false << "6";
    // An eight-digit number isn't accepted as the issuer, so that part stays unset; the sender
    // gets document type 1 where eleven digits give 6.
    QTest::newRow("GRR con RUC de 8")
        << "{\"remitenteRuc\":\"45678912\",\"numeroGuiaRemision\":\"EG01-15\"}"
        << "09|EG01-15|-|GUIA DE REMISION REMITENTE" << false << "1";
    // The list is there but its number is blank. That stops the guide from becoming the related
    // document, so the guide is shown as a card instead.
    QTest::newRow("doc_relacionado sin número")
        << "{\"remitente_ruc\":\"20123456789\",\"numero_guia_remision\":\"EG01-15\","
           "\"doc_relacionado\":[{\"numero\":\" \",\"tipo_codigo\":\"01\"}]}"
        << "-" << true << "6";
    // The first entry is read and its number trimmed; the empty second one changes nothing. No
    // sender is given, hence the last "-".
    QTest::newRow("doc_relacionado leído")
        << "{\"numero_guia_remision\":\"EG01-15\",\"doc_relacionado\":[{\"numero\":\" F001-9 \","
           "\"tipo_codigo\":\"01\",\"ruc_emisor\":\"20999999999\",\"tipo_descripcion\":\"FACTURA\"},{}]}"
        << "01|F001-9|20999999999|FACTURA" << false << "-";
    // A null type falls back to 09, while issuer and description have no fallback and stay unset.
    QTest::newRow("doc_relacionado sin tipo")
        << "{\"doc_relacionado\":[{\"numero\":\"T1\",\"tipo_codigo\":null}]}" << "09|T1|-|-" << false << "-";
    // A name is enough for the sender to exist. With no number to count digits in, the document
    // type is 1.
    QTest::newRow("nada") << "{\"remitente_razon_social\":\"Agro\"}" << "-" << false << "1";
}

void TstEmisionPreviewDatos::snapshotDocumentoRelacionado()
{
    QFETCH(QString, datos);
    QFETCH(QString, relacionado);
    QFETCH(bool, tarjetaGr);
    QFETCH(QString, tipoDocRemitente);
    const GuiaGrtPreviewSnapshot s = GuiaGrtPreviewSnapshot::fromDatos(objDatos(datos.toUtf8()));
    // The number decides whether there is a related document; the other parts are optional and may
    // be missing beside it.
    const QString got = s.docRelacionadoNumero
                            ? QStringList{s.docRelacionadoTipo.value_or(QStringLiteral("-")), *s.docRelacionadoNumero,
                                          s.docRelacionadoRuc.value_or(QStringLiteral("-")),
                                          s.docRelacionadoDescripcion.value_or(QStringLiteral("-"))}
                                  .join(QLatin1Char('|'))
                            : QStringLiteral("-");
    QCOMPARE(got, relacionado);
    QCOMPARE(s.tieneDocRelacionado(), relacionado != QLatin1String("-"));
    QCOMPARE(s.comprobante.incluyeGuiaRemitenteEnPreview(), tarjetaGr);
    // Holds for all rows in the table, including the one with neither a guide nor a related
    // document.
    QVERIFY(s.tieneDocumentos());
    QCOMPARE(s.remitente ? s.remitente->tipoDoc : QStringLiteral("-"), tipoDocRemitente);
}

void TstEmisionPreviewDatos::snapshotRutaYSerie()
{
    const QJsonObject datos = objDatos(
        "{\"serie\":\"T001\",\"llegada_ubigeo\":\"150101\",\"destino\":\" Av. Lima 1 \",\"partida_ubigeo\":\" \","
        "\"descripcion_carga\":\"Maíz\",\"fecha_guia_remision\":\"2025-03-14\",\"destinatario_ruc\":\"20111111111\"}");
    const GuiaGrtPreviewSnapshot s = GuiaGrtPreviewSnapshot::fromDatos(datos, QStringLiteral(" T009 "));
    // The series passed as argument is trimmed and wins over the one in the data. A blank argument
    // counts as not given and lets T001 through.
    QCOMPARE(s.comprobante.guiaTransportista, QStringLiteral("T009"));
    QCOMPARE(GuiaGrtPreviewSnapshot::fromDatos(datos, QStringLiteral("  ")).comprobante.guiaTransportista,
             QStringLiteral("T001"));
    // The departure has just a blank code, so the point holds no data. The arrival takes its
    // address from "destino", trimmed.
    QVERIFY(!s.puntoPartida.tieneDatos());
    QCOMPARE(s.puntoLlegada, (GuiaGrtPreviewRutaPunto{QStringLiteral("Punto de llegada"), QStringLiteral("150101"),
                                                      QStringLiteral("Av. Lima 1")}));
    // One point with data is enough for a route.
    QVERIFY(s.tieneRuta());
    QCOMPARE(s.fechaTraslado.value_or(QString()), QStringLiteral("2025-03-14"));
    QCOMPARE(s.comprobante.descripcion, QStringLiteral("Maíz"));
    QCOMPARE(s.comprobante.tipoComprobante, QStringLiteral("09"));
    QCOMPARE(s.comprobante.vistaPreviaSubtitulo(), QStringLiteral("Vista previa · Confirmar emisión"));
    QVERIFY(!s.remitente);
    // Eleven digits give document type 6, as for the sender. A participant with no name still
    // exists, with an empty text.
    QCOMPARE(s.destinatario, (GuiaGrtPreviewParticipante{QStringLiteral("6"), QStringLiteral("20111111111"), QString()}));
}

// ---- example context ----

void TstEmisionPreviewDatos::contextoEjemplo_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("tieneDatos");
    QTest::addColumn<QString>("fuente");
    // Amounts are written as base|total|detraction|ticket weight|ticket unit.
    QTest::addColumn<QString>("importes");
    // Defaults without any amounts: zeros, no weight and the unit TN.
    QTest::newRow("vacío") << "{}" << false << "-" << "0.00|0.00|0.00|-|TN";
    // Blank and null values don't count as data. Without data there is no source label either, so
    // the service code is ignored.
    QTest::newRow("valores en blanco")
        << "{\"contexto\":{\"origen\":\"  \",\"destino\":null},\"codigo_servicio\":\"SRV-12\"}" << false << "-"
        << "0.00|0.00|0.00|-|TN";
    // The code is trimmed and preferred to the id, so the label names SRV-12 and not 4. Amounts
    // may be text or numbers, and the unit is trimmed and put in capitals.
    QTest::newRow("con código")
        << "{\"contexto\":{\"origen\":\"Lima\"},\"codigo_servicio\":\" SRV-12 \",\"id_servicio_ejemplo\":4,"
           "\"importes\":{\"total_factura\":\"2360\",\"base_imponible\":2000,\"peso_ticket\":\"30.5\","
           "\"unidad_ticket\":\" kg \"}}"
        << true << "servicio SRV-12" << "2000.00|2360.00|0.00|30.5|KG";
    // An id of 0 counts as no id, so the label falls back to the customer's latest service.
    QTest::newRow("id 0") << "{\"contexto\":{\"placas\":\"A-1\"},\"id_servicio_ejemplo\":0}" << true
                          << "último servicio del cliente" << "0.00|0.00|0.00|-|TN";
    // 15.9 is cut to 15 and not rounded to 16. The unreadable weight stays unset, and a unit given
    // as empty stays empty; the default TN applies when the key is missing.
    QTest::newRow("id truncado")
        << "{\"contexto\":{\"placas\":\"A-1\"},\"id_servicio_ejemplo\":15.9,\"importes\":{\"peso_ticket\":\"x\","
           "\"unidad_ticket\":\"\",\"detraccion\":40}}"
        << true << "servicio #15" << "0.00|0.00|40.00|-|";
}

void TstEmisionPreviewDatos::contextoEjemplo()
{
    QFETCH(QString, json);
    QFETCH(bool, tieneDatos);
    QFETCH(QString, fuente);
    QFETCH(QString, importes);
    const PlantillaContextoEjemplo c = PlantillaContextoEjemplo::fromApi(objDatos(json.toUtf8()));
    QCOMPARE(c.tieneDatos(), tieneDatos);
    QCOMPARE(c.etiquetaFuente().value_or(QStringLiteral("-")), fuente);
    const ServicioImportesEjemplo &i = c.importes;
    QCOMPARE(QStringList({i.baseImponible.toString(), i.totalFactura.toString(), i.detraccion.toString(),
                          i.pesoTicket ? QString::number(*i.pesoTicket) : QStringLiteral("-"), i.unidadTicket})
                 .join(QLatin1Char('|')),
             importes);
}

void TstEmisionPreviewDatos::contextoLeidoPorLaRed()
{
    using namespace test_routes;
    using namespace test_support;
    // Runs the same parsing behind a real HTTP round trip, to see how good answers, bad answers
    // and silence reach the caller.
    FakeService fake;
    const QString path = kFacturacionContextoPlantilla;
    // The answers are used up in this order, one for each call below, so adding or moving a call
    // means changing the list as well.
    fake.on("GET", path,
                 {FakeResponse::json(200, "{\"contexto\":{\"origen\":\"Lima\"},\"id_servicio_ejemplo\":null}"),
                  FakeResponse::json(200, "{\"contexto\":{},\"id_servicio_ejemplo\":\"12\"}"),
                  FakeResponse::json(404, "{\"detail\":\"Cliente no encontrado\"}"),
                  FakeResponse{200, QByteArray("<html>"), {}}, FakeResponse::never()});
    auto api = facturacion_test::billingClient(fake.baseUrl());
    PlantillasFacturacionRepository repository(api->plantillas, facturacion_test::cortos<PlantillasFacturacionRepository>());

    const PlantillaContextoEjemplo c = runTask(repository.obtenerContextoPlantilla(42));
    QCOMPARE(c.etiquetaFuente().value_or(QString()), QStringLiteral("último servicio del cliente"));
    // Read right after the first call, since later calls to the same path would raise the count
    // above 1.
    const QList<FakeRequest> sent = fake.requestsTo("GET", path);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().query, QStringLiteral("id_cliente=42"));
    // An id written as text is refused and not converted, and the message names the key at fault.
    QCOMPARE(facturacion_test::failureText(runTaskError(repository.obtenerContextoPlantilla(42))),
             QStringLiteral("Respuesta inválida del servidor: \"id_servicio_ejemplo\" no es un número."));
    // The detail text in the body of the 404 becomes the message shown.
    QCOMPARE(facturacion_test::failureText(runTaskError(repository.obtenerContextoPlantilla(42))),
             QStringLiteral("Cliente no encontrado"));
    // A success that is no JSON object is a failure, not an empty example.
    QVERIFY(runTaskError(repository.obtenerContextoPlantilla(42)));
    // The last answer never comes, so the call has to end through the repository's own time limit.
    QVERIFY(errorAs<TimeoutException>(runTaskError(repository.obtenerContextoPlantilla(42))));
}

// ---- template preview ----

void TstEmisionPreviewDatos::draftImportes_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("contexto");
    QTest::addColumn<double>("cantidad");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("valorUnitario");
    QTest::addColumn<QString>("precioUnitario");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("detraccion");
    QTest::addColumn<QString>("subtitulo");
    // The percentage is a placeholder, so the same switch can be combined with 4, 2 and 1.5.
    const QString det = QStringLiteral("\"sujeta_detraccion\":true,\"porcentaje_detraccion\":%1");
    // Without a context a fixed example is used: base 10461.86 and total 12345. The detraction is
    // rounded to whole soles, 4 % of 12345 being 493.80 and so 494.
    QTest::newRow("servicio de ejemplo, 4 %")
        << QStringLiteral("{%1}").arg(det.arg(4)) << "" << 1.0 << "ZZ" << "10461.86" << "12345.00" << "12345.00"
        << "494.00" << "Vista previa · servicio de ejemplo";
    // A good is billed by weight, so the totals are divided by the example's 45.558: 10461.86 /
    // 45.558 = 229.6383 and 12345 / 45.558 = 270.9733, both to four decimals.
    QTest::newRow("bien de ejemplo")
        << "{\"tipo_item\":\"bien\",\"unidad_medida\":\"kgm\"}" << "" << 45.558 << "KGM" << "229.6383"
        << "270.9733" << "12345.00" << "0.00" << "Vista previa · servicio de ejemplo";
    QTest::newRow("2 %") << QStringLiteral("{%1}").arg(det.arg(2)) << "" << 1.0 << "ZZ" << "10461.86" << "12345.00"
                         << "12345.00" << "247.00" << "Vista previa · servicio de ejemplo";
    // 1.5 % of 12345 is 185.175, which rounds down to 185.
    QTest::newRow("1.5 %") << QStringLiteral("{%1}").arg(det.arg(1.5)) << "" << 1.0 << "ZZ" << "10461.86"
                           << "12345.00" << "12345.00" << "185.00" << "Vista previa · servicio de ejemplo";
    // 4 % of 10012.5 is exactly 400.50, and the half goes up to 401. Trip amounts without a
    // description of the trip still replace the example, as the subtitle shows.
    QTest::newRow("4 % de 10012.5 es 401")
        << QStringLiteral("{%1}").arg(det.arg(4)) << "{\"importes\":{\"total_factura\":10012.5,\"base_imponible\":8485.17}}"
        << 1.0 << "ZZ" << "8485.17" << "10012.50" << "10012.50" << "401.00" << "Listo para emitir";
    QTest::newRow("detracción del viaje")
        << QStringLiteral("{%1}").arg(det.arg(4))
        << "{\"importes\":{\"total_factura\":2360,\"base_imponible\":2000,\"detraccion\":94}}" << 1.0 << "ZZ"
        << "2000.00" << "2360.00" << "2360.00" << "94.00" << "Listo para emitir";
    // The percentage has no effect while the draft isn't subject to detraction.
    QTest::newRow("sin sujeción no hay monto")
        << "{\"porcentaje_detraccion\":4}" << "" << 1.0 << "ZZ" << "10461.86" << "12345.00" << "12345.00" << "0.00"
        << "Vista previa · servicio de ejemplo";
    // The ticket weight becomes the quantity and its unit replaces the draft's KGM. The unit
    // prices follow: 2000 / 30.5 = 65.5738 and 2360 / 30.5 = 77.377.
    QTest::newRow("ticket en TN sobre un bien")
        << "{\"tipo_item\":\"bien\",\"unidad_medida\":\"KGM\"}"
        << "{\"contexto\":{\"origen\":\"Lima\"},\"codigo_servicio\":\"SRV-12\",\"importes\":{\"total_factura\":2360,"
           "\"base_imponible\":2000,\"peso_ticket\":30.5,\"unidad_ticket\":\"TN\"}}"
        << 30.5 << "TNE" << "65.5738" << "77.377" << "2360.00" << "0.00" << "Vista previa · servicio SRV-12";
    // The weight is divided by 1000, so 30500 gives the same quantity and unit prices as the row
    // above, while the unit stays the one from the draft.
    QTest::newRow("ticket en KG")
        << "{\"tipo_item\":\"bien\",\"unidad_medida\":\"KGM\"}"
        << "{\"importes\":{\"total_factura\":2360,\"base_imponible\":2000,\"peso_ticket\":30500,\"unidad_ticket\":\"KG\"}}"
        << 30.5 << "KGM" << "65.5738" << "77.377" << "2360.00" << "0.00" << "Listo para emitir";
    // A context with neither data nor amounts is treated like no context, even though it carries a
    // service code.
    QTest::newRow("contexto en blanco es ejemplo")
        << "{}" << "{\"contexto\":{\"origen\":\" \"},\"codigo_servicio\":\"SRV-12\"}" << 1.0 << "ZZ" << "10461.86"
        << "12345.00" << "12345.00" << "0.00" << "Vista previa · servicio de ejemplo";
}

void TstEmisionPreviewDatos::draftImportes()
{
    QFETCH(QString, config);
    QFETCH(QString, contexto);
    QFETCH(double, cantidad);
    QFETCH(QString, unidad);
    QFETCH(QString, valorUnitario);
    QFETCH(QString, precioUnitario);
    QFETCH(QString, total);
    QFETCH(QString, detraccion);
    QFETCH(QString, subtitulo);
    const ComprobanteEmisionPreviewData d = draftPreview(config, contexto);
    QCOMPARE(d.cantidad, cantidad);
    QCOMPARE(d.unidad, unidad);
    QCOMPARE(d.valorUnitario, decDatos(valorUnitario.toLatin1().constData()));
    QCOMPARE(d.precioUnitario, decDatos(precioUnitario.toLatin1().constData()));
    QCOMPARE(d.total, decDatos(total.toLatin1().constData()));
    QCOMPARE(d.detraccionMonto, decDatos(detraccion.toLatin1().constData()));
    QCOMPARE(d.vistaPreviaSubtitulo(), subtitulo);
}

// A trip's ticket in each spelling of its unit, on a good billed in
// kilograms: a ticket in tonnes bills its tonnes as TNE, one in kilograms
// bills 30.5 as the draft's unit.
void TstEmisionPreviewDatos::draftUnidadTicket_data()
{
    QTest::addColumn<QString>("unidadTicket");
    QTest::addColumn<double>("pesoTicket");
    QTest::addColumn<QString>("unidad");
    // The row names put the unit in quotes, so that the blanks in " tn " can be seen in the test
    // output.
    for (const char *u : {"TN", "T", "TON", "TNE", "toneladas", " tn "})
        QTest::addRow("'%s'", u) << QString::fromUtf8(u) << 30.5 << "TNE";
    for (const char *u : {"KG", "KGM", "kilos", "KILOGRAMOS"})
        QTest::addRow("'%s'", u) << QString::fromUtf8(u) << 30500.0 << "KGM";
}

void TstEmisionPreviewDatos::draftUnidadTicket()
{
    QFETCH(QString, unidadTicket);
    QFETCH(double, pesoTicket);
    QFETCH(QString, unidad);
    // The weight goes in as a number and the unit inside quotes. The amounts are the same in all
    // rows, so the unit price can't depend on the spelling.
    const QString contexto = QStringLiteral("{\"importes\":{\"total_factura\":2360,\"base_imponible\":2000,"
                                            "\"peso_ticket\":%1,\"unidad_ticket\":\"%2\"}}")
                                 .arg(pesoTicket)
                                 .arg(unidadTicket);
    const ComprobanteEmisionPreviewData d =
        draftPreview("{\"tipo_item\":\"bien\",\"unidad_medida\":\"KGM\"}", contexto);
    QCOMPARE(d.cantidad, 30.5);
    QCOMPARE(d.unidad, unidad);
    // 2360 / 30.5 in both groups, since 30500 kilograms are brought to 30.5 first.
    QCOMPARE(d.precioUnitario, decDatos("77.377"));
}

void TstEmisionPreviewDatos::draftCuotas_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("contexto");
    QTest::addColumn<QStringList>("cuotas");
    // An unfinished piece of JSON: it ends after the colon, and each row adds its own list of
    // rules.
    const char *credito = "\"forma_pago_tipo\":\"Credito\",\"cuotas_pago\":";
    // The rule for day 0 is called "Adelanto", and the one without a mode takes what is left:
    // 12345 − 2000 = 10345. The example counts from a fixed 17-06-2026, so the result doesn't
    // depend on the day the test runs.
    QTest::newRow("adelanto y saldo de ejemplo")
        << QStringLiteral("{%1[{\"dias\":0,\"modo\":\"monto\",\"valor\":2000},{\"dias\":30}]}").arg(QLatin1String(credito))
        << ""
        << QStringList{"Adelanto|2000.00|17-06-2026|0|-|Al emitir",
                       "Saldo|10345.00|17-07-2026|30|Saldo restante|Emisión + 30 días"};
    // A single rule covers the full total, so its 10 is ignored. One day is written in the
    // singular.
    QTest::newRow("cuota única sea cual sea el modo")
        << QStringLiteral("{%1[{\"dias\":1,\"modo\":\"monto\",\"valor\":10}]}").arg(QLatin1String(credito)) << ""
        << QStringList{"Cuota única|12345.00|18-06-2026|1|Total al emitir|Emisión + 1 día"};
    // 12345 − 5000 − 9000 is −1655, so the balance stops at 0. Dates count from the trip's own
    // 14-03-2025, trimmed and without its time, and with trip data there are no override texts.
    QTest::newRow("resto negativo es 0, con fecha base")
        << QStringLiteral("{%1[{\"dias\":15,\"modo\":\"monto\",\"valor\":5000},{\"dias\":30,\"modo\":\"monto\","
                          "\"valor\":9000},{\"dias\":60}]}")
               .arg(QLatin1String(credito))
        << "{\"contexto\":{\"origen\":\"Lima\"},\"fecha_emision\":\" 2025-03-14T10:00:00 \"}"
        << QStringList{"Cuota 1|5000.00|29-03-2025|15|-|-", "Cuota 2|9000.00|13-04-2025|30|-|-",
                       "Saldo|0.00|13-05-2025|60|-|-"};
    // 10 % of 12345 is 1234.50, which leaves 11110.50. The emission date can't be read, so the
    // dates fall back to the fixed example date: 17-06-2026 plus 10 days is 27-06-2026.
    QTest::newRow("porcentaje")
        << QStringLiteral("{%1[{\"dias\":10,\"modo\":\"porcentaje\",\"valor\":10},{\"dias\":20}]}").arg(QLatin1String(credito))
        << "{\"contexto\":{\"origen\":\"Lima\"},\"fecha_emision\":\"no es fecha\"}"
        << QStringList{"Cuota 1|1234.50|27-06-2026|10|-|-", "Saldo|11110.50|07-07-2026|20|-|-"};
}

void TstEmisionPreviewDatos::draftCuotas()
{
    QFETCH(QString, config);
    QFETCH(QString, contexto);
    QFETCH(QStringList, cuotas);
    QStringList got;
    // As with the snapshots, the loop binds to a member of the temporary, which keeps the whole
    // preview alive while it runs.
    for (const ComprobanteCuotaPreview &c : draftPreview(config, contexto).cuotas)
        got << cuotaTexto(c);
    QCOMPARE(got, cuotas);
}

void TstEmisionPreviewDatos::draftDescripcionYObservaciones()
{
    const QString contexto = QStringLiteral(
        "{\"contexto\":{\"origen\":\"Lima\",\"destino\":\"Ica \",\"guia_remitente\":\"EG01-15\"}}");
    const ComprobanteEmisionPreviewData glosa = draftPreview(
        "{\"componentes\":{\"descripcion_glosa\":{\"habilitado\":true}},"
        "\"plantilla_descripcion\":\"  flete   {origen} a {destino}\\n\\n  placa {placas}  {x}\\n \"}",
        contexto);
    // The filled template is put in capitals, runs of blanks shrink to one and empty lines go. The
    // plate is a known variable without a value and disappears, while {x} is unknown and stays, in
    // capitals too.
    QCOMPARE(glosa.descripcion, QStringLiteral("FLETE LIMA A ICA\nPLACA {X}"));
    // With the component off the description is a fixed text, followed by the sender's guide if
    // the context has one.
    QCOMPARE(draftPreview("{}", contexto).descripcion, QStringLiteral("SERVICIO DE TRANSPORTE — GR EG01-15"));
    QCOMPARE(draftPreview("{}").descripcion, QStringLiteral("SERVICIO DE TRANSPORTE"));

    // The placeholder is the account template. It varies below, while the advance of 500 stays, to
    // show which of the two lines ends up in the observations.
    const QString obs = QStringLiteral(
        "{\"incluir_observaciones\":true,\"observacion_defecto\":\" Pago a 30 días \",\"forma_pago_tipo\":\"Credito\","
        "\"adelanto_monto\":500,\"componentes\":{\"adelanto_observaciones\":{\"habilitado\":true}},"
        "\"plantilla_cuentas_cobro\":\"%1\"}");
    const ComprobanteEmisionPreviewData conCuentas =
        draftPreview(obs.arg(QStringLiteral("{banco_cobro} {numero_cobro} CCI {cci_cobro}")));
    // No accounts are passed, so the template is filled with example ones. The account line takes
    // the place of the advance line.
    QCOMPARE(conCuentas.observaciones,
             (QStringList{"Pago a 30 días", "BCP 191-0000123456 CCI 00219100123456789012"}));
    // As soon as accounts are passed the examples are out of play altogether: a key missing from
    // the map keeps its braces and isn't completed from the example.
    const QMap<QString, QString> propias{{QStringLiteral("banco_cobro"), QStringLiteral("BBVA")}};
    QCOMPARE(draftPreview(obs.arg(QStringLiteral("{banco_cobro} {numero_cobro}")), QString(), propias).observaciones,
             (QStringList{"Pago a 30 días", "BBVA {numero_cobro}"}));
    // A blank template gives no account line, and the line for the advance appears in its place.
    const ComprobanteEmisionPreviewData adelanto = draftPreview(obs.arg(QStringLiteral(" ")));
    QCOMPARE(adelanto.observaciones, (QStringList{"Pago a 30 días", "(ADELANTO DE S/. 500.00)"}));
    QCOMPARE(adelanto.adelanto, Decimal::fromInteger(500));
    // The example total less the advance: 12345 − 500 = 11845.
    QCOMPARE(adelanto.saldoPorPagar, Decimal::fromInteger(11845));
    QCOMPARE(adelanto.conCredito, QStringLiteral("Sí"));
    // Seven and fourteen days after the example's 17-06-2026.
    QCOMPARE(adelanto.fechaAdelanto, QStringLiteral("24-06-2026"));
    QCOMPARE(adelanto.fechaSaldo, QStringLiteral("01-07-2026"));
    // The default observation isn't used unless observations are switched on.
    QVERIFY(draftPreview("{\"observacion_defecto\":\"x\"}").observaciones.isEmpty());
}

void TstEmisionPreviewDatos::draftRutaYGuias()
{
    // 027 is a transport code that carries the route.
    const QString base = QStringLiteral(
        "{\"sujeta_detraccion\":true,\"codigo_detraccion\":\"027\",\"incluir_documentos_relacionados\":true,"
        "\"incluir_guia_remitente\":true,\"mostrar_flag_direccion_entrega\":true,%1"
        "\"detraccion_ubigeo_origen_etiqueta\":\"Lima\",\"detraccion_lugar_origen\":\" Av. Sol \"}");
    // The placeholder in base sits between two keys, so whatever fills it has to end in a comma.
    // Otherwise the JSON doesn't parse and the draft would be empty.
    const ComprobanteEmisionPreviewData propia = draftPreview(base.arg(QString()));
    QVERIFY(propia.mostrarRuta);
    QCOMPARE(propia.origen, QStringLiteral("Lima · Av. Sol"));
    // Without a trip the route comes from the draft's own places, and the same text is set as
    // override. No destination is configured, so that one stays unset.
    QCOMPARE(propia.origenTexto.value_or(QString()), QStringLiteral("Lima · Av. Sol"));
    QVERIFY(!propia.destinoTexto);
    // The account passed in is empty and no trip gives an amount, so both rows show a wording in
    // place of a value.
    QCOMPARE(propia.cuentaTexto.value_or(QString()), QStringLiteral("Sin configurar"));
    QCOMPARE(propia.montoDetraccionTexto.value_or(QString()), QStringLiteral("Calculado al emitir"));
    QCOMPARE(propia.detraccionCodigo.value_or(QString()), QStringLiteral("027"));
    // The draft's flag is enough to show the sender's guide, even while its number is still empty.
    // The carrier's guide has no such flag in this draft.
    QVERIFY(propia.incluyeGuiaRemitenteEnPreview());
    QVERIFY(!propia.incluyeGuiaTransportistaEnPreview());
    QCOMPARE(propia.guiaRemitente, QString());
    QCOMPARE(propia.razonSocial, QStringLiteral("Agro Sur SAC"));
    QCOMPARE(propia.tipoComprobante, QStringLiteral("01"));
    QVERIFY(!propia.direccionCliente);

    const ComprobanteEmisionPreviewData guia =
        draftPreview(base.arg(QStringLiteral("\"detraccion_ubigeo_desde_guia\":true,")));
    // The origin will come from the guide, so the configured places are passed over and the real
    // field stays empty beside the wording.
    QCOMPARE(guia.origenTexto.value_or(QString()), QStringLiteral("De la guía remitente"));
    QCOMPARE(guia.origen, QString());

    const ComprobanteEmisionPreviewData viaje = draftPreview(
        base.arg(QString()),
        "{\"contexto\":{\"origen\":\" Lima \",\"destino\":\"Ica\",\"guia_remitente\":\" EG01-15 \","
        "\"guia_transportista\":\"T001-9\"}}");
    // A trip brings real values: they win over the configured places, and the override texts for
    // origin and amount are gone.
    QCOMPARE(viaje.origen, QStringLiteral("Lima"));
    QVERIFY(!viaje.origenTexto);
    QCOMPARE(viaje.guiaRemitente, QStringLiteral("EG01-15"));
    // The context has a carrier's guide, but the draft doesn't include that document, so its
    // number isn't carried over.
    QCOMPARE(viaje.guiaTransportista, QString());
    QVERIFY(!viaje.montoDetraccionTexto);

    // Calls fromDraft directly, because this case needs a customer with an address and an account.
    // Both are trimmed, the wording for a missing account goes away, and the eight-digit number
    // gives type "03".
    const ComprobanteEmisionPreviewData conDireccion = ComprobanteEmisionPreviewData::fromDraft(
        ModeloFacturacionDraft(objDatos(base.arg(QString()).toUtf8())), clienteDatos("45678912", " Jr. Ica 5 "),
        QStringLiteral(" 00-123 "), {}, std::nullopt);
    QCOMPARE(conDireccion.direccionCliente.value_or(QString()), QStringLiteral("Jr. Ica 5"));
    QCOMPARE(conDireccion.detraccionCuenta.value_or(QString()), QStringLiteral("00-123"));
    QVERIFY(!conDireccion.cuentaTexto);
    QCOMPARE(conDireccion.tipoComprobante, QStringLiteral("03"));

    // A code without a route, or no detraction at all, shows none.
    const ComprobanteEmisionPreviewData sinRuta = draftPreview("{\"codigo_detraccion\":\"027\"}");
    // The code is the transport one, but the draft isn't subject to detraction. Code, route and
    // wording all stay unset, not just the route.
    QVERIFY(!sinRuta.mostrarRuta);
    QVERIFY(!sinRuta.detraccionCodigo);
    QVERIFY(!sinRuta.cuentaTexto);
}

// ---- preview sections ----

void TstEmisionPreviewDatos::numeracionSecciones_data()
{
    // The order of the flags is not the order of the titles: credit is the last flag but the third
    // title, and delivery is the third flag but the last title.
    QTest::addColumn<QList<bool>>("flags"); // detraction, documents, delivery, observations, credit
    QTest::addColumn<QStringList>("titulos");
    QTest::newRow("ninguna") << QList<bool>{false, false, false, false, false} << QStringList{"General", "Detalle"};
    QTest::newRow("sin crédito, documentos y detracción")
        << QList<bool>{true, true, false, false, false} << QStringList{"General", "Detalle", "Documentos", "Detracción"};
    QTest::newRow("con crédito") << QList<bool>{false, true, false, false, true}
                                 << QStringList{"General", "Detalle", "Crédito", "Documentos"};
    QTest::newRow("todas") << QList<bool>{true, true, true, true, true}
                           << QStringList{"General",    "Detalle",       "Crédito",
                                          "Documentos", "Detracción",    "Observaciones",
                                          "Dirección de entrega"};
}

void TstEmisionPreviewDatos::numeracionSecciones()
{
    QFETCH(QList<bool>, flags);
    QFETCH(QStringList, titulos);
    // The list must hold exactly these five flags in this order, as they are passed on by
    // position.
    QCOMPARE(emision_preview::titulosSecciones(flags[0], flags[1], flags[2], flags[3], flags[4]), titulos);
}

void TstEmisionPreviewDatos::serieNumeroGuia_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("correlativo");
    // The number is trimmed and split at the hyphen; leading zeros are part of the text and stay.
    QTest::newRow("completo") << " T001-00000123 " << "T001" << "00000123";
    QTest::newRow("sin guion") << "T001" << "T001" << "—";
    // A hyphen at either end doesn't separate anything, so the text is kept whole as the series
    // and the number shows a dash.
    QTest::newRow("guion al inicio") << "-5" << "-5" << "—";
    QTest::newRow("guion al final") << "T001-" << "T001-" << "—";
    QTest::newRow("vacío") << "  " << "—" << "—";
    // The first hyphen separates, and later ones belong to the number.
    QTest::newRow("dos guiones") << "EG07-12-3" << "EG07" << "12-3";
}

void TstEmisionPreviewDatos::serieNumeroGuia()
{
    QFETCH(QString, numero);
    QFETCH(QString, serie);
    QFETCH(QString, correlativo);
    const auto [s, n] = emision_preview::splitGuiaSerieNumero(numero);
    QCOMPARE(s, serie);
    QCOMPARE(n, correlativo);
}

void TstEmisionPreviewDatos::tarjetasCredito_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("cuotasJson");
    QTest::addColumn<QStringList>("tarjetas");
    // The advance of 0 gets no card, but it still counts in the numbering, so the next one is
    // "Cuota 2". The balance is 12345 − 0 − 100 = 12245.
    QTest::newRow("adelanto en 0 oculto, saldo resaltado")
        << "{\"forma_pago_tipo\":\"Credito\",\"cuotas_pago\":[{\"dias\":0,\"modo\":\"monto\",\"valor\":0},"
           "{\"dias\":15,\"modo\":\"monto\",\"valor\":100},{\"dias\":30}]}"
        << "" << QStringList{"Cuota 2|100.00|15|-", "Saldo|12245.00|30|*"};
    // Without rules the cards come from the advance and the balance, 12345 − 300 = 12045. The
    // advance is due at day 0, while the balance has no number of days.
    QTest::newRow("sin reglas: adelanto y saldo por pagar")
        << "{\"forma_pago_tipo\":\"Credito\",\"adelanto_monto\":300}" << ""
        << QStringList{"Adelanto|300.00|0|-", "Saldo por pagar|12045.00|-|*"};
    QTest::newRow("cuota única resaltada")
        << "{\"forma_pago_tipo\":\"Credito\",\"cuotas_pago\":[{\"dias\":30}]}" << ""
        << QStringList{"Cuota única|12345.00|30|*"};
    // Labels are filled by position with three digits, and neither card is highlighted.
    // filasCredito in the invoice sections, by contrast, makes the last of such rows bold.
    QTest::newRow("filas sin etiqueta")
        << "{}" << "[{\"monto\":10},{\"monto\":20}]" << QStringList{"Cuota 001|10.00|-|-", "Cuota 002|20.00|-|-"};
}

void TstEmisionPreviewDatos::tarjetasCredito()
{
    QFETCH(QString, config);
    QFETCH(QString, cuotasJson);
    QFETCH(QStringList, tarjetas);
    ComprobanteEmisionPreviewData d = draftPreview(config);
    // Drafts label the instalments they produce, so unlabelled ones have to be put in by hand.
    // They replace the draft's list and carry an amount alone.
    if (!cuotasJson.isEmpty()) {
        d.cuotas.clear();
        for (const QJsonValue &v : QJsonDocument::fromJson(cuotasJson.toUtf8()).array())
            d.cuotas << ComprobanteCuotaPreview{FacturacionApi::toDecimalStatic(v.toObject().value("monto")), {}, {}, {}, {}, {}};
    }
    QStringList got;
    // The last part is "*" for a highlighted card, "a" for an advance and "-" for neither.
    // Highlighting is tested first, so a card with both marks would show "*".
    for (const emision_preview::CuotaTarjeta &t : emision_preview::tarjetasCredito(d))
        got << QStringList{t.titulo, t.monto.toString(), t.dias ? QString::number(*t.dias) : QStringLiteral("-"),
                           t.resaltada ? QStringLiteral("*") : t.adelanto ? QStringLiteral("a") : QStringLiteral("-")}
                   .join(QLatin1Char('|'));
    QCOMPARE(got, tarjetas);
}

KORVAN_TEST_MAIN(TstEmisionPreviewDatos)

} // namespace tst_emision_preview_datos

#include "tst_emision_preview_datos.moc"
