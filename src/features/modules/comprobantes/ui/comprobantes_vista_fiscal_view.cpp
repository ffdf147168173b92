/*
 * Shows vouchers as cards in a scrolling grid, grouped by payment in mode 3 and one card per
 * document in other modes. The view's mostrar asks the model for the list and hands the grid a
 * count and a function that builds card i; the grid calls it row by row as scrolling nears the end
 * of what is built. Thumbnails ask the shared cache for their picture once the grid finds them in
 * the viewport. A tap on a payment header flips its key in the model's expanded set and rebuilds
 * the grid, so taps run after the mouse event has finished.
 */
#include "features/modules/comprobantes/ui/comprobantes_vista_fiscal_view.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/comprobantes/controllers/comprobantes_agrupacion.h"
#include "features/modules/comprobantes/controllers/comprobantes_fila_estado.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "features/modules/comprobantes/controllers/comprobantes_vista_fiscal.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_text_label.h"
#include "widgets/module_list_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using comprobantes_fila_estado::Tono;
namespace vf = comprobantes_vista_fiscal;

namespace {

// Shown where a value is missing. It is also compared against, so a reference that already arrives
// as this dash counts as absent.
const QString kNada = QStringLiteral("—");
const QString kTag = QStringLiteral("[ComprobantesVistaFiscal]");

// Whether the voucher has a file to show: its own answers at once; only
// without one are the vouchers linked to it walked.
bool tieneCandidatos(const ComprobantesListadoModel &m, const QJsonObject &c)
{
    return idArchivoDesdeComprobanteMapCanonico(c).has_value() || !ComprobantesMiniaturas::candidatos(m, c).isEmpty();
}


// The voucher's currency code, trimmed and upper-cased: " usd" gives "USD". A missing, blank or
// non-text value gives "PEN".
QString moneda(const QJsonObject &c)
{
    const QString m = c.value(QStringLiteral("moneda")).toString().trimmed().toUpper();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

// The issue date as the app writes dates. A blank value goes to the formatter as no date rather
// than as an empty string to parse.
QString fechaEmision(const QJsonObject &c)
{
    const QString f = c.value(QStringLiteral("fecha_emision")).toString().trimmed();
    return formatAppDateFromIsoString(f.isEmpty() ? std::nullopt : std::optional<QString>(f));
}

// Serie and number, else the operation's document reference, else
// `sinDocumento` or the type ("—" without one).
QString tituloComprobante(const QJsonObject &c, const QString &referencia, const QString &sinDocumento = {})
{
    // The candidates are tried from most to least specific, and the first one with text returns.
    const QString doc = comprobantes_listado::serieNumeroDocComprobante(c);
    if (!doc.isEmpty())
        return doc;
    const QString ref = referencia.trimmed();
    // A dash is a filled string but names no document. With reference "—" and sinDocumento
    // "Comprobante", the title is "Comprobante".
    if (!ref.isEmpty() && ref != kNada)
        return ref;
    if (!sinDocumento.isEmpty())
        return sinDocumento;
    const QString tipo = c.value(QStringLiteral("tipo")).toString().trimmed();
    return tipo.isEmpty() ? kNada : tipo;
}

// A tone with a fixed colour gives the same one in either theme. The others are read from the
// widget's current theme, and a tone without its own case takes the pending colour.
QColor colorTono(const QWidget *w, Tono tono)
{
    if (const std::optional<facets::Argb> fijo = comprobantes_fila_estado::argbFijo(tono))
        return QColor::fromRgba(*fijo);
    const KorvanColorScheme &s = KorvanTheme::of(w).scheme;
    switch (tono) {
    case Tono::errorTema:
        return s.error;
    case Tono::neutroTablaTema:
        return s.onSurfaceVariant;
    default:
        return KorvanTheme::statusPendingBase(w);
    }
}

// A small rounded chip: the tone's colour faint behind its text.
class ChipFiscal : public QWidget
{
public:
    ChipFiscal(QString texto, Tono tono, QString ayuda, QWidget *parent)
        : QWidget(parent)
        , m_texto(std::move(texto))
        , m_tono(tono)
    {
        setObjectName(QStringLiteral("comprobantesFiscalChip"));
        setToolTip(ayuda);
        // Fixed in both directions, so a layout keeps the chip at its sizeHint instead of
        // stretching the coloured shape along the row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString texto() const { return m_texto; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(fuente());
        // Leaves 8 px at each side and 3 px above and below, since paintEvent centres the text in
        // the whole rect. A text 40 wide and 14 high gives a chip of 56 by 20.
        return {fm.horizontalAdvance(m_texto) + 16, fm.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = colorTono(this, m_tono);
        QColor fondo = color;
        // The tone colours just the background, and the text stays onSurface to remain readable.
        // Dark themes need a stronger tint for the tone to be noticed.
        fondo.setAlphaF(KorvanTheme::of(this).dark ? 0.24 : 0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setFont(fuente());
        p.setPen(KorvanTheme::of(this).scheme.onSurface);
        p.drawText(rect(), Qt::AlignCenter, m_texto);
    }

private:
    // Shared by sizeHint and paintEvent: the chip is measured with the font it is drawn in, and a
    // change to one alone would cut or misplace the text.
    QFont fuente() const
    {
        QFont f = font();
        // A font of 10 points gives 8.5, and one of 8 points gives 7 instead of 6.8. A font sized
        // in pixels reports -1 as its point size, which the minimum also turns into 7.
        f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.85));
        f.setWeight(QFont::DemiBold);
        return f;
    }

    QString m_texto;
    Tono m_tono;
};

// One line of text that is elided when it does not fit. The style is passed as a function of the
// widget, so colours come from the theme in force when it is called, not from the one present at
// construction. The parent owns the label.
ElidedTextLabel *linea(const QString &texto, int peso, bool secundaria, QWidget *parent, bool pequena = false)
{
    auto *l = new ElidedTextLabel(
        texto,
        [peso, secundaria, pequena](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            const KorvanTextStyle base = pequena ? t.text.bodySmall : t.text.bodyMedium;
            return base.withWeight(peso).withColor(secundaria ? t.scheme.onSurfaceVariant : t.scheme.onSurface);
        },
        parent);
    // The whole text where the line has to cut it.
    l->setToolTip(texto);
    return l;
}

// A wrapped paragraph limited to a number of lines by its maximum height; text past that height is
// cut off without an ellipsis.
QLabel *parrafo(const QString &texto, int lineas, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    // Names and descriptions come from data, so characters such as "<" must show as typed instead
    // of being taken for rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    followKorvanTheme(l, [l, lineas] {
        const KorvanThemeData t = KorvanTheme::of(l);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(l);
        // Must follow applyTo, because the line height depends on the font it sets. With a line
        // spacing of 16 and two lines, the limit is 34. It is worked out again whenever the theme
        // callback runs.
        l->setMaximumHeight(l->fontMetrics().lineSpacing() * lineas + 2);
    });
    return l;
}

QFrame *divisor(QWidget *parent)
{
    auto *d = new QFrame(parent);
    d->setFixedHeight(1);
    followKorvanTheme(d, [d] {
        QPalette pal = d->palette();
        // Without this the Window colour set below would not be painted, and the line would be
        // invisible.
        d->setAutoFillBackground(true);
        pal.setColor(QPalette::Window, korvan_color::withAlpha(KorvanTheme::of(d).scheme.outlineVariant, 0.7));
        d->setPalette(pal);
    });
    return d;
}

