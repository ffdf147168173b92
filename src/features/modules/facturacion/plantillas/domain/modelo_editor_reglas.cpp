/*
 * Holds the decisions behind the template editor as free functions that read or change a draft
 * passed in by the caller. The optional sections have no state of their own: whether one is on is
 * read from the draft's fields, and turning it on or off rewrites those fields along with the
 * component flags tied to them. Other functions turn field text into draft values, place tokens,
 * and sort or describe models and clients for lists. Since text and flags are stored apart,
 * changes should go through these functions to keep them in step.
 */
#include "features/modules/facturacion/plantillas/domain/modelo_editor_reglas.h"

#include "core/formatting/number_field_rule.h"
#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"

#include <QRegularExpression>

#include <algorithm>

// The switch has no default, so compilers can warn when a new panel is left out; the empty text
// after it covers a value outside the enum.
QString tituloModeloEditorPanel(ModeloEditorPanel panel)
{
    switch (panel) {
    case ModeloEditorPanel::general:
        return QStringLiteral("Cliente y emisión");
    case ModeloEditorPanel::detalle:
        return QStringLiteral("Detalle del comprobante");
    case ModeloEditorPanel::complementos:
        return QStringLiteral("Opciones adicionales");
    }
    return {};
}

namespace modelo_complemento {

// The list is built once and lives for the whole run, so the returned reference can be kept.
const QList<ModeloComplementoOpcion> &todas()
{
    static const QList<ModeloComplementoOpcion> opciones{
        ModeloComplementoOpcion::credito, ModeloComplementoOpcion::documentos, ModeloComplementoOpcion::detraccion,
        ModeloComplementoOpcion::observaciones, ModeloComplementoOpcion::direccionEntrega};
    return opciones;
}

QString etiqueta(ModeloComplementoOpcion opcion)
{
    switch (opcion) {
    case ModeloComplementoOpcion::credito:
        return QStringLiteral("Crédito");
    case ModeloComplementoOpcion::documentos:
        return QStringLiteral("Documentos");
    case ModeloComplementoOpcion::detraccion:
        return QStringLiteral("Detracción");
    case ModeloComplementoOpcion::observaciones:
        return QStringLiteral("Observaciones");
    case ModeloComplementoOpcion::direccionEntrega:
        return QStringLiteral("Entrega");
    }
    return {};
}

QString icono(ModeloComplementoOpcion opcion)
{
    switch (opcion) {
    case ModeloComplementoOpcion::credito:
        return QStringLiteral("calendar_month_outlined");
    case ModeloComplementoOpcion::documentos:
        return QStringLiteral("link_outlined");
    case ModeloComplementoOpcion::detraccion:
        return QStringLiteral("account_balance_outlined");
    case ModeloComplementoOpcion::observaciones:
        return QStringLiteral("notes_outlined");
    case ModeloComplementoOpcion::direccionEntrega:
        return QStringLiteral("location_on_outlined");
    }
    return {};
}

// Only delivery differs from its short label "Entrega". The longer text is also one of the two
// titles indicePreviewPara treats as equal, so change both together.
QString tituloSeccion(ModeloComplementoOpcion opcion)
{
    return opcion == ModeloComplementoOpcion::direccionEntrega ? QStringLiteral("Dirección de entrega")
                                                               : etiqueta(opcion);
}

QString iconoSeccion(ModeloComplementoOpcion opcion)
{
    return icono(opcion);
}

// Credit is recognised by the exact text "Credito", without an accent, which is what activate
// writes; another spelling reads as off.
bool isActive(const ModeloFacturacionDraft &d, ModeloComplementoOpcion opcion)
{
    switch (opcion) {
    case ModeloComplementoOpcion::credito:
        return d.forma_pago_tipo == QLatin1String("Credito");
    case ModeloComplementoOpcion::documentos:
        return d.incluir_documentos_relacionados;
    case ModeloComplementoOpcion::detraccion:
        return d.sujeta_detraccion;
    case ModeloComplementoOpcion::observaciones:
        return d.incluir_observaciones;
    case ModeloComplementoOpcion::direccionEntrega:
        return d.mostrar_flag_direccion_entrega;
    }
    return false;
}

// Meant for a section that is off, as tap ensures: calling it again for credit would wipe the
// advance, and for documents it would switch the sender guide back on.
void activate(ModeloFacturacionDraft &d, ModeloComplementoOpcion opcion)
{
    switch (opcion) {
    case ModeloComplementoOpcion::credito:
        d.forma_pago_tipo = QStringLiteral("Credito");
        // An advance does not carry over into credit. Its flag in the observations goes with it,
        // so the component is not left on for an amount just reset.
        d.adelanto_monto = Decimal();
        d.componentes.adelanto_observaciones = false;
        d.asegurarCuotasCreditoDefaults();
        break;
    case ModeloComplementoOpcion::documentos:
        d.incluir_documentos_relacionados = true;
        // One guide is switched on by default because modeloPreviewFlags shows documents only when
        // at least one is included; without it the section would be on but absent from the
        // preview.
        d.incluir_guia_remitente = true;
        break;
    case ModeloComplementoOpcion::detraccion:
        d.sujeta_detraccion = true;
        d.componentes.detraccion = true;
        break;
    case ModeloComplementoOpcion::observaciones:
        d.incluir_observaciones = true;
        break;
    case ModeloComplementoOpcion::direccionEntrega:
        d.mostrar_flag_direccion_entrega = true;
        break;
    }
}

// Turning a section off also discards some of its data, so off and on again is not always a return
// to the same draft: instalments and the fixed observation are lost.
void deactivate(ModeloFacturacionDraft &d, ModeloComplementoOpcion opcion)
{
    switch (opcion) {
    case ModeloComplementoOpcion::credito:
        d.forma_pago_tipo = QStringLiteral("Contado");
        d.adelanto_monto = Decimal();
        d.componentes.adelanto_observaciones = false;
        d.cuotas_credito.clear();
        d.cuotas_pago.clear();
        break;
    case ModeloComplementoOpcion::documentos:
        d.incluir_documentos_relacionados = false;
        d.incluir_guia_remitente = false;
        d.incluir_guia_transportista = false;
        break;
    case ModeloComplementoOpcion::detraccion:
        // Only the two flags change. The code, percentage and route fields stay, so they are still
        // there if the section is turned on again.
        d.sujeta_detraccion = false;
        d.componentes.detraccion = false;
        break;
    case ModeloComplementoOpcion::observaciones:
        d.incluir_observaciones = false;
        // The fixed text and the collection accounts are dropped with the section, and the
        // component flags that would print in it are cleared too.
        d.observacion_defecto.reset();
        d.plantilla_cuentas_cobro.clear();
        d.componentes.observaciones_texto = false;
        d.componentes.adelanto_observaciones = false;
        break;
    case ModeloComplementoOpcion::direccionEntrega:
        d.mostrar_flag_direccion_entrega = false;
        break;
    }
}

// An inactive section is turned on and selected. An active one that is not selected is only
// selected, its data untouched. An active and selected one is turned off and the selection becomes
// none. So switching off an active section that is not in view takes two taps.
std::optional<ModeloComplementoOpcion> tap(ModeloFacturacionDraft &draft, ModeloComplementoOpcion opcion,
                                           std::optional<ModeloComplementoOpcion> seleccionada)
{
    const bool activa = isActive(draft, opcion);
    if (activa && seleccionada == opcion) {
        deactivate(draft, opcion);
        return std::nullopt;
    }
    if (!activa)
        activate(draft, opcion);
    return opcion;
}

} // namespace modelo_complemento

