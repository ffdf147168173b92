/*
 * Pages through a row of widgets by one fractional page number: setPage() clamps it, and
 * relayout() builds the pages around it, places them and refreshes their pictures. At rest the
 * centred page shows its real widget and paintEvent() draws the others as pictures; between two
 * pages the widgets are hidden and pictures alone are drawn. Drags, the wheel, the arrow keys and
 * the snap animation all end in setPage(), which reports a new page once it has come to rest.
 * Painting and hit testing both use the page number of the last layout, so a tap lands on what is
 * drawn.
 */
#include "features/modules/documentos_servicios/ui/documentos_circular_carousel.h"

#include "features/modules/documentos_servicios/domain/documentos_servicios_vista.h"
#include "features/modules/documentos_servicios/ui/documentos_carrusel_matriz.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Measured in pages: with pages 300 px apart, a drag has to travel 6 px before the next layout.
constexpr double kPasoRelayout = 0.02;
// In pixels: a press that moves less than this stays a tap.
constexpr int kUmbralArrastre = 8;

// Tolerates small rounding: 2.0004 rests on page 2, 2.01 does not.
bool enReposo(double page)
{
    return std::abs(page - std::round(page)) < 0.001;
}

} // namespace

// m_page is clamped with m_count, and m_lastReported copies m_page, so these members must keep
// their declaration order in the header. As m_lastReported already holds the starting page, that
// page is not announced by pageChanged().
DocumentosCircularCarousel::DocumentosCircularCarousel(int count, ItemBuilder builder, int currentIndex, bool compact,
                                                       double viewportFraction, QWidget *parent)
    : QWidget(parent)
    , m_count(std::max(0, count))
    , m_builder(std::move(builder))
    , m_compact(compact)
    , m_fraccion(viewportFraction)
    , m_page(std::clamp(currentIndex, 0, std::max(0, m_count - 1)))
    , m_lastReported(int(m_page))
{
    setFocusPolicy(Qt::StrongFocus);
    m_snap = new QVariantAnimation(this);
    m_snap->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_snap, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setPage(v.toDouble()); });
    // Lands on a whole page, so the centred widget is shown again. stop() does not emit finished,
    // so an interrupted snap leaves the page where it was.
    connect(m_snap, &QVariantAnimation::finished, this, [this] { setPage(std::round(m_page)); });
    // The builder already runs here, before the constructor returns.
    relayout();
}

// Halves round up: page 1.5 gives index 2. The empty carousel answers 0 on its own, because
// std::clamp must not get an upper bound of -1.
int DocumentosCircularCarousel::currentIndex() const
{
    return m_count == 0 ? 0 : std::clamp(int(std::lround(m_page)), 0, m_count - 1);
}

void DocumentosCircularCarousel::setViewportFraction(double fraccion)
{
    if (std::abs(fraccion - m_fraccion) < 0.001)
        return;
    // The centred card stays centred.
    const int centro = currentIndex();
    m_snap->stop();
    m_fraccion = fraccion;
    m_layoutPage.reset();
    setPage(centro);
}

// With a width of 400 and a fraction of 0.8 the page is 320 px wide and starts at x = 40, before
// the margins are taken off.
QRect DocumentosCircularCarousel::pageRect() const
{
    const DocumentosCarruselPagina p = DocumentosServiciosVista::pagina(0, m_compact);
    const double ancho = width() * m_fraccion;
    const QRectF r((width() - ancho) / 2, 0, ancho, height());
    return r.marginsRemoved(p.margen).toRect();
}

QList<int> DocumentosCircularCarousel::builtPages() const
{
    // The hash has no order, hence the sort; a page whose widget was deleted leaves a null pointer
    // and is skipped.
    QList<int> out;
    for (auto it = m_paginas.cbegin(); it != m_paginas.cend(); ++it)
        if (it.value())
            out.append(it.key());
    std::sort(out.begin(), out.end());
    return out;
}

void DocumentosCircularCarousel::jumpToPage(int index)
{
    m_snap->stop();
    setPage(std::clamp(index, 0, std::max(0, m_count - 1)));
}

void DocumentosCircularCarousel::animateToPage(int index)
{
    snapTo(std::clamp(index, 0, std::max(0, m_count - 1)));
}

void DocumentosCircularCarousel::snapTo(double target)
{
    m_snap->stop();
    // Nothing to animate, but setPage() still has to run to lay the pages out and report the new
    // one.
    if (m_snapMs <= 0 || std::abs(target - m_page) < 1e-6) {
        setPage(target);
        return;
    }
    m_snap->setStartValue(m_page);
    m_snap->setEndValue(target);
    m_snap->setDuration(m_snapMs);
    m_snap->start();
}

