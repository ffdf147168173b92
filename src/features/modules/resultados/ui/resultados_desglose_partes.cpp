/*
 * Draws the building blocks of a breakdown view: amount lines, tinted panels, dividers, and cards
 * and rows that open. Painted widgets ask the theme for fonts and colours while painting and
 * repaint when it changes. A header opens nothing by itself: a tap or key runs onToggle, whose
 * owner is expected to answer with setAbierto, which makes the content on the first opening and
 * later just shows or hides it. Headers keep a plain pointer to their card or row, which is also
 * their parent.
 */
#include "features/modules/resultados/ui/resultados_desglose_partes.h"

#include "features/general/bento/resultados_bento.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace resultados_desglose {

namespace {

// Replaces the colour's alpha, from 0 to 1, rather than multiplying it; the caller's colour is a
// separate copy.
QColor conAlfa(QColor c, double alfa)
{
    c.setAlphaF(float(alfa));
    return c;
}

// A theme may leave onSurfaceVariant unset; an invalid colour then gives way to the normal text
// colour.
QColor colorSecundario(const QWidget *w)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    return t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
}

// A header line that answers taps and the keyboard while it may.
class CabeceraPulsable : public QWidget
{
public:
    CabeceraPulsable(std::function<void()> pulsar, QWidget *parent) : QWidget(parent), m_pulsar(std::move(pulsar)) {}

