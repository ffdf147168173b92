/*
 * Keeps a fixed table of billing modes and moves a draft between them by setting its mode, item
 * type and unit together. Item types and units pass through the detail catalogue's normalising
 * before they are compared, the type first because the unit's result depends on it. A draft is
 * either manual, with no stored mode, or guided, with a mode id stored. When neither says which
 * mode to show, the mode is worked out from type and unit by the first table row that accepts
 * them, so the table's order is part of the rules.
 */
#include "features/modules/facturacion/plantillas/domain/facturacion_modos.h"

#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"

namespace {

// These are compared directly with normalised item types in combinaCon, so they must stay spelled
// as normalizarTipoItem returns them.
const QString kServicioModos = QStringLiteral("servicio");
const QString kBienModos = QStringLiteral("bien");

QString tipoNormalModos(const QString &tipo)
{
    return FacturacionDetalleCatalogo::normalizarTipoItem(tipo);
}

// The type decides how the unit is normalised, so pass a type that is already normalised.
QString unidadNormalModos(const QString &unidad, const QString &tipo)
{
    return FacturacionDetalleCatalogo::normalizarUnidad(unidad, tipo);
}

} // namespace

// Built on the first call and kept for the whole run, so references and pointers into it stay
// valid. Row order matters to resolver. The last row, "otro", has no item type or default unit,
// which is what makes guiado() false for it.
const QList<FacturacionModo> &FacturacionModos::modos()
{
    static const QList<FacturacionModo> tabla{
        {QStringLiteral("viaje"), QStringLiteral("Por viaje"), QStringLiteral("local_shipping_outlined"), kServicioModos,
         QStringLiteral("ZZ"), {QStringLiteral("ZZ"), QStringLiteral("C62")}, false, QStringLiteral("Cant: 1"),
         QStringLiteral("Un viaje = cantidad 1"), QStringLiteral("Facturación por viaje / servicio"),
         QStringLiteral("Un viaje = cantidad 1. Facturás el importe total del servicio.")},
        {QStringLiteral("tonelada"), QStringLiteral("Por tonelada"), QStringLiteral("scale_outlined"), kServicioModos,
         QStringLiteral("TNE"), {QStringLiteral("TNE"), QStringLiteral("KGM"), QStringLiteral("GRM")}, true,
         QStringLiteral("Cant: peso"), QStringLiteral("Cantidad según peso (ton, kg o g)"),
         QStringLiteral("Facturación por peso"),
         QStringLiteral("La cantidad sale del peso del ticket. Servicio o Bien con unidad ton, kg o g.")},
        {QStringLiteral("hora"), QStringLiteral("Por hora"), QStringLiteral("access_time_outlined"), kServicioModos,
         QStringLiteral("HUR"), {QStringLiteral("HUR")}, false, QStringLiteral("Cant: hor"),
         QStringLiteral("Cantidad según horas del servicio"), QStringLiteral("Facturación por hora (HUR)"),
         QStringLiteral("La cantidad sale de las horas (total ÷ tarifa por hora del flete).")},
        {QStringLiteral("dia"), QStringLiteral("Por día"), QStringLiteral("today_outlined"), kServicioModos,
         QStringLiteral("DAY"), {QStringLiteral("DAY"), QStringLiteral("MON")}, false, QStringLiteral("Cant: día"),
         QStringLiteral("Cantidad según días o meses"), QStringLiteral("Facturación por día (DAY)"),
         QStringLiteral("La cantidad sale de los días o meses (total ÷ tarifa del flete).")},
        {QStringLiteral("bolsa"), QStringLiteral("Por bol/bulto"), QStringLiteral("inventory_2_outlined"), kBienModos,
         QStringLiteral("NIU"), {QStringLiteral("NIU"), QStringLiteral("PK"), QStringLiteral("BG")}, true,
         QStringLiteral("Cant: bolsas"), QStringLiteral("Cantidad según bolsas/bultos del ticket"),
         QStringLiteral("Facturación por bol / bulto"),
         QStringLiteral("La cantidad sale de las bolsas registradas en el ticket (cemento, sacos, etc.).")},
        {QStringLiteral("otro"), QStringLiteral("Otro"), QStringLiteral("tune_outlined"), std::nullopt, std::nullopt, {},
         false, QStringLiteral("Personalizado"), QStringLiteral("Tipo de ítem y unidad manual"),
         QStringLiteral("Facturación personalizada"),
         QStringLiteral("Elegí abajo el tipo de ítem y la unidad que necesites.")},
    };
    return tabla;
}