// A small section heading, such as the ones above a card's expense rows, in the muted colour of
// the theme.
QLabel *titulo(const QString &texto, int peso, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    l->setTextFormat(Qt::PlainText);
    followKorvanTheme(l, [l, peso] {
        const KorvanThemeData t = KorvanTheme::of(l);
        t.text.labelMedium.withWeight(peso).withColor(t.scheme.onSurfaceVariant).applyTo(l);
    });
    return l;
}

// An amount, aligned right so that the figures of stacked rows end at the same edge. The primary
// colour marks the amounts of the summary rows, while headers use the normal text colour.
QLabel *monto(const QString &texto, bool primario, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    l->setObjectName(QStringLiteral("comprobantesFiscalMonto"));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    followKorvanTheme(l, [l, primario] {
        const KorvanThemeData t = KorvanTheme::of(l);
        t.text.titleSmall.withWeight(700).withColor(primario ? t.scheme.primary : t.scheme.onSurface).applyTo(l);
    });
    return l;
}

// A header that answers a tap on itself (a thumbnail inside keeps its own).
class CabeceraTap : public QWidget
{
public:
    CabeceraTap(std::function<void()> alPulsar, QWidget *parent) : QWidget(parent), m_alPulsar(std::move(alPulsar))
    {
        setObjectName(QStringLiteral("comprobantesFiscalCabecera"));
        // With an empty callback the header keeps the normal cursor and lets the release go on to
        // the base class, so it neither looks nor acts tappable.
        if (m_alPulsar)
            setCursor(Qt::PointingHandCursor);
    }
    // Runs the callback at once, inside the caller's stack, whereas a mouse tap waits for the next
    // event-loop turn. A caller must therefore expect this header to be deleted by the time it
    // returns.
    void pulsar()
    {
        if (m_alPulsar)
            m_alPulsar();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release outside the header cancels the tap, as with a button. The timer below has this
        // widget as its context, so a tap still waiting when the header is deleted is dropped.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_alPulsar) {
            e->accept();
            // After the event, on a copy: the tap may rebuild the card holding this header.
            QTimer::singleShot(0, this, [f = m_alPulsar] { f(); });
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }

private:
    std::function<void()> m_alPulsar;
};

// Wraps a card's content in the app's list card. The margins are zero because each content layout
// brings its own, 14 at the sides, 12 above and 10 below.
QWidget *tarjeta(QWidget *contenido, QWidget *parent)
{
    auto *card = KorvanListViews::moduleListCard(parent, contenido, QMargins(0, 0, 0, 0));
    card->setObjectName(QStringLiteral("comprobantesFiscalTarjeta"));
    return card;
}

// The trailing column of a card's header: the amount, the thumbnail under it.
QWidget *columnaDerecha(const QString &importe, QWidget *miniatura, QWidget *parent)
{
    auto *col = new QWidget(parent);
    auto *l = new QVBoxLayout(col);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(monto(importe, false, col), 0, Qt::AlignRight);
    if (miniatura) {
        // The thumbnail was created with the header as its parent; it moves here so that it lives
        // and is placed with the column. A null thumbnail leaves the amount alone.
        miniatura->setParent(col);
        l->addWidget(miniatura, 0, Qt::AlignRight);
    }
    // Takes the height left over, keeping the amount and thumbnail at the top when the left column
    // is taller.
    l->addStretch(1);
    return col;
}

} // namespace

// ---- ComprobantesMiniaturaFiscal

ComprobantesMiniaturaFiscal::ComprobantesMiniaturaFiscal(ComprobantesMiniaturas &cache, QString clave,
                                                         std::optional<qint64> propio, Candidatos candidatos,
                                                         std::function<void()> alPulsar, QWidget *parent)
    : QWidget(parent)
    , m_cache(&cache)
    , m_clave(std::move(clave))
    , m_propio(propio)
    , m_candidatos(std::move(candidatos))
    , m_alPulsar(std::move(alPulsar))
    , m_anillo(new CircularProgressIndicator(18, 2.0, this))
{
    setObjectName(QStringLiteral("comprobantesFiscalMiniatura"));
    setFixedSize(48, 58);
    setCursor(Qt::PointingHandCursor);
    // Centres the 18 px ring in the 48 by 58 box, at (15, 20).
    m_anillo->move((48 - 18) / 2, (58 - 18) / 2);
    // A load already known shows at once; nothing starts before it is in view.
    if (const std::optional<ComprobantesMiniaturas::Miniatura> m = cache.estado(m_clave)) {
        // Marked as asked, so enVista makes no second request while the cache still holds this
        // key.
        m_pedida = true;
        mostrar(*m);
    }
    // The cache's signal serves all thumbnails, so each one filters by its own key. A signal for a
    // key the cache no longer holds clears the asked flag, and the next enVista requests it again;
    // meanwhile the last picture stays on screen.
    connect(&cache, &ComprobantesMiniaturas::lista, this, [this](const QString &clave) {
        if (clave != m_clave || !m_cache)
            return;
        if (const std::optional<ComprobantesMiniaturas::Miniatura> m = m_cache->estado(m_clave))
            mostrar(*m);
        else
            m_pedida = false;
    });
}

// Called by the grid when this thumbnail crosses the viewport, possibly many times. The work is
// done once: the first call counts the group's documents and requests the picture, and later ones
// return early while the cache knows the key.
void ComprobantesMiniaturaFiscal::enVista()
{
    if (m_documentos) {
        const int n = m_documentos();
        // Emptied after its single use, so scrolling the card in and out does not count the
        // documents again.
        m_documentos = {};
        setToolTip(comprobantes_vista_fiscal::tooltipMiniaturaGrupo(n));
        setInsignia(comprobantes_vista_fiscal::insigniaMiniaturaGrupo(n));
    }
    if (!m_cache)
        return;
    // After a reload emptied the cache, a card still shown asks again.
    if (m_pedida && m_cache->estado(m_clave))
        return;
    m_pedida = true;
    // Another card with the same key may have loaded it already; its state is then shown without a
    // new request.
    if (const std::optional<ComprobantesMiniaturas::Miniatura> m = m_cache->estado(m_clave)) {
        mostrar(*m);
        return;
    }
    // The request returns the state to draw right now, and later changes arrive through the lista
    // signal. The candidates function goes along unevaluated, so searching linked vouchers costs
    // nothing before this point.
    mostrar(m_cache->pedir(m_clave, m_propio, m_candidatos));
}

// Stores the counting function for enVista, because counting walks the documents of the whole
// group. Until then the tooltip is the one for a single document and no badge is set.
void ComprobantesMiniaturaFiscal::setDocumentosGrupo(Documentos documentos)
{
    m_documentos = std::move(documentos);
    setToolTip(comprobantes_vista_fiscal::tooltipMiniaturaGrupo(1));
}

// The number on the corner badge; nullopt removes it.
void ComprobantesMiniaturaFiscal::setInsignia(std::optional<int> n)
{
    m_insignia = n;
    update();
}

