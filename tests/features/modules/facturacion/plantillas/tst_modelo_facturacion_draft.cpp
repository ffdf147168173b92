/*
 * Checks how a stored billing configuration becomes a ModeloFacturacionDraft and how the draft is
 * written back as the request body. fromModelo reads old or odd JSON and settles defaults, the
 * setters keep the instalment lines and the payment rules in step, and toPayloadJson normalises
 * the draft itself before writing it. The helpers turn lines and rules into short texts so that a
 * whole state fits in one comparison. Bodies are compared as exact text, which makes key order and
 * number format part of what is checked.
 */
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"

#include "facturacion_test_support.h"

#include <QTest>
#include "test_main.h"

namespace tst_modelo_facturacion_draft {

namespace {

// Client 7 matches the id the tests pass to toPayloadJson and the id_cliente in the expected
// bodies. The name and the default mark are parameters because the clone test needs other values.
ModeloFacturacion modeloDraft(const QString &config, const QString &nombre = QStringLiteral("Principal"),
                              bool predeterminado = false)
{
    ModeloFacturacion m;
    m.idModelo = 3;
    m.idCliente = 7;
    m.nombreModelo = nombre;
    m.esPredeterminado = predeterminado;
    // The UTF-8 buffer is a temporary that lives until the end of this statement, so the pointer
    // stays valid for the call and must not be kept beyond it.
    m.configuracion = facturacion_test::obj(config.toUtf8().constData());
    return m;
}

// The lines as "days:amount" ("-" without amount).
QString lineasTexto(const ModeloFacturacionDraft &d)
{
    QStringList out;
    // Amounts print with two decimals, so 100 reads "100.00". An amount of zero prints "0.00" and
    // stays distinct from "-", a difference the tests need because only the balance line has no
    // amount.
    for (const ModeloCuotaCreditoLinea &l : d.cuotas_credito)
        out << QStringLiteral("%1:%2").arg(l.dias).arg(l.montoFijo ? l.montoFijo->toString(2) : QStringLiteral("-"));
    return out.join(QLatin1Char('|'));
}

// Gives the rules as JSON text in list order, so the expected rows also fix the order of the keys
// inside each rule.
QString reglasTexto(const ModeloFacturacionDraft &d)
{
    OrderedJsonArray a;
    for (const ModeloCuotaPagoRegla &r : d.cuotas_pago)
        a.append(r.toJson());
    return QString::fromUtf8(a.toJson());
}

// "n14" count, "d1=10" days of line 1, "m0=1.5" amount of line 0 ("m0=" none).
void aplicarOperaciones(ModeloFacturacionDraft &d, const QString &ops)
{
    // Operations are separated by spaces and run from left to right on the same draft, so each one
    // sees the days and amounts left by those before it.
    for (const QString &op : ops.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (op.startsWith(QLatin1Char('n'))) {
            d.setNumeroCuotas(op.mid(1).toInt());
            continue;
        }
        const int igual = int(op.indexOf(QLatin1Char('=')));
        // Takes what lies between the letter and the equals sign: "m-1=5" has the sign at 3, so
        // two characters are read and the index is -1. Negative indexes can thus be tested, but
        // each operation other than n must contain an equals sign.
        const int indice = op.mid(1, igual - 1).toInt();
        const QString valor = op.mid(igual + 1);
        // Nothing after the equals sign is passed on as "no amount", which is not the same request
        // as an amount of 0.
        if (op.startsWith(QLatin1Char('d')))
            d.setCuotaDias(indice, valor.toInt());
        else
            d.setCuotaMonto(indice, valor.isEmpty() ? std::nullopt : Decimal::fromString(valor));
    }
}

} // namespace

// The first tests cover reading and writing, the middle ones the instalments, and the last ones
// new drafts, clones and labels.
class TstModeloFacturacionDraft : public QObject
{
    Q_OBJECT

private slots:
    void idaYVuelta_data();
    void idaYVuelta();
    void tipoItemLegado_data();
    void tipoItemLegado();
    void observacionesLegado_data();
    void observacionesLegado();
    void componentes();
    void contadoVaciaCuotas();
    void cuotas_data();
    void cuotas();
    void cuotasLeidasDeReglas();
    void nuevoYClon();
    void nombreClon_data();
    void nombreClon();
    void etiquetas();
};

// Each row gives a stored configuration and the full body expected from it. Some keys are written
// only when they apply: the accounts template when bank accounts are included, the custom route
// keys when the route does not come from the guide, and modo_emision_ui when it is not blank.
// Adding a key to the payload means updating the expected bodies here.
void TstModeloFacturacionDraft::idaYVuelta_data()
{
    // Where an emoji given as hex escapes is followed by "DEF", the literal is split in two.
    // Without the split the compiler would read those letters as more hex digits of the last
    // escape.
    QTest::addColumn<QString>("config");
    // In the item literal the outer spaces go first, then 30 characters are kept: the 26 letters,
    // "ABC" and the emoji. The count is by whole characters, since in UTF-16 units the emoji takes
    // two and the result would be 31.
    QTest::addColumn<QString>("cuerpo");

    // An empty configuration shows the defaults: goods in NIU, cash, related documents with both
    // guides, and the standard glosa. The credit row with its own route shows the opposite link:
    // with documents off, both guides are written as false.
    QTest::newRow("legado vacío")
        << "{}"
        << "{\"id_cliente\":7,\"nombre_modelo\":\"Principal\",\"es_predeterminado\":false,\"es_activo\":true,"
           "\"configuracion\":{\"tipo_comprobante\":\"auto\",\"tipo_item\":\"bien\",\"tipo_operacion\":\"0101\","
           "\"tipo_operacion_detraccion\":\"1001\",\"componentes\":{\"descripcion_glosa\":{\"habilitado\":true},"
           "\"item_catalogo\":{\"habilitado\":true},\"observaciones_texto\":{\"habilitado\":false},"
           "\"ruta_en_observaciones\":{\"habilitado\":false},\"adelanto_observaciones\":{\"habilitado\":false},"
           "\"detraccion\":{\"habilitado\":false}},\"sujeta_detraccion\":false,\"porcentaje_detraccion\":0,"
           "\"codigo_detraccion\":null,\"mostrar_mto_neto_pendiente_pago\":true,\"detraccion_ubigeo_desde_guia\":true,"
           "\"unidad_medida\":\"NIU\",\"detalle_item_literal\":null,\"mostrar_flag_direccion_entrega\":false,"
           "\"incluir_observaciones\":false,\"incluir_documentos_relacionados\":true,\"incluir_guia_remitente\":true,"
           "\"incluir_guia_transportista\":true,\"incluir_cuentas_bancarias\":false,\"forma_pago_tipo\":\"Contado\","
           "\"cuotas_pago\":[],\"plantilla_descripcion\":[\"POR EL SERVICIO DE TRANSPORTE SEGÚN GUÍA "
           "{guia_remitente}\"],\"observacion_defecto\":null,\"adelanto_monto\":0}}";

    // Text in the numeric keys reads as their defaults: the catalogue's 10 % of 021, no advance.
    QTest::newRow("legado KG con cuentas y números en texto")
        << "{\"unidad_medida\":\"KG\",\"incluir_cuentas_bancarias\":true,\"sujeta_detraccion\":true,"
           "\"porcentaje_detraccion\":\"4\",\"codigo_detraccion\":\" 021 \",\"adelanto_monto\":\"abc\","
           "\"plantilla_descripcion\":[\"Flete {origen}\",\"\",\"  a {destino} \"]}"
        << "{\"id_cliente\":7,\"nombre_modelo\":\"Principal\",\"es_predeterminado\":false,\"es_activo\":true,"
           "\"configuracion\":{\"tipo_comprobante\":\"auto\",\"tipo_item\":\"servicio\",\"tipo_operacion\":\"0101\","
           "\"tipo_operacion_detraccion\":\"1001\",\"componentes\":{\"descripcion_glosa\":{\"habilitado\":true},"
           "\"item_catalogo\":{\"habilitado\":true},\"observaciones_texto\":{\"habilitado\":false},"
           "\"ruta_en_observaciones\":{\"habilitado\":false},\"adelanto_observaciones\":{\"habilitado\":false},"
           "\"detraccion\":{\"habilitado\":true}},\"sujeta_detraccion\":true,\"porcentaje_detraccion\":10,"
           "\"codigo_detraccion\":\"021\",\"mostrar_mto_neto_pendiente_pago\":true,\"detraccion_ubigeo_desde_guia\":true,"
           "\"unidad_medida\":\"KGM\",\"detalle_item_literal\":null,\"mostrar_flag_direccion_entrega\":false,"
           "\"incluir_observaciones\":true,\"incluir_documentos_relacionados\":true,\"incluir_guia_remitente\":true,"
           "\"incluir_guia_transportista\":true,\"incluir_cuentas_bancarias\":true,"
           "\"plantilla_cuentas_cobro\":\"CUENTA {banco_cobro}: {numero_cobro}, CCI {banco_cobro}: {cci_cobro}\","
           "\"forma_pago_tipo\":\"Contado\",\"cuotas_pago\":[],\"plantilla_descripcion\":[\"Flete {origen}\","
           "\"a {destino}\"],\"observacion_defecto\":null,\"adelanto_monto\":0}}";

    // The detraction component follows the subject flag; a code outside the
    // catalogue is 027; the literal keeps 30 characters, the emoji whole.
    QTest::newRow("actual a crédito con ruta propia")
        << "{\"tipo_item\":\"bien\",\"unidad_medida\":\"tn\",\"sujeta_detraccion\":true,\"porcentaje_detraccion\":12.5,"
           "\"codigo_detraccion\":\"999\",\"componentes\":{\"detraccion\":{\"habilitado\":false},"
           "\"observaciones_texto\":{}},\"incluir_observaciones\":true,\"observacion_defecto\":\"  Pago a 30 días \","
           "\"forma_pago_tipo\":\"Credito\",\"cuotas_pago\":[{\"dias\":0,\"modo\":\"monto\",\"valor\":100},"
           "{\"dias\":30,\"modo\":\"monto\",\"valor\":200.5},{\"dias\":60}],\"adelanto_monto\":150.25,"
           "\"detraccion_ubigeo_desde_guia\":false,\"detraccion_ubigeo_origen_codigo\":\"150101\","
           "\"detraccion_lugar_origen\":\"Av. Sol\",\"modo_emision_ui\":\" tonelada \","
           "\"detalle_item_literal\":\"  ABCDEFGHIJKLMNOPQRSTUVWXYZABC\xF0\x9F\x98\x80" "DEFGHIJ \","
           "\"mostrar_flag_direccion_entrega\":true,\"incluir_documentos_relacionados\":false}"
        << "{\"id_cliente\":7,\"nombre_modelo\":\"Principal\",\"es_predeterminado\":false,\"es_activo\":true,"
           "\"configuracion\":{\"tipo_comprobante\":\"auto\",\"tipo_item\":\"bien\",\"tipo_operacion\":\"0101\","
           "\"tipo_operacion_detraccion\":\"1001\",\"componentes\":{\"descripcion_glosa\":{\"habilitado\":true},"
           "\"item_catalogo\":{\"habilitado\":true},\"observaciones_texto\":{\"habilitado\":true},"
           "\"ruta_en_observaciones\":{\"habilitado\":false},\"adelanto_observaciones\":{\"habilitado\":true},"
           "\"detraccion\":{\"habilitado\":true}},\"sujeta_detraccion\":true,\"porcentaje_detraccion\":12.5,"
           "\"codigo_detraccion\":\"027\",\"mostrar_mto_neto_pendiente_pago\":true,\"detraccion_ubigeo_desde_guia\":false,"
           "\"detraccion_ubigeo_origen_codigo\":\"150101\",\"detraccion_ubigeo_destino_codigo\":\"\","
           "\"detraccion_lugar_origen\":\"Av. Sol\",\"detraccion_lugar_destino\":\"\","
           "\"detraccion_ubigeo_origen_etiqueta\":\"\",\"detraccion_ubigeo_destino_etiqueta\":\"\","
           "\"unidad_medida\":\"TNE\",\"modo_emision_ui\":\"tonelada\","
           "\"detalle_item_literal\":\"ABCDEFGHIJKLMNOPQRSTUVWXYZABC\xF0\x9F\x98\x80\","
           "\"mostrar_flag_direccion_entrega\":true,\"incluir_observaciones\":true,"
           "\"incluir_documentos_relacionados\":false,\"incluir_guia_remitente\":false,"
           "\"incluir_guia_transportista\":false,\"incluir_cuentas_bancarias\":false,\"forma_pago_tipo\":\"Credito\","
           "\"cuotas_pago\":[{\"dias\":0,\"modo\":\"monto\",\"valor\":100},{\"dias\":30,\"modo\":\"monto\","
           "\"valor\":200.5},{\"dias\":60,\"modo\":\"saldo\",\"valor\":null}],\"plantilla_descripcion\":[\"POR EL "
           "SERVICIO DE TRANSPORTE SEGÚN GUÍA {guia_remitente}\"],\"observacion_defecto\":\"Pago a 30 días\","
           "\"adelanto_monto\":150.25}}";

    // Credit without rules gets one balance at issue; a glosa of blank lines
    // goes as the default; observations off send neither text nor advance.
    QTest::newRow("crédito sin reglas, glosa en blanco")
        << "{\"tipo_item\":\"servicio\",\"plantilla_descripcion\":\"  \\n \\n\",\"incluir_observaciones\":false,"
           "\"observacion_defecto\":\"x\",\"adelanto_monto\":50,\"forma_pago_tipo\":\"Credito\",\"cuotas_pago\":\"no\","
           "\"plantilla_cuentas_cobro\":\"{banco_cobro}\",\"tipo_operacion\":\"0112\",\"modo_emision_ui\":\"  \"}"
        << "{\"id_cliente\":7,\"nombre_modelo\":\"Principal\",\"es_predeterminado\":false,\"es_activo\":true,"
           "\"configuracion\":{\"tipo_comprobante\":\"auto\",\"tipo_item\":\"servicio\",\"tipo_operacion\":\"0112\","
           "\"tipo_operacion_detraccion\":\"1001\",\"componentes\":{\"descripcion_glosa\":{\"habilitado\":false},"
           "\"item_catalogo\":{\"habilitado\":true},\"observaciones_texto\":{\"habilitado\":false},"
           "\"ruta_en_observaciones\":{\"habilitado\":false},\"adelanto_observaciones\":{\"habilitado\":false},"
           "\"detraccion\":{\"habilitado\":false}},\"sujeta_detraccion\":false,\"porcentaje_detraccion\":0,"
           "\"codigo_detraccion\":null,\"mostrar_mto_neto_pendiente_pago\":true,\"detraccion_ubigeo_desde_guia\":true,"
           "\"unidad_medida\":\"ZZ\",\"detalle_item_literal\":null,\"mostrar_flag_direccion_entrega\":false,"
           "\"incluir_observaciones\":false,\"incluir_documentos_relacionados\":true,\"incluir_guia_remitente\":true,"
           "\"incluir_guia_transportista\":true,\"incluir_cuentas_bancarias\":false,\"forma_pago_tipo\":\"Credito\","
           "\"cuotas_pago\":[{\"dias\":0,\"modo\":\"saldo\",\"valor\":null}],\"plantilla_descripcion\":[\"POR EL "
           "SERVICIO DE TRANSPORTE SEGÚN GUÍA {guia_remitente}\"],\"observacion_defecto\":null,\"adelanto_monto\":0}}";
}

// Runs the full path from stored JSON to draft to body.
void TstModeloFacturacionDraft::idaYVuelta()
{
    QFETCH(QString, config);
    QFETCH(QString, cuerpo);
    // Not const, because toPayloadJson changes the draft it is called on.
    ModeloFacturacionDraft d = ModeloFacturacionDraft::fromModelo(modeloDraft(config));
    QCOMPARE(QString::fromUtf8(d.toPayloadJson(7)), cuerpo);
    // Normalised once, the draft writes the same body again.
    QCOMPARE(QString::fromUtf8(d.toPayloadJson(7)), cuerpo);
}

// A missing type is inferred from the unit, and the unit is then checked against the type, falling
// back to the default of that type: NIU for goods, ZZ for services.
void TstModeloFacturacionDraft::tipoItemLegado_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("unidad");
    // The old code KG is also rewritten as KGM.
    QTest::newRow("KG sin tipo") << "{\"unidad_medida\":\"KG\"}" << "servicio" << "KGM";
    QTest::newRow("ZZ sin tipo") << "{\"unidad_medida\":\"ZZ\"}" << "servicio" << "ZZ";
    QTest::newRow("NIU sin tipo") << "{\"unidad_medida\":\"NIU\"}" << "bien" << "NIU";
    QTest::newRow("sin unidad") << "{}" << "bien" << "NIU";
    // A null type counts as missing, so the unit decides; "hur" is put in capitals before it is
    // compared.
    QTest::newRow("tipo nulo infiere") << "{\"tipo_item\":null,\"unidad_medida\":\"hur\"}" << "servicio" << "HUR";
    // An empty type is not a missing one: it reads as a service and the unit is not consulted. NIU
    // does not belong to services, so it becomes ZZ.
    QTest::newRow("tipo vacío es servicio") << "{\"tipo_item\":\"\",\"unidad_medida\":\"NIU\"}" << "servicio" << "ZZ";
    // The type is trimmed and lower-cased before use. HUR does not belong to goods, so the unit
    // becomes NIU.
    QTest::newRow("unidad ajena al tipo") << "{\"tipo_item\":\" BIEN \",\"unidad_medida\":\"HUR\"}" << "bien" << "NIU";
}

