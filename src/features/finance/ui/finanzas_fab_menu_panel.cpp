/*
 * Builds the parts of a card that slides in beside a button: its place, its painted shape and
 * shadow, the modal route that shows it and its list of rows. The free functions keep no state and
 * read their colours from the theme when they run, while a row keeps its texts and a hover flag.
 * The route gets a callback into colocacion, so the place is worked out from the button's current
 * corner. Rows must be added inside the filler callback, because the list is measured right after
 * it returns. Clicks are left to the caller to connect.
 */
#include "features/finance/ui/finanzas_fab_menu_panel.h"

#include "features/general/ui/modal_panel_route.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/korvan_drop_shadow.h"

#include <QFrame>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr double kSigmaFondo = 24;
constexpr int kEntradaMs = 220;

// Works on its own copy, so the theme's colour stays as it was; the alpha is replaced, not
// multiplied.
QColor alfa(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// Black stands in for an invalid colour only; a valid one keeps its alpha, which the callers then
// set through alfa.
QColor opaco(const QColor &c)
{
    return c.isValid() ? c : QColor(Qt::black);
}

} // namespace

namespace finanzas_fab_menu {

// With a 300x400 panel, a 1000x800 window and the button corner at (980, 700), the card's corner
// lands at (996, 690) and its top-left at (696, 290). With the corner at x = 990 the left edge
// would be 706 and is clamped to 700, flush with the window.
QRect colocacion(QPoint esquinaBoton, const QSize &panel, const QSize &ventana)
{
    const QPoint abajoDerecha = esquinaBoton + QPoint(16, -10);
    QRect r(QPoint(abajoDerecha.x() - panel.width(), abajoDerecha.y() - panel.height()), panel);
    // The inner max keeps the clamp's bounds in order when the panel is wider than the window; it
    // then starts at 0.
    r.moveLeft(std::clamp(r.left(), 0, std::max(0, ventana.width() - panel.width())));
    r.moveTop(std::max(8, r.top()));
    return r;
}

void pintarTarjeta(QWidget *panel)
{
    const KorvanThemeData t = KorvanTheme::of(panel);
    QPainter p(panel);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is just over half the 1.15 pen, so the outline is not cut at the widget's edge.
    const QRectF r = QRectF(panel->rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    QPainterPath forma;
    forma.moveTo(r.right(), r.top());
    forma.lineTo(r.left() + kEsquina, r.top());
    // Qt counts angles counter-clockwise from three o'clock: this arc runs from the top of its
    // circle to the left, the next one from the left to the bottom.
    forma.arcTo(QRectF(r.left(), r.top(), 2 * kEsquina, 2 * kEsquina), 90, 90);
    forma.lineTo(r.left(), r.bottom() - kEsquina);
    forma.arcTo(QRectF(r.left(), r.bottom() - 2 * kEsquina, 2 * kEsquina, 2 * kEsquina), 180, 90);
    forma.lineTo(r.right(), r.bottom());
    forma.closeSubpath();
    p.setBrush(alfa(t.scheme.surfaceContainer, t.dark ? 0.94 : 0.97));
    p.setPen(QPen(alfa(t.scheme.outlineVariant, t.dark ? 0.7 : 0.9), 1.15));
    p.drawPath(forma);
}

void sombra(QWidget *panel)
{
    const KorvanThemeData t = KorvanTheme::of(panel);
    auto *s = new KorvanDropShadow(panel);
    s->setColor(alfa(opaco(t.scheme.shadow), t.dark ? 0.22 : 0.10));
    s->setBlurRadius(18);
    s->setOffset(QPointF(0, 6));
    s->setCornerRadius(kEsquina);
}

// The route's callback keeps a plain pointer to the panel, which must stay alive as long as the
// route may place it.
ModalPanelRoute *ruta(QWidget *ancla, QWidget *panel, std::function<QPoint()> esquinaBoton, const QString &nombre)
{
    auto *route = new ModalPanelRoute(ancla, panel, [panel, esquinaBoton](const QSize &ventana) {
        // The height comes from the size hint but the width from the widget itself, so the panel
        // needs its width set before the route places it.
        return colocacion(esquinaBoton(), QSize(panel->width(), panel->sizeHint().height()), ventana);
    });
    route->setObjectName(nombre);
    route->setAttribute(Qt::WA_DeleteOnClose);
    const KorvanThemeData t = KorvanTheme::of(ancla);
    route->setBarrierTint(alfa(opaco(t.scheme.scrim), t.dark ? 0.14 : 0.06));
    route->setBackdropBlur(kEsquina);
    route->setBlurSigma(kSigmaFondo);
    route->setEntranceSlide(ModalPanelRoute::EntranceSlide::fromRight);
    route->setEntranceDurationMs(kEntradaMs);
    route->followAnchor(ancla);
    return route;
}

QPushButton *botonExcepcion(QWidget *parent, const QString &nombre)
{
    auto *b = new QPushButton(QStringLiteral("Aplicar excepción"), parent);
    b->setObjectName(nombre);
    b->setCursor(Qt::PointingHandCursor);
    setKorvanStyleVariant(b, KorvanStyleVariant::outlinedButton);
    b->setIcon(MaterialIcons::icon(QStringLiteral("flag_outlined"), alfa(KorvanTheme::statusPendingBase(parent), 0.9)));
    b->setIconSize(QSize(17, 17));
    b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 10px; font-weight: 500; }"));
    return b;
}

QScrollArea *listaFilas(QWidget *panel, const QString &nombre,
                        const std::function<void(QWidget *lista, QVBoxLayout *filas)> &llenar)
{
    auto *lista = new QWidget(panel);
    auto *filas = new QVBoxLayout(lista);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(4);
    // The filler must add its rows before it returns: the height below is fixed once, and later
    // rows do not raise it.
    llenar(lista, filas);
    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(nombre);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(lista);
    // QScrollArea::setWidget turns the list's background fill on, so it is switched off after that
    // call; a filled list or viewport would hide the card painted behind.
    scroll->viewport()->setAutoFillBackground(false);
    lista->setAutoFillBackground(false);
    // Four 56-high rows with three gaps of 4 give 236 and fit; five give 296, so the area stays at
    // 280 and scrolls.
    const int alto = filas->count() == 0 ? 0 : lista->sizeHint().height();
    scroll->setFixedHeight(std::min(alto, kAltoMaxFilas));
    // Rows scroll only past the height the panel gives them.
    scroll->setVerticalScrollBarPolicy(alto > kAltoMaxFilas ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    return scroll;
}

} // namespace finanzas_fab_menu

FinanzasFabMenuFila::FinanzasFabMenuFila(QString titulo, QString subtitulo, std::optional<QString> descripcion,
                                         bool borrador, int pesoTitulo, QWidget *parent)
    : QAbstractButton(parent)
    , m_titulo(std::move(titulo))
    , m_subtitulo(std::move(subtitulo))
    , m_descripcion(std::move(descripcion))
    , m_borrador(borrador)
    , m_pesoTitulo(pesoTitulo)
{
    setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, so assistive tools need this name. It reads the member
    // because the parameter has been moved from.
    setAccessibleName(m_titulo);
    // What a line has to cut stays at hand.
    setToolTip(m_descripcion ? m_titulo + QLatin1Char('\n') + *m_descripcion : m_titulo);
}

QSize FinanzasFabMenuFila::sizeHint() const
{
    // The taller hint makes room for the third line.
    return {240, m_descripcion ? 72 : 56};
}

void FinanzasFabMenuFila::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FinanzasFabMenuFila::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FinanzasFabMenuFila::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(alfa(t.scheme.outlineVariant, t.dark ? 0.55 : 0.7), 1));
    // At rest the fill is fully transparent, so the card shows through the row.
    p.setBrush(alfa(t.scheme.onSurface, m_hover || isDown() ? 0.06 : 0.0));
    // Half a pixel of inset centres the 1-wide outline on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const int alto = height();
    const QColor tono = QColor::fromRgba(m_borrador ? 0xFF0288D1 : 0xFF22C55E);
    MaterialIcons::icon(m_borrador ? QStringLiteral("edit_note_rounded") : QStringLiteral("check_circle_rounded"), tono)
        .paint(&p, QRect(12, (alto - 22) / 2, 22, 22));
    MaterialIcons::icon(QStringLiteral("chevron_right_rounded"), t.scheme.onSurfaceVariant)
        .paint(&p, QRect(width() - 32, (alto - 20) / 2, 20, 20));

    const int x = 12 + 22 + 12;
    // The 40 on the right holds the chevron and a gap of 8: a row 240 wide leaves 154 for text,
    // from 46 to 200, and the chevron starts at 208. A very narrow row gets 0, not a negative
    // width.
    const int ancho = std::max(0, width() - x - 40);
    const QFont fTitulo = t.text.bodyMedium.withWeight(m_pesoTitulo).font(this);
    const QFont fLinea = t.text.bodySmall.font(this);
    const QFontMetrics mt(fTitulo);
    const QFontMetrics ml(fLinea);
    const int lineas = m_descripcion ? 2 : 1;
    // Centres the lines as one block: with a title 20 high, one line of 16 and a row of 56, the
    // block is 38 and starts at 9.
    int y = (alto - (mt.height() + lineas * (2 + ml.height()))) / 2;
    p.setFont(fTitulo);
    p.setPen(t.scheme.onSurface);
    p.drawText(QRect(x, y, ancho, mt.height()), Qt::AlignLeft | Qt::AlignVCenter,
               mt.elidedText(m_titulo, Qt::ElideRight, ancho));
    y += mt.height() + 2;
    p.setFont(fLinea);
    p.setPen(t.scheme.onSurfaceVariant);
    p.drawText(QRect(x, y, ancho, ml.height()), Qt::AlignLeft | Qt::AlignVCenter,
               ml.elidedText(m_subtitulo, Qt::ElideRight, ancho));
    if (m_descripcion) {
        y += ml.height() + 2;
        p.setPen(alfa(t.scheme.onSurfaceVariant, 0.85));
        p.drawText(QRect(x, y, ancho, ml.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   ml.elidedText(*m_descripcion, Qt::ElideRight, ancho));
    }
}
