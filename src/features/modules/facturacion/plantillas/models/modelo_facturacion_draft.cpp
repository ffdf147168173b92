/*
 * Turns a template's stored configuration into an editable draft and the draft back into the body
 * of a save. fromModelo reads the JSON and fills gaps with defaults; toPayload first normalises
 * the draft, changing it, and then writes each key. Credit instalments live in two lists:
 * cuotas_credito holds the lines being edited and cuotas_pago the rules that are saved. Loading
 * goes from rules to lines, while the setters change the lines and rebuild the rules through
 * sincronizarCuotasPagoReglas. Both directions pass through normalizarMontosCuotasCredito, which
 * keeps days from going backwards and leaves the balance to the last line.
 */
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"

#include "core/api/json_readers.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// A null counts as absent, so the caller uses its default; an empty text counts as present and is
// handed on.
bool presenteDraft(const QJsonObject &config, const char *clave)
{
    const QJsonValue v = config.value(QLatin1String(clave));
    return !v.isUndefined() && !v.isNull();
}

// A saved number is a JSON number; a text or any other value is no number
// and leaves the setting at its default.
std::optional<Decimal> numeroGuardadoDraft(const QJsonValue &v)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return Decimal::fromDouble(v.toDouble());
}

// For settings that are on by default: a missing, null or non-boolean value counts as on, and only
// a literal false switches off.
bool noEsFalsoDraft(const QJsonValue &v)
{
    return !(v.isBool() && !v.toBool());
}

// A component is on unless its entry says "habilitado": false.
bool compDraft(const std::optional<QJsonObject> &componentes, const char *clave)
{
    if (!componentes)
        return true;
    const QJsonValue entrada = componentes->value(QLatin1String(clave));
    if (!entrada.isObject())
        return true;
    return noEsFalsoDraft(entrada.toObject().value(QStringLiteral("habilitado")));
}

// The strict counterpart of compDraft: without an entry that says so, the component is off. The
// constructor from JSON uses this one, fromModelo the other.
bool literalComponenteDraft(const QJsonObject &config, const char *clave)
{
    const QJsonObject componentes = json::object(config.value(QStringLiteral("componentes")));
    return json::isTrue(json::object(componentes.value(QLatin1String(clave))).value(QStringLiteral("habilitado")));
}

bool inferIncluirObservacionesDraft(const QJsonObject &config, const std::optional<QJsonObject> &componentes)
{
    // contains() is also true for a null entry, so the guessing below runs only when the key is
    // wholly absent.
    if (config.contains(QStringLiteral("incluir_observaciones")))
        return json::isTrue(config.value(QStringLiteral("incluir_observaciones")));
    // Any observation content counts as the switch being on: a fixed text, the bank accounts flag
    // or an accounts text.
    if (!json::text(config.value(QStringLiteral("observacion_defecto"))).trimmed().isEmpty()
        || json::isTrue(config.value(QStringLiteral("incluir_cuentas_bancarias")))
        || !json::text(config.value(QStringLiteral("plantilla_cuentas_cobro"))).trimmed().isEmpty())
        return true;
    const Decimal adelanto = numeroGuardadoDraft(config.value(QStringLiteral("adelanto_monto"))).value_or(Decimal());
    // An advance alone suggests observations only on a credit template that has a components
    // object. Its entry then decides, and a missing entry counts as on.
    if (adelanto > Decimal() && config.value(QStringLiteral("forma_pago_tipo")) == QJsonValue(QStringLiteral("Credito"))
        && componentes) {
        const QJsonValue entrada = componentes->value(QStringLiteral("adelanto_observaciones"));
        if (!entrada.isObject())
            return true;
        return noEsFalsoDraft(entrada.toObject().value(QStringLiteral("habilitado")));
    }
    return false;
}

// Accepts both shapes of the text: a list of lines, joined with line breaks, or one plain string.
// Any other value, or an empty result, gives the default glosa.
QString glosaDesdeConfigDraft(const QJsonValue &v)
{
    QString glosa;
    if (v.isArray() && !v.toArray().isEmpty()) {
        QStringList lineas;
        for (const QJsonValue &linea : v.toArray())
            lineas << json::text(linea);
        glosa = lineas.join(QLatin1Char('\n'));
    } else if (v.isString()) {
        glosa = v.toString();
    }
    return glosa.isEmpty() ? ModeloFacturacionDraft::glosaDefecto() : glosa;
}

// The first `n` characters; a character outside the basic plane (two
// UTF-16 units) is never split.
QString primerosCaracteresDraft(const QString &texto, int n)
{
    // i counts UTF-16 units and contados counts characters. For a letter, an emoji and a letter
    // with n = 2, i goes 1, then 3, and the cut falls after the whole emoji. A surrogate without
    // its partner counts as one character.
    qsizetype i = 0;
    for (int contados = 0; i < texto.size() && contados < n; ++contados)
        i += texto.at(i).isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate() ? 2 : 1;
    return texto.left(i);
}

