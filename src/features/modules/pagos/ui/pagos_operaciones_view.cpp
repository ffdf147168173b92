/*
 * Shows payment operations as a grid of cards and turns clicks on them into signals for the owner.
 * The view keeps the blocks and the caller's callbacks, and reconstruir picks one page of a stack
 * from them: the spinner, one of two empty texts, or a grid of newly made cards. A card reads the
 * marks and permissions while it is being built and does not follow them later, so new blocks,
 * marks, colours or column counts are shown by building the grid again. A card reports just which
 * part was clicked; conectar finds the block by its index and decides what the click means.
 */
#include "features/modules/pagos/ui/pagos_operaciones_view.h"

#include "features/finance/ui/comprobante_gasto_status_chip.h"
#include "features/modules/pagos/domain/pagos_compacta.h"
#include "features/modules/pagos/domain/pagos_tabla_celdas.h"
#include "features/modules/pagos/models/pago_vouchers.h"

#include "core/formatting/app_format.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_text_label.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_list_card.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using korvan_color::argb;

// The chip row on the card's own fill.
ModuleHorizontalChipRow *filaChips(const QList<QWidget *> &chips, QWidget *parent)
{
    // The child selectors reach as far as the scroll area's content widget and stop there, so the
    // chips inside it keep their own backgrounds.
    auto *row = KorvanPanels::moduleHorizontalChipRow(chips, parent);
    row->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return row;
}
using korvan_color::withAlpha;

// A text of the card: one line cut with an ellipsis, or up to `lineas` wrapped
// lines; never wider than the card gives it.
QWidget *etiqueta(QWidget *parent, const QString &texto, const KorvanTextStyle &estilo, int lineas = 1)
{
    // The style is captured by value, so a label made here does not follow a theme change on its
    // own; the view's theme handler rebuilds the cards instead.
    if (lineas <= 1)
        return new ElidedTextLabel(texto, [estilo](const QWidget *) { return estilo; }, parent);
    auto *l = new QLabel(texto, parent);
    estilo.applyTo(l);
    l->setWordWrap(true);
    // The texts come from payment data, so markup-like characters in them must show literally and
    // not be detected as rich text.
    l->setTextFormat(Qt::PlainText);
    // Ignored makes the layout disregard the text's preferred width, so a long word cannot widen
    // the card.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The metrics depend on the font, so this comes after the style. With a line spacing of 18 and
    // two lines the cap is 36 px; text beyond that is clipped without an ellipsis.
    l->setMaximumHeight(l->fontMetrics().lineSpacing() * lineas);
    return l;
}

// The style arrives by value, so the theme's own copy stays untouched. A peso of 0 keeps the
// weight the style already has.
KorvanTextStyle conColor(KorvanTextStyle estilo, const QColor &color, int peso = 0)
{
    estilo.color = color;
    if (peso)
        estilo.weight = peso;
    return estilo;
}

// The line's chips as the compact card shows them (the payment's operation), then its voucher state.
QList<QWidget *> chipsDeLinea(const GastoPendiente &g, const Pago &pago, const QWidget *context)
{
    // Chips that bring no colour of their own fall back to the pending status colour.
    const QColor pendiente = KorvanTheme::statusPendingBase(context);
    QList<QWidget *> chips;
    // No parent is passed to the chips, so the caller has to put the returned list into a row
    // right away.
    for (const PagosChip &c : chipsTarjetaCompacta(g, &pago))
        chips << KorvanPanels::moduleMicroChip(c.argb ? argb(*c.argb) : pendiente, c.icon, c.label);
    chips << new ComprobanteGastoStatusChip(g);
    return chips;
}

} // namespace