void TstModeloFacturacionDraft::tipoItemLegado()
{
    QFETCH(QString, config);
    QFETCH(QString, tipo);
    QFETCH(QString, unidad);
    const ModeloFacturacionDraft d = ModeloFacturacionDraft::fromModelo(modeloDraft(config));
    QCOMPARE(d.tipo_item, tipo);
    QCOMPARE(d.unidad_medida, unidad);
}

// When incluir_observaciones is stored, it alone decides. Configurations without the key get it
// inferred from other data that would appear in the observations: a text, the bank accounts or an
// advance.
void TstModeloFacturacionDraft::observacionesLegado_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("incluir");
    QTest::newRow("clave falsa manda") << "{\"incluir_observaciones\":false,\"observacion_defecto\":\"x\"}" << false;
    // The key is present but is not a boolean, so it reads as false and nothing is inferred.
    QTest::newRow("clave no booleana") << "{\"incluir_observaciones\":\"true\"}" << false;
    QTest::newRow("texto") << "{\"observacion_defecto\":\" x \"}" << true;
    // Blank text is no sign of observations.
    QTest::newRow("texto en blanco") << "{\"observacion_defecto\":\"  \"}" << false;
    QTest::newRow("bandera de cuentas") << "{\"incluir_cuentas_bancarias\":true}" << true;
    QTest::newRow("plantilla de cuentas") << "{\"plantilla_cuentas_cobro\":\"{cci_cobro}\"}" << true;
    // The placeholder takes the extra keys of each row. The advance only counts on credit, with a
    // components object stored, and with its entry in that object not switched off.
    const QString adelanto = QStringLiteral("{\"adelanto_monto\":50,\"forma_pago_tipo\":\"Credito\"%1}");
    // No components object at all: the advance of 50 is not enough.
    QTest::newRow("adelanto sin componentes") << adelanto.arg(QString()) << false;
    // The object exists and the entry is missing, which counts as on.
    QTest::newRow("adelanto, entrada ausente") << adelanto.arg(QStringLiteral(",\"componentes\":{}")) << true;
    QTest::newRow("adelanto apagado")
        << adelanto.arg(QStringLiteral(",\"componentes\":{\"adelanto_observaciones\":{\"habilitado\":false}}")) << false;
    // The same advance paid in cash does not bring observations in.
    QTest::newRow("adelanto al contado")
        << "{\"adelanto_monto\":50,\"forma_pago_tipo\":\"Contado\",\"componentes\":{}}" << false;
}

