#pragma once

#include "core/formatting/decimal.h"
#include "theme/korvan_text_style.h"
#include "widgets/korvan_panels.h"

#include <QColor>
#include <QLabel>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the IGV screen's cards share: the status colours, the type scale of
// narrow windows, plain-text labels that follow the theme, the amount format
// and the tinted card of the light theme.
namespace igv_ui {

inline constexpr QRgb kAmbar = 0xFFD97706;       // to pay, still to invoice, uncovered
inline constexpr QRgb kVerdeFavor = 0xFF059669;  // a balance in the company's favour
inline constexpr QRgb kVerdeCubierto = 0xFF10B981; // covered or invoiced
inline constexpr QRgb kAmbarVentas = 0xFFB45309;
inline constexpr QRgb kTeal = 0xFF0D9488;
inline constexpr QRgb kGrisTitulo = 0xFF757575;

// A fixed colour, optionally at `alfa` opacity.
QColor color(QRgb argb, double alfa = 1.0);

// 0.88 on windows narrower than 600, else 1: every type size of the screen.
double fontScale(const QWidget *context);
// `base` points scaled for the window of `context`.
double pt(const QWidget *context, double base);

// A label drawn as plain text whose style follows the theme; reestilar()
// applies it again when the window crosses the narrow width.
class Etiqueta : public QLabel
{
    Q_OBJECT
public:
    Etiqueta(QWidget *parent, std::function<KorvanTextStyle(const QWidget *)> style);
    void reestilar();
    // Every label under `root` again (after a width change).
    static void reestilarBajo(QWidget *root);

private:
    std::function<KorvanTextStyle(const QWidget *)> m_style;
};

Etiqueta *etiqueta(QWidget *parent, const QString &objectName, std::function<KorvanTextStyle(const QWidget *)> style,
                 const QString &text = {});
// The theme's body style at `size` (scaled), `weight`, in `color` (none: on-surface).
KorvanTextStyle estilo(const QWidget *context, double size, int weight, std::optional<QColor> color = std::nullopt);
QColor apagado(const QWidget *context);

// "S/ 1,234.50": every amount of the screen, in soles.
QString monto(Decimal amount);

// The card background of the light theme, tinted by `accent`.
KorvanSurfaceLook lightTintedCardDecoration(const QWidget *context, const QColor &accent,
                                            std::optional<QColor> borderColorOverride = std::nullopt);
// The glass card of the screen: tinted in the light theme, translucent with
// a border in `accent` (or a faint outline) in the dark one.
KorvanSurfaceLook tarjetaVidrio(const QWidget *context, const QColor &accent, bool bordeAcento);
// The plain surface card with a faint outline and shadow.
KorvanSurfaceLook tarjetaSimple(const QWidget *context, double radius = 20);

// A surface that runs `onTap` on a click anywhere on it, with a hover and
// press overlay clipped to its corners.
class TarjetaTocable : public KorvanSurface
{
    Q_OBJECT
public:
    TarjetaTocable(QWidget *child, const QMargins &padding, LookOf look, QWidget *parent = nullptr);

signals:
    void tocada();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_hover = false;
    bool m_pressed = false;
};

} // namespace igv_ui
