/*
 * Keeps one QLineEdit and moves it between two hosts: the cell inside the row, or, on a narrow
 * window with the search opened, a layer laid over the whole row. The flags m_compact, m_opened
 * and m_focused hold the state, and relayout() turns them into parents, sizes, margins and
 * visibility. A click, a focus change or the close button changes a flag and then asks for a new
 * layout, while the window watcher asks for one directly. styleField() reads the same flags, so it
 * runs within relayout() after they are settled, and again when the theme changes.
 */
#include "features/general/ui/expandable_search_toolbar.h"

#include "core/async/alive_guard.h"

#include "widgets/themed_icon_view.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_text_label.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/painting_helpers.h"
#include "widgets/window_resize_watcher.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using korvan_color::cssColor;
using korvan_color::withAlpha;

namespace {

constexpr double kRadius = 12;
constexpr int kCompactRowHeight = 52;
constexpr int kCompactGap = 10;
constexpr int kWideFieldMinWidth = 220;
constexpr int kCompactCellMinWidth = 48;
constexpr int kIconSize = 20;

// The search icon in onSurfaceVariant; it lets clicks through to the field.
QWidget *searchGlyph()
{
    auto *glyph = new ThemedIconView(QStringLiteral("search"), kIconSize,
                                     [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; });
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    return glyph;
}

constexpr int kIconGap = 8;
constexpr int kSearchFieldMinHeight = 44;

enum class BoxLook { none, field, surface, window };

// A container that paints the toolbar's rounded boxes.
class RoundedBox final : public QWidget
{
public:
    explicit RoundedBox(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // The kept drawing has the theme's colours painted into it, so a new theme must throw it
        // away; a repaint alone would show the old colours.
        followKorvanTheme(this, [this] {
            m_drawn.clear();
            update();
        });
    }
    void setLook(BoxLook look)
    {
        // relayout() sets the look on each pass, so an unchanged look must not cost the kept
        // drawing.
        if (look == m_look)
            return;
        m_look = look;
        m_drawn.clear();
        update();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
            || event->type() == QEvent::ParentChange)
            m_drawn.clear();
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (m_look == BoxLook::none)
            return;
        QPainter painter(this);
        // A flat fill in the window's colour hides the row beneath the layer and needs no kept
        // drawing.
        if (m_look == BoxLook::window) {
            painter.fillRect(rect(), palette().color(QPalette::Window));
            return;
        }
        // The antialiased box is kept: the bar spans the window.
        m_drawn.draw(painter, size(), [this](QPainter &p) {
            const KorvanThemeData t = KorvanTheme::of(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QColor fill = m_look == BoxLook::surface ? t.scheme.surface : t.field.fillColor;
            // A pen one pixel wide is centred on its path, so the path is moved in by half a
            // pixel. For a box 200 wide it runs from 0.5 to 199.5, and the outline fills the edge
            // pixels instead of being cut off or blurred over two.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath path;
            path.addRoundedRect(box, kRadius, kRadius);
            p.fillPath(path, fill);
            p.setPen(QPen(withAlpha(t.scheme.outline, 0.5), 1));
            p.drawPath(path);
        });
    }

private:
    BoxLook m_look = BoxLook::none;
    KeptDrawing m_drawn;
};


} // namespace

