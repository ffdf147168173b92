/*
 * Sums expenses and purchase vouchers into a two-level tree, generic group and specific line, and
 * splits or merges such trees. An accumulator collects the sums in the order labels are first met,
 * and its totales() turns them into sorted plain values. agruparPorAmbito sorts expenses into
 * scopes and runs agrupar on each list, while fusionarGruposEgreso feeds finished trees back
 * through the same accumulator. The functions keep no state between calls.
 */
#include "features/modules/resultados/domain/egresos_generica_totales.h"

#include "core/api/json_readers.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"

#include <algorithm>
#include <vector>

namespace {

// The running sums of one label; insertion order kept by the owners' lists.
struct SumasEgreso
{
    QString etiqueta;
    Decimal comprometido;
    Decimal pagado;
    Decimal devengado;

    void sumar(Decimal c, Decimal p, Decimal d)
    {
        comprometido += c;
        pagado += p;
        devengado += d;
    }
};

// A group under construction: its own sums, its lines, and a hash from each label to the line's
// position in the vector. Positions are stored rather than pointers because the vector may move
// its elements as it grows.
struct GrupoEnCurso
{
    SumasEgreso sumas;
    std::vector<SumasEgreso> lineas;
    QHash<QString, qsizetype> lineaPorEtiqueta;

    // Finds the line or adds it with zero sums. The reference holds only until the next new label
    // is added, so use it at once.
    SumasEgreso &linea(const QString &etiqueta)
    {
        const auto it = lineaPorEtiqueta.constFind(etiqueta);
        if (it != lineaPorEtiqueta.constEnd())
            return lineas[std::size_t(*it)];
        // The size before the push is the new line's position: the third label gets 2. Swapping
        // these two steps would store an index one too high.
        lineaPorEtiqueta.insert(etiqueta, qsizetype(lineas.size()));
        lineas.push_back(SumasEgreso{etiqueta, {}, {}, {}});
        return lineas.back();
    }
};

// The same find-or-add scheme one level up, with groups in place of lines.
class ArbolEnCurso
{
public:
    // A reference from here may dangle once another new group is added; callers finish with one
    // group before asking for the next.
    GrupoEnCurso &grupo(const QString &etiqueta)
    {
        const auto it = m_porEtiqueta.constFind(etiqueta);
        if (it != m_porEtiqueta.constEnd())
            return m_grupos[std::size_t(*it)];
        m_porEtiqueta.insert(etiqueta, qsizetype(m_grupos.size()));
        m_grupos.push_back(GrupoEnCurso{SumasEgreso{etiqueta, {}, {}, {}}, {}, {}});
        return m_grupos.back();
    }

    // Lines, then groups, descending by committed amount; equal ones in the order first met.
    QList<GenericaEgresoTotales> totales() const
    {
        QList<GenericaEgresoTotales> out;
        out.reserve(qsizetype(m_grupos.size()));
        for (const GrupoEnCurso &g : m_grupos) {
            GenericaEgresoTotales t{g.sumas.etiqueta, g.sumas.comprometido, g.sumas.pagado, g.sumas.devengado, {}};
            for (const SumasEgreso &l : g.lineas)
                t.especificas.append(EspecificaEgresoTotales{l.etiqueta, l.comprometido, l.pagado, l.devengado, {}});
            std::stable_sort(t.especificas.begin(), t.especificas.end(),
                             [](const EspecificaEgresoTotales &a, const EspecificaEgresoTotales &b) {
                                 return a.comprometido > b.comprometido;
                             });
            out.append(std::move(t));
        }
        std::stable_sort(out.begin(), out.end(), [](const GenericaEgresoTotales &a, const GenericaEgresoTotales &b) {
            return a.comprometido > b.comprometido;
        });
        return out;
    }

private:
    std::vector<GrupoEnCurso> m_grupos;
    QHash<QString, qsizetype> m_porEtiqueta;
};

QString normalizadoEgreso(const QString &texto)
{
    // Makes comparisons ignore case and outer spaces, so " Compra " matches "compra".
    return texto.trimmed().toLower();
}

// The expense's own text when it has one, else the catalogue's; trimmed, the fallback when empty.
QString etiquetaConCatalogo(const std::optional<QString> &propio, const std::optional<QString> &catalogo,
                            const QString &sinEtiqueta)
{
    const QString texto = (propio ? *propio : catalogo.value_or(QString())).trimmed();
    return texto.isEmpty() ? sinEtiqueta : texto;
}

// Null when the expense has no concept id or the catalogue lacks it. Otherwise the pointer leads
// into the caller's hash and is good only while that hash lives unchanged.
const Economico *conceptoDe(const GastoPendiente &gasto, const CatalogoEconomicos &economicos)
{
    if (!gasto.idEconomico)
        return nullptr;
    const auto it = economicos.constFind(*gasto.idEconomico);
    return it == economicos.constEnd() ? nullptr : &*it;
}

bool ausenteONulo(const QJsonValue &v)
{
    // A missing key reads as undefined and an explicit JSON null as null; both count as no value.
    return v.isUndefined() || v.isNull();
}

} // namespace

