/*
 * Lays pages side by side, shows one pager width of them and fits its own height to the page in
 * view. Drags, wheel moves and page animations go through moverA, which limits the offset, places
 * the pages and blends the height. A user's move ends in ajustarA, which reports the page reached,
 * while setIndice goes through irA and reports nothing. m_indice changes in setIndice and not
 * through a swipe, so the owner is expected to answer paginaCambiada with setIndice. Measured
 * heights stay in m_altos, so a neighbour's height is known before it comes into view.
 */
#include "features/modules/sire/ui/wizard_swipe_pager.h"

#include <QEasingCurve>
#include <QEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A press turns into a drag past this many pixels sideways.
constexpr double kUmbralArrastre = 8;
// A drag past this share of a page goes on to the next page.
constexpr double kUmbralPagina = 0.2;

// A page's height with the pager's width and no height limit.
double altoNatural(const QWidget *p, int ancho)
{
    const int porContenido = p->hasHeightForWidth() ? p->heightForWidth(ancho) : p->sizeHint().height();
    // The maximum is applied last, so it wins should it be smaller than the minimum.
    return std::min(std::max(porContenido, p->minimumHeight()), p->maximumHeight());
}

} // namespace

WizardSwipePager::WizardSwipePager(int indice, int cantidad, Constructor constructor, QWidget *parent)
    : QWidget(parent)
    , m_indice(indice)
    , m_cantidad(std::max(0, cantidad))
    , m_constructor(std::move(constructor))
    , m_animAlto(new QVariantAnimation(this))
    , m_animPagina(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("WizardSwipePager"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kAltoInicial);
    m_animAlto->setDuration(kAnimacionAltoMs);
    m_animAlto->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animAlto, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setFixedHeight(int(std::lround(v.toDouble()))); });
    m_animPagina->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animPagina, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { moverA(v.toDouble()); });
    // Comes last because measuring a page may already start the height animation created above.
    construirPaginas();
}

// The animations are child objects and live on until the base destructor deletes them. Stopping
// them first keeps them from driving a pager that is being torn down.
WizardSwipePager::~WizardSwipePager()
{
    m_animAlto->stop();
    m_animPagina->stop();
}

QSize WizardSwipePager::sizeHint() const
{
    // Gives the height being aimed at, not the one an animation has reached so far.
    return {QWidget::sizeHint().width(), int(std::lround(m_alto))};
}

// Pages already built are skipped, so setCantidad can call this again to add just the new ones. An
// index for which the constructor gives null stays without a page and is asked for again next
// time.
void WizardSwipePager::construirPaginas()
{
    for (int i = 0; i < m_cantidad; ++i) {
        if (m_paginas.value(i))
            continue;
        QWidget *p = m_constructor ? m_constructor(i) : nullptr;
        if (!p)
            continue;
        p->setParent(this);
        p->installEventFilter(this);
        // Needed because setParent hides the widget.
        p->show();
        m_paginas.insert(i, p);
    }
    // Placing comes before measuring, so the pages have the pager's width when their heights are
    // taken.
    colocar();
    for (int i = 0; i < m_cantidad; ++i)
        medirPagina(i);
}

double WizardSwipePager::maxDesplazamiento() const
{
    // The offset at which the last page fills the pager: four pages of 600 px give 1800.
    return std::max(0, m_cantidad - 1) * double(width());
}

double WizardSwipePager::paginaFraccion() const
{
    // Offset 900 at width 600 gives 1.5, halfway between pages 1 and 2. Without a width the set
    // index stands in and the division is avoided.
    return width() > 0 ? m_desplazamiento / width() : double(m_indice);
}

int WizardSwipePager::paginaEnVista() const
{
    if (width() <= 0)
        return m_indice;
    return std::clamp(int(std::lround(paginaFraccion())), 0, std::max(0, m_cantidad - 1));
}

bool WizardSwipePager::moviendose() const
{
    return m_animPagina->state() == QAbstractAnimation::Running;
}