// Keeps a copy of the state for paintEvent and shows the ring just while loading. It serves for
// the first state as well as for each later change.
void ComprobantesMiniaturaFiscal::mostrar(const ComprobantesMiniaturas::Miniatura &m)
{
    m_estado = m;
    m_anillo->setVisible(m.estado == ComprobantesMiniaturas::Estado::cargando);
    update();
}

void ComprobantesMiniaturaFiscal::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset centres the 1 px border on pixel centres, so it stays sharp and is not
    // cut at the widget's edge. The inner box measures 47 by 57.
    const QRectF caja = QRectF(0, 0, 48, 58).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath forma;
    forma.addRoundedRect(caja, 8, 8);
    p.setPen(QPen(korvan_color::withAlpha(t.scheme.outlineVariant, 0.9), 1));
    p.setBrush(t.scheme.surfaceContainerLow);
    p.drawPath(forma);
    if (m_estado.estado == ComprobantesMiniaturas::Estado::imagen && !m_estado.imagen.isNull()) {
        p.save();
        p.setClipPath(forma);
        const QImage &img = m_estado.imagen;
        // The larger ratio makes the image cover the box, and the clip hides what sticks out. An
        // image of 100 by 200 gives ratios 0.47 and 0.285; at 0.47 it becomes 47 by 94 and loses
        // 18.5 above and below. The null check before this keeps the divisors above zero.
        const double escala = std::max(caja.width() / img.width(), caja.height() / img.height());
        const QSizeF tam(img.width() * escala, img.height() * escala);
        p.drawImage(QRectF(caja.center().x() - tam.width() / 2, caja.center().y() - tam.height() / 2, tam.width(),
                           tam.height()),
                    img);
        p.restore();
    } else if (m_estado.estado == ComprobantesMiniaturas::Estado::icono) {
        // A 24 px icon centred in 48 by 58, hence x 12 and y 17. In the remaining states just the
        // frame is drawn, with the ring over it while loading.
        MaterialIcons::paint(&p, QRectF(12, 17, 24, 24), QStringLiteral("picture_as_pdf"),
                             QColor::fromRgba(0xFF22C55E));
    }
    if (m_insignia) {
        const QString n = QString::number(*m_insignia);
        QFont f = font();
        f.setPointSizeF(std::max(6.5, f.pointSizeF() * 0.75));
        f.setWeight(QFont::Bold);
        const QFontMetrics fm(f);
        // A single digit gets the minimum width of 16, which with a radius of 8 makes a circle.
        // Wider numbers grow to the left, as the badge is anchored to the right edge: a text 14
        // wide gives a badge of 22 starting at x 26.
        const int ancho = std::max(16, fm.horizontalAdvance(n) + 8);
        const QRectF badge(48 - ancho, 0, ancho, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.primary);
        p.drawRoundedRect(badge, 8, 8);
        p.setFont(f);
        p.setPen(t.scheme.onPrimary);
        p.drawText(badge, Qt::AlignCenter, n);
    }
}

void ComprobantesMiniaturaFiscal::mouseReleaseEvent(QMouseEvent *e)
{
    // Its own tap: the header around it does not see it.
    e->accept();
    // Deferred and on a copy, for the same reason as in CabeceraTap: the callback may lead to this
    // widget being deleted.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_alPulsar)
        QTimer::singleShot(0, this, [f = m_alPulsar] { f(); });
}

// ---- ComprobantesGridFiscal

namespace {

// 12 at the sides, 4 above the first row, 80 under the last for the floating button.
constexpr int kGridLado = 12;
constexpr int kGridArriba = 4;
constexpr int kGridAbajo = 80;
// Used between the rows of a page and also between pages, so the seam between two pages looks like
// any other gap.
constexpr int kGridEspacio = 10;

} // namespace

ComprobantesGridFiscal::ComprobantesGridFiscal(QWidget *parent)
    : QScrollArea(parent)
    , m_contenido(new QWidget(this))
{
    setObjectName(QStringLiteral("comprobantesFiscalGrid"));
    setFrameShape(QFrame::NoFrame);
    // The pages are placed by hand at their measured heights: a layout over
    // them would measure every built page again on each page added.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_contenido->setObjectName(QStringLiteral("comprobantesFiscalGridContenido"));
    setWidget(m_contenido);
    // Neither the viewport nor the content paints a background, so what lies behind the grid shows
    // between the cards.
    viewport()->setAutoFillBackground(false);
    m_contenido->setAutoFillBackground(false);
    // Scrolling drives the lazy building: rows are added first, and the thumbnails that came into
    // view are then asked for.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        completar();
        pedirMiniaturasEnVista();
    });
}

// The viewport less 12 at each side: 380 gives 356. Held at zero for a viewport narrower than the
// margins, as before the first layout.
int ComprobantesGridFiscal::anchoPaginas() const
{
    return std::max(0, viewport()->width() - 2 * kGridLado);
}

// Puts a page at height y and returns its bottom edge, from which the caller places the next one.
// Wrapped paragraphs make a page's height depend on its width, so heightForWidth is preferred over
// the size hint.
int ComprobantesGridFiscal::colocarPagina(QWidget *pagina, int y) const
{
    const int ancho = anchoPaginas();
    const int alto = pagina->hasHeightForWidth() ? pagina->heightForWidth(ancho) : pagina->sizeHint().height();
    pagina->setGeometry(kGridLado, y, ancho, alto);
    return y + alto;
}

// The scroll range follows from this size: the last page's end plus the free band below it, and at
// least the viewport, so a short list still fills the area. It must run after each change of
// m_finPaginas.
void ComprobantesGridFiscal::ajustarContenido()
{
    m_contenido->resize(viewport()->width(), std::max(m_finPaginas + kGridAbajo, viewport()->height()));
}

void ComprobantesGridFiscal::recolocar()
{
    // A new width measures every page again; a page added measures only itself.
    int y = kGridArriba;
    // The first page starts at 4 and each later one 10 below the previous. Pages of 300 and 200
    // take 4 to 304 and 314 to 514, which leaves m_finPaginas at 514.
    for (int i = 0; i < m_paginas.size(); ++i)
        y = colocarPagina(m_paginas.at(i), i == 0 ? y : y + kGridEspacio);
    m_finPaginas = m_paginas.isEmpty() ? kGridArriba : y;
    // Remembered so that viewportEvent can tell a change of width from a change of height alone,
    // which needs no measuring.
    m_anchoColocado = viewport()->width();
    ajustarContenido();
}

bool ComprobantesGridFiscal::viewportEvent(QEvent *event)
{
    // Watches the viewport and not the widget, because the vertical bar appearing or leaving also
    // changes the width available to the pages.
    if (event->type() == QEvent::Resize && viewport()->width() != m_anchoColocado)
        recolocar();
    return QScrollArea::viewportEvent(event);
}

// Rows needed, rounded up: 7 cards in 3 columns make (7 + 2) / 3 = 3 rows. Zero columns give no
// rows instead of a division by zero.
int ComprobantesGridFiscal::filas() const
{
    return m_columnas <= 0 ? 0 : (m_cantidad + m_columnas - 1) / m_columnas;
}