void TstModeloFacturacionDraft::observacionesLegado()
{
    QFETCH(QString, config);
    QFETCH(bool, incluir);
    QCOMPARE(ModeloFacturacionDraft::fromModelo(modeloDraft(config)).incluir_observaciones, incluir);
}

// Only a boolean false inside an entry switches a component off. An empty entry, an entry that is
// not an object, or a 0 in place of false leaves the default.
void TstModeloFacturacionDraft::componentes()
{
    const ModeloFacturacionComponentes todos;
    QCOMPARE(ModeloFacturacionDraft::fromModelo(modeloDraft("{}")).componentes, todos);
    const ModeloFacturacionDraft d = ModeloFacturacionDraft::fromModelo(modeloDraft(
        "{\"componentes\":{\"descripcion_glosa\":{\"habilitado\":false},\"item_catalogo\":{},"
        "\"detraccion\":true,\"adelanto_observaciones\":{\"habilitado\":0}}}"));
    // Starts from the defaults and changes the one component that the JSON validly switches off.
    ModeloFacturacionComponentes esperado;
    esperado.descripcion_glosa = false;
    QCOMPARE(d.componentes, esperado);
}

void TstModeloFacturacionDraft::contadoVaciaCuotas()
{
    ModeloFacturacionDraft d = ModeloFacturacionDraft::fromModelo(modeloDraft(
        "{\"incluir_observaciones\":true,\"forma_pago_tipo\":\"Credito\",\"adelanto_monto\":80,"
        "\"cuotas_pago\":[{\"dias\":0,\"modo\":\"monto\",\"valor\":100},{\"dias\":30}]}"));
    // Confirms that there are lines to lose before the switch to cash; otherwise the empty lists
    // below would prove nothing.
    QCOMPARE(lineasTexto(d), QStringLiteral("0:100.00|30:-"));
    // The member is assigned directly, so at this point the lines and the advance of 80 are still
    // in the draft. The clean-up happens in toPayloadJson.
    d.forma_pago_tipo = QStringLiteral("Contado");
    const QString cuerpo = QString::fromUtf8(d.toPayloadJson(7));
    QVERIFY(cuerpo.contains(QLatin1String("\"forma_pago_tipo\":\"Contado\",\"cuotas_pago\":[]")));
    // The advance is the last key of the configuration, so the two braces close the configuration
    // and the body.
    QVERIFY(cuerpo.endsWith(QLatin1String("\"adelanto_monto\":0}}")));
    // The draft itself was emptied, not just the text, so going back to credit afterwards does not
    // recover the old lines.
    QVERIFY(d.cuotas_credito.isEmpty());
    QCOMPARE(d.adelanto_monto, Decimal());
}