// The id must match exactly, case included. The pointer belongs to the static table: callers must
// not delete it, and must handle null for an unknown id.
const FacturacionModo *FacturacionModos::porId(const QString &id)
{
    for (const FacturacionModo &m : modos()) {
        if (m.id == id)
            return &m;
    }
    return nullptr;
}

// None means the id is unknown; "otro" is in the table and has a tooltip like the rest.
std::optional<QString> FacturacionModos::tooltipPara(const QString &id)
{
    const FacturacionModo *m = porId(id);
    return m ? std::optional(m->tooltip) : std::nullopt;
}

// The mode's own list wins, then its default unit alone. "otro" has neither and gives an empty
// list.
QStringList FacturacionModos::unidadesPermitidas(const FacturacionModo &modo)
{
    if (!modo.unidades.isEmpty())
        return modo.unidades;
    if (modo.unidadDefault)
        return {*modo.unidadDefault};
    return {};
}

// The weight and bag units are spelled out here as well as in the table and in combinaCon, so a
// change to them must be made in all three. Order counts: aplicarTipoEnModo falls back to the
// first entry.
QStringList FacturacionModos::unidadesSugeridasPara(const FacturacionModo &modo)
{
    if (modo.id == QLatin1String("tonelada"))
        return {QStringLiteral("TNE"), QStringLiteral("KGM"), QStringLiteral("GRM")};
    if (modo.id == QLatin1String("bolsa"))
        return {QStringLiteral("NIU"), QStringLiteral("PK"), QStringLiteral("BG")};
    return unidadesPermitidas(modo);
}

// Weight and bag modes look at the unit alone, so TNE fits "tonelada" for a service or a good. The
// other guided modes need both the item type and the unit to fit. "otro" accepts nothing, which
// leaves it as resolver's fallback.
bool FacturacionModos::combinaCon(const FacturacionModo &modo, const QString &tipoItem, const QString &unidad)
{
    if (!modo.guiado())
        return false;
    const QString tipo = tipoNormalModos(tipoItem);
    const QString u = unidadNormalModos(unidad, tipo);
    if (modo.id == QLatin1String("tonelada"))
        return QStringList{QStringLiteral("TNE"), QStringLiteral("KGM"), QStringLiteral("GRM")}.contains(u);
    // BX is accepted here but is not among the suggested units: a BX line resolves to "bolsa",
    // while applying that mode to it replaces BX with the default.
    if (modo.id == QLatin1String("bolsa"))
        return QStringList{QStringLiteral("NIU"), QStringLiteral("PK"), QStringLiteral("BG"), QStringLiteral("BX")}
            .contains(u);
    // Reading *modo.tipoItem is valid because the guiado() test above has passed.
    return tipo == *modo.tipoItem && unidadesPermitidas(modo).contains(unidadNormalModos(unidad, *modo.tipoItem));
}

// For example, a pair normalised to "servicio" and HUR is turned down by "viaje" and "tonelada"
// and gives "hora".
QString FacturacionModos::resolver(const QString &tipoItem, const QString &unidad)
{
    for (const FacturacionModo &m : modos()) {
        if (combinaCon(m, tipoItem, unidad))
            return m.id;
    }
    return QStringLiteral("otro");
}

// An unguided mode only marks the draft as manual and leaves its item type and unit as they were.
// A guided one overwrites the item type and keeps the unit only if the mode suggests it.
void FacturacionModos::aplicarEnDraft(ModeloFacturacionDraft &draft, const FacturacionModo &modo)
{
    if (!modo.guiado()) {
        draft.modo_emision_manual = true;
        draft.modo_emision_ui.reset();
        return;
    }
    draft.modo_emision_manual = false;
    draft.modo_emision_ui = modo.id;
    draft.tipo_item = *modo.tipoItem;
    // Must follow the new tipo_item, since the unit is normalised for that type. With "tonelada",
    // a unit that normalises to KGM stays, while HUR gives way to the default TNE.
    const QString actual = unidadNormalModos(draft.unidad_medida, draft.tipo_item);
    draft.unidad_medida = unidadesSugeridasPara(modo).contains(actual)
                              ? actual
                              : unidadNormalModos(*modo.unidadDefault, draft.tipo_item);
}