void WizardSwipePager::colocar()
{
    // Each page at its natural height, aligned to the top; taller content
    // overflows while the height catches up.
    for (auto it = m_paginas.cbegin(); it != m_paginas.cend(); ++it) {
        QWidget *p = it.value();
        if (!p)
            continue;
        const int natural = int(std::lround(altoNatural(p, width())));
        // Page 2 at width 600 and offset 900 lands at x = 300. A height of 0 is raised to 1.
        p->setGeometry(int(std::lround(it.key() * double(width()) - m_desplazamiento)), 0, width(), std::max(natural, 1));
    }
}

void WizardSwipePager::medirPagina(int pagina, bool animado)
{
    QWidget *p = m_paginas.value(pagina);
    if (!p)
        return;
    medir(pagina, altoNatural(p, std::max(1, width())), animado);
}

void WizardSwipePager::medir(int pagina, double alto, bool animado)
{
    if (alto <= 0)
        return;
    const auto it = m_altos.constFind(pagina);
    // Placing a page can resize it, and that event queues another measurement. Ignoring
    // differences below half a pixel ends this circle.
    if (it != m_altos.cend() && std::abs(*it - alto) < 0.5)
        return;
    // Stored even for a page out of view, because alDeslizar needs both neighbours' heights to
    // blend them.
    m_altos.insert(pagina, alto);
    // Another page's height is kept for later.
    if (pagina != m_indice && pagina != paginaEnVista())
        return;
    aplicarAltura(pagina, animado);
}

void WizardSwipePager::aplicarAltura(int pagina, bool animado)
{
    const auto it = m_altos.constFind(pagina);
    if (it == m_altos.cend() || std::abs(*it - m_alto) < 0.5)
        return;
    // Animated from the first height on (the pager starts at 160 px).
    m_animarAlto = true;
    fijarAlto(*it, animado);
}

void WizardSwipePager::fijarAlto(double alto, bool animado)
{
    m_animAlto->stop();
    // Starts from the height on screen, so interrupting a running animation causes no jump.
    const double desde = height();
    // Takes the target at once; later comparisons and sizeHint then refer to the end of the
    // animation.
    m_alto = alto;
    if (animado && std::abs(desde - alto) >= 0.5) {
        m_animAlto->setStartValue(desde);
        m_animAlto->setEndValue(alto);
        m_animAlto->start();
    } else {
        setFixedHeight(int(std::lround(alto)));
    }
    updateGeometry();
}

void WizardSwipePager::alDeslizar()
{
    if (m_cantidad <= 0 || width() <= 0)
        return;
    const double p = paginaFraccion();
    const int lo = std::clamp(int(std::floor(p)), 0, m_cantidad - 1);
    const int hi = std::clamp(int(std::ceil(p)), 0, m_cantidad - 1);
    const auto bajo = m_altos.constFind(lo);
    if (bajo == m_altos.cend())
        return;
    const auto alto = m_altos.constFind(hi);
    const double destino = alto == m_altos.cend() ? *bajo : *bajo + (*alto - *bajo) * (p - lo);
    if (std::abs(destino - m_alto) >= 0.5)
        fijarAlto(destino, false);
}

void WizardSwipePager::moverA(double desplazamiento)
{
    m_desplazamiento = std::clamp(desplazamiento, 0.0, maxDesplazamiento());
    colocar();
    alDeslizar();
}

void WizardSwipePager::paginaCambiadaPorUsuario(int pagina)
{
    // A jump asked for through setIndice is not reported back to its caller.
    if (m_saltando)
        return;
    if (pagina != m_indice)
        emit paginaCambiada(pagina);
}