    // Keeps flag, cursor and focus in step, so a row that cannot open is not a tab stop either.
    void setPulsable(bool pulsable)
    {
        m_pulsable = pulsable;
        setCursor(pulsable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(pulsable ? Qt::StrongFocus : Qt::NoFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget where the press began, even when the pointer has left
        // it. The rect test lets the user cancel by dragging off. The base call still follows, so
        // the callback must not delete this header before it returns.
        if (m_pulsable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_pulsar();
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // A handled key is not passed to the base class, which would ignore it and let it travel
        // on to the parent, where Space might scroll.
        if (m_pulsable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space))
            m_pulsar();
        else
            QWidget::keyPressEvent(event);
    }

    // Starts true, but cursor and focus policy follow only once setPulsable runs, so both
    // subclasses call it in their constructors.
    bool m_pulsable = true;

private:
    // Called without a test for empty, so a real function must be given; the card and the row pass
    // a lambda that checks onToggle.
    std::function<void()> m_pulsar;
};

// The card's header: title, badge, total and a chevron turned while open.
class CabeceraNivel2 : public CabeceraPulsable
{
public:
    CabeceraNivel2(const Nivel2Card *card, std::function<void()> pulsar, QWidget *parent)
        : CabeceraPulsable(std::move(pulsar), parent), m_card(card)
    {
        setPulsable(true);
        setAccessibleName(card->titulo());
        setFixedHeight(44);
        followKorvanTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The line is shared out from the right: chevron, total, then title and badge in what is
        // left. At a width of 300 the chevron starts at 268 and the total ends at 260; a total 80
        // wide starts at 180, leaving libre = 260 - 80 - 12 - 12 = 156.
        const int pad = 12;
        const QRectF chevron(width() - pad - 20, (height() - 20) / 2.0, 20, 20);
        p.save();
        // With the origin at the icon's centre the half turn spins it in place; restore() then
        // keeps the texts below upright.
        p.translate(chevron.center());
        if (m_card->abierto())
            p.rotate(180);
        MaterialIcons::paint(&p, QRectF(-10, -10, 20, 20), QStringLiteral("expand_more"), colorSecundario(this));
        p.restore();

        const QFont fTotal = t.text.titleSmall.withWeight(800).font(this);
        const QString total = m_card->totalTexto();
        const QFontMetrics mt(fTotal);
        const int anchoTotal = mt.horizontalAdvance(total);
        const int finTotal = int(chevron.left()) - 8;
        p.setFont(fTotal);
        p.setPen(m_card->colorTotal());
        p.drawText(QRect(finTotal - anchoTotal, 0, anchoTotal, height()), Qt::AlignRight | Qt::AlignVCenter, total);

        int x = pad;
        int libre = finTotal - anchoTotal - 12 - x;
        QFont fChip = t.text.labelSmall.withWeight(700).font(this);
        const QFontMetrics mc(fChip);
        // The extra 14 is 7 pixels of padding on both sides of the badge text.
        const int anchoChip = m_card->chip() ? mc.horizontalAdvance(*m_card->chip()) + 14 : 0;
        const QFont fTitulo = t.text.titleSmall.withWeight(700).font(this);
        const QFontMetrics mti(fTitulo);
        // The title gives way first, the total is never shortened. With libre 156 and a badge of
        // 50 the title gets at most 98, so the badge runs from 118 to 168, 12 short of the total.
        // The inner max stops a narrow card from producing a negative width.
        const int anchoTitulo = std::min(mti.horizontalAdvance(m_card->titulo()), std::max(0, libre - anchoChip - 8));
        p.setFont(fTitulo);
        p.setPen(t.scheme.onSurface);
        p.drawText(QRect(x, 0, anchoTitulo, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   mti.elidedText(m_card->titulo(), Qt::ElideRight, anchoTitulo));
        if (m_card->chip()) {
            x += anchoTitulo + 8;
            const QColor c = m_card->colorChip();
            const QRectF caja(x, (height() - mc.height() - 6) / 2.0, anchoChip, mc.height() + 6);
            p.setPen(Qt::NoPen);
            p.setBrush(conAlfa(c, t.dark ? 0.24 : 0.14));
            p.drawRoundedRect(caja, 6, 6);
            p.setFont(fChip);
            p.setPen(c);
            p.drawText(caja, Qt::AlignCenter, *m_card->chip());
        }
    }

private:
    const Nivel2Card *m_card;
};

// The generic row's header: icon or its space, label, total in the accent.
class CabeceraNivel3 : public CabeceraPulsable
{
public:
    // The total arrives as finished text and is kept, unlike the card's header, which asks its
    // card at each paint. A different amount therefore needs a new row.
    CabeceraNivel3(const GenericaNivel3 *fila, QString total, QColor color, std::function<void()> pulsar, QWidget *parent)
        : CabeceraPulsable(std::move(pulsar), parent), m_fila(fila), m_total(std::move(total)), m_color(color)
    {
        setPulsable(fila->expandible());
        setAccessibleName(fila->label());
        setFixedHeight(32);
        followKorvanTheme(this, [this] { update(); });
    }

    const QString &total() const { return m_total; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int icono = 18;
        if (m_fila->expandible())
            MaterialIcons::paint(&p, QRectF(0, (height() - icono) / 2.0, icono, icono),
                                 m_fila->abierto() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), m_color);
        const QFont fTotal = t.text.labelLarge.withWeight(800).font(this);
        const QFontMetrics mt(fTotal);
        const int anchoTotal = mt.horizontalAdvance(m_total);
        p.setFont(fTotal);
        p.setPen(m_color);
        p.drawText(QRect(width() - anchoTotal, 0, anchoTotal, height()), Qt::AlignRight | Qt::AlignVCenter, m_total);
        const QFont fLabel = t.text.labelLarge.withWeight(600).font(this);
        const QFontMetrics ml(fLabel);
        // The label starts at 18 + 6 = 24 with or without an icon, so rows that open and rows that
        // don't line up.
        const int x = icono + 6;
        const int ancho = std::max(0, width() - anchoTotal - 10 - x);
        p.setFont(fLabel);
        p.setPen(t.scheme.onSurface);
        p.drawText(QRect(x, 0, ancho, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   ml.elidedText(m_fila->label(), Qt::ElideRight, ancho));
    }

private:
    const GenericaNivel3 *m_fila;
    QString m_total;
    QColor m_color;
};

} // namespace

// An own colour that is invalid counts as normal text, so a default QColor can be passed without a
// check.
QColor TonoMonto::resolver(const QWidget *context) const
{
    switch (rol) {
    case propio:
        return color.isValid() ? color : KorvanTheme::of(context).scheme.onSurface;
    case secundario:
        return colorSecundario(context);
    case normal:
        break;
    }
    return KorvanTheme::of(context).scheme.onSurface;
}

// The prefix follows the flag alone; the amount is neither negated nor tested for its sign.
QString textoMonto(const QWidget *context, Decimal monto, bool deduccion)
{
    const QString dinero = resultadosBentoMoney(context, monto);
    return deduccion ? QStringLiteral("\u2212 ") + dinero : dinero;
}

// ---- Fila

Fila::Fila(QString label, QString valor, TonoMonto tono, Estilo estilo, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_valor(std::move(valor)), m_tono(std::move(tono)), m_estilo(estilo)
{
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followKorvanTheme(this, [this] {
        // A theme change can bring other fonts and so another size hint; the layout has to ask
        // again before the repaint is enough.
        updateGeometry();
        update();
    });
}

// Measuring and painting both take their fonts from here and from fuenteValor, so the reserved
// width matches the drawn text.
QFont Fila::fuenteLabel() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanTextStyle base = m_estilo.subfila ? t.text.labelSmall : t.text.bodySmall;
    return base.withWeight(m_estilo.destacado ? 700 : 500).font(this);
}

QFont Fila::fuenteValor() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    KorvanTextStyle base = t.text.labelLarge.withWeight(m_estilo.destacado ? 800 : 700);
    if (m_estilo.subfila || m_estilo.valorPequeno)
        base = base.withSize(11);
    return base.font(this);
}

QColor Fila::colorValor() const
{
    // Being a sub-row outranks the tone: its amount is muted even when tono() reports a colour of
    // its own.
    return m_estilo.subfila ? colorSecundario(this) : m_tono.resolver(this);
}

QColor Fila::colorLabel() const
{
    if (m_estilo.subfila || !m_estilo.destacado)
        return colorSecundario(this);
    return KorvanTheme::of(this).scheme.onSurface;
}

QSize Fila::sizeHint() const
{
    // The hint leaves 16 between the texts while painting needs 12, so at the hinted width the
    // label has 4 pixels to spare and is not elided.
    const int alto = std::max(QFontMetrics(fuenteLabel()).height(), QFontMetrics(fuenteValor()).height());
    return {m_estilo.sangria + QFontMetrics(fuenteLabel()).horizontalAdvance(m_label) + 16
                + QFontMetrics(fuenteValor()).horizontalAdvance(m_valor),
            alto + 6};
}

QSize Fila::minimumSizeHint() const
{
    // The value always fits whole. Of the 40 pixels beside it, 12 are the gap, so the label keeps
    // 28 and elides.
    return {m_estilo.sangria + 40 + QFontMetrics(fuenteValor()).horizontalAdvance(m_valor), sizeHint().height()};
}

void Fila::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont fv = fuenteValor();
    const QFont fl = fuenteLabel();
    const QFontMetrics mv(fv);
    const QFontMetrics ml(fl);
    // One baseline for both texts.
    const int base = (height() + std::max(mv.ascent(), ml.ascent()) - std::max(mv.descent(), ml.descent())) / 2;
    const int anchoValor = mv.horizontalAdvance(m_valor);
    p.setFont(fv);
    p.setPen(colorValor());
    p.drawText(width() - anchoValor, base, m_valor);
    const int x = m_estilo.sangria;
    const int ancho = std::max(0, width() - anchoValor - 12 - x);
    p.setFont(fl);
    p.setPen(colorLabel());
    p.drawText(x, base, ml.elidedText(m_label, Qt::ElideRight, ancho));
}

