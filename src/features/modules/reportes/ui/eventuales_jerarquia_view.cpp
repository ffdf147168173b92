/*
 * Shows expenses as table rows or as cards, each of which can be opened to reveal payments and
 * vouchers. setDatos hands the records to the model and drops stale layouts. When the list asks
 * for a size, a painting or a hit, the delegate goes to layoutDe, which builds the row through
 * construir once and caches it by expense id and width, so all three share one geometry. A layout
 * holds drawing pieces and touch areas with keys, in row coordinates. A click's key goes to
 * toggle, which flips it in m_expandidos and has every layout rebuilt.
 */
#include "features/modules/reportes/ui/eventuales_jerarquia_view.h"

#include "core/async/alive_guard.h"
#include "features/modules/reportes/domain/reportes_celdas.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace rev = reportes_eventuales_vista;
using Pieza = ReportesPieza;

namespace {

// filaTabla sums these into the section's height before it places the lines, then steps down by
// the same values. A height changed in one place only would leave lines outside their frame.
constexpr int kAltoFila = 48;
constexpr int kAltoSeccion = 36;
constexpr int kAltoCabeceraCpe = 32;
constexpr int kAltoLineaCpe = 34;
const QColor kGasto = QColor::fromRgba(0xFFE65100);
const QColor kPago = QColor::fromRgba(0xFF9333EA);
const QColor kCpe = QColor::fromRgba(0xFF0D9488);

// The colour comes by value, so a theme colour passed in keeps its own alpha. The range of a is 0
// to 1.
QColor conAlfa(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

Pieza texto(QRectF r, const QString &t, QColor color, Pieza::Fuente f = Pieza::Fuente::cuerpo, int peso = 400,
            Qt::Alignment al = Qt::AlignLeft | Qt::AlignVCenter)
{
    Pieza p;
    p.tipo = Pieza::Tipo::texto;
    p.r = r;
    p.texto = t;
    p.color = color;
    p.fuente = f;
    p.peso = peso;
    p.alineacion = al;
    return p;
}

Pieza caja(QRectF r, QColor relleno, QColor borde, double radio)
{
    Pieza p;
    p.tipo = Pieza::Tipo::caja;
    p.r = r;
    p.color = relleno;
    p.borde = borde;
    p.radio = radio;
    return p;
}

Pieza relleno(QRectF r, QColor c, Pieza::Tipo tipo = Pieza::Tipo::relleno)
{
    Pieza p;
    p.tipo = tipo;
    p.r = r;
    p.color = c;
    return p;
}

// The key stored here is not what a click reads: claveEn looks only at the layout's touch areas,
// so each chevron needs one added beside it.
Pieza chevron(QRectF r, QColor c, bool abierto, const QString &clave, const QString &icono = {})
{
    Pieza p;
    p.tipo = Pieza::Tipo::chevron;
    p.r = r;
    p.color = c;
    p.abierto = abierto;
    p.clave = clave;
    p.icono = icono;
    return p;
}

Pieza icono(QRectF r, const QString &nombre, QColor c)
{
    Pieza p;
    p.tipo = Pieza::Tipo::icono;
    p.r = r;
    p.icono = nombre;
    p.color = c;
    return p;
}

Pieza pill(QRectF r, int n)
{
    Pieza p;
    p.tipo = Pieza::Tipo::pill;
    p.r = r;
    p.texto = QString::number(n);
    return p;
}

bool esMonto(const QString &k)
{
    return reportes_servicios_vista::esColumnaMonto(k);
}

// These keys are shared by both views. gastoKey opens the row in the table and the voucher section
// in the card, so an expense opened in one is found open in the other; cpesKey serves the table
// alone, pagosKey and detalleKey the card alone.
QString gastoKey(qint64 id) { return reportes_expandidos::gastoCpes(id); }
QString cpesKey(qint64 id) { return reportes_expandidos::panelCpes(id); }
QString pagosKey(qint64 id) { return reportes_expandidos::pagosGasto(id); }
QString detalleKey(qint64 id) { return reportes_expandidos::tarjetaGasto(id); }

} // namespace

// Records are identified by idGasto, the same id that keys the layout cache and the open state, so
// both survive a change of row order.
EventualesJerarquiaModel::EventualesJerarquiaModel(QObject *parent)
    : RecordSnapshotListModel<GastoTrazabilidad>([](const GastoTrazabilidad &g) { return g.idGasto; }, 1,
                                                 RecordListModelBase::defaultIdRole, parent)
{
}

// The delegate draws the whole row from its layout and never asks for this text; it serves those
// who read the model by role, such as accessibility tools.
QVariant EventualesJerarquiaModel::cellData(const GastoTrazabilidad &g, int, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return rev::tituloTarjeta(g.idGasto);
    return {};
}

// Passing the view as parent gives the delegate an owner, which setItemDelegate does not do, and
// keeps the m_vista reference from outliving the view.
EventualesJerarquiaDelegate::EventualesJerarquiaDelegate(EventualesJerarquiaView &vista)
    : QStyledItemDelegate(&vista)
    , m_vista(vista)
{
}

// Must agree with the width claveEn works out. The cache holds one width for each expense, so two
// callers with different widths would rebuild the row in turn.
static int anchoDeFila(const EventualesJerarquiaView &v)
{
    return v.entrada().vistaTabla ? v.anchoTabla() : v.lista()->viewport()->width();
}

QSize EventualesJerarquiaDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const ReportesFilaLayout &l = m_vista.layoutDe(index.row(), anchoDeFila(m_vista));
    return {l.ancho, l.alto};
}

void EventualesJerarquiaDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ReportesFilaLayout &l = m_vista.layoutDe(index.row(), anchoDeFila(m_vista));
    painter->save();
    // Pieces are laid out from the row's own corner, so the painter is moved there first;
    // editorEvent takes the same corner away from the mouse position.
    painter->translate(option.rect.topLeft());
    reportes_pintura::pintar(*painter, l, m_vista.tema(), m_vista.colores(), std::nullopt);
    painter->restore();
}

bool EventualesJerarquiaDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                             const QModelIndex &index)
{
    // Only the release of the left button toggles. The press and the second press of a double
    // click pass through here unused, so one click cannot flip a row twice.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    const std::optional<QString> clave = m_vista.claveEn(index.row(), me->position() - option.rect.topLeft());
    if (!clave)
        return false;
    m_vista.toggle(*clave);
    return true;
}

EventualesJerarquiaView::EventualesJerarquiaView(QWidget *parent)
    : QWidget(parent)
    , m_model(new EventualesJerarquiaModel(this))
    , m_lista(new QListView(this))
    , m_cabecera(new QWidget(this))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_cabecera->setFixedHeight(40);
    m_cabecera->installEventFilter(this);
    col->addWidget(m_cabecera);
    m_lista->setModel(m_model);
    // The delegate reaches back into this view for layouts, theme and hits, so it needs m_model
    // and m_lista, both already made in the initialiser list.
    m_lista->setItemDelegate(new EventualesJerarquiaDelegate(*this));
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    m_lista->setMouseTracking(true);
    m_lista->viewport()->setAutoFillBackground(false);
    m_lista->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    col->addWidget(m_lista, 1);
    // The header is a separate widget that does not scroll with the list; it repaints at each
    // horizontal move to keep its titles over their columns.
    connect(m_lista->horizontalScrollBar(), &QScrollBar::valueChanged, m_cabecera, [this] { m_cabecera->update(); });
    m_lista->viewport()->installEventFilter(this);
    // Pieces store finished colours, not theme roles, so a new theme needs the layouts rebuilt and
    // not just a repaint.
    followKorvanTheme(this, [this] {
        m_tema = KorvanTheme::of(this);
        m_colores = ReportesColoresEstado::de(this);
        invalidar();
    });
}

void EventualesJerarquiaView::setDatos(QList<GastoTrazabilidad> gastos, EventualesJerarquiaEntrada entrada)
{
    // Compared before the move below overwrites the old settings. Other columns or another view
    // mode affect each row, while equal settings let unchanged rows keep their layouts.
    const bool cambio = !(entrada == m_entrada);
    m_entrada = std::move(entrada);
    m_cabecera->setVisible(m_entrada.vistaTabla);
    if (cambio)
        m_layouts.clear();
    else
        for (const GastoTrazabilidad &g : gastos) {
            // The model still holds the old records here, which is what makes the comparison
            // possible; after setRecords each record would equal itself and stale layouts would
            // stay. A record not yet in the model gives a negative row and has its entry removed
            // too.
            const int fila = m_model->rowOfId(g.idGasto);
            if (fila < 0 || !(m_model->recordAt(fila) == g))
                m_layouts.remove(g.idGasto);
        }
    m_model->setRecords(std::move(gastos));
    // Comes after setRecords so that the new sizes are worked out from the new records.
    if (cambio)
        invalidar();
}