// Builds the entry shape that compDraft and literalComponenteDraft read back.
OrderedJsonObject habilitadoDraft(bool on)
{
    return OrderedJsonObject{{QStringLiteral("habilitado"), on}};
}

} // namespace

// ---- instalment rules and lines ----

ModeloCuotaPagoRegla ModeloCuotaPagoRegla::fromJson(const QJsonObject &json)
{
    ModeloCuotaPagoRegla regla;
    // The parameter shares its name with the json namespace. Both work because a name before :: is
    // looked up only among namespaces, types and templates. Entries that cannot be read leave the
    // rule's own defaults in place.
    if (const std::optional<double> dias = json::number(json.value(QStringLiteral("dias"))))
        regla.dias = static_cast<int>(*dias);
    if (const std::optional<QString> modo = json::optText(json.value(QStringLiteral("modo"))))
        regla.modo = *modo;
    // json::number only decides whether there is a value; the amount itself is read from the
    // original entry by parseApiDecimal.
    if (const std::optional<double> valor = json::number(json.value(QStringLiteral("valor"))))
        regla.valor = parseApiDecimal(json.value(QStringLiteral("valor")));
    return regla;
}

// The reader fromModelo uses. A value that is no array gives no rules, and entries that are not
// objects are skipped without stopping the rest.
QList<ModeloCuotaPagoRegla> ModeloCuotaPagoRegla::fromRawList(const QJsonValue &value)
{
    QList<ModeloCuotaPagoRegla> reglas;
    if (!value.isArray())
        return reglas;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        ModeloCuotaPagoRegla regla;
        const QJsonValue dias = o.value(QStringLiteral("dias"));
        // Clamped before the cast, since converting a double outside the range of int is
        // undefined. 30.9 becomes 30 and 1e12 becomes 1000000000; the tighter limit of kMaxDias is
        // applied when the lines are loaded.
        if (dias.isDouble() && std::isfinite(dias.toDouble()))
            regla.dias = static_cast<int>(std::clamp(std::trunc(dias.toDouble()), -1.0e9, 1.0e9));
        if (const std::optional<QString> modo = json::optText(o.value(QStringLiteral("modo"))))
            regla.modo = *modo;
        regla.valor = numeroGuardadoDraft(o.value(QStringLiteral("valor")));
        reglas << regla;
    }
    return reglas;
}

// The "valor" key is written even without an amount, as null, so each rule has the same three
// keys.
OrderedJsonObject ModeloCuotaPagoRegla::toJson() const
{
    return OrderedJsonObject{{QStringLiteral("dias"), dias},
                             {QStringLiteral("modo"), modo},
                             {QStringLiteral("valor"), valor ? OrderedJsonValue(*valor) : OrderedJsonValue(nullptr)}};
}

// The amount comes as a function so that two cases stay apart: no function keeps the current
// amount, while a function returning nullopt clears it. A plain optional could not tell them
// apart.
ModeloCuotaCreditoLinea ModeloCuotaCreditoLinea::copyWith(std::optional<int> nuevosDias,
                                                          std::function<std::optional<Decimal>()> nuevoMonto) const
{
    return {nuevosDias.value_or(dias), nuevoMonto ? nuevoMonto() : montoFijo};
}

// ---- construction ----

const QString &ModeloFacturacionDraft::glosaDefecto()
{
    // A local static, so the returned reference stays valid after the call. The token in braces is
    // replaced when the template is rendered.
    static const QString glosa = QStringLiteral("POR EL SERVICIO DE TRANSPORTE SEGÚN GUÍA {guia_remitente}");
    return glosa;
}

const QString &ModeloFacturacionDraft::plantillaCuentasCobroDefecto()
{
    // Used by fromModelo for a configuration that has the bank accounts flag on but no text of its
    // own.
    static const QString plantilla =
        QStringLiteral("CUENTA {banco_cobro}: {numero_cobro}, CCI {banco_cobro}: {cci_cobro}");
    return plantilla;
}

