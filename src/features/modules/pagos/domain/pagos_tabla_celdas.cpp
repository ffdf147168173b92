/*
 * Turns expense lines into what the cells of the payments table show: status icons with label and
 * tooltip, plain texts, and the state of the voucher cell. Some functions read a single line and
 * others sum up a group. For a group's status, a priority function ranks the lines and a shared
 * scan picks the one that stands for the group, whose own cell can then be shown. For a group's
 * text, the lines are compared and a common value, a word for "several" or a dash comes out.
 * Nothing is kept between calls, but several functions return references or pointers into the list
 * they were given.
 */
#include "features/modules/pagos/domain/pagos_tabla_celdas.h"

#include "features/modules/pagos/domain/pagos_listado_filtros.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Shared placeholder for an absent value, so blank cells look the same whichever function filled
// them.
const QString kGuion = QStringLiteral("—");

// Returns a reference into `lineas`, so the list must outlive the result and stay unchanged while
// it is used. With priorities 2, 0, 1, 0 the line at index 1 is returned.
const GastoPendiente &peorPrimero(const QList<GastoPendiente> &lineas, int (*prioridad)(const GastoPendiente &))
{
    const GastoPendiente *rep = &lineas.front();
    int actual = prioridad(*rep);
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        const int p = prioridad(lineas.at(i));
        // Strictly lower, so a later line of equal priority does not replace the one already held.
        if (p < actual) {
            rep = &lineas.at(i);
            actual = p;
        }
    }
    return *rep;
}

} // namespace

// The case is chosen by comparing the label's exact text, so rewording the labels where they are
// made would send lines to the last case here. The label itself is shown unchanged in each case.
PagosCeldaEstado celdaEstadoComprobanteGasto(const GastoPendiente &g)
{
    const QString label = g.sustentoComprobanteSegunPagoLabel();
    if (label == QLatin1String("Con comprobante"))
        return {PagosTonoEstado::liquidado, QStringLiteral("check_circle"), label,
                g.tieneVoucherAdjunto()
                    ? QStringLiteral("Comprobante fiscal registrado (adjunto) en el gasto.")
                    : QStringLiteral("Los pagos aplicados indican que este gasto debe sustentarse con comprobante fiscal.")};
    if (label == QLatin1String("Sin comprobante"))
        return {PagosTonoEstado::neutro, QStringLiteral("remove_circle_outline"), label,
                QStringLiteral("Los pagos aplicados indican que no se requiere comprobante fiscal.")};
    return {PagosTonoEstado::indefinido, QStringLiteral("help_outline"), label,
            QStringLiteral("Tras registrar el pago se definirá si el gasto se sustenta con comprobante fiscal.")};
}

// Relies on the group key, so the cell and operacionTesoreriaPrioridadPeorPrimero read the same
// classification. A key other than "bor" or "fir" is shown as undecided.
PagosCeldaEstado celdaOperacionTesoreriaGasto(const GastoPendiente &g)
{
    const QString key = operacionTesoreriaGrupoKey(g);
    if (key == QLatin1String("bor"))
        return {PagosTonoEstado::enCurso, QStringLiteral("edit_note"), QStringLiteral("Borrador"),
                QStringLiteral("Pago borrador: aún editable; al confirmar queda firme")};
    if (key == QLatin1String("fir"))
        return {PagosTonoEstado::liquidado, QStringLiteral("check_circle"), QStringLiteral("Confirmado"),
                QStringLiteral("Incluye pagos confirmados (ya no editables)")};
    return {PagosTonoEstado::indefinido, QStringLiteral("help_outline"), QStringLiteral("Por definir"),
            QStringLiteral("Aún no hay operación de tesorería (ni borrador ni pago confirmado) para este gasto")};
}

PagosCeldaEstado celdaOperacionPago(const Pago &pago)
{
    // Trimmed and lowercased first, so " Borrador " matches "borrador". A blank or unknown state
    // falls through to "Por definir" at the end.
    const QString estado = pago.estado.trimmed().toLower();
    const QString n = QString::number(pago.idPago);
    if (estado == QLatin1String("borrador"))
        return {PagosTonoEstado::enCurso, QStringLiteral("edit_note"), QStringLiteral("Borrador"),
                QLatin1String("Pago ") + n + QStringLiteral(" en borrador: aún editable")};
    if (estado == QLatin1String("confirmado"))
        return {PagosTonoEstado::liquidado, QStringLiteral("check_circle"), QStringLiteral("Confirmado"),
                QLatin1String("Pago ") + n + QLatin1String(" confirmado (ya no editable)")};
    return {PagosTonoEstado::indefinido, QStringLiteral("help_outline"), QStringLiteral("Por definir"),
            QLatin1String("El pago ") + n + QStringLiteral(" no tiene estado de operación definido")};
}