// Rows start from a credit draft with a single line, "0:-". An empty third column means that the
// rules text is not compared for that row.
void TstModeloFacturacionDraft::cuotas_data()
{
    QTest::addColumn<QString>("operaciones");
    QTest::addColumn<QString>("lineas");
    QTest::addColumn<QString>("reglas");
    // New lines go every 30 days and stop at 360: the 13th falls on 12 x 30 = 360 and the 14th,
    // which would be 390, stays there too. Each line but the last starts with an amount of 0.
    QTest::newRow("14 desde una")
        << "n14" << "0:0.00|30:0.00|60:0.00|90:0.00|120:0.00|150:0.00|180:0.00|210:0.00|240:0.00|270:0.00|300:0.00"
                    "|330:0.00|360:0.00|360:-"
        << "";
    // The third line is the balance, so m2=50 changes nothing.
    QTest::newRow("montos y saldo, la última rechaza monto")
        << "n3 m0=100 m1=200 m2=50"
        << "0:100.00|30:200.00|60:-"
        << "[{\"dias\":0,\"modo\":\"monto\",\"valor\":100},{\"dias\":30,\"modo\":\"monto\",\"valor\":200},"
           "{\"dias\":60,\"modo\":\"saldo\",\"valor\":null}]";
    // With days 20 and 30, asking for 10 on the second line raises it to 20, the day of the line
    // before.
    QTest::newRow("los días no bajan del anterior") << "n2 d0=20 d1=10" << "20:0.00|20:-" << "";
    // Raising the first line to 45 pulls the second up from 30 to 45; the third already stands at
    // 60 and is not moved.
    QTest::newRow("subir una línea arrastra las siguientes") << "n3 d0=45" << "45:0.00|45:0.00|60:-" << "";
    // A day set by hand may reach 365, while days generated by the line count stop at 360.
    QTest::newRow("más de 365") << "n2 d1=400" << "0:0.00|365:-" << "";
    // Shrinking to one line leaves just the balance, whatever the lines held before.
    QTest::newRow("48 como máximo, 1 como mínimo") << "n60 n0" << "0:-" << "[{\"dias\":0,\"modo\":\"saldo\",\"valor\":null}]";
    QTest::newRow("cuota única no lleva monto") << "m0=100" << "0:-" << "";
    // Removing the amount of a line that is not the last gives 0, not "no amount", so its rule
    // keeps the mode "monto" with a value of 0.
    QTest::newRow("monto quitado cuenta 0")
        << "n2 m0=12.5 m0=" << "0:0.00|30:-"
        << "[{\"dias\":0,\"modo\":\"monto\",\"valor\":0},{\"dias\":30,\"modo\":\"saldo\",\"valor\":null}]";
    // Indexes past the end or below zero are ignored and add no lines.
    QTest::newRow("índice fuera de las líneas") << "d3=10 m-1=5" << "0:-" << "";
}

