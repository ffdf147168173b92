/*
 * Lays out three PDF reports, on services, eventual expenses and accounts, by sending titles,
 * lines, bullets, tables and images in reading order to a ReportePdfFlujo. Each report has a
 * blocking builder that ends with terminar() and a coroutine that first calls prepararFuentePdf(),
 * then moves the input into a job for runFileWork. The small helpers before each builder settle
 * what a missing value prints as: a dash, soles, a zero or an id. Summary figures are taken from
 * the kpis map when it holds them, while the detail comes from the record lists, so the two need
 * not agree.
 */
#include "features/modules/reportes/ui/reportes_pdf_informes.h"

#include "features/modules/reportes/models/reportes_lectura.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "features/modules/reportes/ui/reportes_pdf_flujo.h"
#include "features/modules/reportes/ui/reportes_pdf_kit.h"

#include <QMap>

namespace {

const QString kSep = QStringLiteral(" · ");
// Currency assumed when a record names none, and the fixed one for expenses and for the summary
// amounts of the services and eventuals reports.
const QString kPen = QStringLiteral("PEN");
const QString kFalta = QStringLiteral("—");

// Blanks are trimmed for the test only: "  " gives the fallback, while " A " comes back with its
// spaces. Use oGuion where the text itself has to be trimmed.
QString o(const std::optional<QString> &t, const QString &falta = kFalta)
{
    return t && !t->trimmed().isEmpty() ? *t : falta;
}

// The trimmed code also serves as the key of a Saldo, so " USD" and "USD" add up in one balance.
// Case is kept: "usd" would be a currency of its own.
QString monedaDe(const QString &moneda)
{
    const QString m = moneda.trimmed();
    return m.isEmpty() ? kPen : m;
}

// A summary amount: 0 when absent, a failure when present but no number.
std::optional<Decimal> kpiMonto(const QVariantMap &kpis, const QString &clave)
{
    // An absent or null figure gives nullopt, not zero, so that saldoDe can tell it from a real 0
    // and add up the accounts instead. The summary bullets turn it into 0 themselves with
    // value_or.
    if (!kpis.contains(clave) || kpis.value(clave).isNull())
        return std::nullopt;
    const QVariant v = kpis.value(clave);
    if (!reportes_lectura::varianteEsNumero(v))
        throw AppException(QStringLiteral("El resumen del reporte trae un valor no numérico en «%1».").arg(clave));
    return Decimal::fromDouble(v.toDouble());
}

// Meant for counts: the value is printed in its string form with no check that it is a number,
// unlike kpiMonto.
QString kpiTexto(const QVariantMap &kpis, const QString &clave, const QString &falta)
{
    if (!kpis.contains(clave) || kpis.value(clave).isNull())
        return falta;
    return kpis.value(clave).toString();
}

// Active when the list is empty or names it.
bool activo(const QStringList &bloques, const QString &clave) { return bloques.isEmpty() || bloques.contains(clave); }

// A code that etiquetaBrecha doesn't know stays as it is: {"sin_cpe_venta", "x"} gives "Sin CPE
// venta · x".
QString etiquetasBrechas(const QStringList &brechas)
{
    QStringList out;
    for (const QString &b : brechas)
        out << etiquetaBrecha(b);
    return out.join(kSep);
}

// Four cases end in the fallback: no map, no such key, a null value and a blank one. Numbers in
// the map are printed through QVariant::toString(), not through the amount formatter.
QString valorMapa(const std::optional<QVariantMap> &mapa, const QString &clave, const QString &falta = kFalta)
{
    if (!mapa || !mapa->contains(clave) || mapa->value(clave).isNull())
        return falta;
    const QString t = mapa->value(clave).toString();
    return t.trimmed().isEmpty() ? falta : t;
}

// The line is complete even without a waybill, so the reader sees that it is lacking: with no map
// it reads "Guía remitente: sin número · fecha — · estado — · modo —".
QString lineaGuia(const QString &rotulo, const std::optional<QVariantMap> &g)
{
    return rotulo + valorMapa(g, QStringLiteral("numero"), QStringLiteral("sin número")) + kSep + QStringLiteral("fecha ")
           + valorMapa(g, QStringLiteral("fecha")) + kSep + QStringLiteral("estado ") + valorMapa(g, QStringLiteral("estado"))
           + kSep + QStringLiteral("modo ") + valorMapa(g, QStringLiteral("modo"));
}

// Ends with the "Resumen" heading, so the caller must write its summary bullets straight after
// this call.
void frente(ReportePdfFlujo &pdf, const QString &titulo, const QStringList &lineas)
{
    pdf.titulo(titulo, 18, 0, 6);
    for (const QString &l : lineas)
        pdf.texto(l);
    pdf.titulo(QStringLiteral("Resumen"), 13, 10, 4);
}

} // namespace

// ---- Services traceability ----

