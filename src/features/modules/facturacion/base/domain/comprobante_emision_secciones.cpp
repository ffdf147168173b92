/*
 * Turns a voucher's preview data into an ordered list of sections made of plain rows. The builders
 * at the top make one kind of row each, and secciones puts them together from top to bottom. The
 * type, issue, client, detail and totals sections are there for any data; the rest appear only
 * when their own data calls for them. The public helpers that compute amounts and format
 * quantities, units, dates and instalments depend on their arguments alone, so they can be called
 * in any order and apart from secciones.
 */
#include "features/modules/facturacion/base/domain/comprobante_emision_secciones.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace comprobante_secciones {
namespace {

const QString kPen = QStringLiteral("PEN");

// Amounts are formatted as PEN whatever the voucher, which agrees with the fixed "Moneda" row.
QString dineroSeccion(Decimal monto)
{
    return formatAppCurrency(monto, kPen);
}

ComprobanteSeccionFila metaSeccion(const QString &etiqueta, const QString &valor, bool negrita = false,
                                   bool multilinea = false)
{
    ComprobanteSeccionFila f;
    f.etiqueta = etiqueta;
    f.valor = valor;
    f.negrita = negrita;
    f.multilinea = multilinea;
    return f;
}

ComprobanteSeccionFila divisorSeccion()
{
    ComprobanteSeccionFila f;
    f.tipo = ComprobanteSeccionFila::Tipo::divisor;
    return f;
}

ComprobanteSeccionFila chipsSeccion(QList<ComprobanteSeccionChip> chips)
{
    ComprobanteSeccionFila f;
    f.tipo = ComprobanteSeccionFila::Tipo::chips;
    f.chips = std::move(chips);
    return f;
}

ComprobanteSeccion seccionCon(ComprobanteSeccionClave clave, const QString &titulo, const QString &icono)
{
    ComprobanteSeccion s;
    s.clave = clave;
    s.titulo = titulo;
    s.icono = icono;
    return s;
}

// Rows joined by dividers.
void agregarConDivisores(ComprobanteSeccion &s, const QList<ComprobanteSeccionFila> &filas)
{
    for (qsizetype i = 0; i < filas.size(); ++i) {
        // The divider goes before each row but the first of this list: three rows give row,
        // divider, row, divider, row. Rows the section already held are not looked at, so none is
        // put between them and the new ones.
        if (i > 0)
            s.filas << divisorSeccion();
        s.filas << filas.at(i);
    }
}

QString palabraTipoItem(const ComprobanteEmisionPreviewData &d)
{
    // A substring test, so "Bien" and "Bienes" both give "bien". Any other text, the empty one
    // included, reads as a service.
    return d.tipoItem.toLower().contains(QLatin1String("bien")) ? QStringLiteral("bien") : QStringLiteral("servicio");
}

bool esCredito(const ComprobanteEmisionPreviewData &d)
{
    // The comparison is exact: "credito" or "Crédito" would be shown as a cash sale.
    return d.formaPago == QLatin1String("Credito");
}

Decimal divididoEntre118(Decimal monto)
{
    // units × 100 / 118, rounded half away from zero.
    const std::int64_t num = monto.units() * 100;
    // Integer division cuts toward zero and the remainder keeps the sign of the amount, so the
    // step below has to correct both directions.
    const std::int64_t q = num / 118;
    const std::int64_t r = num % 118;
    // Doubling the remainder compares it with half of 118 without fractions. For 100 units, 10000
    // / 118 gives 84 with 88 left; 176 reaches 118, so the result is 85. For -100 units it is -85.
    const std::int64_t ajuste = (std::llabs(r) * 2 >= 118) ? (num < 0 ? -1 : 1) : 0;
    return Decimal::fromUnits(q + ajuste);
}

} // namespace

