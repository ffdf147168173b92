/*
 * Chooses label, colour and icon for the voucher state of a pending expense and shows them as one
 * chip. The choice is a free function that first splits on the amount paid, then matches the label
 * text. The widget keeps its own copy of the expense and asks that function again on each theme
 * callback, replacing the chip only when the outcome differs. Its constructor builds no chip
 * directly, so the chip pointer stays null until the callback first runs.
 */
#include "features/finance/ui/comprobante_gasto_status_chip.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_panels.h"

#include <QHBoxLayout>

namespace {

// 100 units make 0.01. The test against it is strict, so an expense with exactly 0.01 paid still
// counts as unpaid and 0.02 counts as paid.
constexpr Decimal kChipCentavo = Decimal::fromUnits(100);

// These texts are shown and also compared with the labels GastoPendiente returns. Rewording one
// only here makes its comparison fail, and the expense falls through to a later branch.
const QString kChipPorDefinir = QStringLiteral("Por definir");
const QString kChipSinComprobante = QStringLiteral("Sin comprobante");
const QString kChipExento = QStringLiteral("Exento");
const QString kChipFaltaComprobante = QStringLiteral("Falta comprobante");
const QString kChipConComprobante = QStringLiteral("Con comprobante");

QString chipIconAyuda()
{
    return QStringLiteral("help_outline");
}
QString chipIconSin()
{
    return QStringLiteral("remove_circle_outline");
}
QString chipIconReloj()
{
    return QStringLiteral("schedule");
}
QString chipIconCompleto()
{
    return QStringLiteral("check_circle");
}

// The payment's label, refined by the voucher state when it says "Con comprobante".
QString chipLabelSegunPago(const GastoPendiente &gasto)
{
    const QString label = gasto.sustentoComprobanteSegunPagoLabel();
    if (label != kChipConComprobante)
        return label;
    // Tested before the state text, so an expense flagged this way reads "Exento" even when its
    // state says "pendiente".
    if (gasto.comprobanteNoAplica())
        return kChipExento;
    const QString estado = gasto.estadoComprobante.trimmed().toLower();
    if (estado == QLatin1String("no_aplica") || estado == QLatin1String("exento"))
        return kChipExento;
    if (estado == QLatin1String("pendiente"))
        return kChipFaltaComprobante;
    // An empty or unknown state leaves the payment's own label in place.
    return kChipConComprobante;
}

} // namespace

ComprobanteGastoChipPresentacion comprobanteGastoChipPresentacion(const QWidget *context, const GastoPendiente &gasto)
{
    const QColor pending = KorvanTheme::statusPendingBase(context);
    const QColor grey = korvan_color::argb(0xFF64748B);
    const QColor green = korvan_color::argb(0xFF22C55E);
    if (gasto.pagado > kChipCentavo) {
        const QString label = chipLabelSegunPago(gasto);
        if (label == kChipPorDefinir)
            return {label, pending, chipIconAyuda()};
        if (label == kChipSinComprobante || label == kChipExento)
            return {label, grey, chipIconSin()};
        if (label == kChipFaltaComprobante)
            return {label, pending, chipIconReloj()};
        // On the paid side any label not matched above ends up green; on the unpaid side an
        // unmatched one ends up grey with the help icon.
        return {label, green, chipIconCompleto()};
    }
    const QString label = gasto.estadoComprobanteTablaResumido();
    if (label == QLatin1String("Completo"))
        return {label, green, chipIconCompleto()};
    if (label == kChipExento)
        return {label, grey, chipIconSin()};
    if (label == kChipPorDefinir)
        return {label, pending, chipIconAyuda()};
    if (label == kChipFaltaComprobante || label == QLatin1String("Por rendir"))
        return {label, pending, chipIconReloj()};
    return {label, grey, chipIconAyuda()};
}

ComprobanteGastoStatusChip::ComprobanteGastoStatusChip(const GastoPendiente &gasto, QWidget *parent)
    : QWidget(parent)
    , m_gasto(gasto)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pending colour differs between the themes: the chip is made again on a swap.
    followKorvanTheme(this, [this] { rebuild(); });
}

void ComprobanteGastoStatusChip::rebuild()
{
    const ComprobanteGastoChipPresentacion p = presentacion();
    // The expense is fixed at construction, so a theme swap can alter only the pending colour.
    // Grey and green chips stop here and are kept.
    if (m_chip && m_chip->label() == p.label && m_chip->property("korvanChipColor").value<QColor>() == p.color)
        return;
    // Deleted later: a theme swap reaches this while Qt walks every widget.
    if (m_chip) {
        m_chip->hide();
        // Deletion waits for the event loop, so the old chip must leave the layout now or it would
        // hold a place beside the new one.
        layout()->removeWidget(m_chip);
        m_chip->deleteLater();
    }
    m_chip = KorvanPanels::moduleMicroChip(p.color, p.icon, p.label, this);
    // The comparison above reads this property back; without it every theme callback would make a
    // new chip.
    m_chip->setProperty("korvanChipColor", p.color);
    m_chip->setObjectName(QStringLiteral("comprobanteGastoChip"));
    layout()->addWidget(m_chip);
}