void TstModeloFacturacionDraft::cuotas()
{
    QFETCH(QString, operaciones);
    QFETCH(QString, lineas);
    QFETCH(QString, reglas);
    ModeloFacturacionDraft d;
    d.forma_pago_tipo = QStringLiteral("Credito");
    // Runs after the payment form is set and before the operations, so that the rows without an n
    // operation already have a line and its matching rule.
    d.sincronizarCuotasPagoReglas();
    aplicarOperaciones(d, operaciones);
    QCOMPARE(lineasTexto(d), lineas);
    if (!reglas.isEmpty())
        QCOMPARE(reglasTexto(d), reglas);
    // The rules always mirror the lines: one per line, the last the balance.
    QCOMPARE(d.cuotas_pago.size(), d.cuotas_credito.size());
    // constLast needs a list with elements; the comparison of the lines above has already ruled
    // out an empty one.
    QCOMPARE(d.cuotas_pago.constLast().modo, QStringLiteral("saldo"));
    QCOMPARE(d.numeroCuotas(), int(d.cuotas_credito.size()));
    // This row ends with n0, which hides the effect of n60, so the upper limit is checked again
    // here: 60 gives 48 lines, the last one held at day 360 instead of 47 x 30 = 1410.
    if (operaciones.startsWith(QLatin1String("n60"))) {
        d.setNumeroCuotas(60);
        QCOMPARE(d.cuotas_credito.size(), 48);
        QCOMPARE(d.cuotas_credito.constLast().dias, 360);
    }
}