// Replaces the whole content. The constructor function is kept and called later while scrolling,
// so it must own the data it reads; the callers capture their lists by value.
void ComprobantesGridFiscal::mostrar(int cantidad, int columnas, Constructor constructor, int extraBajoTarjeta)
{
    // Read before the pages are deleted, because shrinking the content would pull the scroll bar
    // back.
    const int antes = verticalScrollBar()->value();
    // Deletes the cards at once, including the one that was tapped. This is why headers and
    // thumbnails run their callbacks after the mouse event.
    qDeleteAll(m_paginas);
    m_paginas.clear();
    m_finPaginas = kGridArriba;
    m_tarjetas.clear();
    m_cantidad = cantidad;
    m_columnas = std::max(1, columnas);
    m_constructor = std::move(constructor);
    // The extra space under a card applies with two or more columns; a single column has just the
    // normal row gap.
    m_extra = m_columnas > 1 ? extraBajoTarjeta : 0;
    m_construidas = 0;
    m_alto = 0;
    // A rebuild keeps the place it was scrolled to.
    construirHasta(antes + std::max(viewport()->height(), 600) * 2);
    // Needed again here because construirHasta returns early with no rows to build. It must also
    // come before setValue, which clamps to the current range: on a content still too short the
    // old position would be lost.
    ajustarContenido();
    verticalScrollBar()->setValue(antes);
    pedirMiniaturasEnVista();
}

// Builds rows until their summed height reaches alto or the rows run out, so it may overshoot by
// part of a row. m_alto adds up size hints and serves just to decide when to stop; the real
// positions come from colocarPagina.
void ComprobantesGridFiscal::construirHasta(int alto)
{
    if (m_construidas >= filas() || m_alto >= alto)
        return;
    // The new rows go in one page widget shown once: showing each row on its
    // own would lay the whole grid out again for every one of them.
    auto *pagina = new QWidget(m_contenido);
    pagina->setObjectName(QStringLiteral("comprobantesFiscalPagina"));
    auto *l = new QVBoxLayout(pagina);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(kGridEspacio);
    while (m_construidas < filas() && m_alto < alto)
        construirFila(pagina, l);
    // A child created after its parent was shown stays hidden until it is shown itself. The rows
    // inside appear with it.
    pagina->show();
    // Continues from the end of the last page, so earlier pages are neither moved nor measured.
    m_finPaginas = colocarPagina(pagina, m_paginas.isEmpty() ? kGridArriba : m_finPaginas + kGridEspacio);
    m_paginas << pagina;
    ajustarContenido();
}

void ComprobantesGridFiscal::construirFila(QWidget *pagina, QVBoxLayout *filas)
{
    const int r = m_construidas;
    auto *fila = new QWidget(pagina);
    fila->setObjectName(QStringLiteral("comprobantesFiscalFila"));
    auto *l = new QHBoxLayout(fila);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    for (int c = 0; c < m_columnas; ++c) {
        // Cards run left to right and then down: with 3 columns, row 2 and column 1 hold card 7,
        // counting from zero.
        const int i = r * m_columnas + c;
        auto *celda = new QWidget(fila);
        auto *cl = new QVBoxLayout(celda);
        cl->setContentsMargins(0, 0, 0, m_extra);
        cl->setSpacing(0);
        // Cells past the last card stay empty, so the columns keep their widths.
        if (i < m_cantidad) {
            QWidget *card = m_constructor(i, celda);
            cl->addWidget(card);
            m_tarjetas << card;
        }
        cl->addStretch(1);
        // Ignoring the width hint makes the equal stretch factors decide alone, so a long title
        // cannot make its column wider than the others.
        celda->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Cards keep their own height; without the alignment, one beside an expanded card would be
        // stretched to match it.
        l->addWidget(celda, 1, Qt::AlignTop);
    }
    filas->addWidget(fila);
    // The gap is counted with each row, so the total stays comparable with a scroll position.
    m_alto += fila->sizeHint().height() + kGridEspacio;
    ++m_construidas;
}

// Keeps the built rows ahead of the scroll position by two viewport heights. With a viewport of
// 800 scrolled to 1000 the target is 2600, one screen past the visible end at 1800. The floor of
// 600 gives a small or not yet sized viewport a useful first batch.
void ComprobantesGridFiscal::completar()
{
    construirHasta(verticalScrollBar()->value() + std::max(viewport()->height(), 600) * 2);
}

void ComprobantesGridFiscal::pedirMiniaturasEnVista()
{
    // Once per event-loop turn, after the layout placed the new rows.
    if (m_pedidaPendiente)
        return;
    // Scrolling, resizing and showing may each ask within the same turn; the flag merges them into
    // one pass over the thumbnails.
    m_pedidaPendiente = true;
    QTimer::singleShot(0, this, [this] {
        m_pedidaPendiente = false;
        // Nothing is loaded for a hidden grid. Its showEvent asks again, so the dropped request is
        // not lost.
        if (!isVisible())
            return;
        const QRect vista = viewport()->rect();
        for (ComprobantesMiniaturaFiscal *m : m_contenido->findChildren<ComprobantesMiniaturaFiscal *>()) {
            if (!m->isVisibleTo(m_contenido))
                continue;
            // Both rects must be in viewport coordinates; the mapping already includes the scroll
            // offset.
            const QRect r(m->mapTo(viewport(), QPoint(0, 0)), m->size());
            if (r.intersects(vista))
                m->enVista();
        }
    });
}

void ComprobantesGridFiscal::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A taller viewport can show rows that are not built yet, and no scroll event would announce
    // them.
    completar();
    pedirMiniaturasEnVista();
}

void ComprobantesGridFiscal::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    completar();
    pedirMiniaturasEnVista();
}

// ---- ComprobantesVistaFiscalView

