/*
 * Turns a gasto's payment and voucher state into a label, a colour and an icon, and shows them as
 * a small chip. With a payment above the threshold the label comes from the payment, refined by
 * the voucher state; otherwise it is the short label of the table. Colour and icon then follow
 * from the label's text, so a changed wording in GastoPendiente also changes the look. The widget
 * makes its chip anew when a theme swap changes the result.
 */
#include "features/shared/widgets/comprobante_gasto_status_chip.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_panels.h"

#include <QHBoxLayout>

namespace {

constexpr Decimal kChipCentavo = Decimal::fromUnits(100);

const QString kPorDefinir = QStringLiteral("Por definir");
const QString kSinComprobante = QStringLiteral("Sin comprobante");
const QString kExento = QStringLiteral("Exento");
const QString kFaltaComprobante = QStringLiteral("Falta comprobante");
const QString kConComprobante = QStringLiteral("Con comprobante");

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
    if (label != kConComprobante)
        return label;
    if (gasto.comprobanteNoAplica())
        return kExento;
    // Compared without case or outer blanks: " Pendiente " gives "Falta comprobante". A state not
    // named below, an empty one included, keeps "Con comprobante".
    const QString estado = gasto.estadoComprobante.trimmed().toLower();
    if (estado == QLatin1String("no_aplica") || estado == QLatin1String("exento"))
        return kExento;
    if (estado == QLatin1String("pendiente"))
        return kFaltaComprobante;
    return kConComprobante;
}

} // namespace

ComprobanteGastoChipPresentacion comprobanteGastoChipPresentacion(const QWidget *context, const GastoPendiente &gasto)
{
    const QColor pending = KorvanTheme::statusPendingBase(context);
    const QColor grey = korvan_color::argb(0xFF64748B);
    const QColor green = korvan_color::argb(0xFF22C55E);
    // Strictly greater: a payment of exactly kChipCentavo still takes the second path below.
    if (gasto.pagado > kChipCentavo) {
        const QString label = chipLabelSegunPago(gasto);
        if (label == kPorDefinir)
            return {label, pending, chipIconAyuda()};
        if (label == kSinComprobante || label == kExento)
            return {label, grey, chipIconSin()};
        if (label == kFaltaComprobante)
            return {label, pending, chipIconReloj()};
        // Labels not matched above end up green here, while the other path ends in grey with the
        // help icon; a new label that should look otherwise needs its own test.
        return {label, green, chipIconCompleto()};
    }
    const QString label = gasto.estadoComprobanteTablaResumido();
    if (label == QLatin1String("Completo"))
        return {label, green, chipIconCompleto()};
    if (label == kExento)
        return {label, grey, chipIconSin()};
    if (label == kPorDefinir)
        return {label, pending, chipIconAyuda()};
    if (label == kFaltaComprobante || label == QLatin1String("Por rendir"))
        return {label, pending, chipIconReloj()};
    return {label, grey, chipIconAyuda()};
}

ComprobanteGastoStatusChip::ComprobanteGastoStatusChip(const GastoPendiente &gasto, QWidget *parent)
    : QWidget(parent)
    , m_gasto(gasto)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The layout has to exist before rebuild() is handed over, because rebuild() puts the chip
    // into layout().
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pending colour differs between the themes: the chip is made again on a swap.
    followKorvanTheme(this, [this] { rebuild(); });
}

void ComprobanteGastoStatusChip::rebuild()
{
    const ComprobanteGastoChipPresentacion p = presentacion();
    // The same label and colour keep the chip, so a theme swap leaves the green and grey ones
    // alone.
    if (m_chip && m_chip->label() == p.label && m_chip->property("korvanChipColor").value<QColor>() == p.color)
        return;
    // Deleted later: a theme swap reaches this while Qt walks every widget.
    if (m_chip) {
        // Until the deferred deletion the old chip is still a child, so it is hidden and taken out
        // of the layout to keep it from showing beside the new one.
        m_chip->hide();
        layout()->removeWidget(m_chip);
        m_chip->deleteLater();
    }
    m_chip = KorvanPanels::moduleMicroChip(p.color, p.icon, p.label, this);
    // Kept on the chip so that the next rebuild() can compare its colour.
    m_chip->setProperty("korvanChipColor", p.color);
    m_chip->setObjectName(QStringLiteral("comprobanteGastoChip"));
    layout()->addWidget(m_chip);
}