void TstModeloFacturacionDraft::cuotasLeidasDeReglas()
{
    // Days out of range are clamped, a percentage rule has no fixed amount,
    // days never go down and the last line is the balance.
    const ModeloFacturacionDraft d = ModeloFacturacionDraft::fromModelo(modeloDraft(
        "{\"forma_pago_tipo\":\"Credito\",\"cuotas_pago\":[{\"dias\":-5,\"modo\":\"monto\",\"valor\":100},"
        "{\"dias\":\"40\",\"modo\":\"porcentaje\",\"valor\":10},7,{\"dias\":900.7,\"modo\":\"monto\",\"valor\":\"9\"}]}"));
    // Traced: -5 rises to 0 and keeps its 100; the text "40" is not taken as 40, so that line
    // stays at day 0 with an amount of 0; the 7 is not a rule and is skipped; 900.7 drops to 365
    // and, being last, loses its amount.
    QCOMPARE(lineasTexto(d), QStringLiteral("0:100.00|0:0.00|365:-"));
}

// A new draft takes its starting values from the client's RUC, while a clone takes them from an
// existing model.
void TstModeloFacturacionDraft::nuevoYClon()
{
    Cliente empresa;
    // The hyphen does not stop the number from being recognised by its leading 20.
    empresa.rucCliente = QStringLiteral("20-123456789");
    const ModeloFacturacionDraft d = ModeloFacturacionDraft::nuevo(empresa);
    QVERIFY(d.sujeta_detraccion);
    QVERIFY(d.componentes.detraccion);
    QCOMPARE(d.porcentaje_detraccion, Decimal::fromInteger(4));
    QCOMPARE(d.nombre_modelo, QStringLiteral("Principal"));
    // A new draft is proposed as the default model, unlike a clone.
    QVERIFY(d.es_predeterminado);
    Cliente persona;
    // A number starting with 10 begins without detraction, in the flag and in the component alike;
    // the two must agree.
    persona.rucCliente = QStringLiteral("10456789123");
    QVERIFY(!ModeloFacturacionDraft::nuevo(persona).sujeta_detraccion);
    QVERIFY(!ModeloFacturacionDraft::nuevo(persona).componentes.detraccion);

    // The source is marked as default and has spaces around its name, so the assertions show that
    // the mark is not inherited and the name is trimmed, while the configuration is carried over.
    const ModeloFacturacionDraft clon =
        ModeloFacturacionDraft::clonarDesde(modeloDraft("{\"tipo_item\":\"bien\"}", QStringLiteral(" Mineral "), true));
    QCOMPARE(clon.nombre_modelo, QStringLiteral("Copia de Mineral"));
    QVERIFY(!clon.es_predeterminado);
    QCOMPARE(clon.tipo_item, QStringLiteral("bien"));
}