ComprobantesVistaFiscalView::ComprobantesVistaFiscalView(ComprobantesListadoModel &model,
                                                         ComprobantesMiniaturas &miniaturas,
                                                         comprobantes_textos::DescargaArchivo descarga,
                                                         Acciones acciones, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_miniaturas(&miniaturas)
    , m_descarga(std::move(descarga))
    , m_acciones(std::move(acciones))
    , m_pila(new QStackedWidget(this))
    , m_grid(new ComprobantesGridFiscal(m_pila))
    , m_vacioArea(new QScrollArea(m_pila))
    , m_vacio(new QLabel(vf::kSinComprobantesRendidos))
{
    setObjectName(QStringLiteral("comprobantesVistaFiscal"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_pila);
    // Nothing to show: one block 280 high that still scrolls.
    m_vacio->setObjectName(QStringLiteral("comprobantesVistaFiscalVacio"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setWordWrap(true);
    m_vacio->setFixedHeight(280);
    // The label was created without a parent, and its style is applied again whenever the theme
    // callback runs. The setWidget call below hands the label to the scroll area.
    followKorvanTheme(m_vacio, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_vacio);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(m_vacio);
    });
    m_vacioArea->setFrameShape(QFrame::NoFrame);
    m_vacioArea->setWidgetResizable(true);
    m_vacioArea->setWidget(m_vacio);
    m_vacioArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The stack holds the grid and the empty notice, and mostrar chooses between them. The first
    // one added is current until then.
    m_pila->addWidget(m_grid);
    m_pila->addWidget(m_vacioArea);
}

bool ComprobantesVistaFiscalView::muestraVacio() const
{
    return m_pila->currentWidget() == m_vacioArea;
}

// Columns depend on the window's width, or on the width the caller supplies, and not on this
// widget's own, so a side panel beside the view does not by itself change the layout.
int ComprobantesVistaFiscalView::columnas() const
{
    const int ancho = m_acciones.anchoVentana ? m_acciones.anchoVentana() : window()->width();
    return vf::columnasPorAncho(ancho);
}

void ComprobantesVistaFiscalView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds when the number of columns changes. Within the same number, the grid just measures
    // its pages again, which keeps the cards alive.
    if (columnas() != m_columnasVistas)
        mostrar(m_modo);
}

// Rebuilds the view from the model's current data. Both the column count and the mode are stored
// first, as resizeEvent compares one and repeats the other.
void ComprobantesVistaFiscalView::mostrar(int modo)
{
    m_modo = modo;
    m_columnasVistas = columnas();
    if (modo == 3) {
        // The groups are copied into the card function below, because the grid calls it long after
        // this method has returned.
        const ComprobantesListadoModel::GruposFilas grupos = m_model.gruposComprobantesFiscalesPorPagoOrdenados();
        m_pila->setCurrentWidget(grupos.isEmpty() ? static_cast<QWidget *>(m_vacioArea) : m_grid);
        // Called for an empty list too, so that cards of the previous content are deleted. The
        // last argument adds 10 px under each card when there are several columns.
        m_grid->mostrar(
            grupos.size(), m_columnasVistas,
            [this, grupos](int i, QWidget *p) { return tarjetaPago(grupos.at(i).first, grupos.at(i).second, p); }, 10);
        return;
    }
    // The helper object is a temporary over the model; the list it returns is what the card
    // function keeps.
    const QList<QJsonObject> mapas = ComprobantesVistaFiscal(m_model).comprobantesPorDocumento();
    m_pila->setCurrentWidget(mapas.isEmpty() ? static_cast<QWidget *>(m_vacioArea) : m_grid);
    m_grid->mostrar(mapas.size(), m_columnasVistas,
                    [this, mapas](int i, QWidget *p) { return tarjetaComprobante(mapas.at(i), p); });
}

// Expanded keys live in the model and not in the cards, so they survive the rebuild that follows.
// The grid restores the scroll position, and the card opens where it was tapped.
void ComprobantesVistaFiscalView::alternar(const QString &clave)
{
    vf::alternarExpansion(m_model.pagosFiscalVistaExpandidos, clave);
    mostrar(m_modo);
}

void ComprobantesVistaFiscalView::tocarComprobante(const ComprobantesListadoItem &item)
{
    // A row under consultation is handled here entirely: without a consultar action the tap does
    // nothing, and its documents are not opened instead.
    if (m_acciones.esConsulta && m_acciones.esConsulta(item)) {
        if (m_acciones.consultar)
            m_acciones.consultar(item);
        return;
    }
    // A voucher with no file to show ignores the tap, without a notice. The subheaders of an
    // expanded payment differ: they call abrirDocumentos directly, which may show one.
    if (const QJsonObject *c = item.comprobante(); c && tieneCandidatos(m_model, *c))
        abrirDocumentos(item);
}

namespace {

QList<FinanzasDocumentoItem> itemsHub(const QList<comprobantes_textos::DocumentoFila> &docs)
{
    QList<FinanzasDocumentoItem> out;
    for (const comprobantes_textos::DocumentoFila &d : docs) {
        FinanzasDocumentoItem it;
        it.id = d.id;
        it.titulo = d.titulo;
        // The dialog takes a missing subtitle as nullopt, so an empty text is not passed on as a
        // subtitle.
        it.subtitulo = d.subtitulo.isEmpty() ? std::nullopt : std::optional<QString>(d.subtitulo);
        it.cargarBytes = d.cargarBytes;
        it.nombreArchivo = d.nombreArchivo;
        it.dialogGuardarTitulo = d.dialogGuardarTitulo;
        out << it;
    }
    return out;
}

} // namespace

void ComprobantesVistaFiscalView::abrirDocumentos(const ComprobantesListadoItem &item)
{
    const comprobantes_textos::AperturaDocumentos a = comprobantes_textos::aperturaDocumentos(m_model, item, m_descarga);
    // With no documents the dialog is not opened. A notice appears if the lookup supplied one;
    // otherwise the tap ends silently.
    if (a.documentos.isEmpty()) {
        if (a.avisoSinDocumentos)
            MirethFeedback::info(*a.avisoSinDocumentos);
        return;
    }
    startDetached(showFinanzasDocumentosHub(this, itemsHub(a.documentos), a.titulo, a.subtitulo), kTag);
}

// Opens the documents of all the group's vouchers in one list. A file linked to several vouchers
// appears once, at its first position: ids 4, 7, 4 give two entries and the subtitle "2
// documentos".
void ComprobantesVistaFiscalView::abrirDocumentosGrupo(const QList<ComprobantesListadoItem> &items)
{
    QList<comprobantes_textos::DocumentoFila> docs;
    QSet<QString> vistos;
    for (const ComprobantesListadoItem &item : items)
        for (const comprobantes_textos::DocumentoFila &d : comprobantes_textos::documentosItem(m_model, item, m_descarga))
            if (!vistos.contains(d.id)) {
                vistos.insert(d.id);
                docs << d;
            }
    if (docs.isEmpty()) {
        MirethFeedback::info(QStringLiteral("No hay archivos de comprobante enlazados en este grupo."));
        return;
    }
    // A count tells nothing for a single document, so the subtitle starts at two.
    const std::optional<QString> subtitulo =
        docs.size() >= 2 ? std::optional<QString>(QStringLiteral("%1 documentos").arg(docs.size())) : std::nullopt;
    startDetached(showFinanzasDocumentosHub(this, itemsHub(docs), QStringLiteral("Comprobantes del pago"), subtitulo),
                  kTag);
}

// The thumbnail of one voucher, or null when it has no file to show; columnaDerecha then leaves
// out the space for it.
QWidget *ComprobantesVistaFiscalView::miniaturaComprobante(const QJsonObject &mapa, QWidget *parent)
{
    if (!m_miniaturas || !tieneCandidatos(m_model, mapa))
        return nullptr;
    // The candidates function may run well after this card was built, so it checks that the model
    // still exists and answers with an empty list if not. The map is captured by value for the
    // same reason.
    const QPointer<ComprobantesListadoModel> modelo(&m_model);
    auto *m = new ComprobantesMiniaturaFiscal(
        *m_miniaturas, ComprobantesMiniaturas::clave(m_model, mapa), idArchivoDesdeComprobanteMapCanonico(mapa),
        [modelo, mapa] { return modelo ? ComprobantesMiniaturas::candidatos(*modelo, mapa) : QList<qint64>(); },
        [this, mapa] { abrirDocumentos(ComprobantesListadoItem::deComprobante(mapa)); }, parent);
    m->setToolTip(QStringLiteral("Ver comprobante"));
    return m;
}

// One thumbnail stands for the whole group: the picture comes from the first voucher that has a
// file, while the tap and the badge cover the documents of all of them. Null when no voucher has
// one.
QWidget *ComprobantesVistaFiscalView::miniaturaGrupo(const QList<ComprobantesListadoItem> &items, QWidget *parent)
{
    if (!m_miniaturas)
        return nullptr;
    std::optional<QJsonObject> representante;
    for (const ComprobantesListadoItem &item : items) {
        // The model's current version of the voucher wins over the copy carried by the item; with
        // neither, an empty object has no candidates and the search goes on.
        const QJsonObject c =
            m_model.comprobanteMapVigenteParaFila(item).value_or(item.comprobante() ? *item.comprobante() : QJsonObject());
        if (tieneCandidatos(m_model, c)) {
            representante = c;
            break;
        }
    }
    if (!representante)
        return nullptr;
    const QPointer<ComprobantesVistaFiscalView> self(this);
    const QPointer<ComprobantesListadoModel> modelo(&m_model);
    auto *m = new ComprobantesMiniaturaFiscal(
        *m_miniaturas, ComprobantesMiniaturas::clave(m_model, *representante),
        idArchivoDesdeComprobanteMapCanonico(*representante),
        [modelo, r = *representante] { return modelo ? ComprobantesMiniaturas::candidatos(*modelo, r) : QList<qint64>(); },
        [this, items] { abrirDocumentosGrupo(items); }, parent);
    // The same vouchers give the same count until the next reload.
    QStringList claves;
    for (const ComprobantesListadoItem &item : items)
        claves << comprobantes_listado::claveUnicaListadoComprobante(
            m_model.comprobanteMapVigenteParaFila(item).value_or(item.comprobante() ? *item.comprobante() : QJsonObject()));
    // The separator keeps different groups apart: keys "a", "bc" and "ab", "c" would otherwise
    // join into the same text.
    const QString claveGrupo = claves.join(QChar(0x1f));
    // Counted before (a rebuild): shown at once.
    if (const std::optional<int> n = m_miniaturas->documentosGrupoContados(claveGrupo)) {
        m->setToolTip(vf::tooltipMiniaturaGrupo(*n));
        m->setInsignia(vf::insigniaMiniaturaGrupo(*n));
        return m;
    }
    // Counting waits until the thumbnail is in view. The count goes by distinct document id, like
    // the list in abrirDocumentosGrupo, so the badge agrees with what the tap opens. If the view
    // is gone by then, the answer is 0.
    m->setDocumentosGrupo([self, items, clave = claveGrupo] {
        if (!self || !self->m_miniaturas)
            return 0;
        // The counting function goes along with the key, and it can use references because the
        // count is returned by this same call.
        return self->m_miniaturas->documentosGrupo(clave, [&] {
            QSet<QString> documentos;
            for (const ComprobantesListadoItem &item : items)
                for (const comprobantes_textos::DocumentoFila &d :
                     comprobantes_textos::documentosItem(self->m_model, item, self->m_descarga))
                    documentos.insert(d.id);
            return int(documentos.size());
        });
    });
    return m;
}

// Header shared by the voucher card and the loose card of the payment view. The caller decides the
// amount, whether the status chip appears and what a tap does; the thumbnail keeps its own tap.
QWidget *ComprobantesVistaFiscalView::cabeceraComprobante(const QJsonObject &c, const ComprobantesListadoItem &item,
                                                          const QString &monto, bool conEstado,
                                                          std::function<void()> alTocar, QWidget *parent)
{
    auto *cabecera = new CabeceraTap(std::move(alTocar), parent);
    auto *fila = new QHBoxLayout(cabecera);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    auto *izq = new QVBoxLayout;
    izq->setSpacing(3);
    auto *t = linea(tituloComprobante(c, comprobantes_textos::referenciaItem(m_model, item)), 600, false, cabecera);
    t->setObjectName(QStringLiteral("comprobantesFiscalTitulo"));
    izq->addWidget(t);
    izq->addWidget(linea(fechaEmision(c), 400, true, cabecera, true));
    const QString proveedor = m_model.proveedorTablaComprobantesItem(item).trimmed();
    izq->addWidget(parrafo(proveedor.isEmpty() ? kNada : proveedor, 2, cabecera));
    if (conEstado) {
        const comprobantes_fila_estado::Presentacion estado = m_model.presentacionEstadoItem(item);
        izq->addWidget(new ChipFiscal(estado.etiqueta, estado.tono, estado.ayuda, cabecera), 0, Qt::AlignLeft);
    }
    izq->addStretch(1);
    // The text column takes all the spare width, and the amount column keeps the width it needs.
    fila->addLayout(izq, 1);
    fila->addWidget(columnaDerecha(monto, miniaturaComprobante(c, cabecera), cabecera), 0);
    return cabecera;
}

QWidget *ComprobantesVistaFiscalView::tarjetaComprobante(const QJsonObject &mapa, QWidget *parent)
{
    const ComprobantesVistaFiscal vista(m_model);
    // The list may hold an older copy of the voucher. The header and the expense rows below both
    // read this current one, so they cannot disagree.
    const QJsonObject c = vista.mapaVigente(mapa);
    const ComprobantesListadoItem item = ComprobantesListadoItem::deComprobante(c);

    // Created without a parent; tarjeta places it inside the card at the end.
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(14, 12, 14, 10);
    col->setSpacing(8);
    col->addWidget(cabeceraComprobante(c, item, formatAppCurrency(vista.montoCabecera(item), moneda(c)), true,
                                       [this, item] { tocarComprobante(item); }, contenido));
    col->addWidget(divisor(contenido));
    col->addWidget(filasGasto(c, vf::kSinItemsEnDocumento, false, contenido));
    return tarjeta(contenido, parent);
}

// The expense rows of one voucher with lines between them, so three expenses get two lines.
// Without expenses the box holds the caller's message, and a widget is returned in either case.
// The indent of 12 is for rows nested under a "Detalle" heading.
QWidget *ComprobantesVistaFiscalView::filasGasto(const QJsonObject &mapa, const QString &sinGastos, bool sangria,
                                                 QWidget *parent)
{
    auto *caja = new QWidget(parent);
    auto *l = new QVBoxLayout(caja);
    l->setContentsMargins(sangria ? 12 : 0, 0, 0, 0);
    l->setSpacing(6);
    const QList<qint64> ids = comprobantes_agrupacion::idsGastoLineasRendicion(mapa);
    if (ids.isEmpty()) {
        auto *sin = parrafo(sinGastos, 2, caja);
        sin->setObjectName(QStringLiteral("comprobantesFiscalSinGastos"));
        l->addWidget(sin);
        return caja;
    }
    for (int i = 0; i < ids.size(); ++i) {
        if (i > 0)
            l->addWidget(divisor(caja));
        l->addWidget(filaGasto(mapa, ids.at(i), caja));
    }
    return caja;
}

QWidget *ComprobantesVistaFiscalView::filaGasto(const QJsonObject &mapa, qint64 idGasto, QWidget *parent)
{
    const ComprobantesVistaFiscal vista(m_model);
    // The expense can come from two places: the model's record, which may be absent, and the
    // snapshot stored in the voucher. The texts below use the record first and fall back on the
    // snapshot.
    const std::optional<GastoPendiente> gasto = vista.gastoBajoComprobante(mapa, idGasto);
    const std::optional<QJsonObject> snapshot = vf::snapshotLineaGasto(mapa, idGasto);

    auto *fila = new QWidget(parent);
    fila->setObjectName(QStringLiteral("comprobantesFiscalFilaGasto"));
    auto *h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(10);
    h->addWidget(KorvanListViews::moduleLeadingAvatar(fila, QStringLiteral("receipt_long")), 0, Qt::AlignTop);
    auto *lineas = new QVBoxLayout;
    lineas->setSpacing(2);
    // The pointer refers to the local optional, so it is valid for this call alone and must not be
    // stored.
    auto *d = linea(vf::descripcionParaGasto(mapa, idGasto, gasto ? &*gasto : nullptr, snapshot), 600, false, fila);
    d->setObjectName(QStringLiteral("comprobantesFiscalDescripcion"));
    lineas->addWidget(d);
    QString ejecutora = gasto ? gasto->ejecutoraNombre.value_or(QString()).trimmed() : QString();
    // A record with a blank name also falls through to the snapshot; if both lack it, the line
    // shows a dash.
    if (ejecutora.isEmpty() && snapshot)
        ejecutora = snapshot->value(QStringLiteral("ejecutora_nombre")).toString().trimmed();
    lineas->addWidget(linea(ejecutora.isEmpty() ? kNada : ejecutora, 400, true, fila, true));
    auto *montos = linea(vista.lineaMontos(mapa, idGasto, gasto), 400, false, fila, true);
    montos->setObjectName(QStringLiteral("comprobantesFiscalMontos"));
    lineas->addWidget(montos);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // The scope chip needs the record. Without one, the plain word "Gasto" takes its place; with a
    // record that yields no scope, just the status chip remains.
    const std::optional<comprobantes_fila_estado::ChipAmbito> ambito =
        gasto ? ComprobantesListadoModel::chipAmbito(&*gasto, snapshot) : std::nullopt;
    if (ambito)
        chips->addWidget(new ChipFiscal(ambito->etiqueta, ambito->tono, ambito->ayuda, fila));
    else if (!gasto)
        chips->addWidget(linea(QStringLiteral("Gasto"), 500, true, fila, true));
    // The status belongs to the voucher and not to the expense, so all rows of a voucher show the
    // same one.
    const comprobantes_fila_estado::Presentacion estado =
        m_model.presentacionEstadoItem(ComprobantesListadoItem::deComprobante(vista.mapaVigente(mapa)));
    chips->addWidget(new ChipFiscal(estado.etiqueta, estado.tono, estado.ayuda, fila));
    chips->addStretch(1);
    lineas->addLayout(chips);
    h->addLayout(lineas, 1);
    return fila;
}

// ---- Per payment

QWidget *ComprobantesVistaFiscalView::tarjetaPago(const QString &clave, const QList<ComprobantesListadoItem> &items,
                                                  QWidget *parent)
{
    // A group that counts as loose gets a voucher-style card. It reads the first item, so groups
    // must not be empty.
    if (vf::esTarjetaSuelta(clave, int(items.size())))
        return tarjetaSuelta(items.first(), parent);
    const ComprobantesVistaFiscal vista(m_model);
    const std::optional<qint64> idPago = vf::idPagoDeClave(clave);
    // Null when the key carries no payment id or the cache lacks that payment. The title function
    // accepts this, and the subtitle line is left out.
    const Pago *pago = idPago ? m_model.pagoDesdeCache(*idPago) : nullptr;

    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(14, 12, 14, 10);
    col->setSpacing(8);
    auto *cabecera = new CabeceraTap([this, clave] { alternar(clave); }, contenido);
    auto *fila = new QHBoxLayout(cabecera);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    auto *izq = new QVBoxLayout;
    izq->setSpacing(3);
    auto *t = linea(vf::tituloTarjetaPago(pago), 600, false, cabecera);
    t->setObjectName(QStringLiteral("comprobantesFiscalTitulo"));
    izq->addWidget(t);
    if (pago)
        izq->addWidget(linea(vf::subtituloTarjetaPago(pago), 400, true, cabecera, true));
    auto *conteo = linea(vf::textoConteoComprobantes(int(items.size())), 400, true, cabecera, true);
    conteo->setObjectName(QStringLiteral("comprobantesFiscalConteo"));
    izq->addWidget(conteo);
    izq->addStretch(1);
    fila->addLayout(izq, 1);

    // The summary rows' amounts to the cent, in the vouchers' one currency.
    Decimal total;
    // Collects each currency once. Two USD vouchers leave one entry and the total reads in USD;
    // any other number of entries labels it PEN.
    QSet<QString> monedas;
    for (const ComprobantesVistaFiscal::LineaGastoGrupo &lg : vista.lineasGastoGrupo(items))
        total = total + comprobantes_agrupacion::montoGastoEnComprobante(m_model, lg.comprobante, lg.idGasto);
    for (const ComprobantesListadoItem &item : items)
        monedas.insert(moneda(m_model.comprobanteMapVigenteParaFila(item).value_or(
            item.comprobante() ? *item.comprobante() : QJsonObject())));
    const QString monedaGrupo = monedas.size() == 1 ? *monedas.cbegin() : QStringLiteral("PEN");
    // Rounded once, after adding: two amounts of 10.004 would give 20.01, while rounding each
    // first would give 20.00.
    fila->addWidget(columnaDerecha(formatAppCurrency(total.roundedToCents(), monedaGrupo), miniaturaGrupo(items, cabecera),
                                   cabecera),
                    0);
    col->addWidget(cabecera);
    const bool expandida = m_model.pagosFiscalVistaExpandidos.contains(clave);
    // Collapsed, the card lists the expenses of all its vouchers together; expanded, it lists them
    // voucher by voucher.
    col->addWidget(expandida ? detallePago(items, contenido) : resumenGastos(items, contenido));
    QWidget *card = tarjeta(contenido, parent);
    card->setProperty("clave", clave);
    card->setProperty("expandida", expandida);
    return card;
}

// The expanded body: for each voucher a tappable subheader and, indented below it, its expense
// rows. Lines go between vouchers, not after the last.
QWidget *ComprobantesVistaFiscalView::detallePago(const QList<ComprobantesListadoItem> &items, QWidget *parent)
{
    auto *caja = new QWidget(parent);
    caja->setObjectName(QStringLiteral("comprobantesFiscalDetalle"));
    auto *l = new QVBoxLayout(caja);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(divisor(caja));
    l->addWidget(titulo(QStringLiteral("Detalle"), 600, caja));
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            l->addWidget(divisor(caja));
        const ComprobantesListadoItem &item = items.at(i);
        l->addWidget(subcabeceraComprobante(item, caja));
        const QJsonObject c =
            m_model.comprobanteMapVigenteParaFila(item).value_or(item.comprobante() ? *item.comprobante() : QJsonObject());
        l->addWidget(filasGasto(c, vf::kSinGastosEnComprobante, true, caja));
    }
    return caja;
}