// Builds the whole card once from the block. The three predicates are called during construction
// and not kept, and an empty one counts as a "no". Clicks leave the card as signals carrying at
// most a line index or the wanted mark; the card changes nothing itself.
PagosOperacionCard::PagosOperacionCard(const PagoConGastosGrupo &bloque, const PagosCabeceraOperacion &cab,
                                       const std::function<bool(const GastoPendiente &)> &marcada,
                                       const std::function<bool(const GastoPendiente &, const Pago *)> &permite,
                                       const std::function<bool(const GastoPendiente &, const Pago *)> &soloLectura,
                                       const PagosMiniaturaFuente &miniaturas, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("pagosOperacionCard"));
    const KorvanThemeData theme = KorvanTheme::of(parent ? parent : this);
    const KorvanColorScheme &s = theme.scheme;
    const QColor muted = s.onSurfaceVariant;
    const Pago &pago = bloque.pago;

    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(12, 10, 12, 4);
    col->setSpacing(6);

    m_cabecera = new QWidget(contenido);
    m_cabecera->setObjectName(QStringLiteral("pagosOperacionCabecera"));
    m_cabecera->setCursor(Qt::PointingHandCursor);
    // The header is a plain widget with no click signal, so eventFilter watches its mouse
    // releases. Labels let theirs pass up to the header, while the tick box keeps its own.
    m_cabecera->installEventFilter(this);
    auto *fila = new QHBoxLayout(m_cabecera);
    fila->setContentsMargins(0, 0, 0, 0);
    auto *izq = new QVBoxLayout;
    izq->setSpacing(2);
    izq->addWidget(etiqueta(m_cabecera, codigoPago(pago.idPago), conColor(theme.text.titleMedium, s.onSurface, 700)));
    izq->addWidget(etiqueta(m_cabecera, pago.fechaPago ? fmtDate(*pago.fechaPago) : QStringLiteral("—"),
                            conColor(theme.text.bodySmall, muted)));
    izq->addWidget(etiqueta(m_cabecera, lineaMetodoPago(pago), conColor(theme.text.bodySmall, muted), 2));
    // A missing reference and one made of blanks both end up empty here and get no line.
    const QString ref = pago.referencia.value_or(QString()).trimmed();
    if (!ref.isEmpty())
        izq->addWidget(etiqueta(m_cabecera, QStringLiteral("Ref: ") + ref, conColor(theme.text.bodySmall, muted), 2));
    if (cab.representante)
        izq->addWidget(filaChips(chipsDeLinea(*cab.representante, pago, this), m_cabecera));
    fila->addLayout(izq, 1);

    auto *der = new QVBoxLayout;
    der->setSpacing(4);
    auto *monto = new QLabel(formatAppCurrency(pago.monto, pago.moneda), m_cabecera);
    conColor(theme.text.titleMedium, s.primary, 700).applyTo(monto);
    monto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    der->addWidget(monto, 0, Qt::AlignRight);
    if (grupoPagoTieneVoucherRef(bloque)) {
        m_miniatura = new PagosVoucherMiniaturaTile(bloque, miniaturas, m_cabecera);
        connect(m_miniatura, &PagosVoucherMiniaturaTile::pulsado, this, &PagosOperacionCard::voucherPedido);
        der->addWidget(m_miniatura, 0, Qt::AlignRight);
    }
    if (cab.casillaVisible) {
        m_casilla = new QCheckBox(m_cabecera);
        m_casilla->setObjectName(QStringLiteral("pagosOperacionCasilla"));
        m_casilla->setTristate(cab.triestado());
        m_casilla->setCheckState(cab.estadoCasilla());
        m_casilla->setAccessibleName(QStringLiteral("Marcar operación"));
        // The box sits centred in a fixed 48 px cell. A release beside the box, but still inside
        // the cell, passes up to the header and counts as a click on it.
        auto *caja = new QWidget(m_cabecera);
        caja->setFixedWidth(48);
        auto *cl = new QHBoxLayout(caja);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->addWidget(m_casilla, 0, Qt::AlignCenter);
        // Ticking an unchecked box marks the operation; unticking a checked one unmarks it.
        const bool todas = cab.seleccionMultiple ? cab.todasMarcadas : cab.algunaMarcada;
        // The wanted mark comes from the state the card was built with and not from the box,
        // because a tristate box steps through "partially checked" when clicked. With
        // algunaMarcada true and todasMarcadas false, multiple selection gives todas false and the
        // click emits true; single selection gives todas true and the click emits false.
        connect(m_casilla, &QCheckBox::clicked, this, [this, todas] { emit casillaCambiada(!todas); });
        der->addWidget(caja, 0, Qt::AlignRight);
    }
    der->addStretch(1);
    fila->addLayout(der);
    col->addWidget(m_cabecera);

    auto *divisor = new QFrame(contenido);
    divisor->setFixedHeight(1);
    divisor->setStyleSheet(QStringLiteral("background: %1;").arg(korvan_color::cssColor(s.outlineVariant)));
    col->addWidget(divisor);

    // Each pass appends exactly one entry, so a position in m_entradas is also the position in
    // bloque.gastos. eventFilter relies on that when it emits the index.
    for (int i = 0; i < bloque.gastos.size(); ++i) {
        const GastoPendiente &g = bloque.gastos.at(i);
        auto *entrada = new QWidget(contenido);
        entrada->setObjectName(QStringLiteral("pagosOperacionLinea"));
        // The function is tested before the call because calling an empty std::function throws.
        const bool lectura = soloLectura && soloLectura(g, &pago);
        const bool seleccionable = permite && permite(g, &pago);
        // The hand cursor marks lines that answer a click. The others still emit lineaPulsada, but
        // the view finds that neither predicate accepts them and does nothing.
        if (lectura || seleccionable)
            entrada->setCursor(Qt::PointingHandCursor);
        entrada->setProperty("indiceLinea", i);
        entrada->installEventFilter(this);
        auto *el = new QVBoxLayout(entrada);
        el->setContentsMargins(4, 6, 4, 6);
        el->setSpacing(4);
        auto *arriba = new QHBoxLayout;
        arriba->addWidget(KorvanListViews::moduleLeadingAvatar(entrada, QStringLiteral("receipt_long")), 0, Qt::AlignTop);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(1);
        textos->addWidget(etiqueta(entrada, g.descripcionCorta(), conColor(theme.text.bodyMedium, s.onSurface, 600), 2));
        textos->addWidget(etiqueta(entrada, textoOGuion(g.ejecutoraNombre), conColor(theme.text.bodySmall, muted)));
        textos->addWidget(etiqueta(entrada, lineaMontosOperacion(g), conColor(theme.text.bodySmall, muted)));
        arriba->addLayout(textos, 1);
        // The button is for a voucher attached to the expense when the payment itself has none. It
        // handles its own clicks, so opening the voucher does not also toggle the line.
        if (!g.tieneVoucherEnPago() && g.tieneVoucherAdjunto()) {
            auto *ver = new QToolButton(entrada);
            ver->setObjectName(QStringLiteral("pagosOperacionVerComprobante"));
            ver->setIcon(MaterialIcons::icon(QStringLiteral("picture_as_pdf"), argb(0xFF22C55E)));
            ver->setToolTip(QStringLiteral("Ver comprobante"));
            ver->setAutoRaise(true);
            connect(ver, &QToolButton::clicked, this, [this, i] { emit comprobantePedido(i); });
            arriba->addWidget(ver, 0, Qt::AlignTop);
        }
        el->addLayout(arriba);
        auto *chips = filaChips(chipsDeLinea(g, pago, this), entrada);
        auto *chipsFila = new QHBoxLayout;
        chipsFila->setContentsMargins(48, 0, 0, 0);
        chipsFila->addWidget(chips);
        el->addLayout(chipsFila);
        // The tint needs the permission as well as the mark, so a marked line that permite refuses
        // stays plain. The id selector keeps the background off the entry's children.
        if (seleccionable && marcada && marcada(g))
            entrada->setStyleSheet(QStringLiteral("#pagosOperacionLinea { background: %1; border-radius: 8px; }")
                                       .arg(korvan_color::cssColor(withAlpha(s.tertiary, 0.10))));
        col->addWidget(entrada);
        m_entradas.append(entrada);
        col->addSpacing(8);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(KorvanListViews::moduleListCard(this, contenido));
}