QString GenericaEgresoTotales::labelGenericaGasto(const GastoPendiente &gasto, const CatalogoEconomicos &economicos)
{
    const Economico *e = gasto.economicoGenerica ? nullptr : conceptoDe(gasto, economicos);
    return etiquetaConCatalogo(gasto.economicoGenerica, e ? e->generica : std::nullopt,
                               QStringLiteral("Sin genérica"));
}

QString GenericaEgresoTotales::labelEspecificaGasto(const GastoPendiente &gasto, const CatalogoEconomicos &economicos)
{
    const Economico *e = gasto.economicoEspecifica ? nullptr : conceptoDe(gasto, economicos);
    return etiquetaConCatalogo(gasto.economicoEspecifica, e ? e->especifica : std::nullopt,
                               QStringLiteral("Sin específica"));
}

bool GenericaEgresoTotales::comprobanteCompraEnMes(const QJsonObject &comprobante, const std::optional<QString> &mes)
{
    // Returns before the direction and state tests, so without a month sales and voided vouchers
    // pass too.
    if (!mes || mes->isEmpty())
        return true;
    const QJsonValue sentido = comprobante.value(QStringLiteral("sentido"));
    // A voucher that gives no direction counts as a purchase.
    const QString sentidoTexto = ausenteONulo(sentido) ? QStringLiteral("compra") : json::text(sentido);
    if (normalizadoEgreso(sentidoTexto) != QLatin1String("compra"))
        return false;
    if (normalizadoEgreso(json::text(comprobante.value(QStringLiteral("estado")))) == QLatin1String("anulado"))
        return false;
    QJsonValue fecha = comprobante.value(QStringLiteral("fecha_emision"));
    // Only an absent or null issue date falls back to the creation date; a blank one does not.
    if (ausenteONulo(fecha))
        fecha = comprobante.value(QStringLiteral("fecha_creacion"));
    const QString texto = json::text(fecha).trimmed();
    // The month is matched as a text prefix: with "2024-05", "2024-05-17" passes and "2024-06-01"
    // does not. Dates shorter than seven characters are refused whatever the month.
    return texto.size() >= 7 && texto.startsWith(*mes);
}

bool GenericaEgresoTotales::esGastoEventual(const GastoPendiente &gasto)
{
    return normalizadoEgreso(gasto.tipoGasto) == QLatin1String("eventual");
}

bool GenericaEgresoTotales::esAmbitoAdministrativo(const GastoPendiente &gasto)
{
    return normalizadoEgreso(gasto.economicoAmbito) == QLatin1String("administrativo");
}