// Reads the keys as they stand: an absent switch is off and codes are not normalised, unlike
// fromModelo, where several absent switches count as on. It fills cuotas_pago but not
// cuotas_credito; repararCuotasCreditoUi builds the lines from the rules when it finds none.
ModeloFacturacionDraft::ModeloFacturacionDraft(const QJsonObject &c)
{
    const auto texto = [&c](const char *clave) { return json::text(c.value(QLatin1String(clave))); };
    const auto activo = [&c](const char *clave) { return json::isTrue(c.value(QLatin1String(clave))); };
    plantilla_descripcion = texto("plantilla_descripcion");
    observacion_defecto = json::optText(c.value(QStringLiteral("observacion_defecto")));
    sujeta_detraccion = activo("sujeta_detraccion");
    codigo_detraccion = texto("codigo_detraccion");
    porcentaje_detraccion = parseApiDecimal(c.value(QStringLiteral("porcentaje_detraccion")));
    tipo_item = texto("tipo_item");
    unidad_medida = texto("unidad_medida");
    detalle_item_literal = json::optText(c.value(QStringLiteral("detalle_item_literal")));
    tipo_operacion = texto("tipo_operacion");
    tipo_operacion_detraccion = texto("tipo_operacion_detraccion");
    mostrar_flag_direccion_entrega = activo("mostrar_flag_direccion_entrega");
    incluir_observaciones = activo("incluir_observaciones");
    incluir_documentos_relacionados = activo("incluir_documentos_relacionados");
    incluir_guia_remitente = activo("incluir_guia_remitente");
    incluir_guia_transportista = activo("incluir_guia_transportista");
    plantilla_cuentas_cobro = texto("plantilla_cuentas_cobro");
    mostrar_mto_neto_pendiente_pago = activo("mostrar_mto_neto_pendiente_pago");
    detraccion_ubigeo_desde_guia = activo("detraccion_ubigeo_desde_guia");
    detraccion_ubigeo_origen_codigo = texto("detraccion_ubigeo_origen_codigo");
    detraccion_ubigeo_destino_codigo = texto("detraccion_ubigeo_destino_codigo");
    detraccion_lugar_origen = texto("detraccion_lugar_origen");
    detraccion_lugar_destino = texto("detraccion_lugar_destino");
    detraccion_ubigeo_origen_etiqueta = texto("detraccion_ubigeo_origen_etiqueta");
    detraccion_ubigeo_destino_etiqueta = texto("detraccion_ubigeo_destino_etiqueta");
    forma_pago_tipo = texto("forma_pago_tipo");
    for (const QJsonValue &v : json::array(c.value(QStringLiteral("cuotas_pago")))) {
        if (v.isObject())
            cuotas_pago << ModeloCuotaPagoRegla::fromJson(v.toObject());
    }
    adelanto_monto = parseApiDecimal(c.value(QStringLiteral("adelanto_monto")));
    componentes.descripcion_glosa = literalComponenteDraft(c, "descripcion_glosa");
    componentes.item_catalogo = literalComponenteDraft(c, "item_catalogo");
    componentes.observaciones_texto = literalComponenteDraft(c, "observaciones_texto");
    componentes.ruta_en_observaciones = literalComponenteDraft(c, "ruta_en_observaciones");
    componentes.adelanto_observaciones = literalComponenteDraft(c, "adelanto_observaciones");
    componentes.detraccion = literalComponenteDraft(c, "detraccion");
    if (const std::optional<QString> modo = json::trimmedText(c.value(QStringLiteral("modo_emision_ui"))))
        modo_emision_ui = *modo;
}

ModeloFacturacionDraft ModeloFacturacionDraft::nuevo(const Cliente &cliente)
{
    // Only digits count, so separators in the number do not matter. Detraction is suggested for 11
    // digits that start with 20.
    QString digitos;
    for (const QChar ch : cliente.rucCliente) {
        if (ch.isDigit())
            digitos += ch;
    }
    const bool sugerida = digitos.size() == 11 && digitos.startsWith(QLatin1String("20"));
    ModeloFacturacionDraft d;
    d.sujeta_detraccion = sugerida;
    // Set together with the switch, because tipoOperacionEfectivo and toPayload need both to treat
    // the draft as subject to detraction.
    d.componentes.detraccion = sugerida;
    d.codigo_detraccion = FacturacionDetraccionCatalogo::codigoDefault();
    d.porcentaje_detraccion = FacturacionDetraccionCatalogo::porcentajePara(d.codigo_detraccion);
    return d;
}

