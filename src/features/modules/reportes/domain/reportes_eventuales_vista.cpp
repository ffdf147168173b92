/*
 * Turns one expense and the view's inputs into the texts, column keys and widths that a table and
 * a card can show. A single static column list feeds the key lists, headers and widths, and the
 * cell texts are chosen by the same keys, so a renamed key has to change in both places. Whether
 * vouchers and payments appear is decided from the inputs, and the table and card functions share
 * those decisions so that they agree.
 */
#include "features/modules/reportes/domain/reportes_eventuales_vista.h"

#include "features/modules/reportes/domain/reportes_celdas.h"
#include "features/modules/reportes/domain/reportes_eventuales_reporte.h"

#include <QHash>

#include <algorithm>

namespace reportes_eventuales_vista {

namespace {

// Stands in for a blank value in the cells; visible() also treats it as blank, so a field that
// already holds the dash adds no pair to a card.
const QString kRaya = QStringLiteral("—");

// Unset, empty and whitespace-only texts all end as the dash, so callers can pass an optional
// without checking it.
QString recortado(const std::optional<QString> &t)
{
    const QString r = t.value_or(QString()).trimmed();
    return r.isEmpty() ? kRaya : r;
}

bool visible(const QString &t)
{
    const QString r = t.trimmed();
    return !r.isEmpty() && r != kRaya;
}

struct Columna
{
    const char *clave;
    const char *cabecera;
    int ancho;
};

// Order matters as well as content: positions 0 to 7 are the expense columns, 8 to 13 the payment
// ones and 14 to 28 the voucher and item ones. columnasGastoPago and columnasCpe cut the list by
// those positions, so inserting a column before 14 means moving their bounds too.
const QList<Columna> &columnas()
{
    static const QList<Columna> c{
        {"gasto_eventual.ambito", "Ámbito", 120},
        {"gasto_eventual.grupo", "Grupo", 160},
        {"gasto_eventual.generica", "Genérica", 188},
        {"gasto_eventual.especifica", "Específica", 200},
        {"gasto_eventual.ejecutora", "Ejecutora", 160},
        {"gasto_eventual.fecha", "Fecha", 96},
        {"gasto_eventual.monto", "Monto", 108},
        {"gasto_eventual.estado", "Estado", 112},
        {"pagos.fecha", "Fecha pago", 96},
        {"pagos.monto", "Monto pago", 108},
        {"pagos.medio", "Medio", 120},
        {"pagos.cuenta", "Cuenta", 120},
        {"pagos.estado", "Estado pago", 112},
        {"pagos.requiere_comprobante", "Comprobante", 132},
        {"comprobantes_compra.documento", "Documento", 130},
        {"comprobantes_compra.tipo", "Tipo", 80},
        {"comprobantes_compra.fecha", "Fecha", 92},
        {"comprobantes_compra.proveedor", "Proveedor", 140},
        {"comprobantes_compra.ruc", "RUC", 100},
        {"comprobantes_compra.subtotal", "Subtotal", 100},
        {"comprobantes_compra.igv", "IGV", 88},
        {"comprobantes_compra.monto", "Total", 100},
        {"item.descripcion", "Descripción", 200},
        {"item.cantidad", "Cant.", 72},
        {"item.pu", "P.U.", 96},
        {"item.subtotal", "Subt. ítem", 100},
        {"item.igv", "IGV ítem", 88},
        {"item.total", "Total ítem", 100},
        {"comprobantes_compra.estado", "Estado", 100},
    };
    return c;
}

// The pointer goes into the static list and so stays valid; an unknown key gives null, which
// callers turn into their own fallback.
const Columna *columna(const QString &clave)
{
    for (const Columna &c : columnas())
        if (clave == QLatin1String(c.clave))
            return &c;
    return nullptr;
}

} // namespace

// An unset type compares unequal to the text, so no filter counts as false here.
bool soloGasto(const EventualesJerarquiaEntrada &e)
{
    return e.tipo == QStringLiteral("gasto_eventual");
}

// With no type or "cpe_compra" the answer is verComprobantes; with "pago" it is false even when
// verComprobantes is on.
bool verCpeVista(const EventualesJerarquiaEntrada &e)
{
    if (soloGasto(e))
        return false;
    if (e.tipo && *e.tipo != QLatin1String("cpe_compra"))
        return false;
    return e.verComprobantes;
}

// Gives 0 while the voucher view is off, even for an expense that has vouchers, so the count
// matches what can be opened.
int conteoHijosGasto(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e)
{
    return verCpeVista(e) ? int(g.comprobantes.size()) : 0;
}

bool desplegableTabla(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e)
{
    return verCpeVista(e) && !g.comprobantes.isEmpty();
}

// The tokens choose among the payment columns but do not hide expense ones. With verPagos on, no
// type and "pagos.monto" as the one token, the result is the eight expense keys, then
// "pagos.monto" and "pagos.medio".
QStringList columnasGastoPago(const EventualesJerarquiaEntrada &e)
{
    QStringList out;
    for (int i = 0; i < 8; ++i)
        out.append(QString::fromLatin1(columnas()[i].clave));
    // The expense-only type drops the payment columns even when verPagos is on.
    if (!e.verPagos || soloGasto(e))
        return out;
    for (const char *k : {"pagos.fecha", "pagos.monto", "pagos.medio", "pagos.cuenta", "pagos.estado",
                          "pagos.requiere_comprobante"}) {
        const QString clave = QString::fromLatin1(k);
        // "Medio" is always shown with the payments.
        if (clave == QLatin1String("pagos.medio") || e.tokens.contains(clave))
            out.append(clave);
    }
    return out;
}

const QStringList &columnasCpe()
{
    // Built on the first call and kept, which is what lets the function return a reference.
    static const QStringList c = [] {
        QStringList x;
        for (int i = 14; i < columnas().size(); ++i)
            x.append(QString::fromLatin1(columnas()[i].clave));
        return x;
    }();
    return c;
}

// A key outside the list gets 110, so a column still has a usable width.
int anchoCol(const QString &clave)
{
    const Columna *c = columna(clave);
    return c ? c->ancho : 110;
}

QString cabecera(const QString &clave)
{
    const Columna *c = columna(clave);
    return c ? QString::fromUtf8(c->cabecera) : clave;
}

// The eight expense columns add up to 1144, giving 1184 with the 40; all six payment columns add
// 688, giving 1872. With the present widths neither bound is reached.
int anchoTabla(const EventualesJerarquiaEntrada &e)
{
    int w = 40;
    for (const QString &k : columnasGastoPago(e))
        w += anchoCol(k);
    return std::clamp(w, 480, 4000);
}

// Null means either that payments are not shown or that there are none; sinPago tells the two
// apart. The pointer goes into g.pagos, so g must outlive it and stay unchanged while it is used.
const PagoTrazabilidad *primerPago(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e)
{
    return e.verPagos && !g.pagos.isEmpty() ? &g.pagos.first() : nullptr;
}

bool sinPago(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e)
{
    return e.verPagos && g.pagos.isEmpty();
}

// The row speaks for the expense and its first payment; later payments do not reach these cells.
// Voucher, item and unknown keys fall through to the dash.
QString textoCelda(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e, const QString &clave)
{
    using namespace reportes_celdas;
    if (clave == QLatin1String("gasto_eventual.ambito")) {
        // The label may be the value as received, so a blank one is still possible and is replaced
        // here.
        const QString a = reportes_eventuales_reporte::ambitoLabel(g.economicoAmbito);
        return a.trimmed().isEmpty() ? kRaya : a;
    }
    if (clave == QLatin1String("gasto_eventual.grupo"))
        return recortado(g.economicoGrupo);
    if (clave == QLatin1String("gasto_eventual.generica"))
        return recortado(g.economicoGenerica);
    // The general label steps in when the specific one is unset, not when it is blank: a present
    // but blank value shows the dash.
    if (clave == QLatin1String("gasto_eventual.especifica"))
        return recortado(g.economicoEspecifica ? g.economicoEspecifica : g.economicoLabel);
    if (clave == QLatin1String("gasto_eventual.ejecutora"))
        return recortado(g.ejecutoraNombre);
    if (clave == QLatin1String("gasto_eventual.fecha"))
        return recortado(g.fechaGasto);
    if (clave == QLatin1String("gasto_eventual.monto"))
        return dinero(g.monto, QStringLiteral("PEN"));
    if (clave == QLatin1String("gasto_eventual.estado"))
        return recortado(g.estado);
    if (!clave.startsWith(QLatin1String("pagos.")))
        return kRaya;
    const PagoTrazabilidad *p = primerPago(g, e);
    // Tested before the null check so that the date column can say "Sin pago"; the other payment
    // columns of such a row show the dash.
    if (clave == QLatin1String("pagos.fecha"))
        return p ? recortado(p->fechaPago) : QStringLiteral("Sin pago");
    if (!p)
        return kRaya;
    if (clave == QLatin1String("pagos.monto"))
        return dinero(p->montoAplicado, p->moneda);
    if (clave == QLatin1String("pagos.medio"))
        return recortado(etiquetaMedioPago(p->medioPago));
    if (clave == QLatin1String("pagos.cuenta"))
        return recortado(etiquetaCuentaPago(p->cuenta));
    if (clave == QLatin1String("pagos.estado"))
        return recortado(p->estado);
    if (clave == QLatin1String("pagos.requiere_comprobante"))
        return p->requiereComprobante ? QStringLiteral("Con comprobante") : QStringLiteral("Sin comprobante");
    return kRaya;
}

// Id 42 becomes "EVE-00000042"; an id longer than eight digits is kept whole, since the width is a
// minimum.
QString tituloTarjeta(qint64 idGasto)
{
    return QStringLiteral("EVE-") + QStringLiteral("%1").arg(idGasto, 8, 10, QLatin1Char('0'));
}

ContenidoTarjeta contenidoTarjeta(const GastoTrazabilidad &g, const EventualesJerarquiaEntrada &e)
{
    ContenidoTarjeta c;
    const auto activo = [&](const char *k) { return e.tokens.contains(QString::fromLatin1(k)); };
    c.titulo = tituloTarjeta(g.idGasto);
    // Filled without looking at the tokens, and its presence later keeps the same name from being
    // repeated among the pairs.
    const QString ejecutora = g.ejecutoraNombre.value_or(QString()).trimmed();
    if (!ejecutora.isEmpty())
        c.ejecutora = ejecutora;
    if (activo("gasto_eventual.monto"))
        c.monto = reportes_celdas::dinero(g.monto, QStringLiteral("PEN"));
    const QString estado = g.estado.value_or(QString()).trimmed();
    // Adds text and icon together, which keeps both lists the same length and matched by index;
    // add chips through it.
    const auto chip = [&c](const QString &texto, const char *icono) {
        c.chips << texto;
        c.chipIconos << QString::fromLatin1(icono);
    };
    if (activo("gasto_eventual.estado") && !estado.isEmpty())
        chip(estado, "flag");
    if (activo("gasto_eventual.ambito"))
        chip(reportes_eventuales_reporte::ambitoLabel(g.economicoAmbito), "category");
    // This chip and the voucher one follow the view switches, not the tokens, and appear with a
    // count of 0 too.
    if (e.verPagos)
        chip(QStringLiteral("Pagos ") + QString::number(g.pagos.size()), "payments");
    if (verCpeVista(e))
        chip(QStringLiteral("CPE ") + QString::number(conteoHijosGasto(g, e)), "receipt_long");
    // The order here is the order of the pairs on the card.
    const QList<std::tuple<const char *, const char *, std::optional<QString>>> campos{
        {"gasto_eventual.grupo", "Grupo", g.economicoGrupo},
        {"gasto_eventual.generica", "Genérica", g.economicoGenerica},
        {"gasto_eventual.especifica", "Específica", g.economicoEspecifica ? g.economicoEspecifica : g.economicoLabel},
        {"gasto_eventual.ejecutora", "Ejecutora", g.ejecutoraNombre},
        {"gasto_eventual.fecha", "Fecha", g.fechaGasto},
    };
    for (const auto &[clave, etiqueta, valor] : campos) {
        if (!activo(clave))
            continue;
        // Wrapped to compare the characters; two bare char pointers would compare addresses.
        if (QLatin1String(clave) == QLatin1String("gasto_eventual.ejecutora") && c.ejecutora)
            continue;
        const QString t = valor.value_or(QString()).trimmed();
        if (visible(t))
            c.pares.append({QString::fromUtf8(etiqueta), t});
    }
    // Showing payments is enough to make the card open, even for an expense that has none;
    // vouchers count only when there is at least one.
    c.desplegable = !c.pares.isEmpty() || (verCpeVista(e) && !g.comprobantes.isEmpty()) || e.verPagos;
    return c;
}

// The amount is found by its label "Monto", so renaming that label in the services view would
// bring it back here. The remaining fields keep their order.
QList<reportes_servicios_vista::ParCampo> camposCardPago(const PagoTrazabilidad &p, const QSet<QString> &tokens)
{
    QList<reportes_servicios_vista::ParCampo> out = reportes_servicios_vista::camposCardPago(p, tokens);
    out.erase(std::remove_if(out.begin(), out.end(), [](const auto &x) { return x.etiqueta == QLatin1String("Monto"); }),
              out.end());
    return out;
}

// An expense without payments skips the loop, leaving just what cpesSinPago returns.
QList<const ComprobanteTrazabilidad *> cpesEnOrden(const GastoTrazabilidad &g)
{
    QList<const ComprobanteTrazabilidad *> out;
    for (const PagoTrazabilidad &p : g.pagos)
        out.append(reportes_servicios_vista::cpesDePago(g, p));
    out.append(reportes_servicios_vista::cpesSinPago(g));
    return out;
}

} // namespace reportes_eventuales_vista