QByteArray reporteServiciosToPdfInformeBloqueante(const InformeServiciosEntrada &e)
{
    // The cover holds the summary; after it each service starts a page with its data, the chosen
    // sections and a closing sentence. formatearMonto is called without a check, and an empty
    // std::function throws std::bad_function_call.
    const FormatearMonto &money = e.formatearMonto;
    ReportePdfFlujo pdf(reportePdfA4(QPageLayout::Portrait, 36));
    frente(pdf, QStringLiteral("Informe de trazabilidad de servicios"),
           {QStringLiteral("Periodo: ") + e.periodoLabel, QStringLiteral("Generado: ") + e.generadoEn});
    // Without a figure in kpis the count falls back to the length of the list. The other three
    // bullets fall back to zero and are not added up from the services.
    pdf.vineta(QStringLiteral("Servicios: ") + kpiTexto(e.kpis, QStringLiteral("servicios"), QString::number(e.servicios.size())));
    pdf.vineta(QStringLiteral("Cobrado: ") + money(kpiMonto(e.kpis, QStringLiteral("cobrado")).value_or(Decimal()), kPen));
    pdf.vineta(QStringLiteral("Pagado recurrentes: ")
               + money(kpiMonto(e.kpis, QStringLiteral("pagado_recurrentes")).value_or(Decimal()), kPen));
    pdf.vineta(QStringLiteral("Brechas: ") + kpiTexto(e.kpis, QStringLiteral("brechas"), QStringLiteral("0")));

    // Sections 1, 2 and 4 have no column of their own to choose them by: a
    // selection that names none of them still prints them.
    const QStringList propios{QStringLiteral("facturacion"), QStringLiteral("cobros"), QStringLiteral("alertas_y_cierre")};
    // With bloques {"cobros"} this is true and only section 2 of the three is printed. With
    // {"pagos"} it is false, so sections 1, 2 and 4 come along with section 3. An empty list also
    // leaves it false and prints everything.
    const bool nombraPropios = std::any_of(propios.begin(), propios.end(), [&](const QString &k) { return e.bloques.contains(k); });
    auto seccion = [&](const QString &k) { return !nombraPropios || activo(e.bloques, k); };
    const bool remitente = activo(e.bloques, QStringLiteral("remitente"));
    const bool transportista = activo(e.bloques, QStringLiteral("transportista"));
    const bool ticket = activo(e.bloques, QStringLiteral("ticket_peso"));
    // Section 3 is printed as a whole: any one of these three names brings in the expenses
    // together with their payments and purchase vouchers.
    const bool gastos = activo(e.bloques, QStringLiteral("gastos_recurrentes")) || activo(e.bloques, QStringLiteral("pagos"))
                        || activo(e.bloques, QStringLiteral("comprobantes_compra"));

    for (const ServicioTrazabilidad &s : e.servicios) {
        // Currency for the service's own amounts only. Charges, payments and vouchers each carry
        // theirs, and expenses are printed in soles.
        const QString c = monedaDe(s.moneda);
        // Breaking before each service, not after it, keeps the summary on its own and leaves no
        // blank page at the end.
        pdf.saltoDePagina();
        // A blank code falls back to the id, so the heading still identifies the record:
        // idServicio 7 gives "Expediente Servicio 7".
        const QString codigo = s.codigo && !s.codigo->trimmed().isEmpty() ? *s.codigo
                                                                          : QStringLiteral("Servicio %1").arg(s.idServicio);
        pdf.titulo((QStringLiteral("Expediente ") + codigo).trimmed(), 15, 0, 6);
        pdf.texto(QStringLiteral("Cliente: ") + o(s.clienteNombre));
        pdf.texto(QStringLiteral("Fecha servicio: ") + o(s.fechaServicio));
        pdf.texto(QStringLiteral("Estado: ") + o(s.estado));
        pdf.texto(QStringLiteral("Ingreso esperado: ") + money(s.ingresoEsperado, c) + QStringLiteral(" · Cobrado: ")
                  + money(s.cobrado, c) + QStringLiteral(" · Pendiente cobro: ") + money(s.pendienteCobro, c));
        if (!s.brechas.isEmpty())
            pdf.texto(QStringLiteral("Alertas: ") + etiquetasBrechas(s.brechas), 12, true);
        if (remitente)
            pdf.texto(lineaGuia(QStringLiteral("Guía remitente: "), s.remitente));
        if (transportista)
            pdf.texto(lineaGuia(QStringLiteral("Guía transportista: "), s.transportista));
        // As with the waybills, a missing ticket still gets its line, with a weight of zero:
        // "Ticket/peso: sin número · fecha — · 0 KG · estado —".
        if (ticket)
            pdf.texto(QStringLiteral("Ticket/peso: ") + valorMapa(s.ticketPeso, QStringLiteral("numero"), QStringLiteral("sin número"))
                      + kSep + QStringLiteral("fecha ") + valorMapa(s.ticketPeso, QStringLiteral("fecha")) + kSep
                      + valorMapa(s.ticketPeso, QStringLiteral("peso_ticket"), QStringLiteral("0")) + QLatin1Char(' ')
                      + valorMapa(s.ticketPeso, QStringLiteral("unidad"), QStringLiteral("KG")) + kSep
                      + QStringLiteral("estado ") + valorMapa(s.ticketPeso, QStringLiteral("estado")));
        // The gap belongs to the three lines above, so it is left out when none of them was
        // printed.
        if (remitente || transportista || ticket)
            pdf.espacio(8);

        if (seccion(QStringLiteral("facturacion"))) {
            pdf.titulo(QStringLiteral("1. Comprobante de venta"), 12, 6, 3);
            if (!s.comprobanteVenta) {
                pdf.texto(QStringLiteral("Sin CPE de venta."));
            } else {
                // The reference is taken only on this branch, where the optional is known to hold
                // a value. The total uses the voucher's own currency, which may differ from the
                // service's.
                const ComprobanteTrazabilidad &v = *s.comprobanteVenta;
                pdf.texto(o(v.tipo, QStringLiteral("CPE")) + QLatin1Char(' ') + v.etiqueta() + kSep + QStringLiteral("fecha ")
                          + o(v.fechaEmision) + kSep + money(v.total, monedaDe(v.moneda)) + kSep + QStringLiteral("estado ")
                          + o(v.estado));
            }
        }
        if (seccion(QStringLiteral("cobros"))) {
            pdf.titulo(QStringLiteral("2. Cobros (%1)").arg(s.cobros.size()), 12, 6, 3);
            for (const CobroTrazabilidad &cobro : s.cobros) {
                QString l = o(cobro.fechaCobro) + kSep + o(cobro.concepto, QStringLiteral("cobro")) + kSep
                            + money(cobro.monto, monedaDe(cobro.moneda)) + kSep + o(cobro.medioPago) + kSep + o(cobro.estado);
                // This report only mentions the voucher and embeds no image of it. One without a
                // name reads "voucher si".
                if (cobro.tieneVoucher)
                    l += kSep + QStringLiteral("voucher ") + o(cobro.nombrePdfVoucher, QStringLiteral("si"));
                pdf.vineta(l);
            }
            if (s.cobros.isEmpty())
                pdf.texto(QStringLiteral("Sin cobros registrados."));
        }
        // Summed before the test for section 3, since the closing sentence prints both totals even
        // when that section isn't chosen.
        Decimal pagado, comprometido;
        for (const GastoTrazabilidad &g : s.gastosRecurrentes) {
            pagado += g.pagado;
            comprometido += g.monto;
        }
        if (gastos) {
            pdf.titulo(QStringLiteral("3. Gastos recurrentes, pagos y comprobantes"), 12, 6, 3);
            for (const GastoTrazabilidad &g : s.gastosRecurrentes) {
                // Expenses are kept in soles, whatever the service's currency.
                pdf.texto(o(g.economicoLabel, QStringLiteral("Gasto %1").arg(g.idGasto)) + kSep + QStringLiteral("comprometido ")
                              + money(g.monto, kPen) + kSep + QStringLiteral("pagado ") + money(g.pagado, kPen) + kSep
                              + QStringLiteral("estado ") + o(g.estado),
                          12, true);
                if (!g.brechas.isEmpty())
                    pdf.texto(QStringLiteral("  Alerta: ") + etiquetasBrechas(g.brechas));
                // Each payment prints the part applied to this expense, in the payment's currency,
                // even though the expense's own line is in soles. The "req. CPE" mark brings its
                // separator along, so nothing dangles when it is absent.
                for (const PagoTrazabilidad &p : g.pagos)
                    pdf.vineta(QStringLiteral("Pago ") + o(p.fechaPago) + kSep + money(p.montoAplicado, monedaDe(p.moneda)) + kSep
                               + o(p.estado) + (p.requiereComprobante ? kSep + QStringLiteral("req. CPE") : QString()));
                if (g.pagos.isEmpty())
                    pdf.vineta(QStringLiteral("Sin pagos"));
                for (const ComprobanteTrazabilidad &v : g.comprobantes)
                    pdf.vineta(QStringLiteral("CPE ") + v.etiqueta() + kSep + o(v.fechaEmision) + kSep
                               + money(v.total, monedaDe(v.moneda)) + kSep + o(v.estado));
                if (g.comprobantes.isEmpty())
                    pdf.vineta(QStringLiteral("Sin CPE de compra"));
                pdf.espacio(4);
            }
            if (s.gastosRecurrentes.isEmpty())
                pdf.texto(QStringLiteral("Sin gastos recurrentes."));
        }
        if (seccion(QStringLiteral("alertas_y_cierre")))
            pdf.titulo(QStringLiteral("4. Cierre del expediente"), 12, 6, 3);
        // Two currencies can meet in this sentence: what was charged is in the service's currency,
        // what was paid in soles. The figures are set side by side and not subtracted.
        pdf.texto(QStringLiteral("Cobrado ") + money(s.cobrado, c) + QStringLiteral(" de ingreso ") + money(s.ingresoEsperado, c)
                  + QStringLiteral(". Pagado ") + money(pagado, kPen) + QStringLiteral(" de comprometido ")
                  + money(comprometido, kPen) + QStringLiteral("."));
    }
    return pdf.terminar();
}

