/*
 * Shows services in a list as cards, a flat table or a hierarchical table, and lets parts of a row
 * open and close with an animated height. The input passed to setDatos picks the mode, and the
 * delegate sizes, paints and hit-tests rows from layouts that the view builds on demand and caches
 * by service id. A click goes from the delegate to toggle, which queues aplicarToggle; that flips
 * the key in the expanded set, drops the service's layout and starts an animation. While it runs,
 * sizeHint and paint read the same animation entry, so height and content stay in step. The table
 * header is a separate widget that the view paints through its event filter, shifted by the list's
 * horizontal scroll.
 */
#include "features/modules/reportes/ui/servicios_jerarquia_view.h"

#include "core/async/alive_guard.h"
#include "core/time/timers.h"
#include "features/modules/reportes/domain/reportes_celdas.h"
#include "features/modules/reportes/ui/servicios_jerarquia_layouts.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

using namespace reportes_servicios_vista;
namespace ex = reportes_expandidos;

namespace {

// Shared by all views in the process. It is read when a toggle starts, so a change leaves running
// animations at their old duration.
double gEscalaAnimaciones = 1.0;

// The hierarchical header is one pixel taller than this, as reconstruirModo adds 1.
constexpr int kAltoCabecera = 40;
constexpr int kAltoCabeceraPlana = 48;
constexpr int kArribaTarjetas = 8;
constexpr int kAbajoLista = 80;
// Reaching this count empties the whole layout cache instead of evicting single entries.
constexpr int kLayoutsGuardados = 1000;

// How long a key's part takes to open or close.
int duracionDe(const QString &clave)
{
    // With a scale of 0.5 a "g:" or "c:" key takes 100 ms and other keys 110 ms. The result is
    // truncated, so a tiny scale can give 0, which aplicarToggle treats as no animation.
    int ms = 220;
    if (clave.startsWith(QLatin1String("g:")) || clave.startsWith(QLatin1String("c:")))
        ms = 200;
    return int(ms * gEscalaAnimaciones);
}

} // namespace

ServiciosJerarquiaModel::ServiciosJerarquiaModel(QObject *parent)
    : RecordSnapshotListModel<ServicioTrazabilidad>([](const ServicioTrazabilidad &s) { return s.idServicio; }, 1,
                                                    RecordListModelBase::defaultIdRole, parent)
{
}

// Gives the list's text and accessibility roles something to read; the delegate paints from the
// layouts and does not use this value.
QVariant ServiciosJerarquiaModel::cellData(const ServicioTrazabilidad &s, int, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return valorCampoServicio(s, QStringLiteral("identificacion_servicio.expediente"));
    return {};
}

// The view is both parent and reference: QListView does not take ownership of its delegate, so the
// parent link is what frees it.
ServiciosJerarquiaDelegate::ServiciosJerarquiaDelegate(ServiciosJerarquiaView &vista)
    : QStyledItemDelegate(&vista)
    , m_vista(vista)
{
}

namespace {

// Space above the first card that belongs to the row's rectangle but not to its layout. Code that
// converts between list and layout coordinates has to apply the same offset, or clicks and
// tooltips land 8 px off on row 0.
int extraArriba(const ServiciosJerarquiaView &v, int fila)
{
    if (fila != 0)
        return 0;
    // The flat table's 4 px above sit in its header.
    return v.modo() == ServiciosJerarquiaView::Modo::tarjetas ? kArribaTarjetas : 0;
}

// Blank space under the last row, in every mode. A single card is both first and last, so it gets
// 8 + 80 = 88 extra pixels.
int extraAbajo(const ServiciosJerarquiaView &v, int fila)
{
    return fila == v.model()->rowCount() - 1 ? kAbajoLista : 0;
}

// Cards follow the viewport, while table rows keep the width of their columns and scroll sideways.
// Layouts are requested with this width everywhere, so that sizing, painting and hit-testing share
// one cache entry.
int anchoDeFila(const ServiciosJerarquiaView &v)
{
    return v.modo() == ServiciosJerarquiaView::Modo::tarjetas ? v.lista()->viewport()->width() : v.anchoBloque();
}

} // namespace

