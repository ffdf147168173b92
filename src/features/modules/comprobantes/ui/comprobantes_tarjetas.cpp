/*
 * Draws the vouchers listing as cards and tells which part of a card lies under a point. An index
 * may be one card or a block, where a group header and its rows are stacked in a single cell.
 * piezas turns an index and its rectangle into the cards with their positions, and both paint and
 * golpe start from it, so what is drawn and what can be clicked stay aligned. sizeHint must add up
 * to the same heights that piezas lays out. For a data card, textos chooses the wording and
 * pintarDato places it, with tarjetaGasto deciding between the expense and the voucher layout.
 */
#include "features/modules/comprobantes/ui/comprobantes_tarjetas.h"

#include "core/formatting/app_format.h"
#include "features/general/ui/group_list_connector_painter.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/ui/comprobantes_filas_model.h"
#include "features/modules/comprobantes/ui/comprobantes_tabla.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card_check.h"

#include <QJsonValue>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QHelpEvent>
#include <QToolTip>

namespace tx = comprobantes_textos;
namespace fe = comprobantes_fila_estado;
namespace cj = comprobante_json;

namespace {

const QColor kVerdeTarjeta(0xFF22C55E);
// Placeholder for a missing text. Texts equal to it are treated as absent when lines are joined,
// so no separator is left next to a lone dash.
const QString kNadaTarjeta = QStringLiteral("—");

// Line height, chip row height and inner padding. alto adds them up and the painting steps through
// them, so a change affects both.
constexpr int kLinea = 18;
constexpr int kChips = 24;
constexpr int kPad = 12;

// A voucher's "total" read leniently: a number, or a text with "," as the
// decimal point; anything else is no amount.
std::optional<Decimal> totalLeniente(const QJsonValue &v)
{
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    if (v.isString()) {
        // "12,5" is read as "12.5".
        const QString t = v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
        if (!t.isEmpty())
            return Decimal::fromString(t);
    }
    return std::nullopt;
}

struct Chip
{
    QString etiqueta;
    QString icono;
    QColor color;
};

// Places the chips on one row with a gap of 6. The labels drawn are those of the slots and not the
// originals, and the loop stops at the shorter list in case there are fewer slots than chips.
void pintarChips(QPainter *p, const QRect &linea, const KorvanThemeData &t, const QList<Chip> &chips, const QFont &fuente)
{
    QStringList etiquetas;
    for (const Chip &c : chips)
        etiquetas << c.etiqueta;
    p->setFont(fuente);
    const QFontMetrics fm(fuente);
    const QList<ModuleListCardPaint::MicroChipSlot> huecos =
        ModuleListCardPaint::microChipRow(fm, etiquetas, linea.left(), linea.top(), linea.width(), linea.height(), 6);
    for (qsizetype i = 0; i < huecos.size() && i < chips.size(); ++i)
        ModuleListCardPaint::paintMicroChip(p, huecos.at(i).pill, chips.at(i).color, chips.at(i).icono, huecos.at(i).label,
                                            ModuleListCardPaint::microChipLabelColor(t, chips.at(i).color));
}

Chip chipEstado(const KorvanThemeData &t, const ComprobantesFilasModel &m, const ComprobantesListadoItem &item)
{
    const fe::Presentacion e = m.listado().presentacionEstadoItem(item);
    return {m.textoEstado(item), e.icono, comprobantes_pintura::tono(t, e.tono)};
}

// The expense may be null; the snapshot is the other source the listing can take the scope from.
// No chip is made when neither yields one.
std::optional<Chip> chipAmbito(const KorvanThemeData &t, const GastoPendiente *g, const std::optional<QJsonObject> &snap)
{
    const std::optional<fe::ChipAmbito> c = ComprobantesListadoModel::chipAmbito(g, snap);
    if (!c)
        return std::nullopt;
    return Chip{c->etiqueta, c->icono, comprobantes_pintura::tono(t, c->tono)};
}

// Draws one line, elided to its rectangle. The font and pen stay set on the painter afterwards, so
// callers should not count on earlier ones.
void texto(QPainter *p, const QRect &r, const QFont &f, const QColor &color, const QString &s,
           Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(f);
    p->setPen(color);
    p->drawText(r, a, QFontMetrics(f).elidedText(s, Qt::ElideRight, std::max(0, r.width())));
}

QFont conPeso(QFont f, int peso)
{
    f.setWeight(QFont::Weight(peso));
    return f;
}

} // namespace

