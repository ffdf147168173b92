#pragma once

#include "theme/korvan_text_style.h"
#include "theme/korvan_theme.h"
#include "widgets/painting_helpers.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QPainter;
class KorvanDropShadow;

// How a rounded container is drawn: a flat fill or a corner-to-corner linear
// gradient, a border, and at most one drop shadow.
struct KorvanSurfaceLook
{
    QColor fill;
    // Gradient stops (position, colour); when set they replace `fill`.
    QList<QPair<double, QColor>> gradient;
    // The gradient runs from the top-left to the bottom-right corner, or back.
    bool gradientFromBottomRight = false;
    QColor border;
    double borderWidth = 1;
    double radius = 18;
    QColor shadow; // invalid: none
    QPointF shadowOffset;
    double shadowBlur = 0;
};

// The look of a centred dialog's card (the bin's confirmation, the calendar):
// the high surface fill, radius 28 and a soft shadow.
KorvanSurfaceLook korvanDialogSurfaceLook(const QWidget *context);

// The label style of the small status chips (10.5 pt, semi-bold).
KorvanTextStyle korvanChipLabelStyle(const QColor &color);

// A rounded container that paints a look computed from the theme in effect
// and holds one child with insets. The look is computed again whenever the
// theme turns between light and dark. The antialiased fill and stroke are
// kept as a pixmap per size and pixel ratio (KeptDrawing).
class KorvanSurface : public QWidget
{
    Q_OBJECT
public:
    using LookOf = std::function<KorvanSurfaceLook(const QWidget *)>;

    KorvanSurface(QWidget *child, const QMargins &padding, LookOf look, QWidget *parent = nullptr);

    KorvanSurfaceLook look() const { return m_look(this); }
    // The look's inputs changed (an accent that follows a state): computed and painted again.
    void lookChanged();
    QWidget *child() const { return m_child; }
    QMargins padding() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyShadow();
    void paintShape(QPainter &painter, const KorvanSurfaceLook &look) const;

    QWidget *m_child;
    LookOf m_look;
    KeptDrawing m_shape;
    // Beneath the surface, among its siblings; gone with it.
    QPointer<KorvanDropShadow> m_shadow;
};

// The sizes of a section header row.
struct KorvanSectionHeaderMetrics
{
    QMargins insets;
    int iconSize = 0;
    int gap = 0;
    KorvanTextStyle titleStyle;
};

// The icon-and-title row at the head of a sheet section. Narrow windows (under
// 400 wide) get smaller sizes; they are re-applied when the window is resized.
class KorvanSectionHeader : public QWidget
{
    Q_OBJECT
public:
    KorvanSectionHeader(const QString &icon, const QString &title, bool compact, bool dense,
                        QWidget *parent = nullptr);

    KorvanSectionHeaderMetrics metrics() const;
    QWidget *iconView() const { return m_icon; }
    class ElidedTextLabel *titleLabel() const { return m_title; }
    void relayout();

private:
    bool m_compact;
    bool m_dense;
    QHBoxLayout *m_layout;
    QWidget *m_icon;
    class ElidedTextLabel *m_title;
};

// A small rounded label: an icon (or a leading view), a 4 gap and a short text,
// in colours computed from the theme in effect.
class KorvanChip : public QWidget
{
    Q_OBJECT
public:
    using ColorsOf = std::function<KorvanStatusChipColors(const QWidget *)>;

    // `color` is the icon's; the fill, border and label colours come from `colors`.
    KorvanChip(const QColor &color, const QString &icon, const QString &label, QWidget *leading, double radius,
               ColorsOf colors, QWidget *parent = nullptr);

    KorvanStatusChipColors colors() const { return m_colors(this); }
    double radius() const { return m_radius; }
    QString label() const;
    QWidget *leadingView() const { return m_leading; }
    class QLabel *labelView() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();

    double m_radius;
    ColorsOf m_colors;
    QWidget *m_leading;
    class QLabel *m_label;
};

// A row of chips 28 high that scrolls sideways, with overshoot at the ends.
class ModuleHorizontalChipRow : public QScrollArea
{
    Q_OBJECT
public:
    explicit ModuleHorizontalChipRow(const QList<QWidget *> &chips, QWidget *parent = nullptr);
    QHBoxLayout *rowLayout() const { return m_row; }

private:
    QHBoxLayout *m_row;
};

struct KorvanGlassColors
{
    QColor start;
    QColor mid;
    QColor end;
    QColor border;
    double borderWidth = 1;
};

// Panels, glass surfaces and chips of the design system. Colours are computed
// anew from the theme in effect at `context`; views are built as children of `parent`.
class KorvanPanels
{
public:
    KorvanPanels() = delete;

    // The tint with its saturation and lightness clamped to the ranges of the theme.
    static QColor normalizedTint(const QColor &tint, bool dark);

    static KorvanSurfaceLook serviciosPanelLook(const QWidget *context, const std::optional<QColor> &backgroundColor);
    static KorvanGlassColors glassPanelColors(const QWidget *context, const std::optional<QColor> &tint);
    static KorvanGlassColors glassCardColors(const QWidget *context, const std::optional<QColor> &tint, bool selected);
    static KorvanSectionHeaderMetrics sectionHeaderMetrics(const QWidget *context, bool compact, bool dense);
    static KorvanStatusChipColors compactStatusChipColors(const QWidget *context, const QColor &color);
    static KorvanStatusChipColors microChipColors(const QColor &color);

    static KorvanSurface *serviciosPanelShell(QWidget *parent, QWidget *child,
                                              std::optional<QColor> backgroundColor = std::nullopt);
    static KorvanSurface *serviciosGlassPanelShell(QWidget *parent, QWidget *child,
                                                   const QMargins &padding = QMargins(20, 20, 20, 20),
                                                   std::optional<QColor> tint = std::nullopt);
    static KorvanSurface *serviciosGlassCard(QWidget *parent, QWidget *child,
                                             const QMargins &padding = QMargins(14, 14, 14, 14), double radius = 18,
                                             bool selected = false, std::optional<QColor> tint = std::nullopt);
    // The same card whose tint is read on every paint (a tint that follows
    // the theme or the card's own state; call update() when it changes).
    using TintOf = std::function<std::optional<QColor>(const QWidget *)>;
    static KorvanSurface *serviciosGlassCard(QWidget *parent, QWidget *child, const QMargins &padding, double radius,
                                             bool selected, TintOf tintOf);
    static KorvanSectionHeader *serviciosSectionHeader(QWidget *parent, const QString &icon, const QString &title,
                                                       bool compact = false, bool dense = false);
    static KorvanSurface *empresaInlineFormShell(QWidget *parent, QWidget *child);
    // `icon` may be empty only when `leading` is given; a tooltip blank after
    // trimming shows none.
    static KorvanChip *serviciosCompactStatusChip(QWidget *parent, const QColor &color, const QString &icon,
                                                  const QString &label, QWidget *leading = nullptr,
                                                  const QString &tooltip = {});
    static KorvanChip *moduleMicroChip(const QColor &color, const QString &icon, const QString &label,
                                       QWidget *parent = nullptr);
    static ModuleHorizontalChipRow *moduleHorizontalChipRow(const QList<QWidget *> &chips, QWidget *parent = nullptr);
};