QCoro::Task<QByteArray> reporteServiciosToPdfInforme(InformeServiciosEntrada entrada)
{
    // Runs before the first co_await, hence on the caller's thread and ahead of any drawing by the
    // worker.
    prepararFuentePdf();
    // The job owns the whole input, so the builder's reference stays valid however long the caller
    // or its lists live. std::function needs a copyable callable, so the input struct must stay
    // copyable.
    std::function<QByteArray()> work = [entrada = std::move(entrada)] { return reporteServiciosToPdfInformeBloqueante(entrada); };
    co_return co_await runFileWork(std::move(work));
}

// ---- Eventual expenses ----

QByteArray reporteEventualesToPdfInformeBloqueante(const InformeEventualesEntrada &e)
{
    // Same plan as the services report, a summary followed by one page start per record, but here
    // the sections are numbered as they are printed.
    const FormatearMonto &money = e.formatearMonto;
    ReportePdfFlujo pdf(reportePdfA4(QPageLayout::Portrait, 36));
    QStringList cabecera{QStringLiteral("Periodo: ") + e.periodoLabel};
    // A blank scope drops its line instead of printing a dash; the order of period, scope and date
    // of creation stays the same.
    if (!e.ambito.trimmed().isEmpty())
        cabecera << QStringLiteral("Ambito: ") + e.ambito;
    cabecera << QStringLiteral("Generado: ") + e.generadoEn;
    frente(pdf, QStringLiteral("Informe de trazabilidad de eventuales"), cabecera);
    pdf.vineta(QStringLiteral("Eventuales: ") + kpiTexto(e.kpis, QStringLiteral("eventuales"), QString::number(e.gastos.size())));
    pdf.vineta(QStringLiteral("Operativos: ") + kpiTexto(e.kpis, QStringLiteral("operativos"), QStringLiteral("0")));
    pdf.vineta(QStringLiteral("Administrativos: ") + kpiTexto(e.kpis, QStringLiteral("administrativos"), QStringLiteral("0")));
    pdf.vineta(QStringLiteral("Monto: ") + money(kpiMonto(e.kpis, QStringLiteral("monto")).value_or(Decimal()), kPen));
    pdf.vineta(QStringLiteral("Pagado: ") + money(kpiMonto(e.kpis, QStringLiteral("pagado")).value_or(Decimal()), kPen));
    pdf.vineta(QStringLiteral("Brechas: ") + kpiTexto(e.kpis, QStringLiteral("brechas"), QStringLiteral("0")));

    const bool comprobantes = activo(e.bloques, QStringLiteral("comprobantes_compra"));
    // Purchase vouchers bring the payments with them, but not the other way round.
    // {"comprobantes_compra"} prints both sections, {"pagos"} only the payments, and a list naming
    // neither leaves just the closing one.
    const bool pagos = comprobantes || activo(e.bloques, QStringLiteral("pagos"));
    for (const GastoTrazabilidad &g : e.gastos) {
        pdf.saltoDePagina();
        // The first text that isn't blank wins: the specific name, then the label, then the id, as
        // in "Gasto 12".
        const QString titulo = g.economicoEspecifica && !g.economicoEspecifica->trimmed().isEmpty() ? *g.economicoEspecifica
                               : g.economicoLabel && !g.economicoLabel->trimmed().isEmpty()         ? *g.economicoLabel
                                                                                                    : QStringLiteral("Gasto %1").arg(g.idGasto);
        pdf.titulo(titulo.trimmed(), 15, 0, 6);
        pdf.texto(QStringLiteral("Ambito: ") + g.economicoAmbito);
        // The group is optional detail and its line vanishes when blank, while the payer, date and
        // state below keep theirs with a dash.
        const QString grupo = g.economicoGrupo.value_or(QString());
        if (!grupo.trimmed().isEmpty())
            pdf.texto(QStringLiteral("Grupo: ") + grupo);
        pdf.texto(QStringLiteral("Ejecutora: ") + o(g.ejecutoraNombre));
        pdf.texto(QStringLiteral("Fecha gasto: ") + o(g.fechaGasto));
        pdf.texto(QStringLiteral("Estado: ") + o(g.estado));
        pdf.texto(QStringLiteral("Comprometido: ") + money(g.monto, kPen) + QStringLiteral(" · Pagado: ") + money(g.pagado, kPen)
                  + QStringLiteral(" · Pendiente: ") + money(g.pendientePago, kPen));
        if (!g.brechas.isEmpty())
            pdf.texto(QStringLiteral("Alertas: ") + etiquetasBrechas(g.brechas), 12, true);
        // Raised just before each heading is written, so a section left out leaves no hole: the
        // closing one is number 3 with both sections, 2 with payments alone and 1 with neither.
        int numero = 0;
        if (pagos) {
            pdf.titulo(QStringLiteral("%1. Pagos (%2)").arg(++numero).arg(g.pagos.size()), 12, 8, 3);
            for (const PagoTrazabilidad &p : g.pagos) {
                QString l = o(p.fechaPago) + kSep + money(p.montoAplicado, monedaDe(p.moneda)) + kSep + o(p.estado);
                // Method and "req. CPE" are added only when present, each with its own separator,
                // so a payment without them ends at its state.
                if (p.medioPago && !p.medioPago->trimmed().isEmpty())
                    l += kSep + p.medioPago->trimmed();
                if (p.requiereComprobante)
                    l += kSep + QStringLiteral("req. CPE");
                pdf.vineta(l);
            }
            if (g.pagos.isEmpty())
                pdf.texto(QStringLiteral("Sin pagos registrados."));
        }
        if (comprobantes) {
            pdf.titulo(QStringLiteral("%1. Comprobantes (%2)").arg(++numero).arg(g.comprobantes.size()), 12, 8, 3);
            for (const ComprobanteTrazabilidad &v : g.comprobantes) {
                // Kept for the items further down, which are printed in the currency of their
                // voucher.
                const QString moneda = monedaDe(v.moneda);
                QString l = v.etiqueta() + kSep + o(v.fechaEmision) + kSep + money(v.total, moneda) + kSep + o(v.estado);
                if (v.terceroNombre && !v.terceroNombre->trimmed().isEmpty())
                    l += kSep + *v.terceroNombre;
                pdf.vineta(l);
                // Items follow their voucher directly, before the next bullet. One with an empty
                // description is listed as "ítem", so its amount still shows.
                for (const ComprobanteItemTrazabilidad &item : v.items)
                    pdf.texto(QStringLiteral("· ") + (item.descripcion.isEmpty() ? QStringLiteral("ítem") : item.descripcion) + kSep
                                  + money(item.total, moneda),
                              10, false, 12);
            }
            if (g.comprobantes.isEmpty())
                pdf.texto(QStringLiteral("Sin CPE de compra."));
        }
        pdf.titulo(QStringLiteral("%1. Cierre").arg(++numero), 12, 8, 3);
        pdf.texto(QStringLiteral("Pagado ") + money(g.pagado, kPen) + QStringLiteral(" de comprometido ") + money(g.monto, kPen)
                  + QStringLiteral("."));
    }
    return pdf.terminar();
}