// Turns a left-button release on the header or on a line into the matching signal and consumes it.
// A slot may rebuild the grid during the emit, so no member is touched afterwards. Other buttons
// and events go on to the base class.
bool PagosOperacionCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_cabecera) {
            emit cabeceraPulsada();
            return true;
        }
        // The cast serves just the pointer comparison; an object that is not one of the entries
        // gives -1 and falls through.
        const int i = m_entradas.indexOf(static_cast<QWidget *>(watched));
        if (i >= 0) {
            emit lineaPulsada(i);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Creates the four pages of the stack once; later calls switch between them and replace just the
// grid inside the scroll page. The spinner is added first, and a stacked layout shows its first
// page, so it is what appears before the first setBloques.
PagosOperacionesView::PagosOperacionesView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pagosOperacionesView"));
    m_pila = new QStackedLayout(this);

    m_cargando = new QWidget(this);
    auto *cl = new QVBoxLayout(m_cargando);
    cl->addStretch(1);
    cl->addWidget(new CircularProgressIndicator(36, 4.0, m_cargando), 0, Qt::AlignCenter);
    cl->addStretch(1);
    m_pila->addWidget(m_cargando);

    m_sinPagos = new QWidget(this);
    auto *sl = new QVBoxLayout(m_sinPagos);
    auto *texto = new QLabel(QStringLiteral("No hay pagos a gastos en este periodo o cuenta."), m_sinPagos);
    texto->setObjectName(QStringLiteral("pagosOperacionesSinPagos"));
    texto->setAlignment(Qt::AlignCenter);
    sl->addWidget(texto);
    m_pila->addWidget(m_sinPagos);

    m_sinOperaciones = new QWidget(this);
    auto *ol = new QVBoxLayout(m_sinOperaciones);
    ol->setContentsMargins(12, 4, 12, 80);
    auto *caja = new QWidget(m_sinOperaciones);
    caja->setObjectName(QStringLiteral("pagosOperacionesSinOperaciones"));
    caja->setFixedHeight(280);
    auto *cajaL = new QVBoxLayout(caja);
    cajaL->addStretch(1);
    auto *icono = new QLabel(caja);
    icono->setObjectName(QStringLiteral("icono"));
    icono->setAlignment(Qt::AlignCenter);
    cajaL->addWidget(icono);
    auto *titulo = new QLabel(QStringLiteral("Sin operaciones"), caja);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setAlignment(Qt::AlignCenter);
    cajaL->addWidget(titulo);
    auto *mensaje = new QLabel(
        QStringLiteral("No hay pagos que coincidan con el periodo, la búsqueda o los filtros actuales."), caja);
    mensaje->setObjectName(QStringLiteral("mensaje"));
    mensaje->setAlignment(Qt::AlignCenter);
    mensaje->setWordWrap(true);
    cajaL->addWidget(mensaje);
    cajaL->addStretch(1);
    ol->addWidget(caja);
    ol->addStretch(1);
    m_pila->addWidget(m_sinOperaciones);
    followKorvanTheme(this, [this, texto, icono, titulo, mensaje] {
        const KorvanThemeData t = KorvanTheme::of(this);
        conColor(t.text.bodyMedium, t.scheme.onSurfaceVariant).applyTo(texto);
        icono->setPixmap(MaterialIcons::pixmap(QStringLiteral("layers_clear"), 40, t.scheme.primary, devicePixelRatioF()));
        conColor(t.text.titleMedium, t.scheme.onSurface, 600).applyTo(titulo);
        conColor(t.text.bodyMedium, t.scheme.onSurfaceVariant).applyTo(mensaje);
        // Cards fix their colours when built, so a theme change has to rebuild them. While the
        // constructor is still running the list is empty, which keeps reconstruir away from
        // m_scroll, created further down.
        if (!m_bloques.isEmpty())
            reconstruir();
    });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pagosOperacionesScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // There is no sideways scrolling: the grid is resized to the viewport and the cards share that
    // width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pila->addWidget(m_scroll);

}