ComprobantesTarjetasDelegate::ComprobantesTarjetasDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

bool ComprobantesTarjetasDelegate::estrecha() const
{
    // Measured on the window and not on the card, so all cards switch wording together whatever
    // the number of columns.
    return !KorvanTheme::windowWidthAtLeast(m_view, 480);
}

// In state tab 2 a voucher is also shown as an expense if one can be found for it. alto and textos
// both ask here, which keeps the reserved lines equal to the lines drawn.
bool ComprobantesTarjetasDelegate::tarjetaGasto(const ComprobantesFilasModel &m, const ComprobantesFila &f) const
{
    return f.item.gasto() || (m.listado().estadoKpi == 2 && tx::gastoParaCardCompacta(m.listado(), f.item));
}

int ComprobantesTarjetasDelegate::alto(const ComprobantesFilasModel &m, const ComprobantesFila &f) const
{
    if (f.esGrupo())
        return KorvanTheme::windowWidthAtLeast(m_view, 800) ? 80 : 72;
    // Title, then for an expense outside a group its reference, the reference
    // line, the amounts and the chips.
    const bool gasto = tarjetaGasto(m, f);
    const int lineas = gasto ? (f.hijo ? 3 : 4) : 3;
    // An expense outside a group takes 24 + 4 x 22 + 24 + 8 = 144; a nested expense or a voucher
    // has one line less and takes 122.
    return 2 * kPad + lineas * (kLinea + 4) + kChips + 8;
}

QSize ComprobantesTarjetasDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *m = static_cast<const ComprobantesFilasModel *>(index.model());
    const ComprobantesFila &f = m->recordAt(index.row());
    const int ancho = std::max(0, m_view->viewport()->width());
    // The last index gets extra space below it, which is not part of any card.
    const bool ultima = index.row() == m->rowCount() - 1;
    const int aire = ultima ? kAireFinal : 0;
    if (f.tipo == ComprobantesFila::Tipo::barra) {
        QWidget *w = m_view->indexWidget(index);
        // The bar is a real widget placed on the index, so its height is asked of it, for the
        // given width where it depends on that. Until the widget exists the entry has no height of
        // its own.
        const int h = !w ? 0 : w->hasHeightForWidth() ? w->heightForWidth(ancho) : w->sizeHint().height();
        return {ancho, h + aire};
    }
    if (f.bloque) {
        // One cell of a row of columns, 10 below it; the cells fill the width exactly.
        int h = alto(*m, f) + 8;
        // Each card counts its height plus 4 above and 4 below, as piezas spaces them. A header of
        // 80 with two cards of 122 needs 88 + 130 + 130 = 348, and 358 with the gap under the
        // block.
        for (const ComprobantesFila &e : f.contenido)
            h += alto(*m, e) + 8;
        // A few pixels short: the layout wraps a row that reaches its very end.
        return {(ancho - 4) / std::max(1, m->columnasTarjetas()), h + 10 + aire};
    }
    // 4 between cards, as the groups have in one column.
    return {ancho, alto(*m, f) + 8 + aire};
}

// Places one card within the cell: top is where its slot begins and the card starts 4 below.
// Nested cards lose width on the left, 28 for a row and 12 for a subgroup, while their right edges
// stay aligned.
QRect ComprobantesTarjetasDelegate::tarjetaDe(const ComprobantesFilasModel &m, const ComprobantesFila &f, const QRect &r,
                                               int top, bool enBloque) const
{
    // Cells of a row: 10 between columns, the list's 16 at its edges.
    int izquierda = 16;
    int derecha = 16;
    if (enBloque) {
        const int columnas = std::max(1, m.columnasTarjetas());
        // The cells are equally wide, so the column follows from the left edge: 800 / 400 is
        // column 2. The clamp keeps an odd rectangle within the existing columns, and a width of 0
        // counts as the first.
        const int columna = r.width() > 0 ? std::clamp(r.left() / r.width(), 0, columnas - 1) : 0;
        // Inner edges take 5 each, which makes the 10 between two columns.
        izquierda = columna == 0 ? 16 : 5;
        derecha = columna == columnas - 1 ? 16 : 5;
    }
    if (f.hijo)
        izquierda += 28;
    else if (f.subgrupo)
        izquierda += 12;
    return QRect(r.left() + izquierda, top + 4, std::max(0, r.width() - izquierda - derecha), alto(m, f));
}