// Paid is tested before partial, so a line that met both tests would show as paid. An exceptional
// closure changes only the tooltip; tone, icon and label stay those of a paid line.
PagosCeldaEstado celdaEstadoPagoGasto(const GastoPendiente &g)
{
    if (g.estadoPagoTesoreriaPagado())
        return {PagosTonoEstado::liquidado, QStringLiteral("check_circle"), QStringLiteral("Pagado"),
                g.cierreExcepcionTesoreria
                    ? QStringLiteral("Estado de pago: cerrado por excepción de tesorería")
                    : QStringLiteral("Estado de pago: monto programado cubierto en tesorería (detalle "
                                     "borrador/confirmado en «Operación»)")};
    if (g.estadoPagoTesoreriaParcial())
        return {PagosTonoEstado::enCurso, QStringLiteral("payments"), QStringLiteral("Parcial"),
                QStringLiteral("Estado de pago: hay monto aplicado en tesorería y aún queda saldo")};
    return {PagosTonoEstado::sinIniciar, QStringLiteral("schedule"), QStringLiteral("Por pagar"),
            QStringLiteral("Estado de pago: aún no hay monto aplicado en tesorería frente al programado")};
}

// Runs the same tests in the same order as celdaEstadoPagoGasto, so a line's key and its cell
// agree. Change both together.
QString pagoEstadoGrupoKey(const GastoPendiente &g)
{
    if (g.estadoPagoTesoreriaPagado())
        return QStringLiteral("liq");
    if (g.estadoPagoTesoreriaParcial())
        return QStringLiteral("par");
    return QStringLiteral("pen");
}

// "Por definir" outranks "Sin comprobante", with other labels in between: a group with one
// undecided line is represented by that line even if the rest are settled.
int sustentoComprobanteTablaPrioridadPeorPrimero(const GastoPendiente &g)
{
    const QString label = g.sustentoComprobanteSegunPagoLabel();
    if (label == QLatin1String("Por definir"))
        return 0;
    if (label == QLatin1String("Sin comprobante"))
        return 2;
    return 1;
}

// A draft comes first, then confirmed, then undecided. A group with one confirmed line and four
// undecided ones is therefore represented by the confirmed line, and "Por definir" stands for a
// group only when no line has a draft or confirmed operation.
int operacionTesoreriaPrioridadPeorPrimero(const GastoPendiente &g)
{
    const QString key = operacionTesoreriaGrupoKey(g);
    if (key == QLatin1String("bor"))
        return 0;
    if (key == QLatin1String("fir"))
        return 1;
    return 2;
}

// Unpaid is 0, partial 1 and paid 2, so a group reads as paid only when each of its lines is paid.
int pagoEstadoPrioridadPeorPrimero(const GastoPendiente &g)
{
    const QString key = pagoEstadoGrupoKey(g);
    if (key == QLatin1String("par"))
        return 1;
    if (key == QLatin1String("liq"))
        return 2;
    return 0;
}

const GastoPendiente &gastoRepresentanteComprobanteGrupo(const QList<GastoPendiente> &lineas)
{
    return peorPrimero(lineas, sustentoComprobanteTablaPrioridadPeorPrimero);
}

const GastoPendiente &gastoRepresentanteOperacionTesoreriaGrupo(const QList<GastoPendiente> &lineas)
{
    return peorPrimero(lineas, operacionTesoreriaPrioridadPeorPrimero);
}

const GastoPendiente &gastoRepresentanteEstadoPagoGrupo(const QList<GastoPendiente> &lineas)
{
    return peorPrimero(lineas, pagoEstadoPrioridadPeorPrimero);
}

// A missing value and a blank one count as equal, since both become an empty string before
// comparing. "A" and " A " give "A"; "A" and a missing value give none.
std::optional<QString> campoTextoUniforme(const QList<GastoPendiente> &lineas, const PagosLectorCampo &lector)
{
    // An empty group counts as uniform and blank, not as mixed, so celdaCampoEconomicoGrupo shows
    // the dash for it.
    if (lineas.isEmpty())
        return QString();
    const QString primero = lector(lineas.front()).value_or(QString()).trimmed();
    for (qsizetype i = 1; i < lineas.size(); ++i)
        if (lector(lineas.at(i)).value_or(QString()).trimmed() != primero)
            return std::nullopt;
    return primero;
}