QCoro::Task<QByteArray> reporteEventualesToPdfInforme(InformeEventualesEntrada entrada)
{
    prepararFuentePdf();
    // The formatter travels inside the input and is called on the worker, as are the lists it is
    // used on.
    std::function<QByteArray()> work = [entrada = std::move(entrada)] { return reporteEventualesToPdfInformeBloqueante(entrada); };
    co_return co_await runFileWork(std::move(work));
}

// ---- Accounts ----

namespace {

// A balance per currency: the server's figure in soles, or the accounts'
// own amounts summed by currency.
using Saldo = QMap<QString, Decimal>;

// The two sources are not mixed: a figure in kpis gives a single entry in soles and the accounts
// are not looked at. Callers pass the list already narrowed to one side.
Saldo saldoDe(const QVariantMap &kpis, const QString &clave, const QList<const CuentaReporte *> &lista)
{
    // The optional is tested, not the amount, so a balance of 0 in kpis is accepted and doesn't
    // fall through to the sum.
    if (const std::optional<Decimal> server = kpiMonto(kpis, clave))
        return {{kPen, *server}};
    Saldo saldo;
    // The first account in a currency creates its entry. Pending amounts of 100 PEN, 50 USD and 20
    // PEN give PEN 120 and USD 50.
    for (const CuentaReporte *c : lista)
        saldo[monedaDe(c->moneda)] += c->pendiente;
    return saldo;
}

// QMap iterates in key order, so PEN comes before USD whatever the order of the accounts. Without
// entries a zero in soles is printed, since an empty text would look like a missing figure.
QString textoSaldo(const Saldo &saldo, const FormatearMonto &money)
{
    if (saldo.isEmpty())
        return money(Decimal(), kPen);
    QStringList partes;
    for (auto it = saldo.cbegin(); it != saldo.cend(); ++it)
        partes << money(it.value(), it.key());
    return partes.join(kSep);
}

// A blank code is replaced by the reference id, so an account with idRef 42 shows as "#42" in the
// table, the detail and the annex captions.
QString codigoCuenta(const CuentaReporte &c)
{
    const QString codigo = c.codigo.trimmed();
    return codigo.isEmpty() ? QStringLiteral("#%1").arg(c.idRef) : codigo;
}

// Differs from o in that the text comes back trimmed and a missing one prints as a plain hyphen.
QString oGuion(const std::optional<QString> &t) { return o(t ? std::optional<QString>(t->trimmed()) : t, QStringLiteral("-")); }

// Only the first character changes; the rest keeps its case, so "transferencia" becomes
// "Transferencia" and "pOS" becomes "POS".
QString primeraMayuscula(const QString &t)
{
    return t.isEmpty() ? t : t.left(1).toUpper() + t.mid(1);
}

// Any type other than "pago" is treated as a charge, both in the key below and in the annex
// captions.
bool esPago(const MovimientoCuenta &m) { return m.tipo == QLatin1String("pago"); }

// Has to match the keys of paginasVoucher character by character, for instance "pago:15". A key
// that isn't found means the voucher is passed over, without being counted as left out.
QString claveMovimiento(const MovimientoCuenta &m)
{
    return (esPago(m) ? QStringLiteral("pago:") : QStringLiteral("cobro:")) + QString::number(m.idRef.value_or(0));
}

} // namespace