QWidget *divisor(QWidget *parent)
{
    auto *linea = new QWidget(parent);
    linea->setFixedHeight(1);
    // The line is nothing but its background, filled with the palette's Window colour that the
    // callback below sets.
    linea->setAutoFillBackground(true);
    followKorvanTheme(linea, [linea] {
        QPalette pal = linea->palette();
        pal.setColor(QPalette::Window, conAlfa(KorvanTheme::of(linea).scheme.outlineVariant, 0.7));
        linea->setPalette(pal);
    });
    return linea;
}

QWidget *textoAtenuado(const QString &texto, QWidget *parent)
{
    auto *label = new QLabel(texto, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    followKorvanTheme(label, [label] {
        KorvanTheme::of(label).text.bodySmall.withColor(colorSecundario(label)).applyTo(label);
    });
    return label;
}

// ---- PanelBarra

PanelBarra::PanelBarra(QColor color, QWidget *parent) : QWidget(parent), m_color(color)
{
    m_columna = new QVBoxLayout(this);
    // The left margin includes the 3-pixel accent bar, which leaves 11 clear before the content.
    m_columna->setContentsMargins(14, 10, 12, 10);
    m_columna->setSpacing(4);
    followKorvanTheme(this, [this] { update(); });
}

void PanelBarra::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath caja;
    caja.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(caja, conAlfa(m_color, KorvanTheme::isDark(this) ? 0.12 : 0.06));
    // Clipping to the panel's shape rounds the bar's left corners; its square ends would otherwise
    // stick out.
    p.setClipPath(caja);
    p.fillRect(QRectF(0, 0, 3, height()), m_color);
}