ModeloFacturacionDraft ModeloFacturacionDraft::fromModelo(const ModeloFacturacion &modelo)
{
    // The order below matters in three places: the item type comes before the unit, the detraction
    // code before its default percentage, and the payment type and rules before the instalment
    // lines.
    const QJsonObject &c = modelo.configuracion;
    const auto texto = [&c](const char *clave) { return json::text(c.value(QLatin1String(clave))); };
    const auto noFalso = [&c](const char *clave) { return noEsFalsoDraft(c.value(QLatin1String(clave))); };
    // nullopt, rather than an empty object, tells inferIncluirObservacionesDraft that the
    // configuration has no components at all.
    const std::optional<QJsonObject> comps = c.value(QStringLiteral("componentes")).isObject()
                                                 ? std::optional(c.value(QStringLiteral("componentes")).toObject())
                                                 : std::nullopt;
    ModeloFacturacionDraft d;
    d.nombre_modelo = modelo.nombreModelo;
    d.es_predeterminado = modelo.esPredeterminado;
    d.plantilla_descripcion = glosaDesdeConfigDraft(c.value(QStringLiteral("plantilla_descripcion")));
    // Only a template without a saved type has it inferred from the rest of its configuration.
    d.tipo_item = presenteDraft(c, "tipo_item") ? FacturacionDetalleCatalogo::normalizarTipoItem(texto("tipo_item"))
                                                : FacturacionDetalleCatalogo::inferirTipoItemLegacy(c);
    d.unidad_medida = FacturacionDetalleCatalogo::normalizarUnidad(
        presenteDraft(c, "unidad_medida") ? texto("unidad_medida") : QStringLiteral("ZZ"), d.tipo_item);
    d.codigo_detraccion = FacturacionDetraccionCatalogo::normalizarCodigo(texto("codigo_detraccion"));
    // A saved 0 is kept, since it is a number; the catalogue's percentage is used only when no
    // number was stored.
    d.porcentaje_detraccion =
        numeroGuardadoDraft(c.value(QStringLiteral("porcentaje_detraccion")))
            .value_or(FacturacionDetraccionCatalogo::porcentajePara(d.codigo_detraccion));
    d.sujeta_detraccion = json::isTrue(c.value(QStringLiteral("sujeta_detraccion")));
    d.mostrar_flag_direccion_entrega = json::isTrue(c.value(QStringLiteral("mostrar_flag_direccion_entrega")));
    const QString literal = texto("detalle_item_literal").trimmed();
    d.detalle_item_literal = literal.isEmpty() ? std::nullopt : std::optional(literal);
    const QString observacion = texto("observacion_defecto");
    // Blank text becomes no observation, but other text is kept untrimmed; toPayload trims it on
    // saving.
    d.observacion_defecto = observacion.trimmed().isEmpty() ? std::nullopt : std::optional(observacion);
    d.tipo_operacion = presenteDraft(c, "tipo_operacion") ? texto("tipo_operacion") : QStringLiteral("0101");
    d.tipo_operacion_detraccion =
        presenteDraft(c, "tipo_operacion_detraccion") ? texto("tipo_operacion_detraccion") : QStringLiteral("1001");
    // These switches stay on unless stored as false, so a configuration without the keys shows
    // both guides and takes the route from the guide.
    d.incluir_documentos_relacionados = noFalso("incluir_documentos_relacionados");
    d.incluir_guia_remitente = noFalso("incluir_guia_remitente");
    d.incluir_guia_transportista = noFalso("incluir_guia_transportista");
    d.detraccion_ubigeo_desde_guia = noFalso("detraccion_ubigeo_desde_guia");
    d.mostrar_mto_neto_pendiente_pago = noFalso("mostrar_mto_neto_pendiente_pago");
    d.componentes.descripcion_glosa = compDraft(comps, "descripcion_glosa");
    d.componentes.item_catalogo = compDraft(comps, "item_catalogo");
    d.componentes.observaciones_texto = compDraft(comps, "observaciones_texto");
    d.componentes.ruta_en_observaciones = compDraft(comps, "ruta_en_observaciones");
    d.componentes.adelanto_observaciones = compDraft(comps, "adelanto_observaciones");
    d.componentes.detraccion = compDraft(comps, "detraccion");
    d.incluir_observaciones = inferIncluirObservacionesDraft(c, comps);
    // A saved accounts text wins over the flag. The flag alone brings in the default text, and
    // with neither the field is not touched.
    const QString cuentas = texto("plantilla_cuentas_cobro").trimmed();
    if (!cuentas.isEmpty())
        d.plantilla_cuentas_cobro = cuentas;
    else if (json::isTrue(c.value(QStringLiteral("incluir_cuentas_bancarias"))))
        d.plantilla_cuentas_cobro = plantillaCuentasCobroDefecto();
    d.detraccion_ubigeo_origen_codigo = texto("detraccion_ubigeo_origen_codigo");
    d.detraccion_ubigeo_destino_codigo = texto("detraccion_ubigeo_destino_codigo");
    d.detraccion_lugar_origen = texto("detraccion_lugar_origen");
    d.detraccion_lugar_destino = texto("detraccion_lugar_destino");
    d.detraccion_ubigeo_origen_etiqueta = texto("detraccion_ubigeo_origen_etiqueta");
    d.detraccion_ubigeo_destino_etiqueta = texto("detraccion_ubigeo_destino_etiqueta");
    // Only the exact text "Credito" means credit; a different spelling, a null or a missing key
    // falls back to cash.
    d.forma_pago_tipo = c.value(QStringLiteral("forma_pago_tipo")) == QJsonValue(QStringLiteral("Credito"))
                            ? QStringLiteral("Credito")
                            : QStringLiteral("Contado");
    d.cuotas_pago = ModeloCuotaPagoRegla::fromRawList(c.value(QStringLiteral("cuotas_pago")));
    d.adelanto_monto = numeroGuardadoDraft(c.value(QStringLiteral("adelanto_monto"))).value_or(Decimal());
    d.cuotas_credito.clear();
    d.modo_emision_manual = false;
    if (const std::optional<QString> modo = json::trimmedText(c.value(QStringLiteral("modo_emision_ui"))))
        d.modo_emision_ui = *modo;
    // Must come last: it reads the payment type and the rules set above and replaces the editing
    // lines.
    d.cargarCuotasUiDesdeReglas();
    return d;
}

ModeloFacturacionDraft ModeloFacturacionDraft::clonarDesde(const ModeloFacturacion &modelo)
{
    // The copy keeps the whole configuration; only the name changes and the default mark is
    // dropped, so a clone never starts as the client's default.
    ModeloFacturacionDraft d = fromModelo(modelo);
    d.nombre_modelo = nombreClon(modelo.nombreModelo);
    d.es_predeterminado = false;
    return d;
}