// Stores everything and rebuilds, even when the blocks are equal to the previous ones. The
// callbacks are also called on later clicks, so whatever they capture must outlive their use here.
void PagosOperacionesView::setBloques(QList<PagoConGastosGrupo> bloques, Estado estado,
                                      std::function<bool(const GastoPendiente &)> marcada,
                                      std::function<bool(const GastoPendiente &, const Pago *)> permite,
                                      std::function<bool(const GastoPendiente &, const Pago *)> soloLectura,
                                      std::function<QSet<qint64>()> idsMarcados)
{
    m_bloques = std::move(bloques);
    m_estado = estado;
    m_marcada = std::move(marcada);
    m_permite = std::move(permite);
    m_soloLectura = std::move(soloLectura);
    m_idsMarcados = std::move(idsMarcados);
    reconstruir();
}

void PagosOperacionesView::setFuenteMiniaturas(PagosMiniaturaFuente fuente)
{
    // Nothing is rebuilt here: cards already shown keep the source they were made with, and the
    // new one reaches the cards of the next rebuild.
    m_miniaturas = std::move(fuente);
}

void PagosOperacionesView::marcasCambiadas()
{
    // A full rebuild is needed because tick boxes and line tints are set in the card's
    // constructor.
    reconstruir();
}

void PagosOperacionesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Columns follow the window's width and not the view's own. Comparing with the count of the
    // last grid avoids rebuilding on each pixel of a drag.
    if (columnasGridOperaciones(window()->width()) != m_columnas && !m_bloques.isEmpty())
        reconstruir();
}