// The prefix is added once: a name that already has it is only trimmed, so cloning a clone does
// not pile up prefixes.
void TstModeloFacturacionDraft::nombreClon_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("clon");
    QTest::newRow("nombre") << " Principal " << "Copia de Principal";
    QTest::newRow("ya es copia") << "Copia de Mineral " << "Copia de Mineral";
    // With no name to append, the result is the bare word, without a trailing "de".
    QTest::newRow("en blanco") << "   " << "Copia";
    // "Copia" alone lacks the full prefix, so it is treated like any other name.
    QTest::newRow("copia sin 'de'") << "Copia" << "Copia de Copia";
}

void TstModeloFacturacionDraft::nombreClon()
{
    QFETCH(QString, nombre);
    QFETCH(QString, clon);
    QCOMPARE(ModeloFacturacionDraft::nombreClon(nombre), clon);
}

void TstModeloFacturacionDraft::etiquetas()
{
    QCOMPARE(ModeloFacturacionDraft::etiquetaFechaPagoModelo(0), QStringLiteral("Al emitir"));
    // One day takes the singular, and day 0 has a text of its own with no count.
    QCOMPARE(ModeloFacturacionDraft::etiquetaFechaPagoModelo(1), QStringLiteral("Emisión + 1 día"));
    QCOMPARE(ModeloFacturacionDraft::etiquetaFechaPagoModelo(30), QStringLiteral("Emisión + 30 días"));
    QCOMPARE(ModeloFacturacionDraft::etiquetaTipoComprobanteCodigo(QStringLiteral("03")), QStringLiteral("Boleta"));
    QCOMPARE(ModeloFacturacionDraft::etiquetaTipoComprobanteCodigo(QStringLiteral("01")), QStringLiteral("Factura"));
    // The code is compared as it comes, without trimming, so " 03" is not recognised as a boleta
    // and gets the factura label.
    QCOMPARE(ModeloFacturacionDraft::etiquetaTipoComprobanteCodigo(QStringLiteral(" 03")), QStringLiteral("Factura"));
}

KORVAN_TEST_MAIN(TstModeloFacturacionDraft)

} // namespace tst_modelo_facturacion_draft

#include "tst_modelo_facturacion_draft.moc"