// Lists the cards of an index from top to bottom, header first. The pieces point to the model's
// records instead of copying them, so use them before the model changes. The bar has no cards and
// gives an empty list.
QList<ComprobantesTarjetasDelegate::Pieza> ComprobantesTarjetasDelegate::piezas(const QModelIndex &index,
                                                                              const QRect &r) const
{
    const auto *m = static_cast<const ComprobantesFilasModel *>(index.model());
    const ComprobantesFila &f = m->recordAt(index.row());
    if (f.tipo == ComprobantesFila::Tipo::barra)
        return {};
    QList<Pieza> out{{&f, tarjetaDe(*m, f, r, r.top(), f.bloque)}};
    // QRect::bottom() is the last row inside the card, so 5 means one step past it plus the margin
    // of 4.
    int top = out.first().card.bottom() + 5;
    for (const ComprobantesFila &e : f.contenido) {
        out.append({&e, tarjetaDe(*m, e, r, top, true)});
        top = out.last().card.bottom() + 5;
    }
    return out;
}

// For a block this is the card of its header alone.
QRect ComprobantesTarjetasDelegate::tarjeta(const QModelIndex &index, const QRect &r) const
{
    const QList<Pieza> p = piezas(index, r);
    return p.isEmpty() ? QRect() : p.first().card;
}

QRect ComprobantesTarjetasDelegate::avatar(const QRect &card)
{
    return QRect(card.left() + kPad, card.top() + kPad, 40, 40);
}

// Centred on the card's height, unlike the avatar of a data card, which stays at the top beside
// the title.
QRect ComprobantesTarjetasDelegate::checkbox(const QRect &card)
{
    return QRect(card.right() - kPad - 24, card.center().y() - 12, 24, 24);
}

QRect ComprobantesTarjetasDelegate::avatarCabecera(const QRect &card)
{
    return QRect(card.left() + kPad, card.center().y() - 20, 40, 40);
}

// Finds the card and zone under a point in viewport coordinates. The gaps between cards and the
// side margins belong to no card and give an empty result, as does an invalid index.
ComprobantesTarjetasDelegate::Golpe ComprobantesTarjetasDelegate::golpe(const QModelIndex &index, const QPoint &pos) const
{
    if (!index.isValid())
        return {};
    const auto *m = static_cast<const ComprobantesFilasModel *>(index.model());
    for (const Pieza &p : piezas(index, m_view->visualRect(index))) {
        const ComprobantesFila &f = *p.fila;
        if (!p.card.contains(pos))
            continue;
        // The avatar is tested first because it lies inside the card: the wider zones below would
        // swallow it.
        if ((f.esGrupo() ? avatarCabecera(p.card) : avatar(p.card)).contains(pos))
            return {Zona::avatar, &f};
        if (f.esGrupo())
            return {Zona::cabecera, &f};
        // The target reaches 8 beyond the 24 px box on each side, so it is 40 x 40. Rows without a
        // checkbox count as body there.
        if (m->conCheckbox(f) && checkbox(p.card).adjusted(-8, -8, 8, 8).contains(pos))
            return {Zona::checkbox, &f};
        return {Zona::cuerpo, &f};
    }
    return {};
}

ComprobantesTarjetasDelegate::Zona ComprobantesTarjetasDelegate::zona(const QModelIndex &index, const QPoint &pos) const
{
    return golpe(index, pos).zona;
}

