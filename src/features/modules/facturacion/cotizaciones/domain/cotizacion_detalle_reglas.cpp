/*
 * Turns a quote's detail answer into the rows the read-only sheet shows, one function per section.
 * The raw JSON meets two functions only: one judges whether the answer can stand for the quote,
 * the other parses it into a CotizacionDocumento. The section functions read nothing but that
 * document and keep no state, so they can run in any order. Optional texts pass through a shared
 * helper that drops blanks, while the fixed rows show a dash instead.
 */
#include "features/modules/facturacion/cotizaciones/domain/cotizacion_detalle_reglas.h"

#include "core/formatting/app_format.h"

namespace {

// Absent, empty and all-space texts end up as the same empty string, so the caller needs a single
// isEmpty() test.
QString cotrNoVacio(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed();
}

QString cotrFechaDetalle(const QString &iso)
{
    return iso.isEmpty() ? QStringLiteral("—") : cotizacion_lectura::fmtIsoFechaLista(iso);
}

// The value is stored trimmed. A section built only from these rows can therefore come out as an
// empty list.
void cotrAgregarSiHay(QList<CotizacionDetalleFila> &filas, const QString &etiqueta, const std::optional<QString> &valor,
                  bool apilado)
{
    const QString v = cotrNoVacio(valor);
    if (!v.isEmpty())
        filas.append({etiqueta, v, false, apilado});
}

} // namespace

CotizacionDocumento cotizacionDetalleDoc(const std::optional<QJsonObject> &detalle, qint64 cotizacionId)
{
    if (detalle && !detalle->isEmpty())
        return CotizacionDocumento::fromJson(*detalle);
    // The id goes in as a JSON number, and a double holds whole numbers exactly up to 2^53.
    return CotizacionDocumento::fromJson(QJsonObject{{QStringLiteral("id"), double(cotizacionId)}});
}

std::optional<QString> cotizacionDetalleRechazo(const QJsonObject &answer, qint64 cotizacionId)
{
    if (answer.isEmpty())
        return kCotizacionDetalleIlegible;
    const QJsonValue id = answer.value(QStringLiteral("id"));
    // An id that is present but cannot be read as a whole number becomes 0 and is refused below,
    // unlike an absent or null one.
    const qint64 efectivo = id.isUndefined() || id.isNull() ? cotizacionId : cotizacion_lectura::entero(id).value_or(0);
    if (efectivo == 0)
        return kCotizacionDetalleIlegible;
    return std::nullopt;
}

QList<CotizacionDetalleFila> cotizacionFilasCliente(const CotizacionDocumento &d)
{
    const QString razon = d.cliente ? d.cliente->razonSocial.trimmed() : QString();
    QList<CotizacionDetalleFila> filas{{QStringLiteral("Razón social"), razon.isEmpty() ? QStringLiteral("—") : razon,
                                        false, true},
                                       {QStringLiteral("Documento"), d.clienteDocDisplay(), false, false}};
    if (d.cliente)
        cotrAgregarSiHay(filas, QStringLiteral("Dirección"), d.cliente->direccion, true);
    return filas;
}

QList<CotizacionDetalleFila> cotizacionFilasVigencia(const CotizacionDocumento &d)
{
    QList<CotizacionDetalleFila> filas{{QStringLiteral("Emisión"), cotrFechaDetalle(d.fechaEmisionLista())},
                                       {QStringLiteral("Vencimiento"), cotrFechaDetalle(d.fechaValidezLista())}};
    // Zero or negative days leave the row out, just as missing ones do.
    if (d.diasValidez && *d.diasValidez > 0)
        filas.append({QStringLiteral("Días de validez"), QString::number(*d.diasValidez)});
    return filas;
}

QStringList cotizacionLineasDetalle(const CotizacionDocumento &d)
{
    QStringList out;
    for (const CotizacionDetalleLinea &l : d.detalles) {
        const QString t = l.descripcion.trimmed();
        // A blank description keeps its place as a dash, so the result has one entry per quote
        // line, in the same order.
        out << (t.isEmpty() ? QStringLiteral("—") : t);
    }
    return out;
}

QList<CotizacionDetalleFila> cotizacionFilasTotales(const CotizacionDocumento &d)
{
    const Decimal s = d.totales.subtotalParaUi();
    const Decimal g = d.totales.igvParaUi();
    const Decimal t = d.totales.totalEfectivo();
    QList<CotizacionDetalleFila> filas;
    // With 100, 18 and 118 all three rows appear. With 100, 0 and 100 the subtotal would only
    // repeat the total and is left out. With 80, 0 and 100 it is shown because it differs.
    if (s > Decimal() && (g > Decimal() || s < t))
        filas.append({QStringLiteral("Subtotal"), formatAppCurrency(s, d.moneda)});
    if (g > Decimal())
        filas.append({QStringLiteral("IGV"), formatAppCurrency(g, d.moneda)});
    filas.append({QStringLiteral("Total"), formatAppCurrency(t, d.moneda), true});
    return filas;
}

QList<CotizacionDetalleFila> cotizacionFilasContacto(const CotizacionDocumento &d)
{
    QList<CotizacionDetalleFila> filas;
    if (!d.contacto)
        return filas;
    cotrAgregarSiHay(filas, QStringLiteral("Nombre"), d.contacto->nombre, false);
    cotrAgregarSiHay(filas, QStringLiteral("Teléfono"), d.contacto->telefono, false);
    cotrAgregarSiHay(filas, QStringLiteral("Email"), d.contacto->email, false);
    return filas;
}

QList<CotizacionDetalleFila> cotizacionFilasAdicional(const CotizacionDocumento &d)
{
    QList<CotizacionDetalleFila> filas;
    cotrAgregarSiHay(filas, QStringLiteral("Condiciones"), d.condiciones, true);
    cotrAgregarSiHay(filas, QStringLiteral("Notas"), d.notas, true);
    cotrAgregarSiHay(filas, QStringLiteral("Observaciones"), d.observaciones, true);
    return filas;
}