QList<GenericaEgresoTotales> GenericaEgresoTotales::agrupar(const QList<QJsonObject> &comprobantes,
                                                            const CatalogoEconomicos &economicos,
                                                            const QList<GastoPendiente> &gastos,
                                                            const std::optional<QString> &mes,
                                                            const ExclusionGastoEconomico &excluirGasto)
{
    // The vouchers are filtered once here, since the loop below goes through them again for each
    // expense it keeps.
    QList<QJsonObject> delMes;
    for (const QJsonObject &c : comprobantes) {
        if (comprobanteCompraEnMes(c, mes))
            delMes.append(c);
    }
    const Decimal cero;
    ArbolEnCurso arbol;
    for (const GastoPendiente &g : gastos) {
        const Economico *concepto = conceptoDe(g, economicos);
        // An empty function excludes nothing. A given one must accept null, which it gets for
        // expenses without a catalogue concept.
        if (excluirGasto && excluirGasto(concepto))
            continue;
        // Skipped only when neither amount is positive: total 0 with 50 paid stays. A skipped
        // expense adds no accrued amount either, even if vouchers refer to it.
        if (g.montoTotal <= cero && g.pagado <= cero)
            continue;
        Decimal devengado;
        for (const QJsonObject &c : delMes)
            devengado += fiscalAtribuibleComprobanteAGastoCanonico(c, g.idGasto);
        GrupoEnCurso &grupo = arbol.grupo(labelGenericaGasto(g, economicos));
        // Group and line receive the same three amounts, which keeps a group's sums equal to the
        // sum of its lines.
        grupo.sumas.sumar(g.montoTotal, g.pagado, devengado);
        grupo.linea(labelEspecificaGasto(g, economicos)).sumar(g.montoTotal, g.pagado, devengado);
    }
    return arbol.totales();
}

QList<AmbitoEgresoTotales> GenericaEgresoTotales::agruparPorAmbito(const QList<QJsonObject> &comprobantes,
                                                                   const CatalogoEconomicos &economicos,
                                                                   const QList<GastoPendiente> &gastos,
                                                                   const std::optional<QString> &mes,
                                                                   bool separarEventuales)
{
    QList<GastoPendiente> operativos;
    QList<GastoPendiente> eventuales;
    QList<GastoPendiente> administrativos;
    for (const GastoPendiente &g : gastos) {
        // The administrative test comes first, so an expense that is both administrative and
        // eventual lands in one list only. Without separation, eventual expenses fall through to
        // the operating list.
        if (esAmbitoAdministrativo(g))
            administrativos.append(g);
        else if (separarEventuales && esGastoEventual(g))
            eventuales.append(g);
        else
            operativos.append(g);
    }
    const ExclusionGastoEconomico sinCargasEmpleador = [](const Economico *e) { return economicoEnCargasEmpleador(e); };
    QList<AmbitoEgresoTotales> out;
    const auto agregar = [&](EgresoAmbitoClave clave, const QList<GastoPendiente> &lista) {
        if (lista.isEmpty())
            return;
        QList<GenericaEgresoTotales> grupos = agrupar(comprobantes, economicos, lista, mes, sinCargasEmpleador);
        // A list with expenses can still give no groups, when each one is excluded or has no
        // positive amount; the scope is then left out.
        if (grupos.isEmpty())
            return;
        Decimal total;
        for (const GenericaEgresoTotales &g : grupos)
            total += g.comprometido;
        out.append(AmbitoEgresoTotales{clave, total, std::move(grupos)});
    };
    // The order of these calls is the order of the scopes in the result.
    agregar(EgresoAmbitoClave::operativo, operativos);
    if (separarEventuales)
        agregar(EgresoAmbitoClave::eventual, eventuales);
    agregar(EgresoAmbitoClave::administrativo, administrativos);
    return out;
}

QList<GenericaEgresoTotales> fusionarGruposEgreso(const QList<GenericaEgresoTotales> &grupos)
{
    ArbolEnCurso arbol;
    for (const GenericaEgresoTotales &g : grupos) {
        GrupoEnCurso &grupo = arbol.grupo(g.generica);
        // Groups of 100 and 50 with the same label become one of 150. The group's sums come from
        // the incoming groups, not from their lines, and the order is worked out anew from the
        // merged amounts.
        grupo.sumas.sumar(g.comprometido, g.pagado, g.devengado);
        for (const EspecificaEgresoTotales &l : g.especificas)
            grupo.linea(l.especifica).sumar(l.comprometido, l.pagado, l.devengado);
    }
    return arbol.totales();
}