// The two empty outcomes differ: no value means the lines disagree, while an empty string means
// they agree on having nothing.
QString celdaCampoEconomicoGrupo(const QList<GastoPendiente> &lineas, const PagosLectorCampo &lector)
{
    const std::optional<QString> uniforme = campoTextoUniforme(lineas, lector);
    if (!uniforme)
        return QStringLiteral("Varios");
    return uniforme->isEmpty() ? kGuion : *uniforme;
}

QString textoTipoGrupoSoloEtiqueta(const QList<GastoPendiente> &lineas)
{
    if (lineas.isEmpty())
        return kGuion;
    const QString &tipo = lineas.front().tipoGasto;
    // Compares the stored type, not its label, so two types sharing a label would still read as
    // "Varios".
    const bool varios = std::any_of(lineas.begin(), lineas.end(), [&](const GastoPendiente &g) { return g.tipoGasto != tipo; });
    return varios ? QStringLiteral("Varios") : lineas.front().tipoGastoLabel();
}

// The comparison is exact, without trimming or case folding; an empty group has no mix and gives
// false.
bool areaVariasEnGrupo(const QList<GastoPendiente> &lineas)
{
    if (lineas.isEmpty())
        return false;
    const QString &ambito = lineas.front().economicoAmbito;
    return std::any_of(lineas.begin(), lineas.end(), [&](const GastoPendiente &g) { return g.economicoAmbito != ambito; });
}

QString ejecutoraDeLinea(const GastoPendiente &g)
{
    // Blankness is judged on the trimmed name, but the stored name is returned with its spaces as
    // they are.
    return g.ejecutoraNombre && !g.ejecutoraNombre->trimmed().isEmpty() ? *g.ejecutoraNombre : kGuion;
}

QString celdaEjecutoraResumenGrupo(const QList<GastoPendiente> &lineas)
{
    if (lineas.isEmpty())
        return kGuion;
    const std::optional<qint64> &id = lineas.front().idEjecutora;
    // Units are told apart by id, not by name. A line without an id differs from one with an id,
    // so such a mix gives "Varias"; if no line has an id, the first line's name is used.
    if (std::any_of(lineas.begin(), lineas.end(), [&](const GastoPendiente &g) { return g.idEjecutora != id; }))
        return QStringLiteral("Varias");
    return textoOGuion(lineas.front().ejecutoraNombre);
}

QString textoOGuion(const std::optional<QString> &texto)
{
    const QString t = texto.value_or(QString()).trimmed();
    return t.isEmpty() ? kGuion : t;
}

QString textoRefGastosTabla(const GastoPendiente &g)
{
    // Ids of zero or below are treated as no id; the group version below filters by the same rule.
    return g.idGasto > 0 ? QLatin1String("id: ") + QString::number(g.idGasto) : kGuion;
}

// Ids 12, 3, 0, 12, 7 become "id: 3, 7, 12": the zero is dropped, the rest are sorted and the
// repeat goes.
QString textoRefGastosResumenGrupo(const QList<GastoPendiente> &lineas)
{
    std::vector<qint64> ids;
    for (const GastoPendiente &g : lineas)
        if (g.idGasto > 0)
            ids.push_back(g.idGasto);
    std::sort(ids.begin(), ids.end());
    // std::unique removes only neighbouring repeats, so the sort has to come first.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty())
        return kGuion;
    QStringList partes;
    for (qint64 id : ids)
        partes << QString::number(id);
    return QLatin1String("id: ") + partes.join(QLatin1String(", "));
}

// Returns a pointer into `lineas`, null when no line is SPOT. If the first SPOT line is pending
// and the third is "pagado", the third is returned, because the first is only held as a fallback
// until the scan ends.
const GastoPendiente *gastoSpotResumenGrupo(const QList<GastoPendiente> &lineas)
{
    const GastoPendiente *primero = nullptr;
    for (const GastoPendiente &g : lineas) {
        if (!g.esDetraccionSpot())
            continue;
        const QString estado = g.spotEstado.value_or(QString()).trimmed().toLower();
        if (estado == QLatin1String("constancia") || estado == QLatin1String("pagado"))
            return &g;
        if (!primero)
            primero = &g;
    }
    return primero;
}

// Either kind of voucher on a single line is enough, so a group with only fiscal vouchers also
// counts.
bool grupoGastosTieneVoucher(const QList<GastoPendiente> &lineas)
{
    return std::any_of(lineas.begin(), lineas.end(),
                       [](const GastoPendiente &g) { return g.tieneVoucherEnPago() || g.tieneVoucherAdjunto(); });
}