PanelBarra *bloqueFilas(const BloqueDato &bloque, QWidget *parent)
{
    auto *panel = new PanelBarra(bloque.color, parent);
    auto *titulo = new QLabel(bloque.titulo, panel);
    titulo->setTextFormat(Qt::PlainText);
    // The theme callback outlives this call, so it gets copies rather than the reference to the
    // block.
    const QColor color = bloque.color;
    const bool porSigno = bloque.colorPorSigno;
    followKorvanTheme(titulo, [titulo, color, porSigno] {
        const KorvanThemeData t = KorvanTheme::of(titulo);
        t.text.labelLarge.withWeight(800).withColor(porSigno ? t.scheme.onSurface : color).applyTo(titulo);
    });
    panel->columna()->addWidget(titulo);
    for (const FilaDato &f : bloque.filas) {
        // The two spaces are a marker, not text: "  Luz" becomes a muted line "Luz" indented by
        // 12, as the label is trimmed below.
        const bool subfila = f.label.startsWith(QStringLiteral("  "));
        TonoMonto tono = TonoMonto::de(f.color.isValid() ? f.color : bloque.color);
        // Colouring by sign overrides the row's and the block's colours. A deduction is muted
        // whatever its amount; of the others, -3.00 is muted, while -0.003 still counts as zero
        // and keeps the normal colour.
        if (porSigno)
            tono = f.esDeduccion || bajoCero(f.monto) ? TonoMonto::atenuado() : TonoMonto::texto();
        Fila::Estilo estilo;
        estilo.subfila = subfila;
        estilo.sangria = subfila ? 12 : 0;
        panel->columna()->addWidget(
            new Fila(f.label.trimmed(), textoMonto(panel, f.monto, f.esDeduccion), tono, estilo, panel));
    }
    if (bloque.labelTotal && bloque.total) {
        panel->columna()->addWidget(divisor(panel));
        Fila::Estilo estilo;
        estilo.destacado = true;
        const TonoMonto tono = porSigno ? TonoMonto::porSigno(*bloque.total) : TonoMonto::de(bloque.color);
        panel->columna()->addWidget(new Fila(*bloque.labelTotal, textoMonto(panel, *bloque.total), tono, estilo, panel));
    }
    return panel;
}

