/*
 * Turns billing states into the chips and icon cells of list tables. A state is first reduced to
 * plain look values (label, colour, icon, tooltip), and those values then fill either a chip or a
 * painted icon-and-text cell, so both forms of one state share wording and colour. The factories
 * hand over the tap callback by move, and the two clickable widgets keep it and run it on a
 * left-button release inside their bounds. External registration yields no widget at all when its
 * presentation is empty, so callers of those two factories must handle null.
 */
#include "features/modules/facturacion/ui/shared/facturacion_estado_chips.h"

#include "theme/korvan_theme.h"
#include "theme/material_icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double kAccionChipRadius = 6;

} // namespace

KorvanChip *facturacionEstadoChip(QWidget *parent, const QString &label, const QColor &color, const QString &icon,
                                  const QString &tooltip)
{
    return KorvanPanels::serviciosCompactStatusChip(parent, color, icon, label, nullptr, tooltip);
}

// The colour lambda keeps its own copy of the colour and takes the widget as an argument, so it
// does not depend on the constructor's arguments still being alive when it runs.
FacturacionTablaAccionChip::FacturacionTablaAccionChip(const QString &label, const QString &icon, const QColor &color,
                                                       std::function<void()> onTap, const QString &tooltip,
                                                       bool interactivo, QWidget *parent)
    : KorvanChip(color, icon, label, nullptr, kAccionChipRadius,
                 [color](const QWidget *context) { return KorvanPanels::compactStatusChipColors(context, color); },
                 parent)
    , m_onTap(std::move(onTap))
    , m_interactivo(interactivo)
{
    // A tooltip made of blanks counts as none and leaves the property unset.
    if (!tooltip.trimmed().isEmpty())
        setToolTip(tooltip.trimmed());
    // The parameter hides the method of the same name, hence this->. The method also asks for a
    // callback, so a chip created with interactivo true and an empty onTap gets no hand cursor.
    if (this->interactivo())
        setCursor(Qt::PointingHandCursor);
}

// Dragging off the chip before letting go cancels the tap, because the release point must lie
// within rect(). Other buttons and non-interactive chips fall through to the base class.
void FacturacionTablaAccionChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (interactivo() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        m_onTap();
        return;
    }
    KorvanChip::mouseReleaseEvent(event);
}

// The state alone is enough to show the chip: false with "pendiente" gives true, while false with
// a missing or blank state gives false.
bool FacturacionDetraccionEstadoChip::debeMostrar(bool conDetraccion, const std::optional<QString> &spotEstado)
{
    return conDetraccion || !spotEstado.value_or(QString()).trimmed().isEmpty();
}

// Case and outer blanks are ignored, so " Pagado " counts as settled. A missing state becomes an
// empty string and, like any unlisted word, is not settled.
bool FacturacionDetraccionEstadoChip::resuelto(const std::optional<QString> &spotEstado)
{
    const QString s = spotEstado.value_or(QString()).trimmed().toLower();
    return s == QLatin1String("constancia") || s == QLatin1String("pagado") || s == QLatin1String("depositado");
}

QString FacturacionDetraccionEstadoChip::tooltip(const std::optional<QString> &spotEstado)
{
    // Blank has to be tested before resuelto(), which is also false for it; otherwise a document
    // with no state would be described as pending a deposit.
    if (spotEstado.value_or(QString()).trimmed().isEmpty())
        return QStringLiteral("Comprobante con detracción SPOT");
    return resuelto(spotEstado) ? QStringLiteral("Detracción con constancia registrada")
                                : QStringLiteral("Detracción pendiente de depósito / constancia");
}

// A blank state gets the pending icon and colour here, though its tooltip stays neutral.
QVariantMap FacturacionDetraccionEstadoChip::datos(const QWidget *context, const std::optional<QString> &spotEstado)
{
    const bool ok = resuelto(spotEstado);
    return {{QStringLiteral("label"), QStringLiteral("Detracción")},
            {QStringLiteral("icon"), ok ? QStringLiteral("verified_outlined") : QStringLiteral("account_balance_outlined")},
            {QStringLiteral("color"), ok ? QColor::fromRgba(0xFF22C55E) : KorvanTheme::statusPendingBase(context)},
            {QStringLiteral("tooltip"), tooltip(spotEstado)}};
}

KorvanChip *FacturacionDetraccionEstadoChip::crear(QWidget *parent, const std::optional<QString> &spotEstado)
{
    // Built from the same map that painted lists use, so widget and painted chip agree. The keys
    // must match those written in datos(): a misspelt one raises no error and just gives an empty
    // text or an invalid colour.
    const QVariantMap d = datos(parent, spotEstado);
    return facturacionEstadoChip(parent, d.value(QStringLiteral("label")).toString(),
                                 d.value(QStringLiteral("color")).value<QColor>(), d.value(QStringLiteral("icon")).toString(),
                                 d.value(QStringLiteral("tooltip")).toString());
}