// The first of several closed cards measures 108 + 8 = 116 px, and the last closed flat row 52 +
// 80 = 132 px.
QSize ServiciosJerarquiaDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int fila = index.row();
    const int ancho = anchoDeFila(m_vista);
    const int extra = extraArriba(m_vista, fila) + extraAbajo(m_vista, fila);
    // A closed row has its mode's one height: only open rows are laid out to be measured.
    if (const std::optional<int> cerrada = m_vista.altoCerrado(fila))
        return {ancho, *cerrada + extra};
    // The layout can be wider than the row, and the larger width has to be reported so that the
    // horizontal scroll reaches its end.
    const ReportesFilaLayout &l = m_vista.layoutDe(fila, ancho);
    return {std::max(ancho, l.ancho), m_vista.altoMostrado(fila, ancho) + extra};
}

bool ServiciosJerarquiaDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                             const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    // Moves the point into layout coordinates: 30 px below the top of the first card becomes y =
    // 22, and on later cards it stays 30.
    const QPointF local = me->position() - option.rect.topLeft() - QPointF(0, extraArriba(m_vista, index.row()));
    const std::optional<QString> clave = m_vista.claveEn(index.row(), local);
    if (!clave)
        return false;
    m_vista.toggle(*clave);
    return true;
}

void ServiciosJerarquiaDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const int fila = index.row();
    const int ancho = anchoDeFila(m_vista);
    const qint64 id = m_vista.model()->recordIdAt(fila);
    // A closing row is still drawn with the layout it had while open, so its content does not
    // vanish before the height has shrunk.
    const ReportesFilaLayout *l = m_vista.layoutSaliente(id);
    if (!l)
        l = &m_vista.layoutDe(fila, ancho);
    // If l came from layoutDe, this second request for the same row and width finds the entry
    // already cached and inserts nothing, so the pointer stays valid.
    const int alto = m_vista.altoMostrado(fila, ancho);
    painter->save();
    painter->translate(option.rect.left() + m_vista.margenPlano(), option.rect.top() + extraArriba(m_vista, fila));
    // During an animation the layout is usually taller than the height shown; the clip keeps it
    // from painting over the next row.
    painter->setClipRect(QRect(0, 0, std::max(ancho, l->ancho), alto));
    const auto anim = m_vista.animacionDe(id);
    reportes_pintura::pintar(*painter, *l, m_vista.tema(), m_vista.colores(), anim);
    if (m_vista.modo() == ServiciosJerarquiaView::Modo::plana && fila == m_vista.model()->rowCount() - 1) {
        // The frame's bottom edge closes the flat table under its last row.
        painter->setClipping(false);
        painter->fillRect(QRectF(0, alto - 1, ancho, 1), korvan_color::withAlpha(m_vista.tema().scheme.outline, 220.0 / 255));
    }
    painter->restore();
}