void WizardSwipePager::ajustarA(int destino)
{
    // A user's drag settles on a whole page, then reports it.
    m_animPagina->stop();
    // Each run connects a handler holding its own target. Without this, handlers of earlier runs
    // would fire too and report old pages. The valueChanged connection stays.
    disconnect(m_animPagina, &QVariantAnimation::finished, this, nullptr);
    const double final = destino * double(width());
    // Already in place: the remaining fraction is removed and the page reported without waiting
    // for an animation.
    if (std::abs(final - m_desplazamiento) < 0.5) {
        moverA(final);
        paginaCambiadaPorUsuario(destino);
        return;
    }
    // Kept for resizeEvent, which recomputes the end offset if the width changes on the way.
    m_destino = destino;
    m_animPagina->setDuration(kAnimacionAjusteMs);
    m_animPagina->setStartValue(m_desplazamiento);
    m_animPagina->setEndValue(final);
    connect(m_animPagina, &QVariantAnimation::finished, this, [this, destino] { paginaCambiadaPorUsuario(destino); });
    m_animPagina->start();
}

void WizardSwipePager::irA(int destino, bool animado)
{
    // Without a width no page has an offset yet; resizeEvent derives it from m_indice later.
    if (width() <= 0) {
        m_desplazamiento = 0;
        return;
    }
    const double final = destino * double(width());
    // While an animation runs the method goes on even at the target offset, since that animation
    // would carry the pager away again.
    if (std::abs(final - m_desplazamiento) < 0.5 && !moviendose())
        return;
    m_saltando = true;
    m_animPagina->stop();
    disconnect(m_animPagina, &QVariantAnimation::finished, this, nullptr);
    if (!animado) {
        moverA(final);
        m_saltando = false;
        aplicarAltura(destino);
        return;
    }
    m_destino = destino;
    m_animPagina->setDuration(kAnimacionSaltoMs);
    m_animPagina->setStartValue(m_desplazamiento);
    m_animPagina->setEndValue(final);
    connect(m_animPagina, &QVariantAnimation::finished, this, [this, destino] {
        m_saltando = false;
        aplicarAltura(destino);
    });
    m_animPagina->start();
}

// After a swipe the owner's answer arrives here with the page already in place, so irA returns at
// once and just m_indice changes. A neighbouring page is slid to, while a longer way, such as 0 to
// 3, is jumped without passing the pages between.
void WizardSwipePager::setIndice(int indice)
{
    if (indice == m_indice)
        return;
    const int anterior = m_indice;
    m_indice = indice;
    irA(indice, std::abs(indice - anterior) == 1);
}

void WizardSwipePager::setCantidad(int cantidad)
{
    cantidad = std::max(0, cantidad);
    if (cantidad == m_cantidad)
        return;
    m_cantidad = cantidad;
    for (auto it = m_paginas.begin(); it != m_paginas.end();) {
        if (it.key() >= m_cantidad) {
            // deleteLater lets a page whose own signal led here live until control returns to the
            // event loop.
            if (it.value())
                it.value()->deleteLater();
            // erase returns the next entry; advancing the erased iterator would be invalid.
            it = m_paginas.erase(it);
        } else {
            ++it;
        }
    }
    construirPaginas();
    // After this frame, the page the wizard shows gives the height.
    QMetaObject::invokeMethod(this, [this] { aplicarAltura(m_indice); }, Qt::QueuedConnection);
}

// At rest the offset is recomputed from the index: page 2 goes from 1200 to 1600 when the width
// grows from 600 to 800. During a drag it is left alone, as the pointer decides it.
void WizardSwipePager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A move under way ends on its page at the new width, not at the old width's offset.
    if (moviendose())
        m_animPagina->setEndValue(m_destino * double(width()));
    else if (!m_arrastrando)
        m_desplazamiento = m_indice * double(width());
    colocar();
    // The pages reflow at once with a new width: so does the height, or the page in
    // view is cut until an animation catches up (a window resized keeps restarting it).
    const bool otroAncho = event->oldSize().width() > 0 && event->oldSize().width() != width();
    // Each step of the height animation also arrives here. The page heights are then unchanged, so
    // medir returns early and the animation is not restarted.
    for (int i = 0; i < m_cantidad; ++i)
        medirPagina(i, !otroAncho);
}