QString ModeloFacturacionDraft::nombreClon(const QString &nombre)
{
    // The prefix is not stacked: "Ruta sur" becomes "Copia de Ruta sur", and cloning that one
    // keeps the name as it is. A blank name becomes "Copia".
    const QString limpio = nombre.trimmed();
    if (limpio.isEmpty())
        return QStringLiteral("Copia");
    if (limpio.startsWith(QLatin1String("Copia de ")))
        return limpio;
    return QStringLiteral("Copia de ") + limpio;
}

// ---- static helpers ----

QString ModeloFacturacionDraft::inferirTipoComprobante(const QString &numeroDocumento)
{
    // Separators are dropped before counting. Eight digits, or 11 starting with 10, give "03"; 11
    // starting with 20 give "01", and so does whatever fits neither pattern, an empty number
    // included.
    QString digitos;
    for (const QChar c : numeroDocumento) {
        if (c.isDigit())
            digitos += c;
    }
    if (digitos.size() == 11 && digitos.startsWith(QLatin1String("20")))
        return QStringLiteral("01");
    if (digitos.size() == 8 || (digitos.size() == 11 && digitos.startsWith(QLatin1String("10"))))
        return QStringLiteral("03");
    return QStringLiteral("01");
}

QString ModeloFacturacionDraft::etiquetaTipoComprobanteCodigo(const QString &codigo)
{
    // Every code other than "03" is labelled "Factura", an unknown or empty one too.
    return codigo == QLatin1String("03") ? QStringLiteral("Boleta") : QStringLiteral("Factura");
}

QString ModeloFacturacionDraft::etiquetaFechaPagoModelo(int dias)
{
    // Day 0 and day 1 have their own wording; 30 gives "Emisión + 30 días".
    if (dias == 0)
        return QStringLiteral("Al emitir");
    if (dias == 1)
        return QStringLiteral("Emisión + 1 día");
    return QStringLiteral("Emisión + %1 días").arg(dias);
}

QString ModeloFacturacionDraft::tipoOperacionEfectivo() const
{
    // The switch and the component must both be on for the detraction operation to be chosen. They
    // can differ in a loaded draft until sincronizarComponentes copies the switch over the
    // component.
    return FacturacionOperacionCatalogo::efectivo(sujeta_detraccion && componentes.detraccion, tipo_operacion,
                                                  tipo_operacion_detraccion);
}

std::optional<QString> ModeloFacturacionDraft::ubigeoPersonalizadoPreview(const QString &codigo,
                                                                          const QString &etiqueta,
                                                                          const QString &lugar)
{
    // Blank parts are left out with their separator: a label "LIMA", no place and the code
    // "150101" give "LIMA · 150101". With nothing entered the result is nullopt, not an empty
    // text.
    QStringList partes;
    for (const QString &t : {etiqueta, lugar, codigo}) {
        if (!t.trimmed().isEmpty())
            partes << t.trimmed();
    }
    if (partes.isEmpty())
        return std::nullopt;
    return partes.join(QStringLiteral(" · "));
}

// ---- normalisation and body ----

void ModeloFacturacionDraft::sincronizarComponentes()
{
    // Makes the component flags follow the fields, overwriting what was loaded, and clears what
    // the current switches exclude. It changes the draft itself, so the cleared values do not
    // return when a switch is turned on again.
    componentes.detraccion = sujeta_detraccion;
    componentes.ruta_en_observaciones = false;
    if (incluir_observaciones) {
        componentes.observaciones_texto = !observacion_defecto.value_or(QString()).trimmed().isEmpty();
        // Tests the payment type itself, because the advance of a cash draft is only reset further
        // down.
        componentes.adelanto_observaciones = esCredito() && adelanto_monto > Decimal();
    } else {
        componentes.observaciones_texto = false;
        componentes.adelanto_observaciones = false;
        plantilla_cuentas_cobro.clear();
    }
    componentes.descripcion_glosa = !plantilla_descripcion.trimmed().isEmpty();
    componentes.item_catalogo = true;
    // Type before unit, since the unit is normalised against the type just settled.
    tipo_item = FacturacionDetalleCatalogo::normalizarTipoItem(tipo_item);
    unidad_medida = FacturacionDetalleCatalogo::normalizarUnidad(unidad_medida, tipo_item);
    // Cash has neither advance nor instalments. Going back to credit later therefore starts from
    // the single default line.
    if (!esCredito()) {
        adelanto_monto = Decimal();
        cuotas_pago.clear();
        cuotas_credito.clear();
    }
    // The two guide switches cannot outlive the general one, so a saved template never has a guide
    // on with related documents off.
    if (!incluir_documentos_relacionados) {
        incluir_guia_remitente = false;
        incluir_guia_transportista = false;
    }
    codigo_detraccion = FacturacionDetraccionCatalogo::normalizarCodigo(codigo_detraccion);
}

