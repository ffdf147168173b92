/*
 * Works out which selection keys have to change together when one row of the listing is ticked.
 * The ticked row's own key comes first; keys of other rows on its payment join only when each test
 * along the way passes, and an early return leaves just that first key. The model is only read, so
 * changing the selection is left to the caller.
 */
#include "features/modules/comprobantes/controllers/comprobantes_toggle.h"

#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"

namespace comprobantes_toggle {

namespace {

// Precondition: a row without a voucher carries an expense, which is dereferenced here.
std::optional<qint64> idPagoOperacionFila(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    if (const QJsonObject *c = item.comprobante())
        return m.idPagoOperacionParaComprobanteRow(*c);
    return m.idPagoOperacionDeGasto(*item.gasto());
}

} // namespace

QList<QString> clavesAfectadas(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                               const QList<ComprobantesListadoItem> &listado)
{
    const std::optional<QString> k = m.claveSeleccion(item);
    if (!k)
        return {};
    QList<QString> out{*k};
    if (m.estadoKpi != 1 && m.estadoKpi != 2)
        return out;
    const std::optional<GastoPendiente> g = m.gastoOperacionDesdeItemListado(item);
    if (!g)
        return out;
    const FilaRendicionFiscal fila = m.filaRendicionFiscalParaGasto(*g);
    if (fila.modo() != ComprobanteFiscalFlowMode::paraTodos)
        return out;
    const std::optional<qint64> p = fila.idPago() ? fila.idPago() : m.idPagoOperacionDesdeItemListado(item);
    if (!p || *p < 1)
        return out;
    for (const ComprobantesListadoItem &r : listado) {
        // A row with no payment compares unequal, because p holds a value by now.
        if (idPagoOperacionFila(m, r) != p)
            continue;
        const std::optional<QString> kr = m.claveSeleccion(r);
        // The contains test also skips the ticked row itself when the loop reaches it.
        if (!kr || out.contains(*kr) || m.comprobanteEstadoBloqueaSeleccion(r)
            || !m.tablaPermiteSeleccionParaCompletarRendicion(r, *kr))
            continue;
        out.append(*kr);
    }
    return out;
}

} // namespace comprobantes_toggle