// The tests run in order. The spinner needs a load with nothing to show, so a reload over existing
// blocks keeps the grid. The "no payments" text needs a finished load without error. Whatever else
// has no blocks ends at "sinOperaciones": for example, cargando and hayGastos both true with an
// empty list.
void PagosOperacionesView::reconstruir()
{
    // Cleared before the early returns, so cards() and filasGrid() report nothing while another
    // page is shown. The previous grid itself stays in the hidden scroll page until the next one
    // replaces it.
    m_cards.clear();
    m_filasGrid = 0;
    if (m_estado.cargando && m_bloques.isEmpty() && !m_estado.hayPagosAgrupados && !m_estado.hayGastos) {
        m_estadoMostrado = QStringLiteral("cargando");
        m_pila->setCurrentWidget(m_cargando);
        return;
    }
    if (!m_estado.cargando && !m_estado.hayPagosAgrupados && !m_estado.error) {
        m_estadoMostrado = QStringLiteral("sinPagos");
        m_pila->setCurrentWidget(m_sinPagos);
        return;
    }
    if (m_bloques.isEmpty()) {
        m_estadoMostrado = QStringLiteral("sinOperaciones");
        m_pila->setCurrentWidget(m_sinOperaciones);
        return;
    }
    m_estadoMostrado = QStringLiteral("grid");
    m_columnas = columnasGridOperaciones(window()->width());
    // Read before the swap because setWidget starts the new content at the top; the value is put
    // back at the end and clamped to the bar's range.
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("pagosOperacionesGrid"));
    auto *vl = new QVBoxLayout(grid);
    vl->setContentsMargins(12, 4, 12, 80);
    vl->setSpacing(12);
    // Rounds the rows up: 5 blocks in 3 columns give r = 0 and r = 1, and r = 2 stops because 6 is
    // not below 5. The column count must be at least 1, or the condition would stay true for good.
    for (int r = 0; r * m_columnas < m_bloques.size(); ++r) {
        auto *fila = new QHBoxLayout;
        fila->setSpacing(12);
        for (int c = 0; c < m_columnas; ++c) {
            const int i = r * m_columnas + c;
            if (i >= m_bloques.size()) {
                // An empty widget with the same stretch fills the gap, so the cards of a short
                // last row keep the width of the rows above. With 5 blocks in 3 columns it takes
                // position 5.
                fila->addWidget(new QWidget(grid), 1);
                continue;
            }
            const PagoConGastosGrupo &b = m_bloques.at(i);
            auto *card = new PagosOperacionCard(b, cabeceraOperacion(b, m_permite, m_marcada), m_marcada, m_permite,
                                                m_soloLectura, m_miniaturas, grid);
            conectar(card, i);
            m_cards.append(card);
            // Top alignment lets a short card keep its own height next to a taller one.
            fila->addWidget(card, 1, Qt::AlignTop);
        }
        vl->addLayout(fila);
        ++m_filasGrid;
    }
    vl->addStretch(1);
    // A card may be emitting the signal that rebuilt the grid: the old one goes after the event.
    if (QWidget *viejo = m_scroll->takeWidget())
        viejo->deleteLater();
    // The old grid had to be taken out first, since setWidget deletes at once a widget the area
    // still holds.
    m_scroll->setWidget(grid);
    m_scroll->verticalScrollBar()->setValue(scroll);
    m_grid = grid;
    m_pila->setCurrentWidget(m_scroll);
}