// The payment's voucher wins when the line has both kinds, so the fiscal one is reported only on
// its own.
PagosCeldaVoucher celdaVoucherTablaPagos(const GastoPendiente &g)
{
    if (g.tieneVoucherEnPago())
        return PagosCeldaVoucher::tesoreria;
    return g.tieneVoucherAdjunto() ? PagosCeldaVoucher::soloFiscal : PagosCeldaVoucher::sinVoucher;
}

PagosCeldaVoucher celdaVoucherResumenGrupo(const QList<GastoPendiente> &lineas)
{
    return grupoGastosTieneVoucher(lineas) ? PagosCeldaVoucher::grupo : PagosCeldaVoucher::grupoSinVoucher;
}

QString iconoCeldaVoucher(PagosCeldaVoucher celda, bool ventanaAncha)
{
    // There is no default case, so a compiler with switch warnings on can point out a newly added
    // value. Cases that break share the PDF icon below, among them the lone fiscal voucher in a
    // narrow window.
    switch (celda) {
    case PagosCeldaVoucher::sinVoucher:
        return QStringLiteral("receipt_long_outlined");
    case PagosCeldaVoucher::soloFiscal:
        if (ventanaAncha)
            return QStringLiteral("check_circle_outline");
        break;
    case PagosCeldaVoucher::tesoreria:
    case PagosCeldaVoucher::grupoSinVoucher:
    case PagosCeldaVoucher::grupo:
        break;
    }
    return QStringLiteral("picture_as_pdf_outlined");
}

QString tooltipCeldaVoucher(PagosCeldaVoucher celda)
{
    switch (celda) {
    case PagosCeldaVoucher::tesoreria:
        return QStringLiteral("Ver voucher");
    case PagosCeldaVoucher::soloFiscal:
        return QStringLiteral("Ver comprobante");
    case PagosCeldaVoucher::grupo:
        return QStringLiteral("Abrir todos los vouchers (PDF) del grupo");
    case PagosCeldaVoucher::sinVoucher:
    case PagosCeldaVoucher::grupoSinVoucher:
        break;
    }
    return QStringLiteral("Sin voucher");
}

// Must agree with the tooltips: the two states excluded here are the ones that get "Sin voucher".
bool celdaVoucherPulsable(PagosCeldaVoucher celda)
{
    return celda != PagosCeldaVoucher::sinVoucher && celda != PagosCeldaVoucher::grupoSinVoucher;
}

// "Recibo.PDF" stays as it is, "recibo" becomes "recibo.pdf".
QString nombreArchivoVoucherPago(const std::optional<QString> &nombre)
{
    const QString n = nombre.value_or(QStringLiteral("voucher.pdf")).trimmed();
    return n.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? n : n + QLatin1String(".pdf");
}

// Works in two passes because the title depends on how many distinct files there are. Three lines
// sharing one file give a single entry titled "Voucher de tesorería"; two different files give
// entries titled with each line's expense id.
QList<PagosVoucherGrupoEntrada> entradasVouchersGrupo(const QList<GastoPendiente> &lineas)
{
    QList<const GastoPendiente *> conVoucher;
    QSet<QString> vistos;
    for (const GastoPendiente &g : lineas) {
        const QString id = g.pagoVoucherFileId.value_or(QString()).trimmed();
        // Repeats are detected on the trimmed file id, so the first line with a file supplies its
        // name, expense id and payment.
        if (id.isEmpty() || vistos.contains(id))
            continue;
        vistos.insert(id);
        conVoucher.append(&g);
    }
    QList<PagosVoucherGrupoEntrada> out;
    // as_const keeps the loop from detaching the Qt list.
    for (const GastoPendiente *g : std::as_const(conVoucher)) {
        PagosVoucherGrupoEntrada e;
        // The optional can be read directly: the first pass kept only lines whose file id is
        // present and not blank.
        e.fileId = g->pagoVoucherFileId->trimmed();
        e.clave = QLatin1String("pago_voucher_") + e.fileId;
        e.titulo = conVoucher.size() == 1 ? QStringLiteral("Voucher de tesorería")
                                          : QStringLiteral("Voucher (gasto ") + QString::number(g->idGasto) + QLatin1Char(')');
        e.subtitulo = g->pagoVoucherNombre;
        e.nombre = g->pagoVoucherNombre;
        // The reference payment is preferred; the draft's id fills in when there is none, and the
        // field stays empty if both are missing.
        e.idPago = g->idPagoReferenciaComprobantes ? g->idPagoReferenciaComprobantes : g->idPagoBorrador;
        e.nombreArchivo = nombreArchivoVoucherPago(g->pagoVoucherNombre);
        out.append(std::move(e));
    }
    return out;
}