ServiciosJerarquiaView::ServiciosJerarquiaView(QWidget *parent)
    : QWidget(parent)
    , m_model(new ServiciosJerarquiaModel(this))
    , m_lista(new QListView(this))
    , m_cabecera(new QWidget(this))
    , m_tooltip(appTimers().oneShot())
{
    setObjectName(QStringLiteral("ServiciosJerarquiaView"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    m_cabecera->setObjectName(QStringLiteral("ServiciosJerarquiaCabecera"));
    m_cabecera->installEventFilter(this);
    columna->addWidget(m_cabecera);
    m_lista->setObjectName(QStringLiteral("ServiciosJerarquiaLista"));
    m_lista->setModel(m_model);
    m_lista->setItemDelegate(new ServiciosJerarquiaDelegate(*this));
    // Open and closed rows differ in height, so the list has to ask for the size of each row.
    m_lista->setUniformItemSizes(false);
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setMouseTracking(true);
    // A bar that came and went would change the viewport width, which is the cache key for cards,
    // and force them to be laid out again.
    m_lista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lista->viewport()->installEventFilter(this);
    m_lista->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    columna->addWidget(m_lista, 1);
    // The header lies outside the list, so it must be repainted with the new offset when the list
    // scrolls sideways.
    connect(m_lista->horizontalScrollBar(), &QScrollBar::valueChanged, m_cabecera, qOverload<>(&QWidget::update));
    followKorvanTheme(this, [this] {
        m_tema = KorvanTheme::of(this);
        m_colores = ReportesColoresEstado::de(this);
        invalidar();
    });
    reconstruirModo();
}

ServiciosJerarquiaView::~ServiciosJerarquiaView() = default;

// Negative values become 0, which makes toggles take effect at once.
void ServiciosJerarquiaView::setEscalaAnimaciones(double escala)
{
    gEscalaAnimaciones = std::max(0.0, escala);
}

double ServiciosJerarquiaView::escalaAnimaciones()
{
    return gEscalaAnimaciones;
}

ServiciosJerarquiaView::Modo ServiciosJerarquiaView::modo() const
{
    return m_modo;
}

void ServiciosJerarquiaView::setDatos(QList<ServicioTrazabilidad> servicios, ServiciosJerarquiaEntrada entrada)
{
    // Compared before the move below, which replaces the stored input.
    const bool otraEntrada = !(entrada == m_entrada);
    m_entrada = std::move(entrada);
    if (otraEntrada) {
        m_layouts.clear();
        reconstruirModo();
    } else {
        // Only the services that changed lay out again.
        QHash<qint64, const ServicioTrazabilidad *> antes;
        // These pointers refer to the records the model holds now, so the comparison must finish
        // before setRecords replaces them.
        for (const ServicioTrazabilidad &s : m_model->records())
            antes.insert(s.idServicio, &s);
        for (const ServicioTrazabilidad &s : servicios) {
            const ServicioTrazabilidad *a = antes.value(s.idServicio);
            if (a && !(*a == s))
                m_layouts.remove(s.idServicio);
        }
    }
    m_model->setRecords(std::move(servicios));
    m_lista->doItemsLayout();
    m_lista->viewport()->update();
}

void ServiciosJerarquiaView::reiniciar()
{
    m_expandidos.clear();
    // Animations still running find no entry here any more: their steps return early, and on
    // finishing they delete themselves.
    m_animaciones.clear();
    invalidar();
}

// verGastos counts only when vistaTabla is set: table with expenses is hierarchical, table without
// is flat, and no table means cards. The mode and columns are set first because the block width is
// computed from both.
void ServiciosJerarquiaView::reconstruirModo()
{
    m_modo = !m_entrada.vistaTabla ? Modo::tarjetas : m_entrada.verGastos ? Modo::jerarquica : Modo::plana;
    m_columnas = reportes_servicios_vista::columnasServicio(m_entrada.tokens);
    m_anchoBloque = m_modo == Modo::plana ? servicios_pintura::anchoTablaPlana(m_columnas)
                                          : anchoBloqueServicio(m_columnas);
    const bool tabla = m_modo != Modo::tarjetas;
    m_cabecera->setVisible(tabla);
    m_cabecera->setFixedHeight(m_modo == Modo::jerarquica ? kAltoCabecera + 1 : kAltoCabeceraPlana);
    // Cards are laid out to the viewport width, so they have nothing to scroll sideways.
    m_lista->setHorizontalScrollBarPolicy(tabla ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_cabecera->update();
}

// Layouts are built with the theme and state colours, so a change of either has to drop them all,
// not just repaint.
void ServiciosJerarquiaView::invalidar()
{
    m_layouts.clear();
    m_lista->doItemsLayout();
    m_lista->viewport()->update();
    m_cabecera->update();
}

void ServiciosJerarquiaView::invalidarServicio(qint64 id)
{
    m_layouts.remove(id);
    // At once, so the next tap hits the rows where they are drawn.
    m_lista->doItemsLayout();
    m_lista->viewport()->update();
}

// Returns the cached layout or builds it. Use the reference before asking for another row, since
// an insertion may move entries or clear the cache.
const ReportesFilaLayout &ServiciosJerarquiaView::layoutDe(int fila, int ancho) const
{
    const ServicioTrazabilidad &s = m_model->recordAt(fila);
    // Only cards depend on the width. After a resize from 800 to 640 a card's stored 800 no longer
    // matches and it is rebuilt, while a table row's -1 still matches.
    const int clave = m_modo == Modo::tarjetas ? ancho : -1;
    auto at = m_layouts.find(s.idServicio);
    if (at == m_layouts.end() || at->first != clave) {
        // Rows scrolled past are laid out again when they come back; the cache stays small.
        if (at == m_layouts.end() && m_layouts.size() >= kLayoutsGuardados)
            m_layouts.clear();
        at = m_layouts.insert(s.idServicio, {clave, construir(s, ancho)});
    }
    return at->second;
}

ReportesFilaLayout ServiciosJerarquiaView::construir(const ServicioTrazabilidad &s, int ancho) const
{
    // The context only holds references to the view's members, so it must not outlive the call.
    servicios_pintura::Contexto c{m_entrada, m_expandidos, m_columnas, m_anchoBloque, m_tema, m_colores};
    switch (m_modo) {
    case Modo::plana:
        return servicios_pintura::filaPlana(c, s);
    case Modo::jerarquica:
        return servicios_pintura::filaJerarquica(c, s);
    case Modo::tarjetas:
        break;
    }
    return servicios_pintura::tarjetaServicio(c, s, ancho);
}

// The height to draw now: the layout's own at rest, or an eased value between the height at the
// toggle and the new one. Going from 49 to 249, a progress of 0.25 eases to 0.0625 and gives 61
// px, and 0.5 gives 149.
int ServiciosJerarquiaView::altoMostrado(int fila, int ancho) const
{
    const qint64 id = m_model->recordIdAt(fila);
    const int alto = layoutDe(fila, ancho).alto;
    const auto at = m_animaciones.constFind(id);
    if (at == m_animaciones.cend() || at->progreso >= 1)
        return alto;
    const QEasingCurve curva(QEasingCurve::InOutCubic);
    return int(at->desde + (alto - at->desde) * curva.valueForProgress(at->progreso));
}

// Lets sizeHint skip the layout for closed rows, which keeps long lists cheap. No value means the
// row must be measured, because it is open or animating. Only the row's own key counts; open parts
// inside a closed row do not. The constants must equal the heights the layout functions produce
// for closed rows.
std::optional<int> ServiciosJerarquiaView::altoCerrado(int fila) const
{
    const qint64 id = m_model->recordIdAt(fila);
    if (m_animaciones.contains(id))
        return std::nullopt;
    switch (m_modo) {
    case Modo::plana:
        return servicios_pintura::kAltoFilaPlana;
    case Modo::jerarquica:
        if (m_expandidos.contains(ex::servicio(id)))
            return std::nullopt;
        return servicios_pintura::kAltoFilaJerarquica;
    case Modo::tarjetas:
        if (m_expandidos.contains(ex::tarjetaServicio(id)))
            return std::nullopt;
        return servicios_pintura::kAltoTarjetaCerrada;
    }
    return std::nullopt;
}

// Non-null only while a row is closing, as an opening one stores no old layout. The pointer refers
// to the animation entry and is valid only as long as that entry stays in place.
const ReportesFilaLayout *ServiciosJerarquiaView::layoutSaliente(qint64 id) const
{
    const auto at = m_animaciones.constFind(id);
    if (at == m_animaciones.cend() || at->progreso >= 1 || !at->saliente)
        return nullptr;
    return &*at->saliente;
}

std::optional<std::pair<QString, double>> ServiciosJerarquiaView::animacionDe(qint64 id) const
{
    const auto at = m_animaciones.constFind(id);
    if (at == m_animaciones.cend() || at->progreso >= 1)
        return std::nullopt;
    return std::make_pair(at->clave, at->progreso);
}

void ServiciosJerarquiaView::toggle(const QString &clave)
{
    // After the event that asked for it, never in the middle of a paint or a
    // rebuild; a view gone by then takes nothing.
    const AliveGuard alive(this);
    QMetaObject::invokeMethod(
        this,
        [this, alive, clave] {
            if (!alive)
                return;
            aplicarToggle(clave);
        },
        Qt::QueuedConnection);
}

// Finds the service whose row a key belongs to. Keys read as prefix, colon, id and perhaps more
// parts: "gp:12:3" gives service 12 directly, whereas "g:7" is taken as expense 7 and searched for
// among the recurring expenses of the model's services. Returns -1 if no service holds it.
qint64 ServiciosJerarquiaView::servicioQueContiene(const QString &clave) const
{
    const qsizetype dos = clave.indexOf(QLatin1Char(':'));
    const QString prefijo = clave.left(dos);
    const qint64 id = clave.mid(dos + 1).section(QLatin1Char(':'), 0, 0).toLongLong();
    if (prefijo == QLatin1String("s") || prefijo == QLatin1String("gp") || prefijo == QLatin1String("sd"))
        return id;
    for (const ServicioTrazabilidad &s : m_model->records())
        for (const GastoTrazabilidad &g : s.gastosRecurrentes)
            if (g.idGasto == id)
                return s.idServicio;
    return -1;
}

void ServiciosJerarquiaView::aplicarToggle(const QString &clave)
{
    const qint64 id = servicioQueContiene(clave);
    const int fila = m_model->rowOfId(id);
    // Has to be read before alternar flips the key.
    const bool abriendo = !m_expandidos.contains(clave);
    std::optional<ReportesFilaLayout> antes;
    int desde = 0;
    if (fila >= 0) {
        const int ancho = anchoDeFila(*this);
        // Taken before the flip and from the height on screen, so a second toggle in mid-animation
        // continues from where the row is instead of jumping.
        desde = altoMostrado(fila, ancho);
        antes = layoutDe(fila, ancho);
    }
    ex::alternar(m_expandidos, clave);
    if (fila < 0)
        return; // a row filtered out: its keys wait for it
    // The cached layout still shows the old state; removing it makes layoutDe build the new one.
    m_layouts.remove(id);
    const int ms = duracionDe(clave);
    Animacion &a = m_animaciones[id];
    // The old animation may still emit before it is deleted. The callbacks compare their own
    // pointer with the entry's, so it cannot alter the one that replaces it.
    if (a.anim)
        a.anim->deleteLater();
    a = Animacion{};
    if (ms > 0) {
        a.clave = clave;
        a.desde = desde;
        a.progreso = 0;
        // Only closing needs the old layout, since the new one no longer has the part being
        // hidden. When opening, the new layout is simply revealed as the clip grows.
        if (!abriendo)
            a.saliente = std::move(antes);
        // Runs linearly from 0 to 1; altoMostrado applies the easing to the height.
        auto *anim = new QVariantAnimation(this);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->setDuration(ms);
        a.anim = anim;
        connect(anim, &QVariantAnimation::valueChanged, this, [this, id, anim](const QVariant &v) {
            const auto at = m_animaciones.find(id);
            if (at == m_animaciones.end() || at->anim != anim)
                return;
            at->progreso = v.toDouble();
            // Looked up by id at each step, because setDatos may have moved or removed the row
            // since the start. The list answers sizeHintChanged by laying its items out again,
            // which picks up the new height.
            const QModelIndex i = m_model->indexById(id);
            if (i.isValid())
                emit static_cast<ServiciosJerarquiaDelegate *>(m_lista->itemDelegate())->sizeHintChanged(i);
        });
        connect(anim, &QVariantAnimation::finished, this, [this, id, anim] {
            const auto at = m_animaciones.find(id);
            // Erased before invalidarServicio, so that the final layout pass sees the row at rest
            // and can use its fixed closed height.
            if (at != m_animaciones.end() && at->anim == anim)
                m_animaciones.erase(at);
            anim->deleteLater();
            invalidarServicio(id);
        });
        anim->start();
    } else {
        // The lookup above created an entry; left behind, it would make altoCerrado treat the row
        // as animating for good.
        m_animaciones.remove(id);
    }
    invalidarServicio(id);
}

// The centre of a key's target in viewport coordinates. Rows outside the viewport are skipped, so
// a key scrolled out of sight gives no value.
std::optional<QPoint> ServiciosJerarquiaView::puntoDe(const QString &clave) const
{
    for (int fila = 0; fila < m_model->rowCount(); ++fila) {
        const QRect r = m_lista->visualRect(m_model->index(fila));
        if (!r.isValid() || !r.intersects(m_lista->viewport()->rect()))
            continue;
        const ReportesFilaLayout &l = layoutDe(fila, anchoDeFila(*this));
        for (const ReportesToque &t : l.toques)
            if (t.clave == clave)
                return r.topLeft() + QPoint(0, extraArriba(*this, fila)) + t.r.center().toPoint();
    }
    return std::nullopt;
}

// The row's texts in the order of its pieces, taken from the current layout; text inside closed
// parts appears only if the layout includes it. An unknown id gives an empty list.
QStringList ServiciosJerarquiaView::textosDe(qint64 idServicio) const
{
    const int fila = m_model->rowOfId(idServicio);
    if (fila < 0)
        return {};
    QStringList out;
    for (const ReportesPieza &p : layoutDe(fila, anchoDeFila(*this)).piezas) {
        if (!p.texto.isEmpty())
            out.append(p.texto);
        out.append(p.textos);
    }
    return out;
}

std::optional<QString> ServiciosJerarquiaView::claveEn(int fila, const QPointF &local) const
{
    const ReportesFilaLayout &l = layoutDe(fila, anchoDeFila(*this));
    // The innermost target wins: targets are listed outside in.
    for (qsizetype k = l.toques.size() - 1; k >= 0; --k)
        if (l.toques.at(k).r.contains(local))
            return l.toques.at(k).clave;
    return std::nullopt;
}

// Tracks the tooltip text under the pointer. If several pieces with a tooltip overlap, the last
// one listed wins.
void ServiciosJerarquiaView::alMover(const QPoint &pos)
{
    m_hoverPos = pos;
    QString texto;
    const QModelIndex i = m_lista->indexAt(pos);
    if (i.isValid()) {
        const QRect r = m_lista->visualRect(i);
        const QPointF local = pos - r.topLeft() - QPoint(0, extraArriba(*this, i.row()));
        for (const ReportesPieza &p : layoutDe(i.row(), anchoDeFila(*this)).piezas)
            if (!p.tooltip.isEmpty() && p.r.contains(local))
                texto = p.tooltip;
    }
    // Moving within the same text leaves the timer running, so the 400 ms count from entering the
    // piece, while the tooltip appears at the latest position.
    if (texto == m_tooltipTexto)
        return;
    m_tooltipTexto = texto;
    QToolTip::hideText();
    if (texto.isEmpty()) {
        m_tooltip->cancel();
        return;
    }
    const AliveGuard alive(this);
    m_tooltip->start(std::chrono::milliseconds(400), [this, alive] {
        if (!alive || m_tooltipTexto.isEmpty())
            return;
        QToolTip::showText(m_lista->viewport()->mapToGlobal(m_hoverPos), m_tooltipTexto, m_lista->viewport());
    });
}

bool ServiciosJerarquiaView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cabecera && event->type() == QEvent::Paint) {
        QPainter p(m_cabecera);
        // Returning true after this keeps the header widget's own paint handler from running.
        pintarCabecera(p);
        return true;
    }
    if (watched == m_lista->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            alMover(static_cast<QMouseEvent *>(event)->position().toPoint());
            break;
        case QEvent::Leave:
            // Forgetting the text lets the timer start again when the pointer comes back to the
            // same piece.
            m_tooltipTexto.clear();
            m_tooltip->cancel();
            break;
        case QEvent::ToolTip:
            return true; // tooltips come from the hover timer
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ServiciosJerarquiaView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Closed and open cards take their width from the viewport; table rows do not, so there only
    // the header is repainted, as its centring may have changed.
    if (m_modo == Modo::tarjetas)
        m_lista->doItemsLayout();
    m_cabecera->update();
}

// With a viewport of 1000 and a table of 760 the margin is 120; a table of 1200 gives 0 and
// scrolls instead.
int ServiciosJerarquiaView::margenPlano() const
{
    // The flat table stands centred when the window is wider than it.
    if (m_modo != Modo::plana)
        return 0;
    return std::max(0, (m_lista->viewport()->width() - m_anchoBloque) / 2);
}

void ServiciosJerarquiaView::pintarCabecera(QPainter &p)
{
    // Uses the rows' margin and scroll so the titles stay over their columns: with no margin and a
    // scroll of 50, the header is drawn 50 px to the left.
    p.translate(margenPlano() - m_lista->horizontalScrollBar()->value(), 0);
    servicios_pintura::Contexto c{m_entrada, m_expandidos, m_columnas, m_anchoBloque, m_tema, m_colores};
    if (m_modo == Modo::jerarquica)
        servicios_pintura::pintarCabeceraJerarquica(p, c, m_cabecera->height());
    else
        servicios_pintura::pintarCabeceraPlana(p, c, m_cabecera->height());
}