ModeloPreviewFlags modeloPreviewFlags(const ModeloFacturacionDraft &d)
{
    ModeloPreviewFlags f;
    f.direccionEntrega = d.mostrar_flag_direccion_entrega;
    f.observaciones = d.incluir_observaciones;
    // Stricter than isActive: with both guides off there is nothing to list, so the preview leaves
    // the section out even if its own flag is on.
    f.documentos = d.incluir_documentos_relacionados && (d.incluir_guia_remitente || d.incluir_guia_transportista);
    f.detraccion = d.sujeta_detraccion;
    f.credito = d.forma_pago_tipo == QLatin1String("Credito");
    return f;
}

// An exact title wins. Failing that, the two delivery titles stand for each other: looking for
// "Dirección de entrega" in {"Cliente", "Lugar de entrega"} gives 1. Other titles not found give
// -1.
int indicePreviewPara(const QStringList &titulos, const QString &titulo)
{
    const int exacto = int(titulos.indexOf(titulo));
    if (exacto >= 0)
        return exacto;
    const QString direccion = QStringLiteral("Dirección de entrega");
    const QString lugar = QStringLiteral("Lugar de entrega");
    if (titulo != direccion && titulo != lugar)
        return -1;
    for (int i = 0; i < titulos.size(); ++i)
        if (titulos.at(i) == direccion || titulos.at(i) == lugar)
            return i;
    return -1;
}