QWidget *ComprobantesVistaFiscalView::subcabeceraComprobante(const ComprobantesListadoItem &item, QWidget *parent)
{
    const QJsonObject c =
        m_model.comprobanteMapVigenteParaFila(item).value_or(item.comprobante() ? *item.comprobante() : QJsonObject());
    // Unlike tocarComprobante, this does not check for files first, so a voucher without documents
    // can answer with a notice.
    auto *sub = new CabeceraTap(
        [this, item] {
            if (m_acciones.esConsulta && m_acciones.esConsulta(item)) {
                if (m_acciones.consultar)
                    m_acciones.consultar(item);
            } else {
                abrirDocumentos(item);
            }
        },
        parent);
    // Replaces the name given by the CabeceraTap constructor, so subheaders can be told apart from
    // card headers.
    sub->setObjectName(QStringLiteral("comprobantesFiscalSubcabecera"));
    auto *h = new QHBoxLayout(sub);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    // A bar 3 wide along the left sets the voucher apart.
    auto *barra = new QFrame(sub);
    barra->setFixedWidth(3);
    followKorvanTheme(barra, [barra] {
        QPalette pal = barra->palette();
        barra->setAutoFillBackground(true);
        pal.setColor(QPalette::Window, KorvanTheme::of(barra).scheme.primary);
        barra->setPalette(pal);
    });
    h->addWidget(barra);
    auto *icono = new QLabel(sub);
    // The icon is a pixmap tinted with a theme colour, so it has to be drawn again when the theme
    // changes. The device pixel ratio keeps it sharp on dense screens.
    followKorvanTheme(icono, [icono] {
        icono->setPixmap(MaterialIcons::pixmap(QStringLiteral("receipt_long"), 18, KorvanTheme::of(icono).scheme.primary,
                                               icono->devicePixelRatioF()));
    });
    h->addWidget(icono, 0, Qt::AlignVCenter);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(1);
    // With this fallback a voucher lacking both number and reference reads "Comprobante"; its type
    // is not used here, unlike in card headers.
    auto *t = linea(tituloComprobante(c, comprobantes_textos::referenciaItem(m_model, item), QStringLiteral("Comprobante")),
                    700, false, sub);
    t->setObjectName(QStringLiteral("comprobantesFiscalSubtitulo"));
    textos->addWidget(t);
    textos->addWidget(linea(fechaEmision(c), 400, true, sub, true));
    h->addLayout(textos, 1);
    h->addWidget(monto(formatAppCurrency(ComprobantesVistaFiscal(m_model).montoCabecera(item), moneda(c)), false, sub));
    return sub;
}