// m_field is initialised from m_settings, not from the moved-from parameter, so m_settings must
// stay declared before m_field in the class. The widgets are built first and the signals joined
// next; relayout() comes last because it touches nearly all of them.
ExpandableSearchToolbar::ExpandableSearchToolbar(ExpandableSearchToolbarSettings settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_field(m_settings.controller ? m_settings.controller : new QLineEdit)
{
    // An editor made here is written back, so settings().controller and controller() give the same
    // field.
    m_settings.controller = m_field;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(m_settings.padding);
    outer->setSpacing(0);
    auto *frame = new RoundedBox;
    frame->setLook(m_settings.framed ? BoxLook::field : BoxLook::none);
    m_frame = frame;
    outer->addWidget(m_frame);
    m_rowLayout = new QHBoxLayout(m_frame);
    m_rowLayout->setContentsMargins(m_settings.framed ? QMargins(12, 6, 12, 6) : QMargins());
    m_rowLayout->setSpacing(0);

    m_cell = new RoundedBox;
    m_cellLayout = new QHBoxLayout(m_cell);
    m_cellLayout->setContentsMargins(0, 0, 0, 0);
    m_cellLayout->setSpacing(0);
    m_rowLayout->addWidget(m_cell, 1);
    // The gap is a spacer item kept by pointer, so that relayout() can resize it or close it up
    // when no action shows.
    m_gap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_rowLayout->addSpacerItem(m_gap);
    for (QWidget *action : m_settings.actions)
        m_rowLayout->addWidget(action, 0, Qt::AlignVCenter);

    // The preview of the opened search: the icon and the text, or the long hint.
    m_preview = new QWidget;
    auto *previewRow = new QHBoxLayout(m_preview);
    previewRow->setContentsMargins(14, 0, 14, 0);
    previewRow->setSpacing(kIconGap);
    previewRow->addWidget(searchGlyph(), 0, Qt::AlignVCenter);
    m_previewText = new ElidedTextLabel({}, [this](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodyMedium.withColor(previewShowsHint() ? t.scheme.onSurfaceVariant : t.scheme.onSurface);
    });
    previewRow->addWidget(m_previewText, 1, Qt::AlignVCenter);
    m_preview->setCursor(Qt::IBeamCursor);
    m_preview->installEventFilter(this);
    m_preview->hide();
    m_cellLayout->addWidget(m_preview);

    // The layer is a child of the toolbar but in none of its layouts, so it can lie over the row;
    // placeLayer() has to set its geometry by hand.
    auto *layer = new RoundedBox(this);
    m_layer = layer;
    m_layerLayout = new QHBoxLayout(m_layer);
    m_layerLayout->setContentsMargins(0, 0, 0, 0);
    m_layerLayout->setSpacing(0);
    m_layer->hide();

    auto *close = new QToolButton;
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    close->setCursor(Qt::ArrowCursor);
    close->setIconSize(QSize(kIconSize, kIconSize));
    // Tab can reach the button, but a mouse press on it does not take the focus from the field;
    // closeExpanded() gives that up itself.
    close->setFocusPolicy(Qt::TabFocus);
    m_close = close;
    connect(m_close, &QAbstractButton::clicked, this, &ExpandableSearchToolbar::closeExpanded);
    // Needs m_close to exist already, as the button is placed inside the field.
    decorateField();

    m_field->installEventFilter(this);
    m_frame->installEventFilter(this);
    // textEdited comes from the user's typing and not from setText() or clear(), so a screen that
    // sets the text itself is not called back.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_settings.onChanged)
            m_settings.onChanged(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_settings.onSearchSubmit)
            m_settings.onSearchSubmit();
    });
    // textChanged also covers changes made by code, so the preview stays equal to the field
    // whoever changed it.
    connect(m_field, &QLineEdit::textChanged, m_previewText, [this] { m_previewText->setText(previewText()); });
    // The field's own destructor moves the focus while the toolbar is being
    // destroyed: the toolbar must not answer then.
    connect(qApp, &QApplication::focusChanged, this, [this, alive = AliveGuard(this)] {
        if (alive)
            onFocusTick();
    });
    followKorvanTheme(this, [this] { styleField(); });
    new WindowResizeWatcher(this, [this] { relayout(); });
    relayout();
}

QString ExpandableSearchToolbar::expandedHint() const
{
    return m_settings.expandedHintText.value_or(m_settings.hintText);
}

QString ExpandableSearchToolbar::previewText() const
{
    return previewShowsHint() ? expandedHint() : m_field->text();
}

bool ExpandableSearchToolbar::previewShowsHint() const
{
    return m_field->text().isEmpty();
}

// Runs once, from the constructor. Both looks put the close button inside the field; relayout()
// later shows or hides it and sets the text margins that keep the text clear of it.
void ExpandableSearchToolbar::decorateField()
{
    if (!m_settings.framed) {
        // The theme's search field, with the close button at its end.
        searchDecoration(m_field, m_settings.hintText, m_close);
        return;
    }
    // Framed: a borderless, transparent field inside the toolbar's boxes.
    m_leadingIcon = searchGlyph();
    // A layout set on the line edit itself holds the icon at the start and the button at the end.
    // It does not move the typed text, which is why relayout() must set text margins to match.
    auto *row = new QHBoxLayout(m_field);
    row->setSpacing(0);
    row->addWidget(m_leadingIcon, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}

void ExpandableSearchToolbar::styleField()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onSurfaceVariant));
    m_field->setFont(t.text.bodyMedium.font(m_field));
    if (!m_settings.framed)
        return;
    // Inner spacing by layout: wide 12 × 14, compact 14 × 16, opened 14 × 12.
    const bool layer = m_compact && m_opened;
    const int across = m_compact ? 14 : 12;
    const int down = !m_compact ? 14 : (layer ? 12 : 16);
    // isVisibleTo() tells whether the button would show along with the field, so the answer is
    // right even before the toolbar is on screen. relayout() must therefore set the button's
    // visibility before it calls this method.
    if (auto *row = qobject_cast<QHBoxLayout *>(m_field->layout()))
        row->setContentsMargins(across, 0, m_close->isVisibleTo(m_field) ? 4 : across, 0);
    // The vertical padding is two less than `down`: 12 px on wide windows, 14 px in the compact
    // cell and 10 px in the opened layer.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: %1px 0px; "
                                          "color: %2; }")
                               .arg(down - 2)
                               .arg(cssColor(t.scheme.onSurface)));
}

