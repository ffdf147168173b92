/*
 * Builds the small widgets the payroll views share: labels of a given size and weight, a tinted
 * box, and a card for one figure. The box and the card read the theme at paint time, while a toned
 * label has its palette set by a theme follower. In the card, a new text, a new compact state and
 * a new width all lead to ajustarValor, which works out the font size from the three together.
 */
#include "features/modules/planillas/ui/planillas_ui_parts.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

QLabel *textoPlanilla(QWidget *parent, const QString &objectName, int px, int peso)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(peso));
    l->setFont(f);
    return l;
}

QLabel *textoPlanillaEn(QWidget *parent, const QString &objectName, int px, int peso, TonoTexto tono)
{
    QLabel *l = textoPlanilla(parent, objectName, px, peso);
    // The normal tone registers no follower and keeps the palette it inherits from its parent.
    if (tono == TonoTexto::normal)
        return l;
    followKorvanTheme(l, [l, tono] {
        const KorvanColorScheme &s = KorvanTheme::of(l).scheme;
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, tono == TonoTexto::error     ? s.error
                                           : tono == TonoTexto::primario ? s.primary
                                                                         : s.onSurfaceVariant);
        l->setPalette(pal);
    });
    return l;
}

CajaPlanilla::CajaPlanilla(Colores colores, qreal radio, QWidget *parent)
    : QWidget(parent)
    , m_colores(std::move(colores))
    , m_radio(radio)
{
}

// The colours are asked for at each paint, so m_colores must hold a callable function. An invalid
// border colour means no outline.
void CajaPlanilla::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [fill, borde] = m_colores(this);
    p.setPen(borde.isValid() ? QPen(borde, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    // The half-pixel inset centres the 1 px pen inside the widget: at 100 px wide the path runs
    // from 0.5 to 99.5 and the stroke fills 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radio, m_radio);
}

PlanillaMetricCard::PlanillaMetricCard(const QColor &acento, const QString &icono, const QString &etiqueta,
                                       const QString &corta, const QString &tip, QWidget *parent)
    : QWidget(parent)
    , m_acento(acento)
    , m_etiqueta(etiqueta)
    , m_corta(corta)
{
    setToolTip(tip);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 14, 12, 14);
    col->setSpacing(4);
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(icono, acento).pixmap(28, 28));
    col->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *l = textoPlanilla(this, QStringLiteral("MetricaEtiqueta"), 12, 600);
    m_label = l;
    l->setText(etiqueta);
    // Ignored keeps the text's own width from setting a minimum for the card, so it can get
    // narrower than its label or figure.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(l);
    m_valor = textoPlanilla(this, QStringLiteral("MetricaValor"), 20, 700);
    m_valor->setAlignment(Qt::AlignCenter);
    m_valor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(m_valor);
}

void PlanillaMetricCard::setValor(const QString &texto)
{
    m_valor->setText(texto);
    ajustarValor();
}

// The figure gets its accent colour here, not in the constructor, and the colour is fixed until
// the next call. Margins change before ajustarValor runs because it subtracts them from the width.
void PlanillaMetricCard::setCompacto(bool compacto)
{
    m_compacto = compacto;
    // The deep accents read on the light tint; on the dark one the figure takes a lighter tone.
    const QColor valor = KorvanTheme::of(this).dark ? m_acento.lighter(170) : m_acento;
    m_valor->setStyleSheet(QStringLiteral("color: %1;").arg(valor.name()));
    m_label->setText(compacto ? m_corta : m_etiqueta);
    layout()->setContentsMargins(compacto ? QMargins(6, 8, 6, 8) : QMargins(12, 14, 12, 14));
    ajustarValor();
}

void PlanillaMetricCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ajustarValor();
}

void PlanillaMetricCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    QColor a = m_acento;
    a.setAlphaF(KorvanTheme::of(this).dark ? 0.18 : 0.10);
    QColor b = m_acento;
    b.setAlphaF(0.03);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    QColor borde = m_acento;
    borde.setAlphaF(0.35);
    p.setPen(QPen(borde, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 14, 14);
}

// Each run starts again from the full size, so the figure grows back when the card widens. With 12
// px margins, a 120 px card leaves 120 - 24 - 2 = 94 px; the size drops from 20 one pixel at a
// time until the text fits or reaches 10.
void PlanillaMetricCard::ajustarValor()
{
    const QMargins m = layout()->contentsMargins();
    const int ancho = width() - m.left() - m.right() - 2;
    QFont f = m_valor->font();
    int px = m_compacto ? 16 : 20;
    f.setPixelSize(px);
    while (px > 10 && ancho > 0 && QFontMetrics(f).horizontalAdvance(m_valor->text()) > ancho)
        f.setPixelSize(--px);
    // An unchanged font is not set again, which spares a needless relayout during resizes.
    if (f != m_valor->font())
        m_valor->setFont(f);
}