// Replaces the current selection, else the remembered one, else appends at the end. With "Hola
// mundo", selection 5 to 10 and token "{x}", the text becomes "Hola {x}" and the cursor lands at
// 8, just after the token.
ModeloInsercion insertarTokenModelo(const QString &texto, ModeloSeleccion actual, ModeloSeleccion recordada,
                                    const QString &token)
{
    const int largo = int(texto.size());
    int inicio = largo;
    int fin = largo;
    if (actual.valida()) {
        inicio = actual.start;
        fin = actual.end;
    } else if (recordada.valida()) {
        inicio = recordada.start;
        fin = recordada.end;
    }
    // Puts a selection given backwards in order, which the clamping below relies on.
    if (fin < inicio)
        std::swap(inicio, fin);
    // A remembered selection may be older than the text: 8 to 12 in a text of 5 becomes 5 to 5, a
    // plain append. The start is clamped first because it is the lower bound for the end.
    inicio = std::clamp(inicio, 0, largo);
    fin = std::clamp(fin, inicio, largo);
    ModeloInsercion r;
    r.texto = texto.left(inicio) + token + texto.mid(fin);
    r.cursor = inicio + int(token.size());
    return r;
}

QString mensajeErrorGuardarModelo(const QString &textoFallo)
{
    static const QRegularExpression exception(QStringLiteral("^Exception:\\s*"));
    static const QRegularExpression estado(QStringLiteral("^\\[\\d+\\]\\s*"));
    QString texto = textoFallo;
    // This prefix must go first, since the status pattern matches only at the start: "Exception:
    // [500] Error interno" ends as "Error interno".
    texto.remove(exception);
    const QString minusculas = texto.toLower();
    // One marker anywhere in the lowercased text is enough to show the duplicate-name message. The
    // markers must be lowercase to match.
    for (const char *marca : {"duplicate", "unique", "nombre_modelo", "ya existe un modelo con ese nombre"})
        if (minusculas.contains(QLatin1String(marca)))
            return QStringLiteral("Ya existe un modelo con ese nombre. Cambia el nombre e intenta de nuevo.");
    return texto.remove(estado);
}

// The text is stored as typed, spaces included; trimming only decides whether the component counts
// as filled.
void aplicarGlosaModelo(ModeloFacturacionDraft &d, const QString &glosa)
{
    d.plantilla_descripcion = glosa;
    d.componentes.descripcion_glosa = !glosa.trimmed().isEmpty();
}

// Blank text is stored as no value rather than as an empty string, so the optional and the
// component flag always agree here. Other text keeps its outer spaces.
void aplicarObservacionFijaModelo(ModeloFacturacionDraft &d, const QString &observacion)
{
    const bool conTexto = !observacion.trimmed().isEmpty();
    d.observacion_defecto = conTexto ? std::optional<QString>(observacion) : std::nullopt;
    d.componentes.observaciones_texto = conTexto;
}

// Goes through the two helpers above instead of setting the fields directly, so that their
// component flags follow the text. The payment rules are synchronised last, once the texts are in
// the draft.
void sincronizarDraftDesdeCampos(ModeloFacturacionDraft &d, const QString &nombre, const QString &glosa,
                                 const QString &observacion, const QString &cuentas)
{
    d.nombre_modelo = nombre;
    aplicarGlosaModelo(d, glosa);
    aplicarObservacionFijaModelo(d, observacion);
    d.plantilla_cuentas_cobro = cuentas;
    d.sincronizarCuotasPagoReglas();
}