OrderedJsonObject ModeloFacturacionDraft::toPayload(qint64 idCliente)
{
    // Changes the draft before anything is written. The components go first, because they drop the
    // instalments of a cash draft; the rules are then rebuilt from the edited lines, so the body
    // reflects the latest edits.
    sincronizarComponentes();
    sincronizarCuotasPagoReglas();
    const bool s = sujeta_detraccion && componentes.detraccion;

    OrderedJsonObject comps;
    comps.insert(QStringLiteral("descripcion_glosa"), habilitadoDraft(componentes.descripcion_glosa));
    comps.insert(QStringLiteral("item_catalogo"), habilitadoDraft(componentes.item_catalogo));
    comps.insert(QStringLiteral("observaciones_texto"), habilitadoDraft(componentes.observaciones_texto));
    comps.insert(QStringLiteral("ruta_en_observaciones"), habilitadoDraft(componentes.ruta_en_observaciones));
    comps.insert(QStringLiteral("adelanto_observaciones"), habilitadoDraft(componentes.adelanto_observaciones));
    comps.insert(QStringLiteral("detraccion"), habilitadoDraft(componentes.detraccion));

    OrderedJsonObject c;
    c.insert(QStringLiteral("tipo_comprobante"), QStringLiteral("auto"));
    c.insert(QStringLiteral("tipo_item"), tipo_item);
    c.insert(QStringLiteral("tipo_operacion"), tipo_operacion);
    c.insert(QStringLiteral("tipo_operacion_detraccion"), tipo_operacion_detraccion);
    c.insert(QStringLiteral("componentes"), comps);
    c.insert(QStringLiteral("sujeta_detraccion"), s);
    // Without detraction the percentage goes out as 0 and the code as null, while the draft keeps
    // its own values for the editor.
    c.insert(QStringLiteral("porcentaje_detraccion"), s ? OrderedJsonValue(porcentaje_detraccion) : OrderedJsonValue(0));
    c.insert(QStringLiteral("codigo_detraccion"), s ? OrderedJsonValue(codigo_detraccion) : OrderedJsonValue(nullptr));
    c.insert(QStringLiteral("mostrar_mto_neto_pendiente_pago"), mostrar_mto_neto_pendiente_pago);
    c.insert(QStringLiteral("detraccion_ubigeo_desde_guia"), detraccion_ubigeo_desde_guia);
    // The six custom route keys are left out altogether when the route comes from the guide; the
    // draft still holds whatever was typed.
    if (!detraccion_ubigeo_desde_guia) {
        c.insert(QStringLiteral("detraccion_ubigeo_origen_codigo"), detraccion_ubigeo_origen_codigo);
        c.insert(QStringLiteral("detraccion_ubigeo_destino_codigo"), detraccion_ubigeo_destino_codigo);
        c.insert(QStringLiteral("detraccion_lugar_origen"), detraccion_lugar_origen);
        c.insert(QStringLiteral("detraccion_lugar_destino"), detraccion_lugar_destino);
        c.insert(QStringLiteral("detraccion_ubigeo_origen_etiqueta"), detraccion_ubigeo_origen_etiqueta);
        c.insert(QStringLiteral("detraccion_ubigeo_destino_etiqueta"), detraccion_ubigeo_destino_etiqueta);
    }
    c.insert(QStringLiteral("unidad_medida"), unidad_medida);
    if (modo_emision_ui && !modo_emision_ui->isEmpty())
        c.insert(QStringLiteral("modo_emision_ui"), *modo_emision_ui);
    // Trimmed before the cut, so leading spaces do not use up the 30 characters. A blank text is
    // sent as null.
    const QString literal = primerosCaracteresDraft(detalle_item_literal.value_or(QString()).trimmed(), 30);
    c.insert(QStringLiteral("detalle_item_literal"), literal.isEmpty() ? OrderedJsonValue(nullptr) : OrderedJsonValue(literal));
    c.insert(QStringLiteral("mostrar_flag_direccion_entrega"), mostrar_flag_direccion_entrega);
    // Written as an explicit key, so reading this template back does not go through the guessing
    // of inferIncluirObservacionesDraft.
    c.insert(QStringLiteral("incluir_observaciones"), incluir_observaciones);
    c.insert(QStringLiteral("incluir_documentos_relacionados"), incluir_documentos_relacionados);
    c.insert(QStringLiteral("incluir_guia_remitente"), incluir_guia_remitente);
    c.insert(QStringLiteral("incluir_guia_transportista"), incluir_guia_transportista);
    // The flag and the text agree: the text key is sent only when the flag is true, which needs
    // observations on and a non-blank text.
    const bool cuentas = incluir_observaciones && !plantilla_cuentas_cobro.trimmed().isEmpty();
    c.insert(QStringLiteral("incluir_cuentas_bancarias"), cuentas);
    if (cuentas)
        c.insert(QStringLiteral("plantilla_cuentas_cobro"), plantilla_cuentas_cobro.trimmed());
    c.insert(QStringLiteral("forma_pago_tipo"), esCredito() ? QStringLiteral("Credito") : QStringLiteral("Contado"));
    // A cash template still sends the key, with an empty list.
    OrderedJsonArray reglas;
    if (esCredito()) {
        for (const ModeloCuotaPagoRegla &r : std::as_const(cuotas_pago))
            reglas.append(r.toJson());
    }
    c.insert(QStringLiteral("cuotas_pago"), reglas);
    OrderedJsonArray lineas;
    // Saved as a list of trimmed lines without the blank ones, the form glosaDesdeConfigDraft
    // joins again. "A", an empty line and " B " become two entries, "A" and "B".
    for (const QString &linea : plantilla_descripcion.split(QLatin1Char('\n'))) {
        if (!linea.trimmed().isEmpty())
            lineas.append(linea.trimmed());
    }
    // The list is never sent empty: a blank glosa is saved as the default text, although its
    // component was marked off above.
    if (lineas.size() == 0)
        lineas.append(glosaDefecto());
    c.insert(QStringLiteral("plantilla_descripcion"), lineas);
    const QString observacion = observacion_defecto.value_or(QString()).trimmed();
    c.insert(QStringLiteral("observacion_defecto"),
             incluir_observaciones && componentes.observaciones_texto && !observacion.isEmpty()
                 ? OrderedJsonValue(observacion)
                 : OrderedJsonValue(nullptr));
    // The advance goes out only with observations on, since its component is switched off along
    // with them; otherwise 0 is sent.
    c.insert(QStringLiteral("adelanto_monto"),
             incluir_observaciones && componentes.adelanto_observaciones && adelanto_monto > Decimal()
                 ? OrderedJsonValue(adelanto_monto)
                 : OrderedJsonValue(0));

    OrderedJsonObject body;
    body.insert(QStringLiteral("id_cliente"), idCliente);
    body.insert(QStringLiteral("nombre_modelo"), nombre_modelo.trimmed());
    body.insert(QStringLiteral("es_predeterminado"), es_predeterminado);
    // Each save sends the template as active.
    body.insert(QStringLiteral("es_activo"), true);
    body.insert(QStringLiteral("configuracion"), c);
    return body;
}

