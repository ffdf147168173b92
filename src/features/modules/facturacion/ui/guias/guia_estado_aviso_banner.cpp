/*
 * Draws a notice box tinted in one accent colour and sizes it to its wrapped text. The accent is
 * kept as a function of the theme, so a fixed colour and the theme's error colour take the same
 * path and are resolved anew at each restyle and paint. The two looks share this code and differ
 * in the measures and text styles that m_informativo picks. The layout places the icon and labels,
 * restyle dresses them, and paintEvent draws the box, bar and border behind them.
 */
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The values of the two looks.
struct AvisoMedidas
{
    double radio;
    // This and the next are opacities of the accent from 0 to 1, for the fill and the border; the
    // other measures are pixels.
    double fondo;
    double borde;
    int barra;
    QMargins relleno;
    int badge;
    int badgeRadio;
    int icono;
    int hueco;
    int entreTextos;
};

// The reference points to a static value, so callers may keep it.
const AvisoMedidas &medidasAviso(bool informativo)
{
    // Filled by position: moving a field in the struct means moving its value in both rows.
    static const AvisoMedidas regular{14, 0.14, 0.34, 4, QMargins(16, 18, 18, 18), 48, 12, 26, 14, 6};
    static const AvisoMedidas compacto{12, 0.10, 0.28, 3, QMargins(12, 12, 14, 12), 36, 10, 20, 10, 4};
    return informativo ? compacto : regular;
}

// Escapes first and adds the line breaks afterwards; the other way round, the break tags would be
// escaped and shown as text. The text goes in with the last arg, so a "%1" inside it is left as it
// is.
QString avisoHtml(const QString &texto, int lineaPorCiento)
{
    QString html = texto.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"line-height:%1%; margin:0\">%2</p>").arg(lineaPorCiento).arg(html);
}

} // namespace

// Wraps the fixed colour in a function that ignores the theme, so a theme change leaves this
// accent as it was.
GuiaEstadoAvisoBanner::GuiaEstadoAvisoBanner(QString titulo, QString mensaje, QString icono, QColor color,
                                             bool informativo, QWidget *parent)
    : GuiaEstadoAvisoBanner(std::move(titulo), std::move(mensaje), std::move(icono),
                            [color](const KorvanThemeData &) { return color; }, informativo, parent)
{
}

GuiaEstadoAvisoBanner::GuiaEstadoAvisoBanner(QString titulo, QString mensaje, QString icono,
                                             std::function<QColor(const KorvanThemeData &)> acento, bool informativo,
                                             QWidget *parent)
    : QFrame(parent)
    , m_titulo(std::move(titulo))
    , m_mensaje(std::move(mensaje))
    , m_icono(std::move(icono))
    , m_acento(std::move(acento))
    , m_informativo(informativo)
    , m_badge(new QLabel(this))
    , m_title(new QLabel(this))
    , m_message(new QLabel(this))
{
    const AvisoMedidas &m = medidasAviso(m_informativo);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    QMargins relleno = m.relleno;
    // The bar is painted, not laid out, so its width is added to the left margin: 16 + 4 = 20 in
    // the regular look, 12 + 3 = 15 in the compact one.
    relleno.setLeft(relleno.left() + m.barra);
    row->setContentsMargins(relleno);
    row->setSpacing(m.hueco);
    m_badge->setObjectName(QStringLiteral("guiaAvisoBadge"));
    m_badge->setFixedSize(m.badge, m.badge);
    m_badge->setAlignment(Qt::AlignCenter);
    row->addWidget(m_badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(m.entreTextos);
    for (QLabel *label : {m_title, m_message}) {
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(label);
    }
    m_title->setText(avisoHtml(m_titulo, 125));
    m_message->setText(avisoHtml(m_mensaje, 145));
    // A hidden label takes no room in the layout, so a banner without a message is only as tall as
    // its title or badge needs.
    m_message->setVisible(!m_mensaje.isEmpty());
    row->addLayout(texts, 1);
    followKorvanTheme(this, [this] { restyle(); });
    restyle();
}

GuiaEstadoAvisoBanner *GuiaEstadoAvisoBanner::rechazoSunat(const QString &detalle, QWidget *parent)
{
    return new GuiaEstadoAvisoBanner(
        QStringLiteral("SUNAT rechazó el comprobante"), detalle, QStringLiteral("gpp_maybe_outlined"),
        [](const KorvanThemeData &theme) { return theme.scheme.error; }, false, parent);
}

QColor GuiaEstadoAvisoBanner::color() const
{
    return m_acento(KorvanTheme::of(this));
}

void GuiaEstadoAvisoBanner::restyle()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const AvisoMedidas &m = medidasAviso(m_informativo);
    const QColor acento = color();
    m_badge->setPixmap(MaterialIcons::icon(m_icono, acento).pixmap(m.icono, m.icono));
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                               .arg(korvan_color::cssColor(korvan_color::withAlpha(acento, 0.18)))
                               .arg(m.badgeRadio));
    const KorvanTextStyle titulo = m_informativo ? theme.text.bodyMedium : theme.text.titleSmall;
    titulo.withWeight(700).withColor(theme.scheme.onSurface).applyTo(m_title);
    const KorvanTextStyle mensaje = m_informativo ? theme.text.bodySmall : theme.text.bodyMedium;
    mensaje.withColor(korvan_color::withAlpha(theme.scheme.onSurface, 0.84)).applyTo(m_message);
    // New text styles can change the wrapped height, so the parent layout has to ask for the size
    // again; update then repaints the box itself.
    updateGeometry();
    update();
}

// The layout's answer already includes its margins, so nothing is added to it.
int GuiaEstadoAvisoBanner::heightForWidth(int width) const
{
    return layout() ? layout()->heightForWidth(width) : QFrame::heightForWidth(width);
}

QSize GuiaEstadoAvisoBanner::sizeHint() const
{
    // At least 320 wide, so that wrapping labels do not suggest a narrow, very tall box: a frame
    // hint of 200 gives 320 and the height at 320.
    const int width = std::max(QFrame::sizeHint().width(), 320);
    return {width, heightForWidth(width)};
}

QSize GuiaEstadoAvisoBanner::minimumSizeHint() const
{
    const QSize base = QFrame::minimumSizeHint();
    // Measured at the current width when that is larger, so the minimum height drops as the banner
    // widens and its text wraps less.
    return {base.width(), heightForWidth(std::max(base.width(), width()))};
}

void GuiaEstadoAvisoBanner::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const AvisoMedidas &m = medidasAviso(m_informativo);
    const QColor acento = color();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel because the 1 px pen is centred on the path: at a width of 400 the
    // path runs from 0.5 to 399.5 and the line covers 0 to 400 uncut.
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath forma;
    forma.addRoundedRect(caja, m.radio, m.radio);
    // The surface goes first, so the translucent accent mixes with it and not with whatever the
    // parent shows behind.
    p.fillPath(forma, theme.scheme.surface);
    p.fillPath(forma, korvan_color::withAlpha(acento, m.fondo));
    // The bar is clipped by the rounded corners, so it follows them.
    p.save();
    p.setClipPath(forma);
    p.fillRect(QRectF(0, 0, m.barra, height()), acento);
    // The clip is lifted before the border is drawn, or it would cut away the outer half of the
    // line.
    p.restore();
    p.setPen(QPen(korvan_color::withAlpha(acento, m.borde), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(forma);
}