QString ComprobantesTarjetasDelegate::ayuda(const QModelIndex &index, const QPoint &pos) const
{
    // Only the avatar has a tooltip. A group takes its text from the header data, a data card just
    // when there is a document to open.
    const Golpe g = golpe(index, pos);
    if (g.zona != Zona::avatar)
        return {};
    const auto *m = static_cast<const ComprobantesFilasModel *>(index.model());
    if (g.fila->esGrupo())
        return m->cabecera(*g.fila).tooltipAvatar;
    return tieneDocumento(*m, *g.fila) ? QStringLiteral("Abrir comprobante adjunto") : QString();
}

bool ComprobantesTarjetasDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                             const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString texto = ayuda(index, event->pos());
    // Hides a tip left over from another spot. The event counts as handled either way, so the
    // default tooltip does not step in.
    if (texto.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), texto, view->viewport());
    return true;
}

void ComprobantesTarjetasDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *m = static_cast<const ComprobantesFilasModel *>(index.model());
    const QList<Pieza> todas = piezas(index, option.rect);
    if (todas.isEmpty())
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const KorvanThemeData t = KorvanTheme::of(m_view);
    for (const Pieza &pieza : todas) {
        const ComprobantesFila &f = *pieza.fila;
        // The connector fills the 16 px left of a nested card and runs 4 beyond it above and
        // below. That equals the full step between cards, so the segments of consecutive rows
        // meet.
        if (f.hijo)
            GroupListConnectorPainter(korvan_color::withAlpha(t.scheme.primary, 0.22), f.ultimo)
                .paint(*p, QRectF(pieza.card.left() - 16, pieza.card.top() - 4, 16, pieza.card.height() + 8));
        if (f.esGrupo())
            pintarCabecera(p, option, *m, f, pieza.card);
        else
            pintarDato(p, option, *m, f, pieza.card);
    }
    p->restore();
}

void ComprobantesTarjetasDelegate::pintarCabecera(QPainter *p, const QStyleOptionViewItem &option,
                                                  const ComprobantesFilasModel &m, const ComprobantesFila &f,
                                                  const QRect &card) const
{
    const KorvanThemeData t = KorvanTheme::of(m_view);
    const comprobantes_agrupacion::CabeceraGrupo c = m.cabecera(f);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(card), 18, 18);
    p->setPen(QPen(t.scheme.outlineVariant, 1));
    p->setBrush(korvan_color::compositeOver(korvan_color::withAlpha(t.scheme.primary, t.dark ? 0.06 : 0.045),
                                            t.scheme.surfaceContainerLow));
    p->drawPath(forma);
    // The accent stripe is clipped to the rounded outline so its corners do not stick out. The
    // inner save and restore drop the clip before the rest is drawn.
    p->save();
    p->setClipPath(forma);
    p->fillRect(QRect(card.left(), card.top(), 3, card.height()), t.scheme.primary);
    p->restore();

    const QRect av = avatarCabecera(card);
    const QString icono = c.expandida ? QStringLiteral("folder_open") : QStringLiteral("folder");
    // The ring is green when the group has its voucher and a faded primary otherwise.
    ModuleListCardPaint::paintLeadingAvatar(p, av, t.scheme, icono,
                                            c.voucher ? std::optional<QColor>(kVerdeTarjeta)
                                                      : std::optional<QColor>(korvan_color::withAlpha(t.scheme.primary, 0.45)),
                                            false, false);

    const QFont cuerpo = option.font;
    const QFont titulo = conPeso(cuerpo, 700);
    const QFont montoF = conPeso(cuerpo, 700);
    const QFontMetrics fmMonto(montoF);
    // The amount takes its own width up to a third of the card: on a card 300 wide, anything over
    // 100 is elided and the title keeps its room.
    const int montoW = std::min(fmMonto.horizontalAdvance(c.monto) + 4, card.width() / 3);
    const int izquierda = av.right() + 12;
    const int derecha = card.right() - kPad - montoW - 8;
    // Two lines start here, the second one 22 lower, so the pair sits around the middle of the
    // card.
    const int y = card.center().y() - kLinea - 1;

    // Title and count pill; the sub-line below.
    const QFontMetrics fmT(titulo);
    const QString conteo = QString::number(c.conteo);
    // Measured with the same font that is handed to pintarPill, so the room kept equals the pill
    // drawn.
    const int pillW = std::max(22, QFontMetrics(cuerpo).horizontalAdvance(conteo) + 12);
    // The title is cut beforehand, because the pill is placed right after the width it really
    // takes.
    const QString tituloTxt = fmT.elidedText(c.titulo, Qt::ElideRight, std::max(0, derecha - izquierda - pillW - 8));
    texto(p, QRect(izquierda, y, derecha - izquierda, kLinea + 2), titulo, t.scheme.onSurface, tituloTxt);
    comprobantes_pintura::pintarPill(p, QRectF(izquierda + fmT.horizontalAdvance(tituloTxt) + 8, y, pillW, kLinea + 2), t,
                                     c.conteo, cuerpo);
    texto(p, QRect(izquierda, y + kLinea + 4, derecha - izquierda, kLinea), cuerpo, t.scheme.onSurfaceVariant,
          c.sublinea);

    // The amount over the arrow, which points up once the group is open.
    texto(p, QRect(card.right() - kPad - montoW, y, montoW, kLinea + 2), montoF, t.scheme.primary, c.monto,
          Qt::AlignRight | Qt::AlignVCenter);
    const QRectF flecha(card.right() - kPad - 22, y + kLinea + 2, 22, 22);
    MaterialIcons::paint(p, flecha, c.expandida ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                         t.scheme.onSurfaceVariant);
}

