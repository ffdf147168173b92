#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QColor;
class QFontMetrics;
class QPainter;
class QWidget;
struct KorvanColorScheme;
struct KorvanThemeData;

// Parts of a list row that delegates paint besides the card itself.
namespace ModuleListCardPaint {
// An 18 px tick box centred in `rect`: filled with the primary colour and a
// check when ticked, an outline otherwise; faded when it does not act.
void paintCheck(QPainter *painter, const QRectF &rect, const KorvanThemeData &theme, bool checked, bool enabled);
// A small chip of a row: tinted pill, icon and label; as wide as microChipWidth.
double microChipWidth(const QFontMetrics &metrics, const QString &label);
// Where a row of micro chips stands: from `left` on a line `width` wide, `gap`
// apart. When they do not all fit, the widest narrow first, their labels
// elided, down to a few letters; then the last ones keep only their icon;
// those that still find no room are left out, so no chip ever runs past the
// row's end.
struct MicroChipSlot
{
    QRectF pill;
    QString label; // as shown
};
QList<MicroChipSlot> microChipRow(const QFontMetrics &metrics, const QStringList &labels, double left, double top,
                                  double width, double height, double gap);
// As on the compact status chips: the label in the chip's colour in the dark theme.
QColor microChipLabelColor(const KorvanThemeData &theme, const QColor &color);
void paintMicroChip(QPainter *painter, const QRectF &pill, const QColor &color, const QString &icon,
                    const QString &label, const QColor &labelColor);
// The 40 × 40 round avatar of ModuleLeadingAvatar, centred in `rect`.
void paintLeadingAvatar(QPainter *painter, const QRectF &rect, const KorvanColorScheme &scheme, const QString &icon,
                        const std::optional<QColor> &outline, bool hovered, bool pressed);
} // namespace ModuleListCardPaint
