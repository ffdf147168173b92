/*
 * Offers the flows a stage can be completed by, as one row of joined buttons or as two such rows
 * stacked into a grid. A click does not change the selection here: it is reported through chosen,
 * and the checked button moves only once the owner answers with setSelected. The grid hands
 * selection and busy state down to both rows and passes their chosen signals up. Within a row,
 * buttons and segments are parallel lists paired by index, so they must keep the same order and
 * length.
 */
#include "features/general/ui/flow_choice_segmented_button.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_sheet_buttons.h"

#include <QHBoxLayout>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

namespace {

const char *segmentPosition(int index, int count)
{
    // Tested first, because index 0 of 1 would otherwise count as "first". With three segments, 0,
    // 1 and 2 give first, middle and last.
    if (count == 1)
        return "only";
    if (index == 0)
        return "first";
    return index == count - 1 ? "last" : "middle";
}

} // namespace

ServicioFlowChoiceSegmentedButton::ServicioFlowChoiceSegmentedButton(QList<ServicioFlowChoiceSegment> segments,
                                                                     QWidget *parent)
    : QWidget(parent)
    , m_segments(std::move(segments))
{
    setObjectName(QStringLiteral("servicioFlowChoice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < m_segments.size(); ++i) {
        const ServicioFlowChoiceSegment &seg = m_segments[i];
        auto *button = new QPushButton(seg.label, this);
        button->setObjectName(QStringLiteral("servicioFlowChoice_") + seg.value);
        applyServiciosFlowChoiceSegmentStyle(button);
        setKorvanSegmentPosition(button, segmentPosition(i, m_segments.size()));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setAccessibleName(seg.label);
        row->addWidget(button, 1);
        m_buttons.append(button);
        const QString value = seg.value;
        connect(button, &QPushButton::clicked, this, [this, value] {
            // The selection is the sheet's: a pick is reported, the look
            // follows the next setSelected; deselecting keeps the choice.
            const bool nuevo = m_selected != value;
            // A checkable button flips itself before clicked arrives, so the checks are put back
            // to m_selected. With "a" selected, a click on "b" shows "a" again and then emits
            // chosen("b"); a click on "a" only restores its check.
            showSelection();
            if (nuevo && !m_busy)
                emit chosen(value);
        });
    }
    // Comes after the loop because applyLook walks m_buttons and would find nothing to style
    // before it.
    followKorvanTheme(this, [this] { applyLook(); });
    showSelection();
}

void ServicioFlowChoiceSegmentedButton::applyLook()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanTextStyle label = serviciosFlowChoiceSegmentLabelStyle(this);
    const QFont f = label.font(this);
    // Each arg fills the lowest marker left, so the order is size, weight, extra rules, padding,
    // although %4 stands first in the text. A compact, square row without a top border gets
    // padding 6px followed by both border rules. setStyleSheet replaces a button's whole sheet, so
    // the rule has to carry every setting each time.
    const QString rule = QStringLiteral("QPushButton { padding: %4px; min-width: 30px; min-height: 22px;"
                                        " font-size: %1pt; font-weight: %2; %3}")
                             .arg(f.pointSizeF(), 0, 'f', 3)
                             .arg(label.weight)
                             .arg((m_square ? QStringLiteral("border-radius: 0px; ") : QString())
                                  + (m_sinBordeSuperior ? QStringLiteral("border-top: none; ") : QString()))
                             .arg(m_compacto ? 6 : 16);
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setStyleSheet(rule);
        m_buttons[i]->setIcon(m_compacto ? QIcon() : MaterialIcons::icon(m_segments[i].icon, t.scheme.onSurface));
    }
}

void ServicioFlowChoiceSegmentedButton::setCompacto(bool compacto)
{
    if (m_compacto == compacto)
        return;
    m_compacto = compacto;
    applyLook();
}

void ServicioFlowChoiceSegmentedButton::setSquareCorners(bool square, bool sinBordeSuperior)
{
    // Both flags are set on each call, so leaving out the second argument brings the top border
    // back.
    m_square = square;
    m_sinBordeSuperior = sinBordeSuperior;
    applyLook();
}

void ServicioFlowChoiceSegmentedButton::setSelected(const std::optional<QString> &mode)
{
    // An empty string counts as no selection. A value that no segment has is still stored, and
    // then no button is checked.
    m_selected = mode && !mode->isEmpty() ? mode : std::nullopt;
    showSelection();
}

void ServicioFlowChoiceSegmentedButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
}

QPushButton *ServicioFlowChoiceSegmentedButton::segmentButton(const QString &mode) const
{
    // With duplicate values the first segment wins; an unknown value gives nullptr, so callers
    // must check.
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments[i].value == mode)
            return m_buttons[i];
    return nullptr;
}

void ServicioFlowChoiceSegmentedButton::showSelection()
{
    // An empty m_selected equals no value, so it unchecks the whole row. setChecked does not emit
    // clicked, so showing a selection cannot report a new choice.
    for (int i = 0; i < m_segments.size(); ++i)
        m_buttons[i]->setChecked(m_selected == m_segments[i].value);
}

ServicioFlowChoiceGrid2x2::ServicioFlowChoiceGrid2x2(QList<ServicioFlowChoiceSegment> upper,
                                                     QList<ServicioFlowChoiceSegment> lower, QWidget *parent)
    : QWidget(parent)
    , m_upper(new ServicioFlowChoiceSegmentedButton(std::move(upper), this))
    , m_lower(new ServicioFlowChoiceSegmentedButton(std::move(lower), this))
{
    setObjectName(QStringLiteral("servicioFlowChoiceGrid"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_upper->setSquareCorners(true);
    m_lower->setSquareCorners(true, true);
    column->addWidget(m_upper);
    column->addWidget(m_lower);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_upper, &ServicioFlowChoiceSegmentedButton::chosen, this, &ServicioFlowChoiceGrid2x2::chosen);
    connect(m_lower, &ServicioFlowChoiceSegmentedButton::chosen, this, &ServicioFlowChoiceGrid2x2::chosen);
}

void ServicioFlowChoiceGrid2x2::setSelected(const std::optional<QString> &mode)
{
    // Both rows store the same mode, though only the row that has the segment shows it. This
    // clears the old check when the choice moves to the other row, and lets selected() read the
    // upper row alone.
    m_upper->setSelected(mode);
    m_lower->setSelected(mode);
}

void ServicioFlowChoiceGrid2x2::setBusy(bool busy)
{
    m_upper->setBusy(busy);
    m_lower->setBusy(busy);
}

QPushButton *ServicioFlowChoiceGrid2x2::segmentButton(const QString &mode) const
{
    if (QPushButton *b = m_upper->segmentButton(mode))
        return b;
    return m_lower->segmentButton(mode);
}

void ServicioFlowChoiceGrid2x2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The mask also clips the child rows, whose own corners are square. It is built from the
    // current size, so it has to be made again on each resize.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

KorvanTextStyle serviciosFlowChoiceSegmentLabelStyle(const QWidget *context)
{
    return KorvanTheme::of(context).text.labelLarge.withWeight(600);
}

ServicioFlowChoiceSegmentedButton *serviciosFlowChoiceSegmentedButton(const std::optional<QString> &selected,
                                                                      QWidget *context,
                                                                      std::function<void(const QString &)> action,
                                                                      QList<ServicioFlowChoiceSegment> segments)
{
    auto *row = new ServicioFlowChoiceSegmentedButton(std::move(segments), context);
    row->setSelected(selected);
    // An empty std::function would throw when called, so it is not connected. With the row as
    // context object, the connection ends when the row is destroyed.
    if (action)
        QObject::connect(row, &ServicioFlowChoiceSegmentedButton::chosen, row, std::move(action));
    return row;
}

ServicioFlowChoiceGrid2x2 *serviciosFlowChoiceSegmentedGrid2x2(QList<ServicioFlowChoiceSegment> lower,
                                                               const std::optional<QString> &selected,
                                                               QWidget *context,
                                                               std::function<void(const QString &)> action,
                                                               QList<ServicioFlowChoiceSegment> upper)
{
    // The constructor takes the upper list first, while this function takes the lower one first.
    // Both have the same type, so the compiler would not notice a swap.
    auto *grid = new ServicioFlowChoiceGrid2x2(std::move(upper), std::move(lower), context);
    grid->setSelected(selected);
    if (action)
        QObject::connect(grid, &ServicioFlowChoiceGrid2x2::chosen, grid, std::move(action));
    return grid;
}