// ---- instalments ----

int ModeloFacturacionDraft::numeroCuotas() const
{
    // An empty list counts as one instalment, the same number the default gives.
    return std::clamp(int(cuotas_credito.size()), 1, kMaxCuotas);
}

void ModeloFacturacionDraft::sincronizarCuotasPagoReglas()
{
    // Rebuilds the saved rules from the edited lines. Lines of 2000 at day 0 and no amount at day
    // 30 become a "monto" rule of 2000 and a "saldo" rule at day 30. Cash keeps no rules.
    if (!esCredito()) {
        cuotas_pago.clear();
        return;
    }
    // Repairs first, while cuotas_pago still holds the old rules: if there are no lines yet, they
    // are loaded from those rules before the list is replaced below.
    repararCuotasCreditoUi();
    if (cuotas_credito.isEmpty())
        asegurarCuotasCreditoDefaults();
    QList<ModeloCuotaPagoRegla> reglas;
    const qsizetype n = cuotas_credito.size();
    for (qsizetype i = 0; i < n; ++i) {
        const ModeloCuotaCreditoLinea &l = cuotas_credito.at(i);
        const int dias = std::clamp(l.dias, 0, kMaxDias);
        // The last rule carries no amount, as it takes whatever the earlier ones leave.
        if (i == n - 1)
            reglas << ModeloCuotaPagoRegla(dias, QStringLiteral("saldo"));
        else
            reglas << ModeloCuotaPagoRegla(dias, QStringLiteral("monto"), l.montoFijo.value_or(Decimal()));
    }
    cuotas_pago = reglas;
}

void ModeloFacturacionDraft::asegurarCuotasCreditoDefaults()
{
    // The line must be in place before the call below. That call repairs the lines, and finding
    // none, with no rules either, it would come back here without end.
    cuotas_credito = {ModeloCuotaCreditoLinea{0, std::nullopt}};
    sincronizarCuotasPagoReglas();
}

void ModeloFacturacionDraft::repararCuotasCreditoUi()
{
    if (!esCredito())
        return;
    // Existing rules are preferred over the default so that a loaded plan is not lost. Both
    // branches end with normalised lines, so returning here skips nothing.
    if (cuotas_credito.isEmpty()) {
        if (!cuotas_pago.isEmpty())
            cargarCuotasUiDesdeReglas();
        else
            asegurarCuotasCreditoDefaults();
        return;
    }
    for (qsizetype i = 0; i < cuotas_credito.size(); ++i) {
        const ModeloCuotaCreditoLinea &l = cuotas_credito.at(i);
        // Days out of range restart at 0 for the first line and 30 for the others, and normalising
        // then restores the order: 0, 60, -5 becomes 0, 60, 30 and finally 0, 60, 60.
        if (l.dias < 0 || l.dias > kMaxDias)
            cuotas_credito[i] = l.copyWith(i == 0 ? 0 : 30);
    }
    normalizarMontosCuotasCredito();
}