// Closes everything in both views, as they share one set of open keys.
void EventualesJerarquiaView::reiniciar()
{
    m_expandidos.clear();
    invalidar();
}

void EventualesJerarquiaView::invalidar()
{
    // Cleared before doItemsLayout, which asks for the size hints again; with the old entries in
    // place an opened row would get its closed height.
    m_layouts.clear();
    m_lista->doItemsLayout();
    m_lista->viewport()->update();
    m_cabecera->update();
}

void EventualesJerarquiaView::toggle(const QString &clave)
{
    // After the event that asked for it; a view gone by then takes nothing.
    const AliveGuard alive(this);
    // The key is captured by copy: the string editorEvent passes is a local of its own and is gone
    // when the queued call runs. Waiting also keeps the layouts from being cleared while the list
    // is still handling the click.
    QMetaObject::invokeMethod(
        this,
        [this, alive, clave] {
            if (!alive)
                return;
            reportes_expandidos::alternar(m_expandidos, clave);
            invalidar();
        },
        Qt::QueuedConnection);
}

int EventualesJerarquiaView::anchoTabla() const
{
    return rev::anchoTabla(m_entrada);
}

// The reference points into the cache, so use it before anything can insert, remove or clear
// entries. The row must be valid, as it is not checked here.
const ReportesFilaLayout &EventualesJerarquiaView::layoutDe(int fila, int ancho) const
{
    const GastoTrazabilidad &g = m_model->recordAt(fila);
    auto it = m_layouts.find(g.idGasto);
    // The width stored is the one asked for, not the one the layout ended up with. A card asked
    // for at 200 is built at 280, and the next request for 200 still finds it.
    if (it == m_layouts.end() || it->first != ancho)
        it = m_layouts.insert(g.idGasto, {ancho, construir(g, ancho)});
    return it->second;
}

std::optional<QString> EventualesJerarquiaView::claveEn(int fila, const QPointF &local) const
{
    const int ancho = m_entrada.vistaTabla ? anchoTabla() : m_lista->viewport()->width();
    const ReportesFilaLayout &l = layoutDe(fila, ancho);
    // The innermost target wins: targets are laid out from the outside in.
    for (auto it = l.toques.crbegin(); it != l.toques.crend(); ++it)
        if (it->r.contains(local))
            return it->clave;
    return std::nullopt;
}

// Gives the texts of one expense as laid out now, so what lies in a closed section is absent. An
// unknown id gives an empty list.
QStringList EventualesJerarquiaView::textosDe(qint64 idGasto) const
{
    const int fila = m_model->rowOfId(idGasto);
    if (fila < 0)
        return {};
    QStringList out;
    // In a viewport narrower than 320 this caches a wider card than the list uses; the width check
    // in layoutDe rebuilds it at the next paint.
    const int ancho = m_entrada.vistaTabla ? anchoTabla() : std::max(320, m_lista->viewport()->width());
    for (const ReportesPieza &p : layoutDe(fila, ancho).piezas) {
        // Boxes, bars and icons have no text and are passed over, and so are the counts in pills.
        // A chip piece carries its labels in textos, added below.
        if (!p.texto.isEmpty() && p.tipo != Pieza::Tipo::pill)
            out << p.texto;
        out << p.textos;
    }
    return out;
}

ReportesFilaLayout EventualesJerarquiaView::construir(const GastoTrazabilidad &g, int ancho) const
{
    // The table ignores the width given, since its columns fix it. A card needs at least 280 to
    // leave room for its amount and its two columns of fields.
    return m_entrada.vistaTabla ? filaTabla(g) : tarjeta(g, std::max(ancho, 280));
}