void DocumentosCircularCarousel::setPage(double page)
{
    m_page = std::clamp(page, 0.0, double(std::max(0, m_count - 1)));
    // The transforms follow the page only once it moved by 0.02.
    if (!m_layoutPage || std::abs(m_page - *m_layoutPage) >= kPasoRelayout || enReposo(m_page))
        relayout();
    if (enReposo(m_page) && currentIndex() != m_lastReported) {
        // Stored before the signal, so a slot that calls back into setPage() does not get the same
        // page reported twice.
        m_lastReported = currentIndex();
        emit pageChanged(m_lastReported);
    }
}

void DocumentosCircularCarousel::ensurePages()
{
    // With two neighbours a side, page 3 keeps pages 1 to 5, and page 3.4 keeps 1 to 6, since
    // floor and ceil widen the window while between pages.
    const int desde = std::max(0, int(std::floor(m_page)) - kVecinos);
    const int hasta = std::min(m_count - 1, int(std::ceil(m_page)) + kVecinos);
    // Pages far from the centre go; their pictures with them.
    for (auto it = m_paginas.begin(); it != m_paginas.end();) {
        if (it.key() < desde || it.key() > hasta) {
            // Deleted later by the event loop, because this can run inside a mouse event that the
            // page itself is receiving.
            if (it.value())
                it.value()->deleteLater();
            m_fotos.remove(it.key());
            it = m_paginas.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = desde; i <= hasta; ++i) {
        if (m_paginas.value(i))
            continue;
        QWidget *w = m_builder ? m_builder(i, this) : nullptr;
        if (!w)
            continue;
        // Mouse events on a page go to the page, so eventFilter() has to see them for a drag to
        // start there.
        w->installEventFilter(this);
        w->hide();
        m_paginas.insert(i, w);
    }
}

// Reuses the stored picture only while its size in device pixels fits the widget: at a ratio of 2,
// a 300 x 200 page needs a 600 x 400 picture. Otherwise the page is grabbed again.
QPixmap DocumentosCircularCarousel::pictureOf(int index)
{
    QWidget *w = m_paginas.value(index);
    if (!w)
        return {};
    auto it = m_fotos.constFind(index);
    if (it != m_fotos.cend() && it->size() == w->size() * w->devicePixelRatioF())
        return *it;
    const QPixmap foto = w->grab();
    m_fotos.insert(index, foto);
    return foto;
}

void DocumentosCircularCarousel::relayout()
{
    ++m_layouts;
    m_layoutPage = m_page;
    ensurePages();
    const QRect base = pageRect();
    const bool reposo = enReposo(m_page);
    const int centro = currentIndex();
    for (auto it = m_paginas.cbegin(); it != m_paginas.cend(); ++it) {
        QWidget *w = it.value();
        if (!w)
            continue;
        // Neighbours lie one page step apart: with a step of 320 px and the carousel at 1.5, page
        // 2 sits 160 px right of the centre.
        w->setGeometry(base.translated(int(std::lround((it.key() - m_page) * width() * m_fraccion)), 0));
        if (reposo) {
            // At rest the neighbours' pictures are taken again: what they show may have changed.
            m_fotos.remove(it.key());
        } else if (w->isVisible()) {
            // The centred page leaves its place: its picture moves with the drag.
            m_fotos.insert(it.key(), w->grab());
        }
        w->setVisible(reposo && it.key() == centro);
    }
    update();
}

void DocumentosCircularCarousel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double P = m_layoutPage.value_or(m_page);
    const bool reposo = enReposo(m_page);
    const int centro = currentIndex();
    // Farthest first, so the nearer pages lie on top.
    QList<int> orden = m_paginas.keys();
    std::sort(orden.begin(), orden.end(), [P](int a, int b) { return std::abs(a - P) > std::abs(b - P); });
    for (int i : orden) {
        if (reposo && i == centro)
            continue; // the real widget is shown
        QWidget *w = m_paginas.value(i);
        if (!w)
            continue;
        const QPixmap foto = pictureOf(i);
        if (foto.isNull())
            continue;
        // The distance is signed, positive for pages left of the centre. pageAt() must use the
        // same expression, or taps would miss the drawn pages.
        const DocumentosCarruselPagina pag = DocumentosServiciosVista::pagina(P - i, m_compact);
        const QRect r = w->geometry();
        p.save();
        p.setOpacity(pag.opacidad);
        p.translate(r.topLeft());
        // Combined with the translation above, so the matrix works in the page's own coordinates,
        // with its corner at (0, 0).
        p.setTransform(documentosMatrizPagina(pag, r.size()), true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawPixmap(QRect(QPoint(0, 0), r.size()), foto);
        p.restore();
    }
}

// Maps the point back into each page's flat rectangle through the inverse matrix; a page whose
// matrix has no inverse cannot be hit.
std::optional<int> DocumentosCircularCarousel::pageAt(const QPointF &pos) const
{
    const double P = m_layoutPage.value_or(m_page);
    QList<int> orden = m_paginas.keys();
    // Nearest first: it is drawn on top.
    std::sort(orden.begin(), orden.end(), [P](int a, int b) { return std::abs(a - P) < std::abs(b - P); });
    for (int i : orden) {
        QWidget *w = m_paginas.value(i);
        if (!w)
            continue;
        const QRect r = w->geometry();
        const QTransform m = documentosMatrizPagina(DocumentosServiciosVista::pagina(P - i, m_compact), r.size());
        bool ok = false;
        const QTransform inv = m.inverted(&ok);
        if (!ok)
            continue;
        const QPointF local = inv.map(pos - QPointF(r.topLeft()));
        if (QRectF(QPointF(0, 0), r.size()).contains(local))
            return i;
    }
    return std::nullopt;
}

void DocumentosCircularCarousel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_fotos.clear();
    relayout();
}

