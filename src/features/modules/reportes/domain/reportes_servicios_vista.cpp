/*
 * Turns traceability data into what a table or a card displays: keys for open nodes, column lists,
 * column widths and finished texts. The column functions filter fixed or catalogue lists by the
 * active tokens and level flags, and the text functions then answer one column key at a time, so
 * both sides must spell the keys alike. Service cards are built from the values already formatted
 * for the chosen columns, while expense, payment and voucher cards read the models directly.
 * Several functions return pointers into the expense passed in, so that expense must outlive them
 * unchanged. Open nodes live in a set owned by the caller, which alternar edits.
 */
#include "features/modules/reportes/domain/reportes_servicios_vista.h"

#include "features/modules/reportes/domain/reportes_celdas.h"
#include "features/modules/reportes/domain/reportes_servicios_config.h"

#include <QHash>

using namespace reportes_celdas;

namespace reportes_expandidos {

// The prefix keeps nodes of different kinds apart in one set: service 12 gives "s:12" and expense
// 12 gives "g:12". The same prefixes are written out again in cierraTambien, so a change here has
// to be repeated there.
QString servicio(qint64 id) { return QStringLiteral("s:") + QString::number(id); }
QString gastosPagos(qint64 id) { return QStringLiteral("gp:") + QString::number(id); }
QString gastoCpes(qint64 id) { return QStringLiteral("g:") + QString::number(id); }
QString panelCpes(qint64 id) { return QStringLiteral("c:") + QString::number(id); }
QString tarjetaServicio(qint64 id) { return QStringLiteral("sd:") + QString::number(id); }
QString tarjetaGasto(qint64 id) { return QStringLiteral("gd:") + QString::number(id); }
QString pagosGasto(qint64 id) { return QStringLiteral("pay:") + QString::number(id); }
// The id sits in the middle here, so cierraTambien has to add the ":0" ending again when it
// derives this key from a "g:" or "gd:" key.
QString cpesSinPago(qint64 id) { return QStringLiteral("p:") + QString::number(id) + QStringLiteral(":0"); }

// Each branch lists every key it closes outright, with no recursion: "gd:5" gives "pay:5", "g:5",
// "c:5" and "p:5:0". A service key yields only keys with the service's own id, since expense ids
// cannot be derived from it.
QStringList cierraTambien(const QString &clave)
{
    // Returns the id text after the prefix, or nullopt when the key is of another kind. The colon
    // is part of the prefix, so "s:" does not match "sd:7" and the order of the tests below is
    // free.
    const auto resto = [&](const char *prefijo) -> std::optional<QString> {
        const QString p = QString::fromLatin1(prefijo);
        if (!clave.startsWith(p))
            return std::nullopt;
        return clave.mid(p.size());
    };
    if (const auto x = resto("sd:"))
        return {QStringLiteral("s:") + *x, QStringLiteral("gp:") + *x};
    if (const auto x = resto("s:"))
        return {QStringLiteral("gp:") + *x};
    if (const auto x = resto("gd:"))
        return {QStringLiteral("pay:") + *x, QStringLiteral("g:") + *x, QStringLiteral("c:") + *x,
                QStringLiteral("p:") + *x + QStringLiteral(":0")};
    if (const auto x = resto("g:"))
        return {QStringLiteral("c:") + *x, QStringLiteral("p:") + *x + QStringLiteral(":0")};
    // The remaining kinds, such as "gp:", "pay:" and "c:", have nothing below them to close.
    return {};
}

// With {"s:4", "gp:4"}, toggling "s:4" empties the set, and toggling it again gives {"s:4"} alone,
// so a reopened node comes back with those children closed.
void alternar(QSet<QString> &expandidos, const QString &clave)
{
    if (!expandidos.contains(clave)) {
        expandidos.insert(clave);
        return;
    }
    expandidos.remove(clave);
    // Derived keys that are not open are harmless here, because removing an absent value from a
    // QSet does nothing.
    for (const QString &k : cierraTambien(clave))
        expandidos.remove(k);
}

} // namespace reportes_expandidos