// The new hints reach the placeholder and the preview through relayout(), which knows which of the
// two belongs to the layout in force.
void ExpandableSearchToolbar::setHints(const QString &hintText, const std::optional<QString> &expandedHintText)
{
    m_settings.hintText = hintText;
    m_settings.expandedHintText = expandedHintText;
    relayout();
}

// May be called at any time and as often as needed: it works everything out anew from the window
// width, the settings and the flags. Each branch must undo what the other one set, since the same
// widgets serve all layouts.
void ExpandableSearchToolbar::relayout()
{
    // The comparison is strict: with the default breakpoint of 720, a window 719 wide is narrow
    // and one 720 wide is not. m_opened is left alone, so a search opened on a narrow window goes
    // back to the cell when the window widens and opens again when it narrows.
    m_compact = KorvanTheme::windowSize(this).width() < m_settings.compactBreakpoint;
    const bool layer = m_compact && m_opened;

    // The one editor goes where this layout shows it.
    m_cellLayout->removeWidget(m_field);
    m_layerLayout->removeWidget(m_field);
    if (layer)
        m_layerLayout->addWidget(m_field);
    else
        m_cellLayout->addWidget(m_field, 1, Qt::AlignVCenter);
    // Qt hides a widget that is moved to another parent, so the field has to be shown again after
    // a change of host.
    m_field->show();
    m_preview->setVisible(layer);
    m_close->setVisible(layer);
    m_field->setPlaceholderText(layer ? expandedHint() : m_settings.hintText);
    m_previewText->setText(previewText());

    // The casts hold because the constructor makes m_cell and m_layer as RoundedBox; the header
    // knows them as plain QWidget since the class is local to this file.
    auto *cell = static_cast<RoundedBox *>(m_cell);
    cell->setLook(m_settings.framed ? BoxLook::field : BoxLook::none);
    static_cast<RoundedBox *>(m_layer)->setLook(m_settings.framed ? BoxLook::surface : BoxLook::window);
    if (m_compact) {
        m_cell->setMinimumWidth(kCompactCellMinWidth);
        if (m_settings.framed)
            m_cell->setFixedHeight(kCompactRowHeight);
        else {
            // setFixedHeight() in the wide layout set the least and the greatest height alike, so
            // both are set here; otherwise the old maximum would still hold the cell.
            m_cell->setMinimumHeight(kCompactRowHeight);
            m_cell->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        if (m_settings.framed) {
            m_field->setFixedHeight(kCompactRowHeight);
        } else {
            // The theme's search field at its own height, centred in the cell.
            m_field->setMinimumHeight(kSearchFieldMinHeight);
            m_field->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        m_gap->changeSize(kCompactGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    } else {
        const int barHeight = qRound(m_settings.barHeight);
        m_cell->setMinimumWidth(kWideFieldMinWidth);
        m_cell->setMinimumHeight(0);
        m_cell->setFixedHeight(barHeight);
        m_field->setFixedHeight(barHeight);
        m_gap->changeSize(qRound(m_settings.actionsGap), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    // With the option on, a focused field on a wide window takes the actions' place. Narrow
    // windows keep the actions, as the opened layer covers them anyway.
    const bool hideActions = !m_compact && m_settings.hideActionsWhileFocused && m_focused;
    for (QWidget *action : m_settings.actions)
        action->setVisible(!hideActions);
    if (m_settings.actions.isEmpty() || hideActions)
        m_gap->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // QSpacerItem::changeSize() does not tell the layout, which would go on using the old gap
    // until invalidated.
    m_rowLayout->invalidate();
    // The row's least width changes with the layout: the layouts above must ask again.
    m_frame->updateGeometry();
    updateGeometry();
    styleField();
    if (!m_settings.framed) {
        // The decoration's text margins, with room for the close button only while it shows.
        const QMargins margins = m_field->textMargins();
        // The left margin set by the decoration is kept; the right one is the button's width plus
        // 4 while the layer shows, else 0.
        m_field->setTextMargins(margins.left(), 0, layer ? m_close->sizeHint().width() + 4 : 0, 0);
    } else {
        const int across = m_compact ? 14 : 12;
        // The text starts after the side margin, the icon and its gap: 12 + 20 + 8 = 40 px on wide
        // windows and 14 + 20 + 8 = 42 px on narrow ones.
        m_field->setTextMargins(across + kIconSize + kIconGap, 0, layer ? m_close->sizeHint().width() + 4 : across, 0);
    }

    // The layer is made visible before it is placed, because placeLayer() returns at once for a
    // hidden layer.
    m_layer->setVisible(layer);
    if (layer) {
        placeLayer();
        m_layer->raise();
        // The focus is taken on the pass that brings the layer up. Later passes, such as those of
        // a window resize, leave it where the user has put it.
        if (!m_layerShown)
            m_field->setFocus(Qt::OtherFocusReason);
    }
    m_layerShown = layer;
}

// On wide windows the width is capped at what the narrow row needs. With the defaults, no padding
// and the framed margins of 12, that is 12 + 12 + 48 + 10 = 82 px, however wide the field and the
// actions are together. The height is left as laid out.
QSize ExpandableSearchToolbar::minimumSizeHint() const
{
    const QSize laid = QWidget::minimumSizeHint();
    if (m_compact)
        return laid;
    // A window held at the wide row's width could never narrow into the narrow row.
    const QMargins outer = m_settings.padding;
    const QMargins row = m_rowLayout->contentsMargins();
    const int narrow = outer.left() + outer.right() + row.left() + row.right() + kCompactCellMinWidth + kCompactGap;
    return {std::min(laid.width(), narrow), laid.height()};
}

void ExpandableSearchToolbar::placeLayer()
{
    if (!m_layer->isVisibleTo(this))
        return;
    // A layout change just made may still be waiting, so it is carried out now; the frame's
    // geometry read below would otherwise be the old one.
    layout()->activate();
    // Over the whole row, actions included, inside the framed box's spacing.
    const QRect row = m_frame->geometry().marginsRemoved(m_rowLayout->contentsMargins());
    m_layer->setGeometry(row);
}

// Called while the field is still handling its own mouse release; opening at once would move it to
// another parent in the middle of that event.
void ExpandableSearchToolbar::scheduleExpandSearch()
{
    // After the current frame, and only while the toolbar still exists.
    QTimer::singleShot(0, this, [this] {
        // Two quick clicks can queue two timers, and the second finds the search opened already.
        if (m_opened)
            return;
        m_opened = true;
        relayout();
    });
}

// clear() does not emit textEdited, so onChanged is called by hand, and before onSearchSubmit, so
// that the screen knows the empty text when it searches again. Both callbacks run while
// isSearchOpened() still tells true; the layer is folded away after them.
void ExpandableSearchToolbar::closeExpanded()
{
    m_field->clear();
    if (m_settings.onChanged)
        m_settings.onChanged(QString());
    if (m_settings.onSearchSubmit)
        m_settings.onSearchSubmit();
    m_field->clearFocus();
    if (m_opened) {
        m_opened = false;
        relayout();
    }
}

// Hears focus changes of the whole application, so it returns early unless the field itself gained
// or lost the focus. m_focused is set before relayout(), which reads it.
void ExpandableSearchToolbar::onFocusTick()
{
    const bool focused = m_field->hasFocus();
    if (focused == m_focused)
        return;
    m_focused = focused;
    if (m_settings.hideActionsWhileFocused)
        relayout();
}

// Watches without consuming: the base class's result is returned, so the field still places its
// cursor and the frame still takes its new size.
bool ExpandableSearchToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_field || watched == m_preview) && event->type() == QEvent::MouseButtonRelease && m_compact
        && !m_opened) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            scheduleExpandSearch();
    }
    // No layout moves the layer, so it has to follow the frame here.
    if (watched == m_frame && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeLayer();
    return QWidget::eventFilter(watched, event);
}

void ExpandableSearchToolbar::resizeEvent(QResizeEvent *event)
{
    // The layout is not chosen again here, because it hangs on the window's width and not on the
    // toolbar's own.
    QWidget::resizeEvent(event);
    placeLayer();
}