Decimal baseImponible(const ComprobanteEmisionPreviewData &d)
{
    const Decimal cantidad = Decimal::fromDouble(d.cantidad);
    // A unit value or quantity of zero would give a base of 0 and turn the whole total into tax,
    // so the base is then taken out of the total instead.
    if (d.valorUnitario > Decimal() && cantidad > Decimal())
        return d.valorUnitario * cantidad;
    return divididoEntre118(d.total);
}

Decimal importeIgv(const ComprobanteEmisionPreviewData &d)
{
    // With a total of 118 and no unit value, the base is 100 and the tax 18. If unit value ×
    // quantity exceeds the total, the difference is negative and 0 is returned.
    const Decimal igv = d.total - baseImponible(d);
    return igv < Decimal() ? Decimal() : igv;
}

QString fmtCantidad(double cantidad)
{
    // The cast to qint64 is only defined for finite values within its range, hence the checks
    // before it. 3.0 gives "3"; a huge or non-finite value takes the text path below.
    if (std::isfinite(cantidad) && cantidad == std::floor(cantidad) && std::abs(cantidad) < 1e15)
        return QString::number(static_cast<qint64>(cantidad));
    // Three decimals at most, then the trailing zeros go: 2.5 becomes "2.500" and then "2.5",
    // while 2.0001 becomes "2.000" and then "2".
    QString t = QString::number(cantidad, 'f', 3);
    // Zeros are cut only when there is a decimal point, and the loop stops at it, so the zeros of
    // a whole part survive.
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

std::pair<QString, QString> unidadOpcion(const QString &codigo, const QString &tipoItem)
{
    const QString c = FacturacionDetalleCatalogo::normalizarUnidad(codigo, tipoItem);
    if (const std::optional<FacturacionUnidadOpcion> o = FacturacionDetalleCatalogo::buscarUnidad(c, tipoItem))
        return {o->codigo, o->etiqueta};
    // A code the catalogue does not hold serves as its own label, so the row still shows
    // something.
    return {c, c};
}

std::pair<QString, QString> operacionOpcion(const QString &texto)
{
    const QString t = texto.trimmed();
    // A text that already carries its description is split at the first " — ": "0101 — Venta
    // interna" gives the code "0101" and keeps the whole text as label.
    const qsizetype at = t.indexOf(QStringLiteral(" — "));
    if (at >= 0)
        return {t.left(at).trimmed(), t};
    if (t == QLatin1String("0101"))
        return {t, QStringLiteral("0101 — Venta interna")};
    if (t == QLatin1String("1001"))
        return {t, QStringLiteral("Sujeto a detracción")};
    return {t, t};
}

QString fmtFechaCredito(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return t;
    // A plain date is tried first, then a date with a time. Text that neither can read is returned
    // trimmed but otherwise as it came, not hidden.
    QDate fecha = QDate::fromString(t, Qt::ISODate);
    if (!fecha.isValid())
        fecha = QDateTime::fromString(t, Qt::ISODateWithMs).date();
    if (!fecha.isValid())
        return t;
    // Day and month are padded to two digits, so day 5 of month 3 starts "05-03-".
    return QStringLiteral("%1-%2-%3")
        .arg(fecha.day(), 2, 10, QLatin1Char('0'))
        .arg(fecha.month(), 2, 10, QLatin1Char('0'))
        .arg(fecha.year());
}

QString valorCredito(const QString &fecha, Decimal monto, const std::optional<QString> &montoTexto,
                     const std::optional<QString> &fechaTexto)
{
    const QString mt = montoTexto.value_or(QString()).trimmed();
    const QString ft = fechaTexto.value_or(QString()).trimmed();
    // A ready-made text wins over the formatted value, for the amount and the date separately: one
    // may come as text while the other is computed. Without a date the " · " is left out too.
    const QString importe = mt.isEmpty() ? dineroSeccion(monto) : mt;
    const QString fechaMostrada = ft.isEmpty() ? fmtFechaCredito(fecha) : ft;
    return fechaMostrada.isEmpty() ? importe : importe + QStringLiteral(" · ") + fechaMostrada;
}

QList<ComprobanteSeccionFila> filasCredito(const ComprobanteEmisionPreviewData &d)
{
    QList<ComprobanteCuotaPreview> cuotas;
    for (const ComprobanteCuotaPreview &c : d.cuotas) {
        // Only an advance without a positive amount is hidden; other instalments stay even at
        // zero. Filtering first keeps the numbering and the "last row" test below on visible rows.
        if (c.etiqueta == QStringLiteral("Adelanto") && !(c.monto > Decimal()))
            continue;
        cuotas << c;
    }
    QList<ComprobanteSeccionFila> filas;
    for (qsizetype i = 0; i < cuotas.size(); ++i) {
        const ComprobanteCuotaPreview &c = cuotas.at(i);
        const QString etiqueta = c.etiqueta.value_or(QString()).trimmed();
        // The number is the position among the visible rows, labelled ones included: after an
        // advance, an unlabelled instalment reads "Cuota 002".
        const QString label = etiqueta.isEmpty()
                                  ? QStringLiteral("Cuota %1").arg(i + 1, 3, 10, QLatin1Char('0'))
                                  : etiqueta;
        // The last visible row is bold whatever its label, so a plain list of instalments also
        // ends on an emphasised row.
        const bool negrita = c.etiqueta == QStringLiteral("Saldo") || c.etiqueta == QStringLiteral("Cuota única")
                             || i == cuotas.size() - 1;
        filas << metaSeccion(label, valorCredito(c.fecha, c.monto, c.montoTexto, c.fechaTexto), negrita);
    }
    // Reached with no rows when there were no instalments or the only ones were hidden advances;
    // the voucher's own advance and balance are then used.
    if (!cuotas.isEmpty())
        return filas;
    if (d.adelanto > Decimal())
        filas << metaSeccion(QStringLiteral("Adelanto"), valorCredito(d.fechaAdelanto, d.adelanto));
    // A balance that is not above zero counts as not given and is worked out: a total of 500 with
    // an advance of 200 leaves 300.
    const Decimal saldo = d.saldoPorPagar > Decimal() ? d.saldoPorPagar : d.total - d.adelanto;
    // An advance that covers the total leaves no balance row. Without an advance row the balance
    // is shown even at 0, so the result is never empty.
    if (saldo > Decimal() || filas.isEmpty()) {
        const Decimal mostrado = saldo < Decimal() ? Decimal() : saldo;
        filas << metaSeccion(QStringLiteral("Saldo por pagar"), valorCredito(d.fechaSaldo, mostrado), true);
    }
    return filas;
}

QList<ComprobanteSeccion> secciones(const ComprobanteEmisionPreviewData &d)
{
    // Anything but "03" is shown as an invoice, so exactly one of the two chips is selected.
    const bool factura = d.tipoComprobante != QLatin1String("03");
    const bool credito = esCredito(d);
    // The item type is reduced to one word here, and both the chips and the unit look-up use it,
    // so they cannot disagree.
    const QString tipoItem = palabraTipoItem(d);
    QList<ComprobanteSeccion> out;

    ComprobanteSeccion tipo = seccionCon(ComprobanteSeccionClave::tipoComprobante, QString(), QString());
    tipo.filas << chipsSeccion({{QStringLiteral("description"), QStringLiteral("Factura"), factura},
                                {QStringLiteral("receipt"), QStringLiteral("Boleta"), !factura}});
    out << tipo;

    ComprobanteSeccion emision = seccionCon(ComprobanteSeccionClave::emision, QStringLiteral("Emisión"),
                                            QStringLiteral("receipt_long"));
    ComprobanteSeccionFila etiquetaTipo;
    etiquetaTipo.tipo = ComprobanteSeccionFila::Tipo::etiqueta;
    etiquetaTipo.etiqueta = QStringLiteral("Tipo de ítem");
    emision.filas << etiquetaTipo;
    emision.filas << chipsSeccion({{QStringLiteral("build"), QStringLiteral("Servicio"), tipoItem == QLatin1String("servicio")},
                                   {QStringLiteral("inventory_2"), QStringLiteral("Bien"), tipoItem != QLatin1String("servicio")}});
    emision.filas << metaSeccion(QStringLiteral("Moneda"), kPen);
    emision.filas << metaSeccion(QStringLiteral("Forma de pago"),
                                 credito ? QStringLiteral("A crédito") : QStringLiteral("Al contado"));
    // The label is what is shown, so a bare "0101" reads "0101 — Venta interna".
    if (d.tipoOperacion && !d.tipoOperacion->trimmed().isEmpty())
        emision.filas << metaSeccion(QStringLiteral("Tipo operación"), operacionOpcion(*d.tipoOperacion).second);
    out << emision;

    ComprobanteSeccion cliente = seccionCon(ComprobanteSeccionClave::cliente, QStringLiteral("Cliente"),
                                            QStringLiteral("person"));
    cliente.filas << metaSeccion(QStringLiteral("Razón social"), d.razonSocial.trimmed());
    if (!d.ruc.trimmed().isEmpty()) {
        cliente.filas << metaSeccion(d.tipoComprobante == QLatin1String("03") ? QStringLiteral("Documento")
                                                                              : QStringLiteral("RUC"),
                                     d.ruc.trimmed());
    }
    out << cliente;

    ComprobanteSeccion detalle = seccionCon(ComprobanteSeccionClave::detalle, QStringLiteral("Detalle"),
                                            QStringLiteral("list_alt"));
    detalle.filas << metaSeccion(QStringLiteral("Descripción"), d.descripcion.trimmed(), false, true);
    // The row shows the code; the label stands in only when the code is blank.
    const auto [codigoUnidad, etiquetaUnidad] = unidadOpcion(d.unidad, tipoItem);
    // The description was added before this call, so no divider separates it from the quantity.
    agregarConDivisores(detalle, {metaSeccion(QStringLiteral("Cantidad"), fmtCantidad(d.cantidad)),
                                  metaSeccion(QStringLiteral("Unidad"), codigoUnidad.trimmed().isEmpty() ? etiquetaUnidad : codigoUnidad),
                                  metaSeccion(QStringLiteral("Valor unitario"), dineroSeccion(d.valorUnitario)),
                                  metaSeccion(QStringLiteral("Precio unitario"), dineroSeccion(d.precioUnitario))});
    if (d.codigoItem && !d.codigoItem->trimmed().isEmpty()) {
        // The optional item code comes after the joined rows and has to bring its own divider.
        detalle.filas << divisorSeccion();
        detalle.filas << metaSeccion(QStringLiteral("Código ítem"), *d.codigoItem);
    }
    out << detalle;

    ComprobanteSeccion totales = seccionCon(ComprobanteSeccionClave::totales, QStringLiteral("Totales"),
                                            QStringLiteral("calculate"));
    agregarConDivisores(totales, {metaSeccion(QStringLiteral("Base imponible"), dineroSeccion(baseImponible(d))),
                                  metaSeccion(QStringLiteral("IGV (18%)"), dineroSeccion(importeIgv(d))),
                                  metaSeccion(QStringLiteral("Total"), dineroSeccion(d.total), true)});
    out << totales;

    if (!d.observaciones.isEmpty()) {
        ComprobanteSeccion obs = seccionCon(ComprobanteSeccionClave::observaciones, QStringLiteral("Observaciones"),
                                            QStringLiteral("sticky_note_2"));
        for (qsizetype i = 0; i < d.observaciones.size(); ++i) {
            // A single observation has no number; from two on they count from 1.
            const QString label = d.observaciones.size() == 1 ? QStringLiteral("Observación")
                                                              : QStringLiteral("Observación %1").arg(i + 1);
            obs.filas << metaSeccion(label, d.observaciones.at(i), false, true);
        }
        out << obs;
    }

    // Either guide is enough to open the section. Blankness is tested on trimmed text, but the
    // value is shown as given.
    if (!d.guiaRemitente.trimmed().isEmpty() || !d.guiaTransportista.trimmed().isEmpty()) {
        ComprobanteSeccion docs = seccionCon(ComprobanteSeccionClave::documentos, QStringLiteral("Documentos"),
                                             QStringLiteral("description"));
        if (!d.guiaRemitente.trimmed().isEmpty())
            docs.filas << metaSeccion(QStringLiteral("Guía remitente"), d.guiaRemitente);
        if (!d.guiaTransportista.trimmed().isEmpty())
            docs.filas << metaSeccion(QStringLiteral("Guía transportista"), d.guiaTransportista);
        out << docs;
    }

    if (d.detraccionAplica) {
        ComprobanteSeccion det = seccionCon(ComprobanteSeccionClave::detraccion, QStringLiteral("Detracción"),
                                            QStringLiteral("account_balance_wallet"));
        QList<ComprobanteSeccionFila> filas;
        // Code and account depend on the optional holding a value, not on its text; percentage and
        // amount are shown whenever the section is.
        if (d.detraccionCodigo)
            filas << metaSeccion(QStringLiteral("Código"), *d.detraccionCodigo);
        if (d.detraccionCuenta)
            filas << metaSeccion(QStringLiteral("Cuenta"), *d.detraccionCuenta);
        filas << metaSeccion(QStringLiteral("Porcentaje"),
                             d.detraccionPorcentaje.toString(2) + QStringLiteral(" %"));
        filas << metaSeccion(QStringLiteral("Monto"), dineroSeccion(d.detraccionMonto), true);
        // The route needs the flag as well as its own text, so origin or destination may appear
        // alone.
        if (d.mostrarRuta) {
            if (!d.origen.trimmed().isEmpty())
                filas << metaSeccion(QStringLiteral("Origen"), d.origen, false, true);
            if (!d.destino.trimmed().isEmpty())
                filas << metaSeccion(QStringLiteral("Destino"), d.destino, false, true);
        }
        agregarConDivisores(det, filas);
        out << det;
    }

    // Only the exact text "Sí", accent included, opens this section.
    if (d.direccionEntrega == QStringLiteral("Sí")) {
        ComprobanteSeccion dir = seccionCon(ComprobanteSeccionClave::direccionEntrega,
                                            QStringLiteral("Dirección de entrega"), QStringLiteral("location_on"));
        dir.filas << metaSeccion(QStringLiteral("Consignar dirección"), QStringLiteral("Sí"));
        const QString direccion = d.direccionCliente.value_or(QString()).trimmed();
        if (!direccion.isEmpty()) {
            dir.filas << divisorSeccion();
            dir.filas << metaSeccion(QStringLiteral("Dirección"), direccion, false, true);
        } else {
            // Without an address the section stays and a warning row takes the address's place, so
            // the gap is seen before issuing.
            ComprobanteSeccionFila aviso;
            aviso.tipo = ComprobanteSeccionFila::Tipo::aviso;
            aviso.valor = QStringLiteral("Falta ubigeo/dirección del cliente en catálogo; completalo antes de emitir.");
            dir.filas << aviso;
        }
        out << dir;
    }

    // A credit sale with none of these figures gets no section, although filasCredito could derive
    // a balance from the total.
    if (credito && (!d.cuotas.isEmpty() || d.adelanto > Decimal() || d.saldoPorPagar > Decimal())) {
        ComprobanteSeccion cred = seccionCon(ComprobanteSeccionClave::credito, QStringLiteral("Crédito"),
                                             QStringLiteral("calendar_month"));
        agregarConDivisores(cred, filasCredito(d));
        out << cred;
    }
    return out;
}

} // namespace comprobante_secciones