// pdfOmitido changes just the tooltip, and is ignored once completo is true. The values are filled
// in field order, chip icon before cell icon; as both are strings, swapping them would still
// compile.
RegistroCompletoAspecto RegistroCompletoAspecto::of(const QWidget *context, bool completo, bool pdfOmitido)
{
    if (completo)
        return {QStringLiteral("Completo"), QColor::fromRgba(0xFF22C55E), QStringLiteral("task_alt_rounded"),
                QStringLiteral("check"), QStringLiteral("Vinculación al servicio y PDF adjunto completos.")};
    return {QStringLiteral("Pendiente"), KorvanTheme::statusPendingBase(context),
            QStringLiteral("hourglass_empty_rounded"), QStringLiteral("schedule_rounded"),
            pdfOmitido ? QStringLiteral("Vinculado al servicio; falta PDF para cerrar documentación.")
                       : QStringLiteral("Vinculado al servicio; adjuntá el PDF para completar.")};
}

QWidget *facturacionRegistroCompletoEstadoChip(QWidget *parent, bool completo, bool pdfOmitido,
                                               std::function<void()> onTap)
{
    const RegistroCompletoAspecto a = RegistroCompletoAspecto::of(parent, completo, pdfOmitido);
    // Read before onTap is moved: inside the call below, the order in which arguments are
    // evaluated is not fixed, so the test could see an emptied callback.
    const bool tap = bool(onTap);
    return new FacturacionTablaAccionChip(a.label, a.iconoChip, a.color, std::move(onTap), a.tooltip, tap, parent);
}

FacturacionIconoTextoCelda::FacturacionIconoTextoCelda(const QString &icon, const QColor &color, const QString &label,
                                                       const QString &tooltip, std::function<void()> onTap,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_label(label)
    , m_onTap(std::move(onTap))
{
    setToolTip(tooltip);
    // Fixed in both directions, so a layout holds the cell at its sizeHint() instead of stretching
    // it, which keeps the tap area close to the icon and text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tests the member, since the parameter has already been moved from.
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

// Icon 20, gap 6, text width and 2 spare pixels; a 50 px label in a 16 px high font gives 78 by
// 20. The 26 before the text must stay equal to the offset used in paintEvent().
QSize FacturacionIconoTextoCelda::sizeHint() const
{
    return {20 + 6 + fontMetrics().horizontalAdvance(m_label) + 2, std::max(20, fontMetrics().height())};
}

void FacturacionIconoTextoCelda::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the icon vertically: in a cell 30 high it starts at y = 5.
    const QRectF icono(0, (height() - 20) / 2.0, 20, 20);
    MaterialIcons::paint(&p, icono, m_icon, m_color);
    p.setPen(palette().color(QPalette::WindowText));
    // Text is cut with an ellipsis if the cell ends up narrower than its hint; at width 60, 34 px
    // remain for it.
    p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(m_label, Qt::ElideRight, width() - 26));
}

void FacturacionIconoTextoCelda::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

QWidget *facturacionRegistroCompletoTablaCelda(QWidget *parent, bool completo, bool pdfOmitido,
                                               std::function<void()> onTap)
{
    const RegistroCompletoAspecto a = RegistroCompletoAspecto::of(parent, completo, pdfOmitido);
    return new FacturacionIconoTextoCelda(a.iconoCelda, a.color, a.label, a.tooltip, std::move(onTap), parent);
}

// Returns null, and drops onTap, when the presentation has nothing to show for this state.
QWidget *facturacionRegistroExternoTablaCelda(QWidget *parent, RegistroComprobanteExternoEstado estado,
                                              std::function<void()> onTap, const std::optional<QString> &numeroDetectado,
                                              int candidatos)
{
    const auto texto = registroExternoPresentacion(candidatos, estado, numeroDetectado);
    if (!texto)
        return nullptr;
    const RegistroComprobanteExternoEstadoUi ui = RegistroComprobanteExternoEstadoUi::of(estado);
    // The cell chooses its own icon, a clock for yaEmitida and a check for every other state,
    // whereas the chip version takes ui.icon. The colour is common to both.
    const QString icono = estado == RegistroComprobanteExternoEstado::yaEmitida ? QStringLiteral("schedule_rounded")
                                                                                : QStringLiteral("check");
    return new FacturacionIconoTextoCelda(icono, QColor::fromRgba(ui.color), texto->first, texto->second,
                                          std::move(onTap), parent);
}

FacturacionTablaAccionChip *FacturacionRegistroExternoChip::crear(QWidget *parent,
                                                                 RegistroComprobanteExternoEstado estado,
                                                                 std::function<void()> onTap,
                                                                 const std::optional<QString> &numeroDetectado,
                                                                 int candidatos)
{
    const auto texto = registroExternoPresentacion(candidatos, estado, numeroDetectado);
    if (!texto)
        return nullptr;
    const RegistroComprobanteExternoEstadoUi ui = RegistroComprobanteExternoEstadoUi::of(estado);
    // Passing true does not make the chip clickable by itself; with an empty onTap it stays inert,
    // as interactivo() checks both.
    return new FacturacionTablaAccionChip(texto->first, ui.icon, QColor::fromRgba(ui.color), std::move(onTap),
                                          texto->second, true, parent);
}
