/*
 * Turns the flat guide data of a waiting trip into the short texts its list row shows, and narrows
 * the list by month and by client. The readers of that data go through GrtMapHelpers::str, so each
 * takes the first alias that is not blank and falls back to a dash for shown texts or to the empty
 * text for values a filter compares. visibles() applies enMeses() and then the client test, and
 * vacio() runs enMeses() again to word its message. Nothing here keeps state between calls.
 */
#include "features/modules/facturacion/guias/domain/grt_pendientes_vista.h"

#include "features/modules/facturacion/base/models/documento_filtros.h"

#include <QHash>

namespace grt_pendientes {

namespace {

// Also the marker of a missing part: rutaYPlaca() compares the texts of rutaCorta() and placa()
// with it, so their fallback must stay this same text.
const QString kGuion = QStringLiteral("—");

QString primeroO(const GrtPendienteItem &item, std::initializer_list<const char *> claves, const QString &si_no)
{
    return GrtMapHelpers::str(item.datos.mapa(), claves).value_or(si_no);
}

} // namespace

QString clienteDocumento(const GrtPendienteItem &item)
{
    // The client's own document goes before the shipper's RUC, which may come from the shipper's
    // guide and name someone else.
    return primeroO(item, {"cliente_nro_doc", "remitente_ruc", "remitenteRuc"}, QString());
}

QString accionEtiqueta(const GrtPendienteItem &item)
{
    return casoAspecto(item.evaluacion.flujo()).etiqueta;
}

QString placa(const GrtPendienteItem &item)
{
    return primeroO(item, {"placa_principal", "placaPrincipal"}, kGuion);
}

QString rutaCorta(const GrtPendienteItem &item)
{
    const std::optional<QString> inicio = GrtMapHelpers::str(item.datos.mapa(), {"punto_partida", "puntoPartida", "origen"});
    const std::optional<QString> fin = GrtMapHelpers::str(item.datos.mapa(), {"punto_llegada", "puntoLlegada", "destino"});
    if (inicio && fin)
        return *inicio + QStringLiteral(" → ") + *fin;
    if (inicio)
        return *inicio;
    return fin.value_or(kGuion);
}

QString remitenteRazon(const GrtPendienteItem &item)
{
    return primeroO(item, {"remitente_razon_social", "remitenteRazonSocial"}, kGuion);
}

QString numeroGuiaRemision(const GrtPendienteItem &item)
{
    return primeroO(item, {"numero_guia_remision", "numeroGuiaRemision"}, kGuion);
}

QString fechaServicio(const GrtPendienteItem &item)
{
    return primeroO(item, {"fecha_servicio", "fechaServicio"}, QString());
}

QString rutaYPlaca(const GrtPendienteItem &item)
{
    const QString ruta = rutaCorta(item).trimmed();
    const QString p = placa(item).trimmed();
    const bool conPlaca = !p.isEmpty() && p != kGuion;
    const bool conRuta = ruta != kGuion;
    if (conRuta && conPlaca)
        return ruta + QStringLiteral(" · ") + p;
    if (conRuta)
        return ruta;
    return conPlaca ? p : kGuion;
}

qint64 claveFila(const GrtPendienteItem &item)
{
    bool ok = false;
    // A text that is no whole number leaves `ok` false and the key comes from the code. The mask
    // keeps the hash within 0 to 2147483647, so those keys run from -1 down to -2147483648.
    const qint64 id = item.idServicio.toLongLong(&ok);
    if (ok)
        return id;
    // Negative, so it never meets a real trip id.
    return -qint64(qHash(item.codigo) & 0x7fffffff) - 1;
}

CasoAspecto casoAspecto(GrtCasoFlujo flujo)
{
    switch (flujo) {
    case GrtCasoFlujo::grrSustituta:
        return {QStringLiteral("Revisar GRR"), 0xFF10B981u, QStringLiteral("verified_outlined")};
    case GrtCasoFlujo::grtConGrr:
        return {QStringLiteral("Emitir guía"), 0xFF0EA5E9u, QStringLiteral("local_shipping_outlined")};
    case GrtCasoFlujo::grtSinGrr:
        break;
    }
    return {QStringLiteral("Emitir guía"), 0xFF6366F1u, QStringLiteral("description_outlined")};
}

bool mismosMeses(const std::optional<QSet<QString>> &a, const std::optional<QSet<QString>> &b)
{
    // None and an empty set count as different here, although Filtro::conMeses() reads both as no
    // month filter.
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

QList<GrtPendienteItem> enMeses(const QList<GrtPendienteItem> &items, const Filtro &filtro)
{
    if (!filtro.conMeses())
        return items;
    QList<GrtPendienteItem> out;
    for (const GrtPendienteItem &item : items) {
        const QString fecha = fechaServicio(item);
        // With months chosen, a trip without a date is left out; without them the early return
        // keeps it.
        if (!fecha.isEmpty() && fechaEnMesesFiltro(fecha, *filtro.meses))
            out << item;
    }
    return out;
}

QList<GrtPendienteItem> visibles(const QList<GrtPendienteItem> &items, const Filtro &filtro)
{
    QList<GrtPendienteItem> out = enMeses(items, filtro);
    if (!filtro.conCliente())
        return out;
    const QString doc = filtro.clienteDocumento->trimmed();
    // conCliente() has ruled out a blank `doc`, so a trip without a document never matches.
    out.removeIf([&doc](const GrtPendienteItem &item) { return clienteDocumento(item).trimmed() != doc; });
    return out;
}

Vacio vacio(const QString &busqueda, const Filtro &filtro, const QList<GrtPendienteItem> &items)
{
    if (!busqueda.trimmed().isEmpty())
        return {false, std::nullopt,
                QStringLiteral("No hay servicios que coincidan con «") + busqueda.trimmed() + QStringLiteral("».")};
    if (filtro.conCliente())
        return {false, std::nullopt, QStringLiteral("No hay servicios pendientes para el cliente seleccionado.")};
    // Needs items to begin with: with an empty list the months are not what hides the trips, and
    // the positive banner below is used.
    if (!items.isEmpty() && filtro.conMeses() && enMeses(items, filtro).isEmpty())
        return {false, std::nullopt, QStringLiteral("No hay servicios pendientes en el período seleccionado.")};
    return {true, QStringLiteral("Todo al día"), QStringLiteral("No hay servicios pendientes de guía transportista.")};
}

} // namespace grt_pendientes