// The collapsed body: one row per expense and voucher, taken from the same lines that tarjetaPago
// adds up, so the rows account for the header's total. Loose cards use it with a single item.
QWidget *ComprobantesVistaFiscalView::resumenGastos(const QList<ComprobantesListadoItem> &items, QWidget *parent)
{
    const ComprobantesVistaFiscal vista(m_model);
    auto *caja = new QWidget(parent);
    caja->setObjectName(QStringLiteral("comprobantesFiscalResumen"));
    auto *l = new QVBoxLayout(caja);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(divisor(caja));
    l->addWidget(titulo(QStringLiteral("Gastos"), 600, caja));
    const QList<ComprobantesVistaFiscal::LineaGastoGrupo> lineas = vista.lineasGastoGrupo(items);
    if (lineas.isEmpty()) {
        auto *sin = parrafo(vf::kSinGastosEnPago, 2, caja);
        sin->setObjectName(QStringLiteral("comprobantesFiscalSinGastos"));
        l->addWidget(sin);
        return caja;
    }
    // Decided by the number of vouchers, not of rows: the column tells which voucher each expense
    // belongs to.
    const bool conComprobante = vf::resumenMuestraComprobante(int(items.size()));
    for (const ComprobantesVistaFiscal::LineaGastoGrupo &lg : lineas) {
        auto *fila = new QWidget(caja);
        fila->setObjectName(QStringLiteral("comprobantesFiscalFilaResumen"));
        auto *h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(8);
        auto *icono = new QLabel(fila);
        followKorvanTheme(icono, [icono] {
            icono->setPixmap(MaterialIcons::pixmap(QStringLiteral("account_balance_wallet"), 18,
                                                   KorvanTheme::of(icono).scheme.onSurfaceVariant,
                                                   icono->devicePixelRatioF()));
        });
        h->addWidget(icono, 0, Qt::AlignVCenter);
        if (conComprobante) {
            auto *doc = linea(vf::columnaComprobanteResumen(lg.comprobante), 500, true, fila, true);
            doc->setObjectName(QStringLiteral("comprobantesFiscalResumenComprobante"));
            // A fixed width lines up the expense labels of all rows; a longer number is elided and
            // remains readable in its tooltip.
            doc->setFixedWidth(96);
            h->addWidget(doc);
        }
        auto *etiqueta = parrafo(vista.etiquetaGastoResumen(lg.comprobante, lg.idGasto), 2, fila);
        etiqueta->setObjectName(QStringLiteral("comprobantesFiscalResumenGasto"));
        // Gives the label the normal text colour instead of the muted one from parrafo. The text
        // style stays bodySmall, so the two-line height limit set there still fits.
        followKorvanTheme(etiqueta, [etiqueta] {
            const KorvanThemeData t = KorvanTheme::of(etiqueta);
            t.text.bodySmall.withColor(t.scheme.onSurface).applyTo(etiqueta);
        });
        h->addWidget(etiqueta, 1);
        // Each row uses its own voucher's currency, which may differ from the one labelling the
        // group's total.
        h->addWidget(monto(formatAppCurrency(comprobantes_agrupacion::montoGastoEnComprobante(m_model, lg.comprobante,
                                                                                               lg.idGasto),
                                             moneda(lg.comprobante)),
                           true, fila));
        l->addWidget(fila);
    }
    return caja;
}