QString textoVouchersOmitidos(int omitidos)
{
    // A count of zero or less gives an empty text the caller can test for. One voucher has its own
    // sentence because noun and verb both change with the number.
    if (omitidos <= 0)
        return {};
    if (omitidos == 1)
        return QStringLiteral("1 voucher no se incluyó en el anexo: el informe llegó a su tamaño máximo.");
    return QStringLiteral("%1 vouchers no se incluyeron en el anexo: el informe llegó a su tamaño máximo.").arg(omitidos);
}

InformeCuentasResultado reporteCuentasToPdfInformeBloqueante(const InformeCuentasEntrada &e)
{
    // Works in this order: split the accounts by side, settle the balances, write the summary and
    // the supporting tables, then the detail with its annex pages. Both callbacks are called
    // unchecked, so formatearMonto and labelEstado must be set.
    const FormatearMonto &money = e.formatearMonto;
    // A blank state prints as a hyphen and doesn't reach labelEstado.
    auto estado = [&e](const QString &k) { return k.trimmed().isEmpty() ? QStringLiteral("-") : e.labelEstado(k); };
    auto dinero = [&money](Decimal v, const QString &m) { return money(v, monedaDe(m)); };

    // Compared in lower case and without blanks, so " CxC " works. A value other than cxc, cxp or
    // ambos selects no side, and both lists stay empty.
    const QString lado = e.lado.trimmed().toLower();
    const bool pideCobrar = lado == QLatin1String("cxc") || lado == QLatin1String("ambos");
    const bool pidePagar = lado == QLatin1String("cxp") || lado == QLatin1String("ambos");
    // These hold pointers into e.cuentas, not copies. They are valid because the input is const
    // here and outlives the call; the list must not be changed while they are in use.
    QList<const CuentaReporte *> cobrar, pagar;
    for (const CuentaReporte &c : e.cuentas) {
        if (c.esCobrar() && pideCobrar)
            cobrar << &c;
        else if (!c.esCobrar() && pidePagar)
            pagar << &c;
    }
    // A side that wasn't asked for gets an empty balance, and its figure in kpis is not even read,
    // so a broken one there can't fail the report.
    const Saldo saldoCobrar = pideCobrar ? saldoDe(e.kpis, QStringLiteral("por_cobrar"), cobrar) : Saldo{};
    const Saldo saldoPagar = pidePagar ? saldoDe(e.kpis, QStringLiteral("por_pagar"), pagar) : Saldo{};

    ReportePdfFlujo pdf(reportePdfA4(QPageLayout::Landscape, 28));
    pdf.titulo(QStringLiteral("Informe de cuentas"), 18, 0, 6);
    pdf.texto(QStringLiteral("Periodo: ") + e.periodoLabel);
    pdf.texto(QStringLiteral("Lado: ") + e.ladoLabel);
    pdf.texto(QStringLiteral("Generado: ") + e.generadoEn);
    auto h2 = [&pdf](const QString &t) { pdf.titulo(t, 13, 14, 6); };
    auto h3 = [&pdf](const QString &t) { pdf.titulo(t, 12, 10, 4); };
    h2(QStringLiteral("1. Resumen"));
    if (pideCobrar && pidePagar) {
        Saldo neta;
        if (const std::optional<Decimal> server = kpiMonto(e.kpis, QStringLiteral("posicion_neta"))) {
            neta[kPen] = *server;
        } else {
            // Copied, since the receivable balance is printed again later and must stay as it is.
            // Subtraction goes currency by currency: PEN 100 to collect against PEN 30 and USD 50
            // to pay gives PEN 70 and USD -50.
            neta = saldoCobrar;
            for (auto it = saldoPagar.cbegin(); it != saldoPagar.cend(); ++it)
                neta[it.key()] -= it.value();
        }
        pdf.vineta(QStringLiteral("Cuentas: %1 (por cobrar: %2 · por pagar: %3)").arg(cobrar.size() + pagar.size()).arg(cobrar.size()).arg(pagar.size()));
        pdf.vineta(QStringLiteral("Saldo por cobrar: ") + textoSaldo(saldoCobrar, money));
        pdf.vineta(QStringLiteral("Saldo por pagar: ") + textoSaldo(saldoPagar, money));
        pdf.vineta(QStringLiteral("Posicion neta: ") + textoSaldo(neta, money));
    } else if (pideCobrar) {
        pdf.vineta(QStringLiteral("Cuentas por cobrar: %1").arg(cobrar.size()));
        pdf.vineta(QStringLiteral("Saldo por cobrar: ") + textoSaldo(saldoCobrar, money));
    } else {
        pdf.vineta(QStringLiteral("Cuentas por pagar: %1").arg(pagar.size()));
        pdf.vineta(QStringLiteral("Saldo por pagar: ") + textoSaldo(saldoPagar, money));
    }
    pdf.texto(QStringLiteral("La tabla siguiente detalla las cuentas que componen el saldo del resumen."), 10);

    // Draws one side's table, or nothing when that side has no accounts. The headings and the
    // cells of each row are built apart and must keep the same order and number: nine columns for
    // receivables, eight for payables.
    auto tablaSustento = [&](const QString &titulo, const QList<const CuentaReporte *> &lista, bool esCobrar) {
        if (lista.isEmpty())
            return;
        h2(titulo);
        QStringList encabezados = esCobrar
                                      ? QStringList{"#", "Expediente", "Razon social", "Factura", "Fecha factura", "Total", "Cobrado", "Pendiente", "Estado"}
                                      : QStringList{"#", "Cuenta", "Razon social", "Fecha", "Total", "Pagado", "Pendiente", "Estado"};
        QList<QStringList> filas;
        int n = 0;
        for (const CuentaReporte *c : lista) {
            QStringList f{QString::number(++n), codigoCuenta(*c), c->contraparte};
            // Receivables show the invoice and its date here, payables only the date of origin.
            // This is where the two layouts differ by one cell.
            if (esCobrar)
                f << oGuion(c->documento) << oGuion(c->fechaFactura);
            else
                f << oGuion(c->fechaOrigen);
            f << dinero(c->montoTotal, c->moneda) << dinero(c->movido, c->moneda) << dinero(c->pendiente, c->moneda)
              << estado(c->estado);
            filas << f;
        }
        pdf.tabla(encabezados, filas, 8);
        pdf.espacio(4);
        pdf.texto((esCobrar ? QStringLiteral("Total pendiente por cobrar (tabla): ") + textoSaldo(saldoCobrar, money)
                            : QStringLiteral("Total pendiente por pagar (tabla): ") + textoSaldo(saldoPagar, money)),
                  9, true);
    };
    // Section 1 is the summary. Each side asked for takes one number, so the detail is section 4
    // with both sides and section 3 with one.
    int numero = 2;
    if (pideCobrar)
        tablaSustento(QStringLiteral("%1. Cuentas que sustentan el saldo por cobrar").arg(numero++), cobrar, true);
    if (pidePagar)
        tablaSustento(QStringLiteral("%1. Cuentas que sustentan el saldo por pagar").arg(numero++), pagar, false);
    h2(QStringLiteral("%1. Detalle por cuenta").arg(numero));

    InformeCuentasResultado resultado;
    // This total and the flag below live outside the lambda, because the ceiling applies to the
    // annex of the whole report and not to each account.
    qint64 anexosBytes = 0;
    bool anexoLleno = false;
    // Writes one account and, right after it, the pages of its vouchers, so the annex is spread
    // through the report instead of gathered at the end.
    auto detalle = [&](const CuentaReporte &c) {
        const bool cxc = c.esCobrar();
        h3((cxc ? QStringLiteral("Por cobrar") : c.lado == QLatin1String("cxp") ? QStringLiteral("Por pagar") : QStringLiteral("Ambos"))
           + kSep + codigoCuenta(c));
        pdf.texto(QStringLiteral("Razon social: ") + c.contraparte);
        if (cxc) {
            pdf.texto(QStringLiteral("Factura: ") + oGuion(c.documento) + QStringLiteral("  |  Fecha factura: ") + oGuion(c.fechaFactura));
            pdf.texto(QStringLiteral("Fecha servicio: ") + oGuion(c.fechaOrigen));
        } else {
            pdf.texto(QStringLiteral("Fecha gasto: ") + oGuion(c.fechaOrigen));
        }
        if (c.ejecutoraNombre && !c.ejecutoraNombre->trimmed().isEmpty())
            pdf.texto(QStringLiteral("Ejecutora: ") + *c.ejecutoraNombre);
        // Generic before specific, with blank ones dropped first, so a single name is printed
        // without a stray separator.
        QStringList economico;
        for (const std::optional<QString> &t : {c.economicoGenerica, c.economicoEspecifica})
            if (t && !t->trimmed().isEmpty())
                economico << *t;
        if (!economico.isEmpty())
            pdf.texto(QStringLiteral("Economico: ") + economico.join(kSep));
        if (c.detalle && !c.detalle->trimmed().isEmpty())
            pdf.texto(QStringLiteral("Detalle: ") + *c.detalle);
        // The age is tested for presence, not for its value: an account of 0 days prints "0 dias",
        // one without an age prints just its state.
        pdf.texto(QStringLiteral("Estado: ") + estado(c.estado)
                  + (c.diasAntiguedad ? QStringLiteral("  |  %1 dias").arg(*c.diasAntiguedad) : QString()));
        pdf.espacio(6);
        pdf.texto((cxc ? QStringLiteral("Total por cobrar: ") : QStringLiteral("Total por pagar: ")) + dinero(c.montoTotal, c.moneda), 11, true);
        // Without this option both the list of movements and the annex are left out, while the
        // total and the pending balance remain.
        if (e.verMovimientos) {
            pdf.espacio(4);
            pdf.texto(cxc ? QStringLiteral("Cobros aplicados") : QStringLiteral("Pagos aplicados"), 11, true);
            int i = 0;
            for (const MovimientoCuenta &m : c.movimientos) {
                QString l = QStringLiteral("%1. ").arg(++i) + oGuion(m.fecha) + QStringLiteral("  |  ") + dinero(m.monto, m.moneda)
                            + QStringLiteral("  |  ") + estado(m.estado.value_or(QString()));
                const QString medio = m.medioPago.value_or(QString()).trimmed();
                if (!medio.isEmpty())
                    l += QStringLiteral("  |  ") + primeraMayuscula(medio);
                // Three outcomes: the trimmed name, "si" for a voucher without a usable name, and
                // "no".
                l += m.tieneVoucher ? QStringLiteral("  |  Voucher: ") + o(m.nombreVoucher ? std::optional<QString>(m.nombreVoucher->trimmed()) : m.nombreVoucher, QStringLiteral("si"))
                                    : QStringLiteral("  |  Voucher: no");
                pdf.texto(l, 10, false, 8);
            }
            if (c.movimientos.isEmpty())
                pdf.texto(cxc ? QStringLiteral("Ningun cobro registrado.") : QStringLiteral("Ningun pago registrado."), 10);
        }
        pdf.espacio(4);
        pdf.texto((cxc ? QStringLiteral("Saldo pendiente: ") : QStringLiteral("Saldo por pagar: ")) + dinero(c.pendiente, c.moneda), 11, true);
        if (e.verMovimientos && !e.paginasVoucher.isEmpty()) {
            int i = 0;
            for (const MovimientoCuenta &m : c.movimientos) {
                // Counted before any movement is skipped, so "Cobro 3" in an annex caption is the
                // movement numbered 3 in the list above, even if the first two have no voucher.
                ++i;
                if (!m.tieneVoucher)
                    continue;
                // QHash::value() gives an empty list for an unknown key. A voucher whose pages
                // weren't supplied is skipped and doesn't count as omitted.
                const QList<QByteArray> paginas = e.paginasVoucher.value(claveMovimiento(m));
                if (paginas.isEmpty())
                    continue;
                // The size is taken for the voucher as a whole, so it goes in with all its pages
                // or not at all.
                qint64 bytes = 0;
                for (const QByteArray &p : paginas)
                    bytes += p.size();
                // Once one voucher doesn't fit, every later one is left out too, even a smaller
                // one. With a ceiling of 100 and sizes 60, 50 and 20, the first goes in, 60 + 50
                // exceeds the limit, and the 20 is dropped as well: two omitted. Reaching the
                // ceiling exactly is allowed.
                if (anexoLleno || anexosBytes + bytes > e.anexosBytesMaximo) {
                    anexoLleno = true;
                    ++resultado.vouchersOmitidos;
                    continue;
                }
                anexosBytes += bytes;
                for (int j = 0; j < paginas.size(); ++j) {
                    pdf.saltoDePagina();
                    // The caption is repeated on each page so that a loose sheet can be traced to
                    // its movement, as in "Anexo voucher · EXP-9 · Cobro 3 · pag. 2/3". Date, name
                    // and page count appear only when there is something to show.
                    QString t = QStringLiteral("Anexo voucher · ") + codigoCuenta(c) + kSep
                                + (esPago(m) ? QStringLiteral("Pago ") : QStringLiteral("Cobro ")) + QString::number(i);
                    if (m.fecha && !m.fecha->isEmpty())
                        t += kSep + *m.fecha;
                    if (m.nombreVoucher && !m.nombreVoucher->trimmed().isEmpty())
                        t += kSep + m.nombreVoucher->trimmed();
                    if (paginas.size() >= 2)
                        t += QStringLiteral(" · pag. %1/%2").arg(j + 1).arg(paginas.size());
                    pdf.texto(t, 11, true);
                    pdf.espacio(8);
                    pdf.imagen(paginas.at(j), 720);
                }
            }
        }
        pdf.espacio(10);
    };
    if (cobrar.isEmpty() && pagar.isEmpty()) {
        pdf.texto(QStringLiteral("Sin cuentas en el periodo filtrado."));
    } else {
        // Side headings are written only for a side that has accounts; receivables come first, as
        // in the summary and the tables.
        if (!cobrar.isEmpty()) {
            h3(QStringLiteral("Por cobrar"));
            for (const CuentaReporte *c : cobrar)
                detalle(*c);
        }
        if (!pagar.isEmpty()) {
            h3(QStringLiteral("Por pagar"));
            for (const CuentaReporte *c : pagar)
                detalle(*c);
        }
    }
    // Has to follow the last detalle call: that is when the content is complete and the omitted
    // count final.
    resultado.pdf = pdf.terminar();
    return resultado;
}

QCoro::Task<InformeCuentasResultado> reporteCuentasToPdfInforme(InformeCuentasEntrada entrada)
{
    prepararFuentePdf();
    // The job returns the whole result struct, so the count of omitted vouchers comes back from
    // the worker together with the PDF.
    std::function<InformeCuentasResultado()> work = [entrada = std::move(entrada)] {
        return reporteCuentasToPdfInformeBloqueante(entrada);
    };
    co_return co_await runFileWork(std::move(work));
}