// Builds the wording of a data card without drawing. An expense fills the title, the reference,
// the second and the third line; a voucher fills type, number, date and supplier, with description
// and amount apart when the window is wide.
ComprobantesTarjetasDelegate::Textos ComprobantesTarjetasDelegate::textos(const ComprobantesFilasModel &m,
                                                                       const ComprobantesFila &f, bool estrecha) const
{
    const ComprobantesListadoModel &l = m.listado();
    const ComprobantesListadoItem &item = f.item;
    Textos out;
    out.gasto = tarjetaGasto(m, f);
    if (out.gasto) {
        const std::optional<GastoPendiente> g = tx::gastoParaCardCompacta(l, item);
        // When no compact expense is found, tarjetaGasto can only have been true through the
        // item's own expense, so that pointer is not null here.
        const GastoPendiente &gasto = g ? *g : *item.gasto();
        // The sibling rows are passed along just for a nested row that carries them; otherwise the
        // classification works from the item alone.
        const QList<ComprobantesListadoItem> *grupo = f.hijo && !f.filasGrupo.isEmpty() ? &f.filasGrupo : nullptr;
        out.titulo = tx::clasificacionCompactaItem(l, item, grupo);
        // Inside a payment group the header names the operation already.
        if (!f.hijo)
            out.referencia = tx::referenciaItem(l, item);
        QString ref = f.hijo ? tx::referenciaSoloGasto(gasto) + tx::kSeparador : QString();
        const QString ejecutora = gasto.ejecutoraNombre.value_or(QString());
        ref += ejecutora.trimmed().isEmpty() ? kNadaTarjeta : ejecutora;
        // A narrow window shows the expediente here, a wide one the economic group. A blank or a
        // dash is dropped together with its separator.
        QString segundo = estrecha ? tx::expedienteItem(l, item, gasto) : gasto.economicoGrupo.value_or(QString()).trimmed();
        if (segundo == kNadaTarjeta)
            segundo.clear();
        if (!segundo.isEmpty())
            ref += tx::kSeparador + segundo;
        out.segunda = ref;
        out.tercera = l.lineaPagadoPorRendirCompacta(item);
        return out;
    }

    // Without a voucher the object is empty and the lookups below find no values instead of
    // failing.
    const QJsonObject v = item.comprobante() ? *item.comprobante() : QJsonObject();
    const bool rendido = l.estadoKpi == 3;
    const std::optional<GastoPendiente> e = rendido ? l.gastoAnclaTablaRendidos(item) : l.gastoVinculadoPorComprobante(v);
    // The currency comes from the related expense, then from the voucher, and is PEN if both are
    // blank.
    QString moneda = e ? e->moneda.trimmed() : QString();
    if (moneda.isEmpty())
        moneda = cj::texto(v.value(QStringLiteral("moneda"))).trimmed();
    if (moneda.isEmpty())
        moneda = QStringLiteral("PEN");
    const Decimal monto =
        rendido ? l.rendidoCapadoFila(item) : totalLeniente(v.value(QStringLiteral("total"))).value_or(Decimal());
    QString descripcion = rendido ? tx::descripcionItem(l, item)
                          : e     ? tx::descripcionAgregadoGasto(l, *e)
                                  : tx::descripcionLineasComprobante(v);
    descripcion = descripcion.trimmed();
    if (descripcion == kNadaTarjeta)
        descripcion.clear();
    QString tipo = comprobantes_agrupacion::etiquetaTipo(item).trimmed().toUpper();
    out.titulo = tipo.isEmpty() ? kNadaTarjeta : tipo;
    const QString numero = l.comprobantesTablaNumeroComprobante(item).trimmed();
    if (!numero.isEmpty() && numero != kNadaTarjeta)
        out.numero = numero;
    out.fecha = formatAppDateFromIsoString(cj::texto(v.value(QStringLiteral("fecha_emision"))));
    out.segunda = m.textoProveedor(item);
    // In a narrow window the description and amount stay empty, and pintarDato takes the empty
    // amount as the sign to draw the third line as a single text.
    if (estrecha) {
        out.tercera = l.lineaPagadoPorRendirCompacta(item);
    } else {
        out.descripcion = descripcion;
        out.importe = formatAppCurrency(monto, moneda);
        out.tercera = descripcion.isEmpty() ? out.importe : descripcion + tx::kSeparador + out.importe;
    }
    return out;
}