void ModeloFacturacionDraft::cargarCuotasUiDesdeReglas()
{
    // Without rules a credit draft gets its single default line, and a cash draft keeps its lines
    // as they are.
    if (cuotas_pago.isEmpty()) {
        if (esCredito())
            asegurarCuotasCreditoDefaults();
        return;
    }
    cuotas_credito.clear();
    // Days are brought into range here. An amount is taken only from a "monto" rule; a "saldo"
    // line stays without one because it is worked out from the rest.
    for (const ModeloCuotaPagoRegla &r : std::as_const(cuotas_pago)) {
        cuotas_credito << ModeloCuotaCreditoLinea{std::clamp(r.dias, 0, kMaxDias),
                                                  r.modo == QLatin1String("monto") ? r.valor : std::nullopt};
    }
    normalizarMontosCuotasCredito();
}

void ModeloFacturacionDraft::normalizarMontosCuotasCredito()
{
    const qsizetype n = cuotas_credito.size();
    if (n == 0)
        return;
    // A single instalment is the whole total, so it holds no amount of its own.
    if (n == 1) {
        cuotas_credito[0] = cuotas_credito.at(0).copyWithMontoNull();
        return;
    }
    // Each line before the last needs an amount, so a missing one becomes 0. The last is then
    // cleared, because it is the balance.
    for (qsizetype i = 0; i < n - 1; ++i) {
        if (!cuotas_credito.at(i).montoFijo)
            cuotas_credito[i] = cuotas_credito.at(i).copyWith(std::nullopt, [] { return std::optional(Decimal()); });
    }
    cuotas_credito[n - 1] = cuotas_credito.at(n - 1).copyWithMontoNull();
    // Goes forward so that a raised day carries on to the next lines: 0, 45, 30, 40 becomes 0, 45,
    // 45, 45. Equal days are allowed.
    for (qsizetype i = 1; i < n; ++i) {
        if (cuotas_credito.at(i).dias < cuotas_credito.at(i - 1).dias)
            cuotas_credito[i] = cuotas_credito.at(i).copyWith(cuotas_credito.at(i - 1).dias);
    }
}

void ModeloFacturacionDraft::setNumeroCuotas(int cantidad)
{
    // A request outside the range is brought to the nearest limit, so at least one line remains.
    const int n = std::clamp(cantidad, 1, kMaxCuotas);
    while (cuotas_credito.size() < n) {
        // New lines follow the last by 30 days: going from one line at day 0 to three gives 0, 30,
        // 60. A day that passes kMaxDias is brought back by the repair inside the sync below.
        const int dias = cuotas_credito.isEmpty() ? 0 : cuotas_credito.constLast().dias + 30;
        cuotas_credito << ModeloCuotaCreditoLinea{dias, std::nullopt};
    }
    while (cuotas_credito.size() > n)
        cuotas_credito.removeLast();
    // The last line has changed, so the amounts must be settled again: a former last line gets 0
    // when lines are added, and the new last one loses its amount when some are removed.
    normalizarMontosCuotasCredito();
    sincronizarCuotasPagoReglas();
}

void ModeloFacturacionDraft::setCuotaDias(int indice, int dias)
{
    // An index without a line is ignored and the rules stay as they were.
    if (indice < 0 || indice >= cuotas_credito.size())
        return;
    // An instalment cannot fall before the previous one. The upper limit uses max because
    // std::clamp needs its lower bound not to exceed its upper one.
    const int minimo = indice == 0 ? 0 : cuotas_credito.at(indice - 1).dias;
    cuotas_credito[indice] = cuotas_credito.at(indice).copyWith(std::clamp(dias, minimo, std::max(minimo, kMaxDias)));
    // Later lines are pushed forward but never pulled back: with 0, 30, 60, moving the second to
    // 75 gives 0, 75, 75, while moving it to 10 gives 0, 10, 60.
    for (qsizetype i = indice + 1; i < cuotas_credito.size(); ++i) {
        if (cuotas_credito.at(i).dias < cuotas_credito.at(i - 1).dias)
            cuotas_credito[i] = cuotas_credito.at(i).copyWith(cuotas_credito.at(i - 1).dias);
    }
    sincronizarCuotasPagoReglas();
}

void ModeloFacturacionDraft::setCuotaMonto(int indice, std::optional<Decimal> monto)
{
    const qsizetype n = cuotas_credito.size();
    // The last of several lines is the balance and takes no typed amount. With a single line the
    // call goes on, but the sync clears the amount again.
    if (indice < 0 || indice >= n || (indice == n - 1 && n >= 2))
        return;
    // Passing nullopt for the days keeps them, and the function hands over the amount even when it
    // is none; normalising then turns none into 0 on a line that is not the last.
    cuotas_credito[indice] = cuotas_credito.at(indice).copyWith(std::nullopt, [monto] { return monto; });
    sincronizarCuotasPagoReglas();
}