namespace reportes_servicios_vista {

namespace {

// Placeholder for a missing value. visible() compares against this exact text, so cards can drop
// cells that the text functions filled with it.
const QString kRayaVista = QStringLiteral("—");
// The trailing dot matters: it leaves out the bare level token, and its length is what
// valorCampoServicio cuts off to reach the field name.
const QString kRaizPunto = QStringLiteral("identificacion_servicio.");

// A missing value, an empty text and one made only of spaces all end up as the dash.
QString recortadoOGuion(const std::optional<QString> &t)
{
    const QString r = t.value_or(QString()).trimmed();
    return r.isEmpty() ? kRayaVista : r;
}

// Decides whether a text deserves a place on a card; blank texts and the placeholder dash do not.
bool visible(const QString &t)
{
    const QString r = t.trimmed();
    return !r.isEmpty() && r != kRayaVista;
}

// Labels are read as UTF-8 because some carry accents, such as "Genérica". The list's order is
// kept and becomes the column order.
ReportesCampos paresDe(std::initializer_list<std::pair<const char *, const char *>> l)
{
    ReportesCampos out;
    for (const auto &[k, v] : l)
        out.append({QString::fromUtf8(k), QString::fromUtf8(v)});
    return out;
}

// Keys are plain ASCII, so Latin-1 decoding is enough. A key listed twice would keep its last
// width.
QHash<QString, int> tablaAnchos(std::initializer_list<std::pair<const char *, int>> l)
{
    QHash<QString, int> out;
    for (const auto &[k, v] : l)
        out.insert(QString::fromLatin1(k), v);
    return out;
}

} // namespace

// The order comes from camposActivosOrdenados; this loop only drops the fields of other levels and
// never reorders.
ReportesCampos columnasServicio(const QSet<QString> &tokens)
{
    ReportesCampos out;
    for (const auto &c : ReportesServiciosConfig::camposActivosOrdenados(tokens))
        if (c.first.startsWith(kRaizPunto))
            out.append(c);
    return out;
}

// Keys of another level and unknown field names both give the dash, so a new catalogue field shows
// a dash until it gets a branch here. Its width also needs an entry in anchosServicio, or the
// fallbacks apply.
QString valorCampoServicio(const ServicioTrazabilidad &s, const QString &clave)
{
    if (!clave.startsWith(kRaizPunto))
        return kRayaVista;
    const QString campo = clave.mid(kRaizPunto.size());
    // A service without a code is still identifiable by its id: id 57 shows as "#57".
    if (campo == QLatin1String("expediente"))
        return s.codigo ? *s.codigo : QStringLiteral("#") + QString::number(s.idServicio);
    // value_or replaces only a missing value. A text that is present but empty passes through
    // unchanged, unlike the fields that use recortadoOGuion.
    if (campo == QLatin1String("fecha"))
        return s.fechaServicio.value_or(kRayaVista);
    if (campo == QLatin1String("cliente"))
        return s.clienteNombre.value_or(kRayaVista);
    if (campo == QLatin1String("ejecutora"))
        return recortadoOGuion(s.ejecutoraNombre);
    if (campo == QLatin1String("fecha_inicio"))
        return fechaCorta(s.fechaCreacion);
    if (campo == QLatin1String("remitente_numero"))
        return numeroEtapa(s.remitente);
    if (campo == QLatin1String("remitente_fecha"))
        return fechaEtapa(s.remitente);
    if (campo == QLatin1String("transportista_numero"))
        return numeroEtapa(s.transportista);
    if (campo == QLatin1String("transportista_fecha"))
        return fechaEtapa(s.transportista);
    if (campo == QLatin1String("ticket_numero"))
        return numeroEtapa(s.ticketPeso);
    if (campo == QLatin1String("ticket_fecha"))
        return fechaEtapa(s.ticketPeso);
    if (campo == QLatin1String("tipo_flete"))
        return etiquetaTipoFlete(s.fleteTipoTarifa);
    if (campo == QLatin1String("pu"))
        return dinero(s.fletePrecioUnitario, s.moneda);
    // Both the label and the quantity below depend on the tariff type; the quantity also takes the
    // weighing ticket.
    if (campo == QLatin1String("conformidad"))
        return etiquetaConformidad(s.fleteTipoTarifa);
    if (campo == QLatin1String("cantidad"))
        return cantidadConformidad(s.fleteTipoTarifa, s.ticketPeso);
    // Monto is the expected income, whereas total further down is the invoice total. They are
    // separate values, though a service card shows just one of them as its amount.
    if (campo == QLatin1String("monto"))
        return dinero(s.ingresoEsperado, s.moneda);
    if (campo == QLatin1String("subtotal"))
        return dinero(s.baseImponible, s.moneda);
    if (campo == QLatin1String("igv"))
        return dinero(s.igv, s.moneda);
    if (campo == QLatin1String("total"))
        return dinero(s.totalFactura, s.moneda);
    if (campo == QLatin1String("detraccion"))
        return dinero(s.detraccion, s.moneda);
    if (campo == QLatin1String("estado"))
        return recortadoOGuion(s.estado);
    return kRayaVista;
}

// Keeps one entry per column in the same order, even when the text is empty or a dash, so
// positions match the header. contenidoCardServicio does its own filtering on this list.
QList<ValorServicio> valoresServicio(const ServicioTrazabilidad &s, const ReportesCampos &columnas)
{
    QList<ValorServicio> out;
    out.reserve(columnas.size());
    for (const auto &[clave, etiqueta] : columnas)
        out.append({clave, etiqueta, valorCampoServicio(s, clave)});
    return out;
}

namespace {

// Built once, on the first call, and shared by the two functions below, which apply different
// fallbacks to keys that are not in it.
const QHash<QString, int> &anchosServicio()
{
    static const QHash<QString, int> anchos = tablaAnchos({
        {"identificacion_servicio.expediente", 178},
        {"identificacion_servicio.fecha", 98},
        {"identificacion_servicio.cliente", 156},
        {"identificacion_servicio.ejecutora", 140},
        {"identificacion_servicio.fecha_inicio", 98},
        {"identificacion_servicio.remitente_numero", 90},
        {"identificacion_servicio.remitente_fecha", 98},
        {"identificacion_servicio.transportista_numero", 90},
        {"identificacion_servicio.transportista_fecha", 98},
        {"identificacion_servicio.ticket_numero", 112},
        {"identificacion_servicio.ticket_fecha", 98},
        {"identificacion_servicio.tipo_flete", 88},
        {"identificacion_servicio.pu", 108},
        {"identificacion_servicio.conformidad", 110},
        {"identificacion_servicio.cantidad", 100},
        {"identificacion_servicio.monto", 118},
        {"identificacion_servicio.subtotal", 108},
        {"identificacion_servicio.igv", 100},
        {"identificacion_servicio.total", 118},
        {"identificacion_servicio.detraccion", 108},
        {"identificacion_servicio.estado", 120},
    });
    return anchos;
}

} // namespace

int anchoColumnaServicio(const QString &clave)
{
    return anchosServicio().value(clave, 120);
}

// For expediente and fecha the result is 40 + 1 + 178 + 98 = 317, and no columns at all still give
// 41. The fallback is 112 here but 120 in anchoColumnaServicio, so an unlisted key would make the
// block 8 narrower than its cells add up to.
int anchoBloqueServicio(const ReportesCampos &columnas)
{
    int total = 40 + 1;
    for (const auto &c : columnas)
        total += anchosServicio().value(c.first, 112);
    return total;
}

// Matches on the ending, so the level in front is irrelevant. Unlike esColumnaMonto it also
// accepts ".cantidad", which is a number but not money.
bool esColumnaNumericaPlana(const QString &clave)
{
    for (const char *fin : {".monto", ".pu", ".cantidad", ".subtotal", ".igv", ".total", ".detraccion"})
        if (clave.endsWith(QLatin1String(fin)))
            return true;
    return false;
}

// Expense and payment columns share one row, so they come from one table whose order is the
// display order.
ReportesCampos columnasGastosPagos(const ServiciosJerarquiaEntrada &e)
{
    static const ReportesCampos tabla = paresDe({
        {"gastos_recurrentes.tipo", "Tipo"},
        {"gastos_recurrentes.grupo", "Grupo"},
        {"gastos_recurrentes.generica", "Genérica"},
        {"gastos_recurrentes.especifica", "Específica"},
        {"gastos_recurrentes.fecha", "Fecha"},
        {"gastos_recurrentes.monto", "Monto"},
        {"gastos_recurrentes.estado", "Estado"},
        {"pagos.fecha", "Fecha pago"},
        {"pagos.monto", "Monto pago"},
        {"pagos.medio", "Medio"},
        {"pagos.cuenta", "Cuenta"},
        {"pagos.estado", "Estado pago"},
        {"pagos.requiere_comprobante", "Comprobante"},
    });
    ReportesCampos out;
    // The payment medium appears whenever payments are shown, even without its token; every other
    // column needs its own token.
    for (const auto &c : tabla)
        if (e.tokens.contains(c.first) || (c.first == QLatin1String("pagos.medio") && e.verPagos))
            out.append(c);
    // With no column chosen, the expense level falls back to its full set. mid(0, 7) relies on the
    // seven expense entries standing first in the table, so adding or moving one means changing
    // the 7. When verPagos is set the medium column is already there, so this fallback does not
    // run.
    if (out.isEmpty() && e.verGastos)
        out = tabla.mid(0, 7);
    return out;
}

ReportesCampos columnasCpeCabecera(const ServiciosJerarquiaEntrada &e)
{
    static const ReportesCampos tabla = paresDe({
        {"comprobantes_compra.documento", "Documento"},
        {"comprobantes_compra.tipo", "Tipo"},
        {"comprobantes_compra.fecha", "Fecha"},
        {"comprobantes_compra.proveedor", "Proveedor"},
        {"comprobantes_compra.ruc", "RUC"},
        {"comprobantes_compra.subtotal", "Subtotal"},
        {"comprobantes_compra.igv", "IGV"},
        {"comprobantes_compra.monto", "Total"},
    });
    ReportesCampos out;
    // Showing the voucher level brings in all eight columns at once; tokens matter only while
    // verComprobantes is false.
    for (const auto &c : tabla)
        if (e.verComprobantes || e.tokens.contains(c.first))
            out.append(c);
    return out;
}

// Joins voucher columns, line columns and the state, in that order. With verComprobantes set that
// makes 8 + 6 + 1 = 15 columns.
ReportesCampos columnasCpe(const ServiciosJerarquiaEntrada &e)
{
    static const ReportesCampos lineas = paresDe({
        {"item.descripcion", "Descripción"},
        {"item.cantidad", "Cant."},
        {"item.pu", "P.U."},
        {"item.subtotal", "Subt. ítem"},
        {"item.igv", "IGV ítem"},
        {"item.total", "Total ítem"},
    });
    ReportesCampos out = columnasCpeCabecera(e);
    // The line columns are added without looking at tokens or flags, so they are present even when
    // no voucher column is.
    out.append(lineas);
    // The state is kept out of columnasCpeCabecera so that it can land after the line columns.
    const QString estado = QStringLiteral("comprobantes_compra.estado");
    if (e.verComprobantes || e.tokens.contains(estado))
        out.append({estado, QStringLiteral("Estado")});
    return out;
}

// The table is built on the first call and reused. Keys not in it get 112.
int anchoColumnaGastoPago(const QString &clave)
{
    static const QHash<QString, int> anchos = tablaAnchos({
        {"gastos_recurrentes.tipo", 96},
        {"gastos_recurrentes.grupo", 200},
        {"gastos_recurrentes.generica", 188},
        {"gastos_recurrentes.especifica", 200},
        {"gastos_recurrentes.fecha", 96},
        {"gastos_recurrentes.monto", 108},
        {"gastos_recurrentes.estado", 112},
        {"pagos.fecha", 96},
        {"pagos.monto", 108},
        {"pagos.medio", 120},
        {"pagos.cuenta", 120},
        {"pagos.estado", 112},
        {"pagos.requiere_comprobante", 132},
    });
    return anchos.value(clave, 112);
}

int anchoColumnaCpe(const QString &clave)
{
    static const QHash<QString, int> anchos = tablaAnchos({
        {"comprobantes_compra.documento", 130},
        {"comprobantes_compra.tipo", 80},
        {"comprobantes_compra.fecha", 92},
        {"comprobantes_compra.proveedor", 140},
        {"comprobantes_compra.ruc", 100},
        {"comprobantes_compra.subtotal", 100},
        {"comprobantes_compra.igv", 88},
        {"comprobantes_compra.monto", 100},
        {"comprobantes_compra.estado", 100},
        {"item.descripcion", 200},
        {"item.cantidad", 72},
        {"item.pu", 96},
        {"item.subtotal", 100},
        {"item.igv", 88},
        {"item.total", 100},
    });
    return anchos.value(clave, 112);
}

// The leading dot makes the whole last part of the key match, so a field called "x.gran_total"
// would not count as money.
bool esColumnaMonto(const QString &clave)
{
    for (const char *fin : {".monto", ".subtotal", ".igv", ".total", ".pu"})
        if (clave.endsWith(QLatin1String(fin)))
            return true;
    return false;
}

// The pointer refers to an element of g.pagos and is valid only while that list lives unchanged.
// Null has two causes, payments hidden or none recorded; sinPago tells them apart.
const PagoTrazabilidad *primerPago(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e)
{
    return e.verPagos && !g.pagos.isEmpty() ? &g.pagos.first() : nullptr;
}

// False while payments are hidden, so the absence of a payment is reported only when that level is
// on display.
bool sinPago(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e)
{
    return e.verPagos && g.pagos.isEmpty();
}

bool muestraCpes(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e)
{
    return e.verComprobantes && !g.comprobantes.isEmpty();
}

// Expense keys are answered first because they need no payment. A row shows only the first payment
// of the expense.
QString textoGastoPago(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e, const QString &clave)
{
    const PagoTrazabilidad *p = primerPago(g, e);
    if (clave == QLatin1String("gastos_recurrentes.tipo"))
        return etiquetaTipoGasto(g.tipoGasto.value_or(QStringLiteral("recurrente")));
    if (clave == QLatin1String("gastos_recurrentes.grupo"))
        return recortadoOGuion(g.economicoGrupo);
    if (clave == QLatin1String("gastos_recurrentes.generica"))
        return recortadoOGuion(g.economicoGenerica);
    // The label steps in only when the specific class is missing altogether; one that is present
    // but blank shows the dash.
    if (clave == QLatin1String("gastos_recurrentes.especifica"))
        return recortadoOGuion(g.economicoEspecifica ? g.economicoEspecifica : g.economicoLabel);
    if (clave == QLatin1String("gastos_recurrentes.fecha"))
        return recortadoOGuion(g.fechaGasto);
    // Expense amounts are always formatted as PEN, while payments below use their own currency.
    if (clave == QLatin1String("gastos_recurrentes.monto"))
        return dinero(g.monto, QStringLiteral("PEN"));
    if (clave == QLatin1String("gastos_recurrentes.estado"))
        return recortadoOGuion(g.estado);
    // Handled ahead of the null check because this one column says "Sin pago" when payments are
    // shown and none exists. The other payment columns show just the dash in that case.
    if (clave == QLatin1String("pagos.fecha")) {
        if (sinPago(g, e))
            return QStringLiteral("Sin pago");
        return p ? recortadoOGuion(p->fechaPago) : kRayaVista;
    }
    // From here on p can be dereferenced; the branches below rely on this return.
    if (!p)
        return kRayaVista;
    if (clave == QLatin1String("pagos.monto"))
        return dinero(p->montoAplicado, p->moneda);
    if (clave == QLatin1String("pagos.medio")) {
        const QString m = etiquetaMedioPago(p->medioPago);
        return m.isEmpty() ? kRayaVista : m;
    }
    if (clave == QLatin1String("pagos.cuenta")) {
        const QString c = etiquetaCuentaPago(p->cuenta);
        return c.isEmpty() ? kRayaVista : c;
    }
    if (clave == QLatin1String("pagos.estado"))
        return recortadoOGuion(p->estado);
    if (clave == QLatin1String("pagos.requiere_comprobante"))
        return p->requiereComprobante ? QStringLiteral("Con comprobante") : QStringLiteral("Sin comprobante");
    return kRayaVista;
}

// Takes a voucher and one of its lines, as paired by filasCpe. The line may be null, and voucher
// keys are still answered then.
QString textoCpe(const ComprobanteTrazabilidad &c, const ComprobanteItemTrazabilidad *l, const QString &clave)
{
    // Lines are formatted in the voucher's currency too.
    const auto money = [&](Decimal d) { return dinero(d, c.moneda); };
    if (clave == QLatin1String("comprobantes_compra.documento"))
        return recortadoOGuion(c.serieNumero ? c.serieNumero : std::optional<QString>(c.etiqueta()));
    if (clave == QLatin1String("comprobantes_compra.tipo"))
        return recortadoOGuion(c.tipo);
    if (clave == QLatin1String("comprobantes_compra.fecha"))
        return fechaCorta(c.fechaEmision);
    if (clave == QLatin1String("comprobantes_compra.proveedor"))
        return recortadoOGuion(c.terceroNombre);
    if (clave == QLatin1String("comprobantes_compra.ruc"))
        return recortadoOGuion(c.terceroDoc);
    if (clave == QLatin1String("comprobantes_compra.subtotal"))
        return money(c.subtotal);
    if (clave == QLatin1String("comprobantes_compra.igv"))
        return money(c.igv);
    if (clave == QLatin1String("comprobantes_compra.monto"))
        return money(c.total);
    if (clave == QLatin1String("comprobantes_compra.estado"))
        return recortadoOGuion(c.estado);
    // Guards every line branch below against a null line, and sends unknown voucher keys to the
    // dash.
    if (!clave.startsWith(QLatin1String("item.")) || !l)
        return kRayaVista;
    if (clave == QLatin1String("item.descripcion"))
        return recortadoOGuion(l->descripcion);
    // A quantity of zero or less shows the dash instead of a number.
    if (clave == QLatin1String("item.cantidad"))
        return l->cantidad > Decimal() ? numeroCantidad(l->cantidad.toDouble()) : kRayaVista;
    if (clave == QLatin1String("item.pu"))
        return money(l->precioUnitario);
    if (clave == QLatin1String("item.subtotal"))
        return money(l->subtotal);
    if (clave == QLatin1String("item.igv"))
        return money(l->igv);
    if (clave == QLatin1String("item.total"))
        return money(l->total);
    return kRayaVista;
}

// Vouchers with 3 lines and with none give 3 + 1 = 4 rows. The pointers lead into g.comprobantes,
// so g must stay alive and unmodified while the rows are in use.
QList<QPair<const ComprobanteTrazabilidad *, const ComprobanteItemTrazabilidad *>> filasCpe(const GastoTrazabilidad &g)
{
    QList<QPair<const ComprobanteTrazabilidad *, const ComprobanteItemTrazabilidad *>> out;
    for (const ComprobanteTrazabilidad &c : g.comprobantes) {
        // Without this row a voucher that has no lines would vanish from the panel, as the loop
        // below runs zero times for it.
        if (c.items.isEmpty())
            out.append({&c, nullptr});
        for (const ComprobanteItemTrazabilidad &l : c.items)
            out.append({&c, &l});
    }
    return out;
}

// Three expenses with 2, 0 and 1 payments count as 2. Display flags play no part here.
int gastosConPago(const ServicioTrazabilidad &s)
{
    int n = 0;
    for (const GastoTrazabilidad &g : s.gastosRecurrentes)
        if (!g.pagos.isEmpty())
            ++n;
    return n;
}

// Works on the output of valoresServicio, so a field whose column is not selected cannot reach the
// card. Title, client and amount are picked first, and the loop then lists the rest as pairs.
ContenidoCardServicio contenidoCardServicio(const QList<ValorServicio> &valores)
{
    // nullopt means that the column is not selected, which differs from a selected column whose
    // text is empty or a dash.
    const auto texto = [&](const char *clave) -> std::optional<QString> {
        for (const ValorServicio &v : valores)
            if (v.clave == QLatin1String(clave))
                return v.texto.trimmed();
        return std::nullopt;
    };
    ContenidoCardServicio c;
    const std::optional<QString> expediente = texto("identificacion_servicio.expediente");
    c.titulo = expediente && visible(*expediente) ? *expediente : kRayaVista;
    const std::optional<QString> cliente = texto("identificacion_servicio.cliente");
    if (cliente && visible(*cliente))
        c.cliente = *cliente;
    const std::optional<QString> monto = texto("identificacion_servicio.monto");
    const std::optional<QString> total = texto("identificacion_servicio.total");
    // The choice depends on which column is selected, not on its text: with both selected, monto
    // is used even if it reads "—". Total serves only when monto is not among the columns.
    if (monto || total)
        c.monto = monto ? *monto : *total;
    // Expediente, estado and ejecutora never become pairs. Client and amount are left out once
    // they have their own place, and both amount keys go together, so an unused total is not
    // listed either.
    for (const ValorServicio &v : valores) {
        if (v.clave == QLatin1String("identificacion_servicio.expediente")
            || v.clave == QLatin1String("identificacion_servicio.estado")
            || v.clave == QLatin1String("identificacion_servicio.ejecutora"))
            continue;
        if (c.cliente && v.clave == QLatin1String("identificacion_servicio.cliente"))
            continue;
        if (c.monto
            && (v.clave == QLatin1String("identificacion_servicio.monto")
                || v.clave == QLatin1String("identificacion_servicio.total")))
            continue;
        if (visible(v.texto))
            c.pares.append({v.etiqueta, v.texto.trimmed()});
    }
    return c;
}

// Each value goes to the most prominent free place, title, subtitle, amount or state, and what is
// left becomes pairs.
ContenidoCardGasto contenidoCardGasto(const GastoTrazabilidad &g, const QSet<QString> &tokens)
{
    ContenidoCardGasto c;
    // Collects the keys already placed, so that the pairs at the end do not repeat them.
    QSet<QString> mostrados{QStringLiteral("gastos_recurrentes.estado")};
    const auto activo = [&](const char *k) { return tokens.contains(QString::fromLatin1(k)); };
    const QString fecha = g.fechaGasto.value_or(QString()).trimmed();
    if (activo("gastos_recurrentes.fecha") && !fecha.isEmpty()) {
        // Ten characters hold a date in year-month-day form, so "2024-05-17 08:30" would become
        // "2024-05-17".
        c.titulo = fecha.left(10);
        mostrados.insert(QStringLiteral("gastos_recurrentes.fecha"));
    } else {
        c.titulo = QStringLiteral("Gasto ") + QString::number(g.idGasto);
    }
    const std::optional<QString> especifica = g.economicoEspecifica ? g.economicoEspecifica : g.economicoLabel;
    // Ordered from most to least specific, because the first active and non-blank entry becomes
    // the subtitle. If specific is inactive and generic is filled, generic is used and group can
    // still appear among the pairs.
    const QList<std::pair<const char *, std::optional<QString>>> clasificacion{
        {"gastos_recurrentes.especifica", especifica},
        {"gastos_recurrentes.generica", g.economicoGenerica},
        {"gastos_recurrentes.grupo", g.economicoGrupo},
    };
    for (const auto &[clave, valor] : clasificacion) {
        const QString t = valor.value_or(QString()).trimmed();
        if (activo(clave) && !t.isEmpty()) {
            c.subtitulo = t;
            mostrados.insert(QString::fromLatin1(clave));
            break;
        }
    }
    if (activo("gastos_recurrentes.monto")) {
        c.monto = dinero(g.monto, QStringLiteral("PEN"));
        mostrados.insert(QStringLiteral("gastos_recurrentes.monto"));
    }
    const QString estado = g.estado.value_or(QString()).trimmed();
    if (activo("gastos_recurrentes.estado") && !estado.isEmpty())
        c.estado = estado;
    const QList<std::tuple<const char *, const char *, QString>> campos{
        {"gastos_recurrentes.tipo", "Tipo", etiquetaTipoGasto(g.tipoGasto.value_or(QStringLiteral("recurrente")))},
        {"gastos_recurrentes.grupo", "Grupo", g.economicoGrupo.value_or(QString())},
        {"gastos_recurrentes.generica", "Genérica", g.economicoGenerica.value_or(QString())},
        {"gastos_recurrentes.especifica", "Específica", especifica.value_or(QString())},
        {"gastos_recurrentes.fecha", "Fecha", g.fechaGasto.value_or(QString())},
    };
    // Needs an active token, a key not placed yet and a visible text; the order of campos is the
    // order on the card.
    for (const auto &[clave, etiqueta, valor] : campos) {
        const QString k = QString::fromLatin1(clave);
        if (tokens.contains(k) && !mostrados.contains(k) && visible(valor))
            c.pares.append({QString::fromUtf8(etiqueta), valor.trimmed()});
    }
    return c;
}

QList<ParCampo> camposCardPago(const PagoTrazabilidad &p, const QSet<QString> &tokens)
{
    QList<ParCampo> out;
    const auto activo = [&](const char *k) { return tokens.contains(QString::fromLatin1(k)); };
    // Drops fields that are inactive, blank or a dash, so the card has no empty pairs.
    const auto agregar = [&](const char *clave, const char *etiqueta, const QString &valor) {
        if (activo(clave) && visible(valor))
            out.append({QString::fromUtf8(etiqueta), valor.trimmed()});
    };
    agregar("pagos.fecha", "Fecha", p.fechaPago.value_or(QString()));
    if (activo("pagos.monto"))
        out.append({QStringLiteral("Monto"), dinero(p.montoAplicado, p.moneda)});
    agregar("pagos.medio", "Medio", etiquetaMedioPago(p.medioPago));
    agregar("pagos.cuenta", "Cuenta", etiquetaCuentaPago(p.cuenta));
    agregar("pagos.estado", "Estado", p.estado.value_or(QString()));
    // A yes-or-no value has a text either way, so it is added without the visibility test.
    if (activo("pagos.requiere_comprobante"))
        out.append({QStringLiteral("Comprobante"),
                    p.requiereComprobante ? QStringLiteral("Con comprobante") : QStringLiteral("Sin comprobante")});
    return out;
}

ContenidoCardCpe contenidoCardCpe(const ComprobanteTrazabilidad &c, const QSet<QString> &tokens)
{
    ContenidoCardCpe out;
    const auto activo = [&](const char *k) { return tokens.contains(QString::fromLatin1(k)); };
    // Without the document token the title falls back to the id, as in "CPE #31". With it,
    // etiqueta() stands in when the series number is missing.
    out.titulo = activo("comprobantes_compra.documento") ? c.serieNumero.value_or(c.etiqueta())
                                                         : QStringLiteral("CPE #") + QString::number(c.idComprobante);
    QStringList sub;
    const QString tipo = c.tipo.value_or(QString()).trimmed();
    if (activo("comprobantes_compra.tipo") && !tipo.isEmpty())
        sub.append(tipo);
    // The supplier's name and the state below depend on having text, not on a token.
    const QString tercero = c.terceroNombre.value_or(QString()).trimmed();
    if (!tercero.isEmpty())
        sub.append(tercero);
    // Joining a list puts the separator only between two present parts; with one part there is
    // none, and with no parts the subtitle is empty.
    out.subtitulo = sub.join(QStringLiteral(" · "));
    if (activo("comprobantes_compra.fecha") && c.fechaEmision)
        out.fecha = *c.fechaEmision;
    const QString estado = c.estado.value_or(QString()).trimmed();
    if (!estado.isEmpty())
        out.estado = estado;
    if (activo("comprobantes_compra.monto"))
        out.monto = dinero(c.total, c.moneda);
    return out;
}

// Vouchers without a payment id match no payment. The result points into g.comprobantes, not to
// copies.
QList<const ComprobanteTrazabilidad *> cpesDePago(const GastoTrazabilidad &g, const PagoTrazabilidad &p)
{
    QList<const ComprobanteTrazabilidad *> out;
    for (const ComprobanteTrazabilidad &c : g.comprobantes)
        if (c.idPago && *c.idPago == p.idPago)
            out.append(&c);
    return out;
}

// The counterpart of cpesDePago: with payments 7 and 8 and vouchers linked to 7, to nothing and to
// 9, the first belongs to payment 7 and the other two are returned here. Between them the two
// functions leave no voucher out.
QList<const ComprobanteTrazabilidad *> cpesSinPago(const GastoTrazabilidad &g)
{
    QList<const ComprobanteTrazabilidad *> out;
    for (const ComprobanteTrazabilidad &c : g.comprobantes) {
        bool vinculado = false;
        if (c.idPago)
            for (const PagoTrazabilidad &p : g.pagos)
                if (p.idPago == *c.idPago) {
                    vinculado = true;
                    break;
                }
        if (!vinculado)
            out.append(&c);
    }
    return out;
}

// Above zero exactly when muestraCpes is true, as both test the same flag and list.
int conteoHijosGasto(const GastoTrazabilidad &g, const ServiciosJerarquiaEntrada &e)
{
    return e.verComprobantes ? int(g.comprobantes.size()) : 0;
}

} // namespace reportes_servicios_vista