// ---- Nivel2Card

Nivel2Card::Nivel2Card(QString titulo, Decimal total, std::optional<QString> chip, std::function<QWidget *()> contenido,
                       QWidget *parent)
    : QWidget(parent), m_titulo(std::move(titulo)), m_total(total), m_chip(std::move(chip)),
      m_hacerContenido(std::move(contenido))
{
    m_columna = new QVBoxLayout(this);
    m_columna->setContentsMargins(0, 0, 0, 0);
    m_columna->setSpacing(0);
    // The header asks for the title while it is being built, which works because the members are
    // set before this body runs. The lambda looks up onToggle at the tap, so the owner can assign
    // it later.
    m_cabecera = new CabeceraNivel2(this, [this] {
        if (onToggle)
            onToggle();
    }, this);
    m_columna->addWidget(m_cabecera);
    followKorvanTheme(this, [this] { update(); });
}

QColor Nivel2Card::colorChip() const
{
    // An exact, case-sensitive match on the badge text picks the green; other badges are muted.
    if (m_chip && *m_chip == QStringLiteral("A favor"))
        return QColor::fromRgba(resultados_colores::kVerde);
    return colorSecundario(this);
}

QString Nivel2Card::totalTexto() const
{
    return resultadosBentoMoney(this, m_total);
}

QColor Nivel2Card::colorTotal() const
{
    return TonoMonto::porSigno(m_total).resolver(this);
}

// Does not call onToggle, so an owner can call it from that callback without a loop.
void Nivel2Card::setAbierto(bool abierto)
{
    m_abierto = abierto;
    // The content is kept once made, so a later setContenido does not replace it. If the function
    // returns null, the next opening tries again.
    if (abierto && !m_contenido && m_hacerContenido) {
        m_contenido = m_hacerContenido();
        if (m_contenido) {
            auto *margen = new QWidget(this);
            auto *col = new QVBoxLayout(margen);
            col->setContentsMargins(12, 0, 12, 12);
            col->addWidget(m_contenido);
            m_columna->addWidget(margen);
            // From here the wrapper stands for the content, so closing the card hides the margins
            // too and leaves no gap under the header.
            m_contenido = margen;
        }
    }
    if (m_contenido)
        m_contenido->setVisible(abierto);
    m_cabecera->update();
    updateGeometry();
}

void Nivel2Card::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(conAlfa(t.scheme.outlineVariant, 0.6), 1));
    p.setBrush(t.dark ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainerLow);
    // A 1-pixel pen is centred on its path; moving the path in by half a pixel keeps the whole
    // stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- GenericaNivel3

GenericaNivel3::GenericaNivel3(QString label, Decimal total, QColor color, bool expandible,
                               std::function<QWidget *()> cuerpo, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_expandible(expandible), m_hacerCuerpo(std::move(cuerpo))
{
    m_columna = new QVBoxLayout(this);
    m_columna->setContentsMargins(0, 0, 0, 0);
    m_columna->setSpacing(2);
    m_cabecera = new CabeceraNivel3(this, resultadosBentoMoney(this, total), color, [this] {
        if (onToggle)
            onToggle();
    }, this);
    m_columna->addWidget(m_cabecera);
}

void GenericaNivel3::setAbierto(bool abierto)
{
    m_abierto = abierto;
    // A row that can't open may still be marked open, but its body is neither made nor shown.
    const bool mostrar = abierto && m_expandible;
    if (mostrar && !m_cuerpo && m_hacerCuerpo) {
        // The body goes in without a wrapper, so it has to bring its own margins.
        m_cuerpo = m_hacerCuerpo();
        if (m_cuerpo)
            m_columna->addWidget(m_cuerpo);
    }
    if (m_cuerpo)
        m_cuerpo->setVisible(mostrar);
    m_cabecera->update();
}

} // namespace resultados_desglose