bool WizardSwipePager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
        for (auto it = m_paginas.cbegin(); it != m_paginas.cend(); ++it)
            if (it.value() == watched) {
                // The index is captured instead of the pointer: if the page is removed before the
                // queued call runs, medirPagina finds nothing and returns.
                const int pagina = it.key();
                // After this frame, when the page has laid itself out.
                QMetaObject::invokeMethod(this, [this, pagina] { medirPagina(pagina); }, Qt::QueuedConnection);
                break;
            }
    }
    return QWidget::eventFilter(watched, event);
}

void WizardSwipePager::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_cantidad <= 1) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_presionado = true;
    m_arrastrando = false;
    m_inicioX = event->position().x();
    // Moves are computed from this starting offset and not added up, so rounding does not build up
    // during the drag.
    m_inicioDesplazamiento = m_desplazamiento;
    event->accept();
}

void WizardSwipePager::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_presionado)
        return;
    const double dx = event->position().x() - m_inicioX;
    // Below 8 px the press still counts as a click and a running page animation goes on.
    if (!m_arrastrando && std::abs(dx) < kUmbralArrastre)
        return;
    if (!m_arrastrando) {
        m_arrastrando = true;
        m_animPagina->stop();
    }
    // Dragging left gives a negative dx and so a larger offset, which brings in the next page.
    moverA(m_inicioDesplazamiento - dx);
    event->accept();
}

void WizardSwipePager::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_presionado)
        return;
    m_presionado = false;
    if (!m_arrastrando)
        return;
    m_arrastrando = false;
    // The distance in pages, taken from the limited offset: pulling beyond the last page counts as
    // 0 and settles where it was.
    const double recorrido = (m_desplazamiento - m_inicioDesplazamiento) / std::max(1, width());
    const int desde = std::clamp(int(std::lround(m_inicioDesplazamiento / std::max(1, width()))), 0, m_cantidad - 1);
    int destino = desde;
    // At width 600, a drag of 150 px is 0.25 and moves one page, although it rounds to 0, thanks
    // to the minimum of 1. A drag of 100 px is 0.17 and springs back, and 1.6 pages go on by two.
    if (recorrido > kUmbralPagina)
        destino = desde + std::max(1, int(std::lround(recorrido)));
    else if (recorrido < -kUmbralPagina)
        destino = desde - std::max(1, int(std::lround(-recorrido)));
    ajustarA(std::clamp(destino, 0, m_cantidad - 1));
    event->accept();
}

void WizardSwipePager::wheelEvent(QWheelEvent *event)
{
    const QPoint pixeles = event->pixelDelta();
    const QPoint angulo = event->angleDelta();
    // Pixel deltas are preferred where the device sends them; otherwise the wheel's angle counts.
    const int dx = pixeles.x() != 0 ? pixeles.x() : angulo.x();
    if (dx == 0 || m_cantidad <= 1) {
        // Vertical wheels scroll the screen around the pager.
        event->ignore();
        return;
    }
    event->accept();
    if (pixeles.x() != 0) {
        // A trackpad: the content follows the fingers, settling when they lift.
        m_animPagina->stop();
        moverA(m_desplazamiento - dx);
        // A device that sends no phases announces no end, so each of its events settles at once.
        if (event->phase() == Qt::ScrollEnd || event->phase() == Qt::NoScrollPhase)
            ajustarA(paginaEnVista());
        return;
    }
    // A notched wheel: one page per notch.
    m_ruedaAcumulada += dx;
    // Qt reports 120 units for a usual notch. Finer wheels send less and are added up, for example
    // three events of 40.
    if (std::abs(m_ruedaAcumulada) < 120)
        return;
    const int paso = m_ruedaAcumulada < 0 ? 1 : -1;
    // Any excess is dropped, so a single large event still turns one page.
    m_ruedaAcumulada = 0;
    ajustarA(std::clamp(paginaEnVista() + paso, 0, m_cantidad - 1));
}