QWidget *ComprobantesVistaFiscalView::tarjetaSuelta(const ComprobantesListadoItem &item, QWidget *parent)
{
    const QJsonObject c =
        m_model.comprobanteMapVigenteParaFila(item).value_or(item.comprobante() ? *item.comprobante() : QJsonObject());
    // The key comes from the voucher itself, not from the group, and the same key must be used for
    // reading the state here, for toggling it and for the card's property.
    const QString clave = vf::claveExpansionSuelta(c);
    const bool expandida = m_model.pagosFiscalVistaExpandidos.contains(clave);
    // Wraps the current map in a new item, so the header's supplier and reference are looked up
    // from the same data as its title and amount.
    const ComprobantesListadoItem propio = ComprobantesListadoItem::deComprobante(c);

    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(14, 12, 14, 10);
    col->setSpacing(8);
    // Its own total, not the justified amount the other view shows.
    col->addWidget(cabeceraComprobante(c, propio, formatAppCurrency(vf::montoTarjetaSuelta(c), moneda(c)), false,
                                       [this, clave] { alternar(clave); }, contenido));
    // Expanded, the rows show each expense in full, with its executor, amounts and status;
    // collapsed, the one-line summary takes their place.
    if (expandida) {
        auto *detalle = new QWidget(contenido);
        detalle->setObjectName(QStringLiteral("comprobantesFiscalDetalle"));
        auto *dl = new QVBoxLayout(detalle);
        dl->setContentsMargins(0, 0, 0, 0);
        dl->setSpacing(6);
        dl->addWidget(divisor(detalle));
        dl->addWidget(titulo(QStringLiteral("Detalle"), 600, detalle));
        dl->addWidget(filasGasto(c, vf::kSinItemsEnDocumento, true, detalle));
        col->addWidget(detalle);
    } else {
        col->addWidget(resumenGastos({item}, contenido));
    }
    QWidget *card = tarjeta(contenido, parent);
    // The key and the state are left on the card as dynamic properties, as in tarjetaPago, so
    // either kind of card can be identified without knowing how it was built.
    card->setProperty("clave", clave);
    card->setProperty("expandida", expandida);
    return card;
}