ReportesFilaLayout EventualesJerarquiaView::filaTabla(const GastoTrazabilidad &g) const
{
    const KorvanThemeData &t = m_tema;
    ReportesFilaLayout l;
    const int w = anchoTabla();
    const bool desplegable = rev::desplegableTabla(g, m_entrada);
    // Open keys outlive a data refresh, so the set alone is not enough: an expense that can no
    // longer be opened must show closed even if its key is still there.
    const bool abierto = desplegable && m_expandidos.contains(gastoKey(g.idGasto));
    const bool sinPago = rev::sinPago(g, m_entrada);
    l.piezas << relleno(QRectF(0, 0, w, kAltoFila), abierto ? conAlfa(t.scheme.primary, 0.07) : t.scheme.surface);
    if (desplegable)
        l.piezas << chevron(QRectF(10, 14, 20, 20), abierto ? t.scheme.primary : t.scheme.onSurfaceVariant, abierto,
                            gastoKey(g.idGasto), QStringLiteral("expand_more"));
    // Columns start at 40, to the right of the chevron that ends at 30. pintarCabecera uses the
    // same start and the same 6 of margin on each side; change them together or titles and cells
    // drift apart.
    double x = 40;
    const QStringList cols = rev::columnasGastoPago(m_entrada);
    for (int i = 0; i < cols.size(); ++i) {
        const QString &k = cols[i];
        const int cw = rev::anchoCol(k);
        QRectF r(x + 6, 0, cw - 12, kAltoFila);
        const QString txt = rev::textoCelda(g, m_entrada, k);
        const int hijos = rev::conteoHijosGasto(g, m_entrada);
        if (i == 0 && hijos >= 1) {
            // The count sits at the right end of the first column, and the text gives up that
            // width plus 6. With a cell ending at 200 and a pill of 24, the pill starts at 176 and
            // the text ends at 170.
            const double pw = reportes_pintura::anchoPillConteo(hijos);
            l.piezas << pill(QRectF(r.right() - pw, 14, pw, 20), hijos);
            r.setRight(r.right() - pw - 6);
        }
        // The special cells are made as plain text first and then given another type, so they keep
        // the same rectangle and text. The dash and "Sin pago" are not states and stay plain.
        if (k == QLatin1String("pagos.requiere_comprobante")) {
            Pieza p = texto(r, txt, t.scheme.onSurface);
            p.tipo = Pieza::Tipo::comprobante;
            l.piezas << p;
        } else if (k.endsWith(QLatin1String(".estado")) && txt != QLatin1String("—") && txt != QLatin1String("Sin pago")) {
            Pieza p = texto(r, txt, t.scheme.onSurface);
            p.tipo = Pieza::Tipo::estado;
            l.piezas << p;
        } else {
            Pieza p = texto(r, txt, sinPago ? t.scheme.onSurfaceVariant : t.scheme.onSurface, Pieza::Fuente::cuerpo,
                            i == 0 ? 600 : 400,
                            (k.endsWith(QLatin1String(".monto")) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            p.italica = sinPago;
            p.tooltip = txt;
            l.piezas << p;
        }
        x += cw;
    }
    // Added before the section's own area, since claveEn searches from the last one back.
    if (desplegable)
        l.toques << ReportesToque{QRectF(0, 0, w, kAltoFila), gastoKey(g.idGasto)};
    double y = kAltoFila;
    double anchoFila = w;
    if (abierto) {
        // The vouchers' section, indented 10 on both sides.
        const bool panel = m_expandidos.contains(cpesKey(g.idGasto));
        const QList<QPair<const ComprobanteTrazabilidad *, const ComprobanteItemTrazabilidad *>> lineas =
            reportes_servicios_vista::filasCpe(g);
        double anchoPanel = 40;
        // The leading 40 is the indent at which the voucher columns start, so the sum is the full
        // width the open panel needs.
        for (const QString &k : rev::columnasCpe())
            anchoPanel += rev::anchoCol(k);
        const double ancho = panel ? std::max<double>(w - 20, anchoPanel) : w - 20;
        // Closed, the section is 36 high. With three lines it is 36 + 32 + 34 * 3 = 170.
        const double alto = kAltoSeccion + (panel ? kAltoCabeceraCpe + kAltoLineaCpe * lineas.size() : 0);
        const QRectF marco(10, y + 6, ancho, alto);
        l.piezas << caja(marco, conAlfa(kCpe, 0.04), conAlfa(kCpe, 0.28), 8);
        l.piezas << relleno(QRectF(marco.left(), marco.top(), ancho, kAltoSeccion), conAlfa(kCpe, 0.08));
        l.piezas << relleno(QRectF(marco.left(), marco.top(), 3, alto), kCpe, Pieza::Tipo::barra);
        l.piezas << chevron(QRectF(marco.left() + 10, marco.top() + 8, 20, 20), kCpe, panel, cpesKey(g.idGasto),
                            QStringLiteral("expand_more"));
        Pieza titulo = texto(QRectF(marco.left() + 40, marco.top(), 130, kAltoSeccion), QStringLiteral("COMPROBANTES"),
                             kCpe, Pieza::Fuente::etiquetaChica, 800);
        titulo.espaciado = 0.7;
        l.piezas << titulo;
        const double pw = reportes_pintura::anchoPillConteo(int(g.comprobantes.size()));
        l.piezas << pill(QRectF(marco.left() + 178, marco.top() + 8, pw, 20), int(g.comprobantes.size()));
        l.toques << ReportesToque{QRectF(marco.left(), marco.top(), ancho, kAltoSeccion), cpesKey(g.idGasto)};
        if (panel) {
            double yy = marco.top() + kAltoSeccion;
            l.piezas << relleno(QRectF(marco.left(), yy, ancho, kAltoCabeceraCpe), conAlfa(kCpe, 0.08));
            double xx = marco.left() + 40;
            for (const QString &k : rev::columnasCpe()) {
                const int cw = rev::anchoCol(k);
                const bool derecha = esMonto(k) || k == QLatin1String("item.cantidad");
                l.piezas << texto(QRectF(xx + 6, yy, cw - 12, kAltoCabeceraCpe), rev::cabecera(k), t.scheme.onSurface,
                                  Pieza::Fuente::etiquetaChica, 700, (derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                xx += cw;
            }
            yy += kAltoCabeceraCpe;
            // One line for each voucher and item pair. The voucher is dereferenced and so must not
            // be null, while the item goes on as a pointer.
            for (const auto &[c, item] : lineas) {
                xx = marco.left() + 40;
                for (const QString &k : rev::columnasCpe()) {
                    const int cw = rev::anchoCol(k);
                    const QString txt = reportes_servicios_vista::textoCpe(*c, item, k);
                    const bool derecha = esMonto(k) || k == QLatin1String("item.cantidad");
                    const bool deItem = k.startsWith(QLatin1String("item."));
                    Pieza p = texto(QRectF(xx + 6, yy, cw - 12, kAltoLineaCpe), txt,
                                    deItem ? t.scheme.onSurfaceVariant : t.scheme.onSurface, Pieza::Fuente::cuerpo,
                                    deItem ? 400 : 500, (derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                    // Set apart from the font role, so these lines are sized on their own.
                    p.tamano = 13;
                    if (k == QLatin1String("comprobantes_compra.estado") && txt != QLatin1String("—"))
                        p.tipo = Pieza::Tipo::estado;
                    l.piezas << p;
                    xx += cw;
                }
                // Takes the last pixel of the line's own height and so adds nothing to the total
                // worked out above.
                l.piezas << relleno(QRectF(marco.left() + 40, yy + kAltoLineaCpe - 1, ancho - 40, 1),
                                    conAlfa(t.scheme.outlineVariant, 0.1));
                yy += kAltoLineaCpe;
            }
        }
        y = marco.bottom() + 6;
        // The panel can be wider than the main row, and the row must then grow or its right end
        // could not be scrolled to. With w at 900 and a panel of 1000, the frame ends at 1010 and
        // the row is 1020 wide; with a panel of 800 it stays at 900.
        anchoFila = std::max<double>(w, marco.right() + 10);
    }
    // Built last because its length is y, known only once the section has been placed.
    l.piezas.prepend(relleno(QRectF(0, 0, 3, y), abierto ? conAlfa(kGasto, 0.85) : conAlfa(t.scheme.outlineVariant, 0.18),
                             Pieza::Tipo::barra));
    l.piezas << relleno(QRectF(0, y, anchoFila, 1), t.scheme.outlineVariant);
    // The extra 1 is the dividing line. A closed row takes 49; an open one with its panel closed
    // takes 48 + 6 + 36 + 6 + 1 = 97.
    l.alto = int(y) + 1;
    l.ancho = int(anchoFila);
    return l;
}

ReportesFilaLayout EventualesJerarquiaView::tarjeta(const GastoTrazabilidad &g, int ancho) const
{
    const KorvanThemeData &t = m_tema;
    ReportesFilaLayout l;
    const rev::ContenidoTarjeta c = rev::contenidoTarjeta(g, m_entrada);
    const bool abierto = c.desplegable && m_expandidos.contains(detalleKey(g.idGasto));
    const double izq = 8;
    const double der = ancho - 8;
    // Content starts 14 inside the card and this is its usable width: a card of 400 runs from 8 to
    // 392 and leaves 352.
    const double interior = der - izq - 32;
    // Content is gathered apart because the card's frame must come before it in the list, yet its
    // height is known only after the content is placed. From here on y is the running bottom.
    QList<Pieza> dentro;
    double y = 14;
    // Header.
    dentro << caja(QRectF(izq + 14, y, 40, 40), conAlfa(t.scheme.surface, 0.0), conAlfa(kGasto, 0.55), 20);
    dentro << icono(QRectF(izq + 24, y + 10, 20, 20), abierto ? QStringLiteral("folder_open") : QStringLiteral("folder_copy"),
                    conAlfa(kGasto, 0.9));
    const double textoX = izq + 66;
    // Without an amount its width goes to the title: in a card of 400 the title has 172 with an
    // amount and 302 without.
    const double montoW = c.monto ? 130 : 0;
    dentro << texto(QRectF(textoX, y, der - textoX - montoW - 16, 22), c.titulo, t.scheme.onSurface,
                    Pieza::Fuente::tituloTarjeta, 700);
    if (c.ejecutora)
        dentro << texto(QRectF(textoX, y + 22, der - textoX - montoW - 16, 18), *c.ejecutora, t.scheme.onSurfaceVariant,
                        Pieza::Fuente::cuerpoChico);
    if (c.monto) {
        Pieza m = texto(QRectF(der - 14 - montoW, y, montoW, 22), *c.monto, t.scheme.onSurface, Pieza::Fuente::tituloTarjeta,
                        700, Qt::AlignRight | Qt::AlignVCenter);
        m.tamano = 14;
        dentro << m;
    }
    if (c.desplegable)
        dentro << chevron(QRectF(der - 34, y + 22, 20, 20), t.scheme.onSurfaceVariant, abierto, detalleKey(g.idGasto));
    // Reaches from the card's top to 58, over the whole header and not just the chevron. The
    // sections below add their own areas later.
    if (c.desplegable)
        l.toques << ReportesToque{QRectF(izq, 0, der - izq, y + 44), detalleKey(g.idGasto)};
    y += 48;
    if (!c.chips.isEmpty()) {
        Pieza chips;
        chips.tipo = Pieza::Tipo::chip;
        chips.r = QRectF(izq + 14, y, interior, 22);
        chips.textos = c.chips;
        chips.iconos = c.chipIconos;
        // Texts, icons and colours are parallel lists in a chip piece, so exactly one colour is
        // added for each icon. An icon other than these two gets the colour for partial states.
        for (const QString &ico : c.chipIconos)
            chips.colores << (ico == QLatin1String("payments") ? kPago
                              : ico == QLatin1String("receipt_long") ? kCpe
                                                                     : m_colores.parcial);
        dentro << chips;
        y += 28;
    }
    if (abierto) {
        // Detail fields two by two.
        const double mitad = (interior - 8) / 2;
        // An odd last field stands alone on the left: five fields make three rows and take 60.
        // With 352 of width each half is 172 and the second starts 180 after the first.
        for (qsizetype i = 0; i < c.pares.size(); i += 2) {
            for (qsizetype j = i; j < std::min<qsizetype>(i + 2, c.pares.size()); ++j) {
                const double x = izq + 14 + (j - i) * (mitad + 8);
                Pieza p = texto(QRectF(x, y, mitad, 18), c.pares[j].etiqueta + QStringLiteral(": ") + c.pares[j].texto,
                                t.scheme.onSurfaceVariant, Pieza::Fuente::cuerpoChico);
                p.tamano = 11;
                dentro << p;
            }
            y += 20;
        }
        // Adds a section's header bar and its touch area at the current y, then moves y past it by
        // 6 + 32 = 38. It changes y, dentro and l by reference, so the order of calls is the order
        // on screen, and the section's content must follow its call directly.
        const auto seccion = [&](const QString &titulo, const QString &ico, QColor color, const QString &clave, bool open) {
            y += 6;
            const QRectF r(izq + 14, y, interior, 32);
            dentro << caja(r, conAlfa(color, 0.08), conAlfa(color, 0.28), 8);
            dentro << icono(QRectF(r.left() + 10, r.top() + 8, 16, 16), ico, color);
            dentro << texto(QRectF(r.left() + 32, r.top(), r.width() - 64, 32), titulo, color, Pieza::Fuente::meta, 700);
            dentro << chevron(QRectF(r.right() - 28, r.top() + 7, 18, 18), color, open, clave);
            l.toques << ReportesToque{r, clave};
            y += 32;
        };
        if (m_entrada.verPagos) {
            const bool open = m_expandidos.contains(pagosKey(g.idGasto));
            seccion(QStringLiteral("Pagos · ") + QString::number(g.pagos.size()), QStringLiteral("payments"), kPago,
                    pagosKey(g.idGasto), open);
            if (open) {
                y += 6;
                // The payments section appears even with no payments, and this line says so when
                // it is opened. The voucher section further down is left out when there are none.
                if (g.pagos.isEmpty()) {
                    dentro << texto(QRectF(izq + 22, y, interior, 18), QStringLiteral("Sin pago"), t.scheme.onSurfaceVariant,
                                    Pieza::Fuente::cuerpoChico);
                    y += 20;
                }
                for (qsizetype i = 0; i < g.pagos.size(); ++i) {
                    const PagoTrazabilidad &p = g.pagos[i];
                    const QList<reportes_servicios_vista::ParCampo> campos = rev::camposCardPago(p, m_entrada.tokens);
                    // The added 1 rounds an odd count up to a full row: five fields take three
                    // rows, so 34 + 54 + 8 = 96. The fields start 32 below the top, and the height
                    // has to be known first because the box goes in before its content.
                    const double alto = 34 + 18 * ((campos.size() + 1) / 2) + 8;
                    const QRectF r(izq + 22, y, interior - 8, alto);
                    dentro << caja(r, t.scheme.surface, conAlfa(t.scheme.outlineVariant, 0.5), 10);
                    dentro << relleno(QRectF(r.left(), r.top() + 4, 3, alto - 8), conAlfa(kPago, 0.55), Pieza::Tipo::barra);
                    dentro << texto(QRectF(r.left() + 14, r.top() + 6, r.width() - 150, 22),
                                    QStringLiteral("Pago ") + QString::number(i + 1), t.scheme.onSurface,
                                    Pieza::Fuente::meta, 700);
                    // The amount is drawn only when its column is among those chosen, as in the
                    // table.
                    if (m_entrada.tokens.contains(QStringLiteral("pagos.monto"))) {
                        Pieza m = texto(QRectF(r.right() - 140, r.top() + 6, 126, 22),
                                        reportes_celdas::dinero(p.montoAplicado, p.moneda), kPago,
                                        Pieza::Fuente::tituloTarjeta, 700, Qt::AlignRight | Qt::AlignVCenter);
                        m.tamano = 14;
                        dentro << m;
                    }
                    // The 36 is the 14 of margin on both sides and the 8 between the halves: a box
                    // of 344 gives halves of 154. Even fields go left, odd ones right.
                    const double half = (r.width() - 36) / 2;
                    for (qsizetype k = 0; k < campos.size(); ++k) {
                        Pieza f = texto(QRectF(r.left() + 14 + (k % 2) * (half + 8), r.top() + 32 + (k / 2) * 18, half, 18),
                                        campos[k].etiqueta + QStringLiteral(": ") + campos[k].texto,
                                        t.scheme.onSurfaceVariant, Pieza::Fuente::cuerpoChico);
                        f.tamano = 11;
                        dentro << f;
                    }
                    y += alto + 6;
                }
            }
        }
        if (rev::verCpeVista(m_entrada) && !g.comprobantes.isEmpty()) {
            // The card opens its vouchers with gastoKey, not cpesKey, which belongs to the table's
            // inner panel.
            const bool open = m_expandidos.contains(gastoKey(g.idGasto));
            seccion(QStringLiteral("Comprobantes · ") + QString::number(g.comprobantes.size()),
                    QStringLiteral("receipt_long"), kCpe, gastoKey(g.idGasto), open);
            if (open) {
                y += 6;
                for (const ComprobanteTrazabilidad *cp : rev::cpesEnOrden(g)) {
                    const reportes_servicios_vista::ContenidoCardCpe cc =
                        reportes_servicios_vista::contenidoCardCpe(*cp, m_entrada.tokens);
                    // A state adds 24 for its chip, which runs from 52 to 74 and leaves 6 below it
                    // in a box of 80.
                    const double alto = 56 + (cc.estado ? 24 : 0);
                    const QRectF r(izq + 26, y, interior - 12, alto);
                    dentro << caja(r, t.scheme.surface, conAlfa(t.scheme.outlineVariant, 0.5), 10);
                    dentro << relleno(QRectF(r.left(), r.top() + 4, 3, alto - 8), conAlfa(kCpe, 0.55), Pieza::Tipo::barra);
                    dentro << icono(QRectF(r.left() + 12, r.top() + 10, 20, 20), QStringLiteral("receipt_long"),
                                    conAlfa(kCpe, 0.8));
                    const double mw = cc.monto ? 120 : 0;
                    dentro << texto(QRectF(r.left() + 40, r.top() + 6, r.width() - 60 - mw, 20), cc.titulo,
                                    t.scheme.onSurface, Pieza::Fuente::tituloTarjeta, 700);
                    if (!cc.subtitulo.isEmpty())
                        dentro << texto(QRectF(r.left() + 40, r.top() + 28, r.width() - 60 - mw, 18), cc.subtitulo,
                                        t.scheme.onSurfaceVariant, Pieza::Fuente::cuerpoChico);
                    if (cc.monto)
                        dentro << texto(QRectF(r.right() - 12 - mw, r.top() + 6, mw, 20), *cc.monto, t.scheme.onSurface,
                                        Pieza::Fuente::tituloTarjeta, 800, Qt::AlignRight | Qt::AlignVCenter);
                    if (cc.estado) {
                        Pieza chip;
                        chip.tipo = Pieza::Tipo::chip;
                        chip.r = QRectF(r.left() + 40, r.top() + 52, r.width() - 52, 22);
                        chip.textos << *cc.estado;
                        chip.iconos << QStringLiteral("flag");
                        chip.colores << m_colores.parcial;
                        dentro << chip;
                    }
                    y += alto + 6;
                }
            }
        }
    }
    y += 10;
    // The frame goes in ahead of the content and would cover it if it were added after. Its height
    // includes the 10 of padding just added.
    l.piezas << caja(QRectF(izq, 0, der - izq, y), t.scheme.surfaceContainerLow, conAlfa(t.scheme.outlineVariant, 0.6), 14);
    l.piezas << dentro;
    // The 8 below the frame is the gap to the next card. A closed card with no chips is 72 high
    // and takes 80; chips add 28.
    l.alto = int(y) + 8;
    l.ancho = ancho;
    return l;
}

void EventualesJerarquiaView::pintarCabecera(QPainter &p)
{
    const KorvanThemeData &t = m_tema;
    // The titles move left by the scroll distance: at 100, the first column starts at -60.
    const int dx = -m_lista->horizontalScrollBar()->value();
    p.fillRect(m_cabecera->rect(), t.scheme.surfaceContainerHigh);
    double x = dx + 40;
    const QFont f = reportes_pintura::fuente(t, Pieza::Fuente::etiquetaChica, 700, 0, false, 0.3);
    p.setFont(f);
    p.setPen(t.scheme.onSurface);
    const QFontMetrics fm(f);
    for (const QString &k : rev::columnasGastoPago(m_entrada)) {
        const int cw = rev::anchoCol(k);
        const QRectF r(x + 6, 0, cw - 12, 40);
        const Qt::Alignment al = (k.endsWith(QLatin1String(".monto")) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // Long titles are cut to the cell's width with an ellipsis, measured in the same font that
        // draws them.
        p.drawText(r, al, fm.elidedText(rev::cabecera(k), Qt::ElideRight, int(r.width())));
        x += cw;
    }
    p.fillRect(QRect(0, 39, m_cabecera->width(), 1), t.scheme.outlineVariant);
}

bool EventualesJerarquiaView::eventFilter(QObject *watched, QEvent *event)
{
    // The header is a plain widget with no paint method of its own, so its paint event is taken
    // here; returning true ends its handling.
    if (watched == m_cabecera && event->type() == QEvent::Paint) {
        QPainter p(m_cabecera);
        pintarCabecera(p);
        return true;
    }
    // Card widths follow the viewport, so a resize makes them stale. Table rows take their width
    // from the columns and keep their layouts. The event still goes on to the viewport.
    if (watched == m_lista->viewport() && event->type() == QEvent::Resize && !m_entrada.vistaTabla)
        m_layouts.clear();
    return QWidget::eventFilter(watched, event);
}