void ComprobantesTarjetasDelegate::pintarDato(QPainter *p, const QStyleOptionViewItem &option,
                                              const ComprobantesFilasModel &m, const ComprobantesFila &f,
                                              const QRect &card) const
{
    const KorvanThemeData t = KorvanTheme::of(m_view);
    const ComprobantesListadoModel &l = m.listado();
    const ComprobantesListadoItem &item = f.item;
    p->setPen(QPen(f.marcada ? korvan_color::withAlpha(t.scheme.primary, 0.6) : t.scheme.outlineVariant, 1));
    p->setBrush(f.marcada ? korvan_color::compositeOver(korvan_color::withAlpha(t.scheme.primary, 0.08),
                                                        t.scheme.surfaceContainerLow)
                          : t.scheme.surfaceContainerLow);
    // The half pixel inset keeps the 1 px border on whole pixels and inside the card.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);

    ModuleListCardPaint::paintLeadingAvatar(p, avatar(card), t.scheme, QStringLiteral("receipt_long"),
                                            tieneDocumento(m, f) ? std::optional<QColor>(kVerdeTarjeta) : std::nullopt,
                                            false, false);
    const bool conCheckbox = m.conCheckbox(f);
    if (conCheckbox)
        ModuleListCardPaint::paintCheck(p, checkbox(card), t, f.marcada, true);

    const bool estrecho = estrecha();
    const Textos tx_ = textos(m, f, estrecho);
    const QFont cuerpo = option.font;
    QFont chica = cuerpo;
    chica.setPointSizeF(cuerpo.pointSizeF() * 0.85);
    const int izquierda = avatar(card).right() + 12;
    // The checkbox begins 36 from the right edge and the text ends at 44, which leaves 8 between
    // them.
    const int derecha = card.right() - kPad - (conCheckbox ? 32 : 0);
    const int ancho = std::max(0, derecha - izquierda);
    int y = card.top() + kPad;
    // Hands out the next line and moves y past it plus a gap of 4, so the order of the calls is
    // the order on the card. Their number must match the lines counted in alto: four for an
    // expense, three when nested, and three for a voucher.
    const auto linea = [&](int alto = kLinea) {
        const QRect r(izquierda, y, ancho, alto);
        y += alto + 4;
        return r;
    };
    const QColor tenue = t.scheme.onSurfaceVariant;
    QList<Chip> chips;

    if (tx_.gasto) {
        const std::optional<GastoPendiente> g = tx::gastoParaCardCompacta(l, item);
        texto(p, linea(kLinea + 2), conPeso(cuerpo, 700), t.scheme.onSurface, tx_.titulo);
        // A nested card skips this line altogether, and alto counts one line less for it.
        if (!f.hijo)
            texto(p, linea(), conPeso(cuerpo, 600), tenue, tx_.referencia);
        texto(p, linea(), cuerpo, tenue, tx_.segunda);
        texto(p, linea(), conPeso(cuerpo, estrecho ? 600 : 400), t.scheme.onSurface, tx_.tercera);
        if (const std::optional<Chip> a = chipAmbito(t, g ? &*g : item.gasto(), std::nullopt))
            chips << *a;
    } else {
        // Type and number on the left, the issue date on the right.
        const QRect arriba = linea(kLinea + 2);
        const QFontMetrics fm(cuerpo);
        const int fechaW = fm.horizontalAdvance(tx_.fecha) + 4;
        const QFont negrita = conPeso(cuerpo, 700);
        // The date is measured first and its width plus 8 taken from the left part, so a long type
        // or number is elided before touching it.
        const QRect izq = arriba.adjusted(0, 0, -fechaW - 8, 0);
        texto(p, izq, negrita, t.scheme.onSurface, tx_.titulo);
        const int tipoW = QFontMetrics(negrita).horizontalAdvance(tx_.titulo);
        // The number follows the type directly and is left out if the type already fills the
        // space.
        if (!tx_.numero.isEmpty() && tipoW < izq.width())
            texto(p, izq.adjusted(tipoW, 0, 0, 0), conPeso(cuerpo, 600), t.scheme.onSurface, tx::kSeparador + tx_.numero);
        texto(p, arriba, cuerpo, tenue, tx_.fecha, Qt::AlignRight | Qt::AlignVCenter);
        texto(p, linea(), cuerpo, tenue, tx_.segunda);
        const QRect tercera = linea();
        const QFont semi = conPeso(cuerpo, 600);
        if (tx_.importe.isEmpty()) {
            texto(p, tercera, semi, t.scheme.onSurface, tx_.tercera);
        } else {
            // The amount in semibold after the description, never cut by it.
            const int importeW = QFontMetrics(semi).horizontalAdvance(tx_.importe);
            int usado = 0;
            if (!tx_.descripcion.isEmpty()) {
                const QString d = tx_.descripcion + tx::kSeparador;
                // On a line of 200 with an amount of 70, a description of 180 is held to 130 and
                // the amount starts there. If the amount alone exceeds the line, the description
                // gets no width.
                usado = std::min(fm.horizontalAdvance(d), std::max(0, tercera.width() - importeW));
                texto(p, QRect(tercera.left(), tercera.top(), usado, tercera.height()), cuerpo, t.scheme.onSurface, d);
            }
            texto(p, tercera.adjusted(usado, 0, 0, 0), semi, t.scheme.onSurface, tx_.importe);
        }
        const QJsonObject v = item.comprobante() ? *item.comprobante() : QJsonObject();
        // The same choice of expense as in textos, so the scope chip and the texts speak of the
        // same one.
        const std::optional<GastoPendiente> e =
            l.estadoKpi == 3 ? l.gastoAnclaTablaRendidos(item) : l.gastoVinculadoPorComprobante(v);
        if (const std::optional<Chip> a =
                chipAmbito(t, e ? &*e : nullptr, comprobantes_listado::snapshotGastoRelacionadoEnriquecido(v)))
            chips << *a;
    }
    // The state chip comes last, after the scope chip if there is one.
    chips << chipEstado(t, m, item);
    pintarChips(p, QRect(izquierda, y + 2, ancho, kChips - 4), t, chips, chica);
}

// A document counts if the model reports one or the item's own list of documents is not empty. The
// avatar's colour and its tooltip both ask here, so they agree.
bool ComprobantesTarjetasDelegate::tieneDocumento(const ComprobantesFilasModel &m, const ComprobantesFila &f) const
{
    return m.tieneDocumento(f.item) || !tx::documentosItem(m.listado(), f.item, {}).isEmpty();
}
