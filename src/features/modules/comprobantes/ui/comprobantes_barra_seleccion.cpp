/*
 * Shows the selection band at its parent's bottom right and, when room is short, paints a reduced
 * picture of it and passes clicks on by hand. mostrar builds the row inside m_lienzo; colocar then
 * measures and places it and sets m_escala. That scale picks the path: at 1 the real widgets show
 * and take the mouse, below 1 they sit beyond the left edge while paintEvent, botonEn and the
 * mouse handlers stand in for them. mostrar does not place anything, so colocar has to follow it
 * when the content changes.
 */
#include "features/modules/comprobantes/ui/comprobantes_barra_seleccion.h"

#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

ComprobantesBarraSeleccion::ComprobantesBarraSeleccion(std::function<void()> onLimpiar, QWidget *parent)
    : QWidget(parent)
    , m_onLimpiar(std::move(onLimpiar))
    , m_lienzo(new QWidget(this))
{
    setObjectName(QStringLiteral("comprobantesBarraSeleccion"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_lienzo->setObjectName(QStringLiteral("comprobantesBandaLienzo"));
    followKorvanTheme(this, [this] { update(); });
    // Kept at the parent's bottom right whichever way it resizes.
    if (parent)
        parent->installEventFilter(this);
}

bool ComprobantesBarraSeleccion::eventFilter(QObject *watched, QEvent *event)
{
    // m_area only tells that colocar has run once; the new place is worked out from the parent's
    // whole rectangle. The event is still passed on.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible() && m_area.isValid())
        colocar(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

FinanzasClampedText *ComprobantesBarraSeleccion::conteo() const
{
    // Null until mostrar has built a row. A rebuild replaces the row, so ask again rather than
    // keep the pointer.
    return m_fila ? m_fila->amountView() : nullptr;
}

FinanzasClampedText *ComprobantesBarraSeleccion::subtitulo() const
{
    return m_fila ? m_fila->subtitleView() : nullptr;
}

QAbstractButton *ComprobantesBarraSeleccion::limpiar() const
{
    return m_fila ? m_fila->removeControl() : nullptr;
}

void ComprobantesBarraSeleccion::mostrar(const Contenido &c)
{
    // Stored before the early return below: callbacks cannot be compared, and the button reads
    // m_onAccion when clicked, so a kept band still runs the newest action.
    m_onAccion = c.onAccion;
    // Rebuilt when what it shows changes; the same band keeps its widgets.
    const QString clave = comprobantes_banda::claveBanda(c.operaciones, c.monto, c.filas);
    // `clave` is not given the subtitle or the button, so they are added here; "-" stands for no
    // button.
    const QString todo = clave + QLatin1Char('|') + c.subtitulo + QLatin1Char('|')
                         + (c.boton ? c.boton->icono + c.boton->etiqueta + c.boton->etiquetaAngosta : QStringLiteral("-"));
    if (m_fila && todo == m_clave)
        return;
    m_clave = todo;
    if (m_fila) {
        // Out of sight at once; deleted later, as its own button may be the caller.
        m_fila->hide();
        m_fila->deleteLater();
    }
    m_boton = nullptr;
    if (c.boton) {
        FinanzasFabOptions opciones;
        opciones.labelNarrow = c.boton->etiquetaAngosta;
        m_boton = FinanzasSheetTheme::modalSheetFab(
            m_lienzo, c.boton->icono, c.boton->etiqueta,
            [this] {
                // Calling an empty std::function throws, hence the test.
                if (m_onAccion)
                    m_onAccion();
            },
            opciones);
        m_boton->setObjectName(QStringLiteral("comprobantesSeleccionAccion"));
    }
    FinanzasSelectionBandOptions opciones;
    opciones.amountSubtitle = c.subtitulo;
    opciones.key = clave;
    opciones.selectionCaption = QStringLiteral("Pagos");
    // Every currency's figure is read whole.
    opciones.widenToAmount = true;
    m_fila = FinanzasSheetTheme::selectionGlassFabRow(
        m_lienzo, c.monto, m_boton,
        [this] {
            if (m_onLimpiar)
                m_onLimpiar();
        },
        c.operaciones, opciones);
    // A child created under a parent that is already visible stays hidden until it is shown.
    m_fila->show();
    update();
}

QSize ComprobantesBarraSeleccion::tamanoNatural() const
{
    return m_fila ? m_fila->sizeHint() : QSize();
}

int ComprobantesBarraSeleccion::anchoBanda() const
{
    // With no row this is -1, the width of an invalid QSize.
    return tamanoNatural().width();
}

void ComprobantesBarraSeleccion::colocar(const QRect &area)
{
    if (!m_fila)
        return;
    m_area = area;
    // The band measures itself by the room it is offered.
    m_lienzo->resize(area.width(), m_fila->bandHeight());
    const QSize natural = m_fila->sizeHint();
    m_fila->setGeometry(QRect(QPoint(0, 0), natural));
    // 16 is the margin of 8 on both sides.
    m_escala = comprobantes_banda::escalaBanda(natural.width(), area.width() - 16);
    // At a scale of 0.5, a band of 400 by 60 is shown as 200 by 30; rounding down keeps it within
    // the room.
    const QSize visto(int(std::floor(natural.width() * m_escala)), int(std::floor(natural.height() * m_escala)));
    // Drawn scaled, the band's own widgets are kept out of sight.
    m_lienzo->move(m_escala < 1.0 ? QPoint(-area.width() - 64, 0) : QPoint(0, 0));
    // QRect::right() is the last column inside, hence the + 1. In an area 400 wide from 0, a band
    // of 200 starts at 399 - 8 - 200 + 1 = 192 and leaves 8 columns free.
    setGeometry(area.right() - 8 - visto.width() + 1, area.bottom() - 16 - visto.height() + 1, visto.width(),
                visto.height());
    update();
}

QPoint ComprobantesBarraSeleccion::esquinaBoton() const
{
    QWidget *w = window();
    if (!m_boton || !w)
        return mapTo(w ? w : this, QPoint(width(), 0));
    // topRight() is the last pixel inside the button, so one more column gives its outer edge.
    // That point is then scaled as the picture is: (300, 10) at 0.5 is (150, 5).
    const QPoint enFila = m_boton->geometry().topRight() + QPoint(1, 0);
    const QPoint visto(int(std::round(enFila.x() * m_escala)), int(std::round(enFila.y() * m_escala)));
    return mapTo(w, visto);
}

void ComprobantesBarraSeleccion::paintEvent(QPaintEvent *)
{
    if (!m_fila || m_escala >= 1.0)
        return;
    const qreal dpr = devicePixelRatioF();
    const QSize natural = m_fila->size();
    // Sized in device pixels, 800 by 120 for a 400 by 60 band at a ratio of 2, so the picture
    // stays sharp when reduced.
    QPixmap imagen(natural * dpr);
    imagen.setDevicePixelRatio(dpr);
    imagen.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so the transparent fill shows around
    // the band.
    m_fila->render(&imagen, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), imagen);
}

QAbstractButton *ComprobantesBarraSeleccion::botonEn(const QPoint &pos) const
{
    if (!m_fila || m_escala <= 0)
        return nullptr;
    // Undoes the scale: a press at (100, 15) at 0.5 falls on (200, 30) of the row.
    const QPoint enFila(int(pos.x() / m_escala), int(pos.y() / m_escala));
    // childAt gives the deepest widget, perhaps a label inside a button, so the search climbs to
    // the nearest button and stops at the row. A disabled button counts as none.
    for (QWidget *w = m_fila->childAt(enFila); w && w != m_fila; w = w->parentWidget())
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return b->isEnabled() ? b : nullptr;
    return nullptr;
}

void ComprobantesBarraSeleccion::mousePressEvent(QMouseEvent *event)
{
    if (m_escala >= 1.0)
        return QWidget::mousePressEvent(event);
    // Only remembered here; the click happens if the release falls on the same button.
    m_pulsado = botonEn(event->position().toPoint());
    event->accept();
}

void ComprobantesBarraSeleccion::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_escala >= 1.0)
        return QWidget::mouseReleaseEvent(event);
    QAbstractButton *b = botonEn(event->position().toPoint());
    // Taken out of the member before click(), whose callback may rebuild the band. The QPointer
    // turns null if the button was deleted since the press, and then nothing is clicked.
    const QPointer<QAbstractButton> pulsado = m_pulsado;
    m_pulsado = nullptr;
    event->accept();
    if (b && b == pulsado)
        b->click();
}