// Wires one card to the view's signals. The card knows positions, not data, so each slot fetches
// the block by its index at click time and asks the view's current callbacks, not the answers the
// card was drawn with.
void PagosOperacionesView::conectar(PagosOperacionCard *card, int indice)
{
    // Copies: a slot may hand over new blocks before it reads what it was given.
    const auto bloque = [this, indice]() -> std::optional<PagoConGastosGrupo> {
        // The list may have become shorter since the card was made; an index past its end gives no
        // block and the click is dropped.
        if (indice >= m_bloques.size())
            return std::nullopt;
        return m_bloques.at(indice);
    };
    connect(card, &PagosOperacionCard::cabeceraPulsada, this, [this, bloque] {
        const std::optional<PagoConGastosGrupo> b = bloque();
        if (!b)
            return;
        // Without the callback an empty set of marked ids is used. If no expenses come back, no
        // payment request goes out.
        const QList<GastoPendiente> gastos = gastosDeBloqueEnSeleccion(*b, m_idsMarcados ? m_idsMarcados() : QSet<qint64>());
        if (!gastos.isEmpty())
            emit pagoPedido(*b, gastos);
    });
    connect(card, &PagosOperacionCard::casillaCambiada, this, [this, bloque](bool marcar) {
        const std::optional<PagoConGastosGrupo> b = bloque();
        if (!b)
            return;
        // The header data is worked out again, so the selectable lines match the present
        // permissions and marks.
        const PagosCabeceraOperacion cab = cabeceraOperacion(*b, m_permite, m_marcada);
        if (cab.seleccionables.isEmpty())
            return;
        // Single selection sends the first selectable line with the wanted mark, for marking and
        // unmarking alike. In multiple selection marking also sends that first line alone, while
        // unmarking sends the whole list in one signal.
        if (!cab.seleccionMultiple) {
            emit seleccionPedida(cab.seleccionables.front(), marcar);
            return;
        }
        if (marcar)
            emit seleccionPedida(cab.seleccionables.front(), true);
        else
            emit operacionDesmarcada(cab.seleccionables);
    });
    connect(card, &PagosOperacionCard::lineaPulsada, this, [this, bloque](int i) {
        const std::optional<PagoConGastosGrupo> b = bloque();
        if (!b || i >= b->gastos.size())
            return;
        const GastoPendiente g = b->gastos.at(i);
        // Read-only is asked first, so a line that both predicates accept opens for consultation
        // and is not toggled. Otherwise a permitted line asks for the opposite of its present
        // mark; with no m_marcada it counts as unmarked, so the request is to mark it.
        if (m_soloLectura && m_soloLectura(g, &b->pago))
            emit consultaPedida(g, b->pago);
        else if (m_permite && m_permite(g, &b->pago))
            emit seleccionPedida(g, !(m_marcada && m_marcada(g)));
    });
    connect(card, &PagosOperacionCard::voucherPedido, this, [this, bloque] {
        if (const std::optional<PagoConGastosGrupo> b = bloque())
            emit vouchersPagoPedidos(*b);
    });
    connect(card, &PagosOperacionCard::comprobantePedido, this, [this, bloque](int i) {
        const std::optional<PagoConGastosGrupo> b = bloque();
        if (b && i < b->gastos.size())
            emit comprobantePedido(b->gastos.at(i));
    });
}