void aplicarGuiaRelacionada(ModeloFacturacionDraft &d, bool remitente, bool valor)
{
    if (remitente)
        d.incluir_guia_remitente = valor;
    else
        d.incluir_guia_transportista = valor;
    // The section is on while either guide is: with both on, clearing one leaves it on, and
    // clearing the second turns it off. Setting either guide turns it on.
    d.incluir_documentos_relacionados = valor || (remitente ? d.incluir_guia_transportista : d.incluir_guia_remitente);
}

// Codes, places and labels of both ends go together, so no label is left describing a code that is
// gone.
void limpiarUbigeosPersonalizadosModelo(ModeloFacturacionDraft &d)
{
    d.detraccion_ubigeo_origen_codigo.clear();
    d.detraccion_ubigeo_destino_codigo.clear();
    d.detraccion_lugar_origen.clear();
    d.detraccion_lugar_destino.clear();
    d.detraccion_ubigeo_origen_etiqueta.clear();
    d.detraccion_ubigeo_destino_etiqueta.clear();
}

// Choosing a code replaces the percentage with the catalogue's, including one typed by hand. A
// code that needs no route locations also returns to taking them from the guide and drops the
// custom ones; a code that needs them leaves both as they are.
void aplicarCodigoDetraccionModelo(ModeloFacturacionDraft &d, const QString &codigo)
{
    d.codigo_detraccion = codigo;
    d.porcentaje_detraccion = FacturacionDetraccionCatalogo::porcentajePara(codigo);
    if (!FacturacionDetraccionCatalogo::requiereUbigeosRuta(codigo)) {
        d.detraccion_ubigeo_desde_guia = true;
        limpiarUbigeosPersonalizadosModelo(d);
    }
}

// Which texts are acceptable is decided by the catalogue's rule alone. None marks a failed
// reading, so a caller can tell it from a value of zero.
std::optional<Decimal> leerPorcentajeDetraccionModelo(const QString &texto)
{
    const NumberFieldReading lectura = readMontoField(texto, FacturacionDetraccionCatalogo::reglaPorcentaje());
    if (!lectura.ok())
        return std::nullopt;
    return lectura.value;
}

QString textoPorcentajeModelo(Decimal porcentaje)
{
    // Whole values leave here because the trimming below would turn "10.0000" into "10." with a
    // dangling point. A value such as 12.5 goes on as "12.5000" and ends as "12.5".
    if (porcentaje.units() % Decimal::kUnitsPerOne == 0)
        return QString::number(porcentaje.units() / Decimal::kUnitsPerOne);
    QString texto = porcentaje.toString(4);
    while (texto.endsWith(QLatin1Char('0')))
        texto.chop(1);
    return texto;
}

// Each client's models come out sorted by name without regard to case, equal names in their input
// order. The hash itself gives no order among clients.
QHash<qint64, QList<ModeloFacturacion>> agruparModelosPorCliente(const QList<ModeloFacturacion> &modelos)
{
    QHash<qint64, QList<ModeloFacturacion>> grupos;
    for (const ModeloFacturacion &m : modelos)
        grupos[m.idCliente].append(m);
    for (auto it = grupos.begin(); it != grupos.end(); ++it) {
        QList<ModeloFacturacion> &grupo = it.value();
        if (grupo.size() < 2)
            continue;
        // Sorts pairs of lowercased name and index, so each name is lowercased once and the models
        // are copied only when the order is known.
        QList<std::pair<QString, int>> claves;
        claves.reserve(grupo.size());
        for (int i = 0; i < grupo.size(); ++i)
            claves.append({grupo.at(i).nombreModelo.toLower(), i});
        // Compares by character code, not by the user's language, so a name starting with "á" or
        // "ñ" comes after "z". The stable sort is what keeps equal names in input order.
        std::stable_sort(claves.begin(), claves.end(),
                         [](const auto &a, const auto &b) { return QString::compare(a.first, b.first) < 0; });
        QList<ModeloFacturacion> ordenado;
        ordenado.reserve(grupo.size());
        for (const auto &c : claves)
            ordenado.append(grupo.at(c.second));
        grupo = std::move(ordenado);
    }
    return grupos;
}