void DocumentosCircularCarousel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragFrom = event->position();
    m_dragStartPage = m_page;
    m_dragged = false;
    m_snap->stop();
    event->accept();
}

void DocumentosCircularCarousel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || !m_swipe)
        return QWidget::mouseMoveEvent(event);
    const double dx = event->position().x() - m_dragFrom->x();
    if (!m_dragged && std::abs(dx) < kUmbralArrastre)
        return;
    m_dragged = true;
    // One step of drag is one page: with a step of 320 px, moving 160 px left from page 1 gives
    // 1.5. The minimum of 1 avoids a division by zero while the widget has no width.
    const double paso = std::max(1.0, width() * m_fraccion);
    setPage(m_dragStartPage - dx / paso);
    event->accept();
}

void DocumentosCircularCarousel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragFrom)
        return QWidget::mouseReleaseEvent(event);
    const QPointF donde = event->position();
    const bool arrastre = m_dragged;
    m_dragFrom.reset();
    m_dragged = false;
    if (arrastre) {
        snapTo(std::round(m_page));
        return;
    }
    // A tap on a side page is only announced; the carousel does not move by itself.
    if (const std::optional<int> i = pageAt(donde); i && *i != currentIndex())
        emit pageTapped(*i);
}

void DocumentosCircularCarousel::wheelEvent(QWheelEvent *event)
{
    if (!m_swipe || m_count == 0)
        return QWidget::wheelEvent(event);
    // The stronger axis decides, and one wheel event moves one page however large its delta is.
    const QPoint d = event->angleDelta();
    const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
    if (delta == 0)
        return;
    animateToPage(currentIndex() + (delta < 0 ? 1 : -1));
    event->accept();
}

void DocumentosCircularCarousel::keyPressEvent(QKeyEvent *event)
{
    if (m_swipe && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        animateToPage(currentIndex() + (event->key() == Qt::Key_Right ? 1 : -1));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DocumentosCircularCarousel::eventFilter(QObject *watched, QEvent *event)
{
    // A drag that starts on the centred page moves the carousel; a short
    // press stays the page's own tap.
    auto *w = qobject_cast<QWidget *>(watched);
    const bool pagina = w && std::any_of(m_paginas.cbegin(), m_paginas.cend(), [w](const QPointer<QWidget> &p) {
        return p.data() == w;
    });
    if (!pagina)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            // Kept in the carousel's coordinates, because the page itself moves during the drag
            // and its own would shift with it.
            m_dragFrom = w->mapTo(this, me->position().toPoint());
            m_dragStartPage = m_page;
            m_dragged = false;
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_dragFrom || !m_swipe)
            return false;
        auto *me = static_cast<QMouseEvent *>(event);
        const QPointF aqui = w->mapTo(this, me->position().toPoint());
        const double dx = aqui.x() - m_dragFrom->x();
        if (!m_dragged && std::abs(dx) < kUmbralArrastre)
            return false;
        m_dragged = true;
        const double paso = std::max(1.0, width() * m_fraccion);
        setPage(m_dragStartPage - dx / paso);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const bool arrastre = m_dragged;
        m_dragFrom.reset();
        m_dragged = false;
        if (arrastre) {
            snapTo(std::round(m_page));
            return true; // no tap after a drag
        }
        return false;
    }
    default:
        return false;
    }
}