// Options come out in the mode's suggested order, not the catalogue's, and a code the catalogue
// lacks for that type is skipped. Only "tonelada" follows the caller's item type; other guided
// modes use their own. A mode with no item type gives an empty list.
QList<FacturacionUnidadOpcion> FacturacionModos::opcionesUnidadPara(const FacturacionModo &modo, const QString &tipoItem)
{
    if (!modo.tipoItem)
        return {};
    const QString tipo = modo.id == QLatin1String("tonelada") ? tipoNormalModos(tipoItem) : *modo.tipoItem;
    const QList<FacturacionUnidadOpcion> &catalogo = FacturacionDetalleCatalogo::unidadesParaTipo(tipo);
    QList<FacturacionUnidadOpcion> out;
    for (const QString &codigo : unidadesSugeridasPara(modo)) {
        for (const FacturacionUnidadOpcion &o : catalogo) {
            if (o.codigo == codigo) {
                out << o;
                break;
            }
        }
    }
    return out;
}

// The manual flag wins, then a stored mode id that is in the table, and only then the mode deduced
// from type and unit. A stored id that is no longer known falls through to the deduction.
QString FacturacionModos::modoUiId(const ModeloFacturacionDraft &draft)
{
    if (draft.modo_emision_manual)
        return QStringLiteral("otro");
    if (draft.modo_emision_ui && porId(*draft.modo_emision_ui))
        return *draft.modo_emision_ui;
    const QString tipo = tipoNormalModos(draft.tipo_item);
    return resolver(tipo, unidadNormalModos(draft.unidad_medida, tipo));
}

// Ignores the stored mode id: a draft with a guided mode still shows the manual block when its
// type and unit resolve to "otro".
bool FacturacionModos::mostrarEmisionManual(const ModeloFacturacionDraft &draft)
{
    const QString tipo = tipoNormalModos(draft.tipo_item);
    return draft.modo_emision_manual
           || resolver(tipo, unidadNormalModos(draft.unidad_medida, tipo)) == QLatin1String("otro");
}

// The unit is kept if the mode suggests it, else the mode's first unit is taken, else the type's
// default. Under "tonelada", a draft in NIU moves to TNE. An unknown modoId is stored all the same
// and takes the last path.
void FacturacionModos::aplicarTipoEnModo(ModeloFacturacionDraft &draft, const QString &modoId, const QString &tipo)
{
    const FacturacionModo *modo = porId(modoId);
    draft.modo_emision_manual = false;
    draft.modo_emision_ui = modoId;
    draft.tipo_item = tipoNormalModos(tipo);
    const QStringList sugeridas = modo ? unidadesSugeridasPara(*modo) : QStringList();
    const QString actual = unidadNormalModos(draft.unidad_medida, draft.tipo_item);
    if (sugeridas.contains(actual))
        draft.unidad_medida = actual;
    else if (!sugeridas.isEmpty())
        draft.unidad_medida = unidadNormalModos(sugeridas.first(), draft.tipo_item);
    else
        draft.unidad_medida = FacturacionDetalleCatalogo::unidadDefault(draft.tipo_item);
}

// Stores the unit without checking that the mode offers it; the caller must pass one of the mode's
// codes. The draft's item type is only read.
void FacturacionModos::aplicarUnidadEnModo(ModeloFacturacionDraft &draft, const QString &modoId, const QString &codigo)
{
    draft.modo_emision_manual = false;
    draft.modo_emision_ui = modoId;
    draft.unidad_medida = unidadNormalModos(codigo, tipoNormalModos(draft.tipo_item));
}

// The type is set before the unit is normalised again, because a unit carried over from the old
// type may need another form under the new one.
void FacturacionModos::aplicarTipoManual(ModeloFacturacionDraft &draft, const QString &tipo)
{
    draft.modo_emision_manual = true;
    draft.modo_emision_ui.reset();
    draft.tipo_item = tipoNormalModos(tipo);
    draft.unidad_medida = unidadNormalModos(draft.unidad_medida, draft.tipo_item);
}

// Normalises the type only to interpret the code; tipo_item itself is left as stored.
void FacturacionModos::aplicarUnidadManual(ModeloFacturacionDraft &draft, const QString &codigo)
{
    draft.modo_emision_manual = true;
    draft.modo_emision_ui.reset();
    draft.unidad_medida = unidadNormalModos(codigo, tipoNormalModos(draft.tipo_item));
}