// Zero and negative counts share one text; 1 gives "1 modelo" and 3 gives "3 modelos".
QString textoConteoModelos(int cantidad)
{
    if (cantidad <= 0)
        return QStringLiteral("Sin modelos");
    return QString::number(cantidad) + QStringLiteral(" modelo") + (cantidad == 1 ? QString() : QStringLiteral("s"));
}

// Reads a stored configuration leniently: a missing or ill-typed value falls back to a default
// instead of failing, so one odd template does not break its tile.
ModeloTileDatos modeloTileDatos(const QJsonObject &c)
{
    ModeloTileDatos datos;
    const QJsonValue unidad = c.value(QStringLiteral("unidad_medida"));
    // A unit that is missing or not text counts as ZZ, but an empty text stays empty. Uppercasing
    // lets "kgm" be looked up as "KGM".
    const QString codigo = (unidad.isString() ? unidad.toString() : QStringLiteral("ZZ")).toUpper();
    const QString tipo = FacturacionDetalleCatalogo::inferirTipoItemLegacy(c);
    // A code not found for the inferred item type leaves the tile's unit at its initial value.
    if (const std::optional<FacturacionUnidadOpcion> opcion = FacturacionDetalleCatalogo::buscarUnidad(codigo, tipo))
        datos.unidad = opcion->nombre();
    const QJsonValue detraccion = c.value(QStringLiteral("sujeta_detraccion"));
    // Only a JSON true counts; a 1 or the text "true" reads as no.
    datos.detraccion = detraccion.isBool() && detraccion.toBool();
    const QJsonValue forma = c.value(QStringLiteral("forma_pago_tipo"));
    datos.credito = forma.isString() && forma.toString() == QLatin1String("Credito");
    return datos;
}

// Keeps active clients whose name or RUC contains the search, ignoring case and outer spaces; a
// blank search keeps every active client. The result holds copies, sorted by name.
QList<Cliente> clientesActivosParaClonar(const QList<Cliente> &clientes, const QString &busqueda)
{
    const QString q = busqueda.trimmed().toLower();
    // The pointers refer to the caller's list, which must not change during the call; clients are
    // copied only after sorting.
    QList<std::pair<QString, const Cliente *>> filas;
    for (const Cliente &c : clientes) {
        if (!c.esActivo)
            continue;
        const QString nombre = c.displayName().toLower();
        if (!q.isEmpty() && !nombre.contains(q) && !c.rucCliente.toLower().contains(q))
            continue;
        filas.append({nombre, &c});
    }
    std::stable_sort(filas.begin(), filas.end(),
                     [](const auto &a, const auto &b) { return QString::compare(a.first, b.first) < 0; });
    QList<Cliente> r;
    r.reserve(filas.size());
    for (const auto &f : filas)
        r.append(*f.second);
    return r;
}

// A clone wins over new: with both flags set the title is still "Clonar modelo".
// textoGuardarModelo follows the same order, so title and button agree.
QString tituloEditorModelo(bool esClon, bool esNuevo)
{
    if (esClon)
        return QStringLiteral("Clonar modelo");
    return esNuevo ? QStringLiteral("Nuevo modelo") : QStringLiteral("Editar modelo");
}

QString textoGuardarModelo(bool esClon, bool esNuevo)
{
    if (esClon)
        return QStringLiteral("Guardar copia");
    return esNuevo ? QStringLiteral("Crear modelo") : QStringLiteral("Guardar cambios");
}

// Builds a key such as "12|new|false" or "12|7|true". The separator keeps client 1 with model 23
// apart from client 12 with model 3.
QString claveEditorModelo(qint64 idCliente, std::optional<qint64> idModelo, bool conDraft)
{
    return QString::number(idCliente) + QLatin1Char('|') +
           (idModelo ? QString::number(*idModelo) : QStringLiteral("new")) + QLatin1Char('|') +
           (conDraft ? QStringLiteral("true") : QStringLiteral("false"));
}

// The draft is tested first, so a save that has both a draft and a model is reported as a clone.
QString textoModeloGuardado(bool conDraft, bool conModelo)
{
    if (conDraft)
        return QStringLiteral("Modelo clonado");
    return conModelo ? QStringLiteral("Modelo actualizado") : QStringLiteral("Modelo guardado");
}
