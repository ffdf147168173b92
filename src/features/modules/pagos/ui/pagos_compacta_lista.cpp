/*
 * Shows expenses as compact cards in one scrolling list: grouped by dossier and payment, by paid
 * payment, flat or empty. The list turns the expenses into rows for its model, and the delegate
 * measures, paints and hit-tests those rows through a pointer to the context the list holds. A tap
 * is resolved to a part of the card and goes either to a holder of open keys, whose change signal
 * rebuilds the rows, or to a callback of the context. Details of open dossiers are computed one at
 * a time in a coroutine, with a generation number to drop stale runs. A separate widget holds the
 * texts for an empty result.
 */
#include "features/modules/pagos/ui/pagos_compacta_lista.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/finance/ui/comprobante_gasto_status_chip.h"
#include "features/general/ui/group_list_connector_painter.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card.h"
#include "widgets/module_list_card_check.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>

using korvan_color::withAlpha;

namespace {

constexpr int kMargen = 16;          // left and right of top-level cards
constexpr int kPadH = 14;            // inside an expense card
constexpr int kPadV = 12;
constexpr int kAvatar = 40;
constexpr int kGap = 12;
constexpr int kCheckAncho = 34;
constexpr int kChipAlto = 22;
constexpr int kChipGap = 6;
constexpr int kRadio = 18;
constexpr int kAcento = 3;
// 76 px in all: paint draws the 24 px ring 26 px below the row's top, which leaves 26 px under it
// as well.
constexpr int kPendienteAlto = 24 + 28 + 24;

// Takes the larger of the font's real height and the style's line height rounded up, so a row
// measured with it has room for the glyphs even when the style asks for less.
int alturaLinea(const KorvanTextStyle &style, const QWidget *context)
{
    return std::max(QFontMetrics(style.font(context)).height(), int(std::ceil(style.lineHeight())));
}

// A voucher counts whether it came with the payment or is attached to the expense. The green ring,
// the avatar's tap area and the group's voucher action all rest on this test.
bool tieneVoucher(const GastoPendiente &g)
{
    return g.tieneVoucherEnPago() || g.tieneVoucherAdjunto();
}

bool grupoTieneVoucher(const QList<GastoPendiente> &gastos)
{
    return std::any_of(gastos.cbegin(), gastos.cend(), tieneVoucher);
}

// Outside amount mode the title is one size smaller and of weight 500. Height and font must both
// come from this style, or the measured title line and the painted one drift apart.
KorvanTextStyle estiloTitulo(const QWidget *c, bool modoMonto)
{
    const KorvanTextStyle base = KorvanTheme::cardTitleStyle(c);
    return modoMonto ? base : base.withSize(base.size - 1).withWeight(500);
}

KorvanTextStyle estiloGrande(const QWidget *c)
{
    const KorvanTextStyle base = KorvanTheme::cardTitleStyle(c);
    return base.withSize(base.size + 2).withWeight(800);
}

} // namespace

// ---- model

PagosCompactaListModel::PagosCompactaListModel(QObject *parent)
    : RecordSnapshotListModel<PagosCompactaFila>(
          [](const PagosCompactaFila &f) { return qint64(qHash(f.clave)); }, 1, RecordListModelBase::defaultIdRole,
          parent)
{
}

// Turns the index into rows in the same order. The key is built from the slot, its position and
// the collapsed set, and the row's id is a hash of that key, so a key that changes makes the row a
// different record for the model.
void PagosCompactaListModel::setIndice(const PagosCompactaScrollIndex &indice, const QSet<QString> &colapsados,
                                       bool pendiente)
{
    QList<PagosCompactaFila> filas;
    filas.reserve(indice.filas.size() + 1);
    for (int i = 0; i < indice.filas.size(); ++i) {
        const PagosCompactaSlot &s = indice.filas.at(i);
        filas.append({s, compactaSlotKey(s, i, colapsados), false});
    }
    // The progress row has a fixed key and an empty slot, and it must stay last: the list's timer
    // repaints the last row and no other to turn the ring.
    if (pendiente)
        filas.append({{}, QStringLiteral("__pendiente__"), true});
    setRecords(std::move(filas));
}

// Builds the rows by paid payment: a header for each real payment, followed by its expenses when
// its key is in the expanded set. Two groups of 3 expenses with just the first one open give 1 + 3
// + 1 = 5 rows.
void PagosCompactaListModel::setGruposPagado(const QList<PagosGrupoPagoListado> &grupos, const QSet<QString> &expandidos)
{
    QList<PagosCompactaFila> filas;
    for (qsizetype gi = 0; gi < grupos.size(); ++gi) {
        const PagosGrupoPagoListado &grupo = grupos.at(gi);
        // A group that is no payment, or has no payment id, gets no header: its expenses become
        // loose cards whatever the expanded set says.
        if (!grupo.esGrupoPago || !grupo.idPago) {
            for (const GastoPendiente &g : grupo.gastos) {
                PagosCompactaFila f;
                f.slot.kind = PagosCompactaSlotKind::gastoSuelto;
                f.slot.gasto = g;
                // The row's position is part of the key, so the same expense listed twice still
                // gets two keys: expense 7 in the third row is "gs:7@2".
                f.clave = QLatin1String("gs:") + QString::number(g.idGasto) + QLatin1Char('@') + QString::number(filas.size());
                filas.append(std::move(f));
            }
            continue;
        }
        // A header row carries the whole group, because its title, count and amount are worked out
        // from the group when it is painted and its slot stays at the defaults.
        PagosCompactaFila cabecera;
        cabecera.pagada = PagosCompactaFila::Pagada::cabecera;
        cabecera.grupo = grupo;
        cabecera.clave = QLatin1String("pg:") + grupo.clave;
        filas.append(cabecera);
        if (!expandidos.contains(grupo.clave))
            continue;
        for (qsizetype i = 0; i < grupo.gastos.size(); ++i) {
            PagosCompactaFila hijo;
            hijo.pagada = PagosCompactaFila::Pagada::hijo;
            hijo.slot.kind = PagosCompactaSlotKind::gastoDetalle;
            hijo.slot.gasto = grupo.gastos.at(i);
            // Only the list's very last line ends its trunk.
            hijo.slot.esUltimo = gi == grupos.size() - 1 && i == grupo.gastos.size() - 1;
            // The position after the @ keeps two lines of the same operation apart, as for the
            // loose cards above.
            hijo.clave = QLatin1String("pgh:") + claveLineaOperacionGasto(hijo.slot.gasto) + QLatin1Char('@')
                + QString::number(filas.size());
            filas.append(std::move(hijo));
        }
    }
    setRecords(std::move(filas));
}

// Makes one loose card per expense in the order given, so any sorting is up to the caller. An
// empty list clears the rows.
void PagosCompactaListModel::setPlano(const QList<GastoPendiente> &gastos)
{
    QList<PagosCompactaFila> filas;
    filas.reserve(gastos.size());
    for (const GastoPendiente &g : gastos) {
        PagosCompactaFila f;
        f.slot.kind = PagosCompactaSlotKind::gastoSuelto;
        f.slot.gasto = g;
        f.clave = compactaSlotKey(f.slot, int(filas.size()), {});
        filas.append(std::move(f));
    }
    setRecords(std::move(filas));
}

// Gives just the row's key as text. The delegate does not go through roles: it reads the whole
// record from the model.
QVariant PagosCompactaListModel::cellData(const PagosCompactaFila &fila, int, int role) const
{
    if (role == Qt::DisplayRole)
        return fila.clave;
    return {};
}

// ---- delegate

PagosCompactaDelegate::PagosCompactaDelegate(QWidget *context, const PagosCompactaContexto *ctx, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_context(context)
    , m_ctx(ctx)
{
}

// Subgroups are open unless their key is in the collapsed set, and without a holder they count as
// open. Dossiers work the other way round: they are closed until their key is in the expanded set.
bool PagosCompactaDelegate::subgrupoExpandido(const PagosCompactaSlot &slot) const
{
    return !(m_ctx->colapsados && m_ctx->colapsados->contiene(pagoSubgrupoKey(slot.expedienteKey, slot.idPago)));
}

// Null without a controller; what uses the result has to cope with an expense that has no
// operation.
const Pago *PagosCompactaDelegate::operacionDe(const GastoPendiente &g) const
{
    return m_ctx->ctrl ? pagoOperacionDeLineaCached(*m_ctx->ctrl, g) : nullptr;
}

const PagosCompactaDelegate::Medidas &PagosCompactaDelegate::medidas() const
{
    // Every row's height reads these: measured once per theme, not per row.
    if (!m_medidas) {
        // Heights and fonts are taken from the same styles in one go, so that layout and painting
        // agree. The cache knows nothing of theme changes: the list has to call olvidarMedidas
        // before it lays the rows out again.
        const QWidget *c = m_context.data();
        Medidas m;
        m.titulo = alturaLinea(KorvanTheme::cardTitleStyle(c), c);
        m.tituloCompacto = alturaLinea(estiloTitulo(c, false), c);
        m.sub = alturaLinea(KorvanTheme::cardSubtitleStyle(c), c);
        m.meta = alturaLinea(KorvanTheme::cardMetaStyle(c), c);
        m.grande = alturaLinea(estiloGrande(c), c);
        m.theme = KorvanTheme::of(c);
        m.pendiente = KorvanTheme::statusPendingBase(c);
        m.fCabecera = KorvanTheme::cardTitleStyle(c).withWeight(700).font(c);
        m.fMonto = KorvanTheme::cardTitleStyle(c).withWeight(800).font(c);
        m.fTitulo = KorvanTheme::cardTitleStyle(c).font(c);
        m.fTituloCompacto = estiloTitulo(c, false).font(c);
        m.fGrande = estiloGrande(c).font(c);
        m.fSub = KorvanTheme::cardSubtitleStyle(c).font(c);
        m.fSubFuerte = KorvanTheme::cardSubtitleStyle(c).withWeight(600).font(c);
        m.fMeta = KorvanTheme::cardMetaStyle(c).font(c);
        m.fMetaFuerte = KorvanTheme::cardMetaStyle(c).withWeight(700).font(c);
        m_medidas = m;
    }
    return *m_medidas;
}

// Avatar or title plus subtitle, whichever is taller, with 12 px above and below. With a 20 px
// title and a 16 px subtitle both are 40, so the header is 64 px high. pintarCabecera centres a
// text block with the same 4 px gap, so the two must change together.
int PagosCompactaDelegate::alturaCabecera() const
{
    const Medidas &m = medidas();
    return 12 + std::max(kAvatar, m.titulo + 4 + m.sub) + 12;
}

// Adds up the lines that pintarTarjeta will draw, so its conditions must mirror the ones there: a
// line painted but not counted here would push the chips out of the card. The mode depends on the
// window's width, not on the row's.
int PagosCompactaDelegate::alturaTarjeta(const GastoPendiente &g) const
{
    const QWidget *c = m_context.data();
    const Medidas &m = medidas();
    const bool modoMonto = modoMontoTarjetaCompacta(m_ctx->vista, KorvanTheme::windowSize(c).width());
    const int meta = m.meta;
    int texto = (modoMonto ? m.titulo : m.tituloCompacto) + m.sub;
    if (m_ctx->ctrl ? fechaColumnaPagosEfectivaCached(*m_ctx->ctrl, g).has_value() : g.fechaGasto.has_value())
        texto += meta;
    if (g.idTercero && g.terceroLabel())
        texto += meta;
    // Outside amount mode the amounts take a text line of their own; in amount mode they stand at
    // the right, beside the other lines.
    if (!modoMonto)
        texto += meta;
    // Example: a 20 px title, a 16 px line and a 14 px date make 50 px of text, so 12 + 50 + 6 +
    // 22 + 12 = 102. With 36 px of text the 40 px avatar decides and the card is 92 px high.
    return kPadV + std::max(kAvatar, texto) + kChipGap + kChipAlto + kPadV;
}

// The card of a row and, for an expanded subgroup, the rects of its lines.
QRectF PagosCompactaDelegate::tarjetaEn(const QRect &row, const PagosCompactaSlot &slot, QList<QRectF> *lineas) const
{
    // In QRectF right and bottom are the true edges, while in QRect they lie one pixel inside. The
    // sums below count on the true edges.
    const QRectF r(row);
    switch (slot.kind) {
    case PagosCompactaSlotKind::headerExpediente:
        return QRectF(r.left() + kMargen, r.top() + 4, r.width() - 2 * kMargen, alturaCabecera());
    // One row holds the payment's header and all its lines, unlike an open dossier, whose children
    // are rows of their own. The line rects are added only when the caller passes a list and the
    // subgroup is open, so an empty list afterwards means closed or without expenses.
    case PagosCompactaSlotKind::headerPago: {
        const QRectF header(r.left() + GroupListRowStrips::kNestedIndent, r.top(),
                            r.width() - GroupListRowStrips::kNestedIndent - kMargen, alturaCabecera());
        if (lineas && subgrupoExpandido(slot)) {
            // With a 64 px header the first line starts at 66; if it is 102 px high, the next one
            // starts at 66 + 102 + 4 = 172.
            double y = header.bottom() + 2;
            for (int i = 0; i < slot.gastos.size(); ++i) {
                const int h = alturaTarjeta(slot.gastos.at(i));
                const double left = r.left() + GroupListRowStrips::kNestedIndent + GroupListRowStrips::kStripWidth;
                lineas->append(QRectF(left, y, r.right() - kMargen - left, h));
                const bool ultima = i == slot.gastos.size() - 1;
                y += h + (ultima && slot.esUltimo ? 0 : 4);
            }
        }
        return header;
    }
    case PagosCompactaSlotKind::gastoDetalle: {
        const double left = r.left() + GroupListRowStrips::kFirstIndent + GroupListRowStrips::kStripWidth;
        return QRectF(left, r.top(), r.right() - kMargen - left, alturaTarjeta(slot.gasto));
    }
    case PagosCompactaSlotKind::gastoSuelto:
        return QRectF(r.left() + kMargen, r.top() + 4, r.width() - 2 * kMargen, alturaTarjeta(slot.gasto));
    }
    return {};
}

// Just the height matters: the width of 0 leaves it to the view, which stretches the rows of a
// vertical list to its viewport. The figures must match tarjetaEn and tarjetaPagadaEn, since those
// place the cards inside the row.
QSize PagosCompactaDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const PagosCompactaFila &fila = static_cast<const PagosCompactaListModel *>(index.model())->fila(index.row());
    if (fila.pendiente)
        return {0, kPendienteAlto};
    // 4 px above the card and 2 + 4 below it, so a 64 px header takes a 74 px row, the same as a
    // dossier's header.
    if (fila.pagada == PagosCompactaFila::Pagada::cabecera)
        return {0, 4 + alturaCabecera() + 2 + 4};
    if (fila.pagada == PagosCompactaFila::Pagada::hijo)
        return {0, alturaTarjeta(fila.slot.gasto) + (fila.slot.esUltimo ? 0 : 4)};
    const PagosCompactaSlot &s = fila.slot;
    switch (s.kind) {
    case PagosCompactaSlotKind::headerExpediente:
        return {0, 4 + alturaCabecera() + 2 + 4};
    case PagosCompactaSlotKind::headerPago: {
        QList<QRectF> lineas;
        const QRectF header = tarjetaEn(QRect(0, 0, 400, 0), s, &lineas);
        if (lineas.isEmpty())
            return {0, int(header.height()) + 2 + (s.esUltimo ? 0 : 4)};
        const bool cierraGap = s.esUltimo;
        // Example: a 64 px header with one 102 px line ends at 66 + 102 = 168. The row is 172 px
        // high with the gap to the next one, or 168 when nothing follows in the dossier.
        return {0, int(std::ceil(lineas.last().bottom())) + (cierraGap ? 0 : 4)};
    }
    case PagosCompactaSlotKind::gastoDetalle:
        return {0, alturaTarjeta(s.gasto) + (s.esUltimo ? 0 : 4)};
    case PagosCompactaSlotKind::gastoSuelto:
        return {0, 4 + alturaTarjeta(s.gasto) + 4};
    }
    return {};
}

// Lists the areas of a row that react to the pointer, in the coordinates of the given rect. Their
// order is a rule: tooltipEn and mouseReleaseEvent keep the last part that contains the point, so
// smaller areas must come after the card they lie on. A linea of -1 means the row itself, and 0 or
// more is an index into the slot's expenses.
QList<PagosCompactaDelegate::Parte> PagosCompactaDelegate::partes(const QRect &row, const PagosCompactaFila &fila) const
{
    QList<Parte> out;
    if (fila.pendiente)
        return out;
    const PagosCompactaSlot &s = fila.slot;
    QList<QRectF> lineas;
    const QRectF card = fila.pagada == PagosCompactaFila::Pagada::no ? tarjetaEn(row, s, &lineas) : tarjetaPagadaEn(row, fila);
    const auto avatarDe = [](const QRectF &c, bool cabecera) {
        return QRectF(c.left() + (cabecera ? 16 : kPadH), c.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    };
    const auto tarjeta = [&](const QRectF &c, const GastoPendiente &g, int linea) {
        out.append({Parte::tarjeta, c, linea});
        // Without a voucher the avatar is no part of its own, so a tap on it counts as a tap on
        // the card.
        if (tieneVoucher(g)) {
            QRectF a(c.left() + kPadH, c.top() + kPadV, kAvatar, kAvatar);
            out.append({Parte::avatar, a, linea});
        }
        // The check area is listed for cards that cannot be selected too; mouseReleaseEvent asks
        // for the permission when it is tapped.
        out.append({Parte::check, QRectF(c.right() - kCheckAncho, c.top(), kCheckAncho, c.height()), linea});
    };
    // The whole paid header toggles its group, the avatar included.
    if (fila.pagada == PagosCompactaFila::Pagada::cabecera) {
        out.append({Parte::cabeceraPagado, card, -1});
        return out;
    }
    switch (s.kind) {
    case PagosCompactaSlotKind::headerExpediente:
        out.append({Parte::cabeceraExpediente, card, -1});
        out.append({Parte::avatar, avatarDe(card, true), -1});
        break;
    // The index given to each line here is the one used later to fetch its expense from the slot,
    // so the rects and the expenses must keep the same order.
    case PagosCompactaSlotKind::headerPago:
        out.append({Parte::cabeceraPago, card, -1});
        for (int i = 0; i < lineas.size(); ++i)
            tarjeta(lineas.at(i), s.gastos.at(i), i);
        break;
    case PagosCompactaSlotKind::gastoDetalle:
    case PagosCompactaSlotKind::gastoSuelto:
        tarjeta(card, s.gasto, -1);
        break;
    }
    return out;
}

// Paints the header shared by dossiers, payments and paid groups. Widths are handed out from the
// right: first the amount, then the count pill, and the title gets what is left and is elided to
// it. The painter is returned in the state it came in.
void PagosCompactaDelegate::pintarCabecera(QPainter *p, const QRectF &card, const QString &icono,
                                           const std::optional<QColor> &anillo, const QString &titulo, int cuenta,
                                           const QString &subtitulo, const QString &monto, bool expandido) const
{
    const Medidas &m = medidas();
    const KorvanThemeData &theme = m.theme;
    const KorvanColorScheme &sc = theme.scheme;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    ModuleListCardPaint::paintCardFill(p, card, theme);
    // The accent on the left edge, clipped to the card's rounded shape.
    QPainterPath forma;
    forma.addRoundedRect(card, kRadio, kRadio);
    // The inner save keeps the clip to the accent alone; without its restore the border painted at
    // the end would be cut by it too.
    p->save();
    p->setClipPath(forma);
    p->fillRect(QRectF(card.left(), card.top(), kAcento, card.height()), withAlpha(sc.primary, 0.55));
    p->restore();
    const QRectF avatar(card.left() + 16, card.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    ModuleListCardPaint::paintLeadingAvatar(p, avatar, sc, icono, anillo, false, false);

    const double left = avatar.right() + kGap;
    const double right = card.right() - 16;
    p->setFont(m.fMonto);
    const QFontMetrics mm = p->fontMetrics();
    // The amount gets at most 45 % of this width, so a long one cannot push the title out. Of 300
    // px it takes up to 135, and after the 12 px gap 153 remain for title and pill.
    const double anchoTexto = right - left;
    // A pixel or two over the text's advance: eliding to the exact advance can still cut it.
    const int montoAncho = std::min(mm.horizontalAdvance(monto) + 2, int(anchoTexto * 0.45));
    const int th = m.titulo;
    const int sh = m.sub;
    // The block of title, 4 px gap and subtitle is centred on the card, as the avatar is, so they
    // line up whichever of the two set the height.
    const double top = card.center().y() - (th + 4 + sh) / 2.0;
    p->setPen(sc.primary);
    p->drawText(QRectF(right - montoAncho, top, montoAncho, th), Qt::AlignRight | Qt::AlignVCenter,
                mm.elidedText(monto, Qt::ElideRight, montoAncho));
    // The chevron below the amount turns while expanded.
    const QRectF chevron(right - 22, top + th + 2, 20, 20);
    p->save();
    // Moving the origin to the chevron's centre makes the icon turn in place; rotating first would
    // swing it around the painter's old origin.
    p->translate(chevron.center());
    if (expandido)
        p->rotate(180);
    MaterialIcons::paint(p, QRectF(-10, -10, 20, 20), QStringLiteral("expand_more"), sc.onSurfaceVariant);
    p->restore();

    const double textoAncho = std::max(0.0, anchoTexto - montoAncho - kGap);
    p->setFont(m.fCabecera);
    const QFontMetrics tm = p->fontMetrics();
    const QString pill = QString::number(cuenta);
    const int pillAncho = tm.horizontalAdvance(pill) + 14;
    // The pill and its 6 px gap are taken off before eliding, so the count stays visible beside a
    // long title: of 153 px, a 22 px pill leaves 125 for the text.
    const int tituloAncho = int(std::max(0.0, textoAncho - pillAncho - 6));
    const QString tituloCortado = tm.elidedText(titulo, Qt::ElideRight, tituloAncho);
    p->setPen(sc.onSurface);
    p->drawText(QRectF(left, top, tituloAncho, th), Qt::AlignLeft | Qt::AlignVCenter, tituloCortado);
    // Placed after the text as cut, not after its box, so the pill sits right behind a short
    // title.
    const double pillX = left + tm.horizontalAdvance(tituloCortado) + 6;
    const QRectF pillRect(pillX, top + (th - 18) / 2.0, pillAncho, 18);
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(sc.primary, 0.14));
    p->drawRoundedRect(pillRect, 9, 9);
    p->setFont(m.fMetaFuerte);
    p->setPen(sc.primary);
    p->drawText(pillRect, Qt::AlignCenter, pill);
    p->setFont(m.fSub);
    p->setPen(sc.onSurfaceVariant);
    // The 24 px keep the subtitle off the chevron when the amount is narrow. With a 2 px amount
    // the text would otherwise end 14 px from the right edge, over the chevron, whose box starts
    // 22 px from it; now it ends at 38.
    p->drawText(QRectF(left, top + th + 4, textoAncho - 24, sh), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(subtitulo, Qt::ElideRight, int(textoAncho - 24)));
    // The border comes last because the accent is filled right up to the card's edge and would
    // cover it.
    ModuleListCardPaint::paintCardBorder(p, card, theme);
    p->restore();
}

// Paints one expense card from top to bottom: title, text lines, chips, check and border. A child
// card has its first line in a stronger weight, and tituloOverride replaces the expense's short
// description. The lines must be the ones alturaTarjeta counted for the same expense.
void PagosCompactaDelegate::pintarTarjeta(QPainter *p, const QRectF &card, const GastoPendiente &g, bool hijo,
                                          const std::optional<QString> &expedienteHijo,
                                          const std::optional<QString> &tituloOverride) const
{
    const QWidget *c = m_context.data();
    const Medidas &m = medidas();
    const KorvanThemeData &theme = m.theme;
    const KorvanColorScheme &sc = theme.scheme;
    const bool modoMonto = modoMontoTarjetaCompacta(m_ctx->vista, KorvanTheme::windowSize(c).width());
    const Pago *op = operacionDe(g);
    p->save();
    ModuleListCardPaint::paintCardFill(p, card, theme);

    const QRectF avatar(card.left() + kPadH, card.top() + kPadV, kAvatar, kAvatar);
    const bool voucher = tieneVoucher(g);
    ModuleListCardPaint::paintLeadingAvatar(p, avatar, sc, QStringLiteral("receipt_long"),
                                            voucher ? std::optional(QColor::fromRgba(0xFF22C55E)) : std::nullopt,
                                            false, false);

    // Without the callback no card can be selected. The answer may depend on the operation, so the
    // operation is looked up first.
    const bool seleccionable = m_ctx->permiteSeleccion && m_ctx->permiteSeleccion(g, op);
    const double left = avatar.right() + kGap;
    // A selectable card gives up 34 px at the right for the check, any other just its 14 px of
    // padding.
    const double right = card.right() - (seleccionable ? kCheckAncho : kPadH);
    const double ancho = std::max(0.0, right - left);
    double y = card.top() + kPadV;

    const int th = modoMonto ? m.titulo : m.tituloCompacto;
    p->setFont(modoMonto ? m.fTitulo : m.fTituloCompacto);
    p->setPen(sc.onSurface);
    p->drawText(QRectF(left, y, ancho, th), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(tituloOverride.value_or(g.descripcionCorta()), Qt::ElideRight, int(ancho)));
    y += th;

    // The first entry is there in both modes and is drawn in the subtitle style; the ones after it
    // use the smaller meta style. alturaTarjeta counts them with the same two heights.
    QStringList lineas{lineaMetaTarjetaCompacta(g, expedienteHijo)};
    // With a controller the effective date of the payments column is shown, otherwise the
    // expense's own. When there is none the line is left out, and the lines below move up.
    const std::optional<QDate> fecha =
        m_ctx->ctrl ? fechaColumnaPagosEfectivaCached(*m_ctx->ctrl, g) : g.fechaGasto;
    if (fecha)
        lineas.append(fmtDate(*fecha));
    const std::optional<QString> tercero = g.idTercero ? g.terceroLabel() : std::nullopt;
    if (tercero)
        lineas.append(*tercero);
    if (!modoMonto)
        lineas.append(lineaMontosTarjetaCompacta(g));

    double anchoLineas = ancho;
    if (modoMonto) {
        // The amount starts under the title and may wrap onto a second line once it hits the 45 %
        // limit. The text lines beside it are narrowed by its width and the gap, so the two do not
        // overlap.
        const QString monto = formatAppCurrency(montoColumnaPagado(g, m_ctx->vista, m_ctx->pagadosPorOperacion), g.moneda);
        p->setFont(m.fGrande);
        const int montoAncho = std::min(p->fontMetrics().horizontalAdvance(monto) + 2, int(ancho * 0.45));
        const int gh = m.grande;
        p->setPen(sc.onSurface);
        p->drawText(QRectF(right - montoAncho, y, montoAncho, 2 * gh), Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap,
                    monto);
        anchoLineas = std::max(0.0, ancho - montoAncho - kGap);
    }
    for (int i = 0; i < lineas.size(); ++i) {
        const int h = i == 0 ? m.sub : m.meta;
        p->setFont(i == 0 ? (hijo ? m.fSubFuerte : m.fSub) : m.fMeta);
        p->setPen(sc.onSurfaceVariant);
        double x = left;
        double w = anchoLineas;
        // The third party's line is recognised by its text. The test on i keeps the icon off the
        // first line, should that one happen to read the same. The icon takes 14 px and the gap
        // after it 4, hence the 18.
        if (tercero && lineas.at(i) == *tercero && i > 0) {
            MaterialIcons::paint(p, QRectF(x, y + (h - 14) / 2.0, 14, 14), QStringLiteral("business"), sc.onSurfaceVariant);
            x += 18;
            w -= 18;
        }
        p->drawText(QRectF(x, y, w, h), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(lineas.at(i), Qt::ElideRight, int(w)));
        y += h;
    }

    // The chips line up with the texts, below the avatar when the texts are shorter.
    y = std::max(y, avatar.bottom()) + kChipGap;
    p->setFont(m.fMetaFuerte);
    const QFontMetrics cm = p->fontMetrics();
    // A save of its own, so the clip to the chip strip is gone again before the check and the
    // border are painted.
    p->save();
    p->setClipRect(QRectF(left, y, right - left, kChipAlto));
    p->setRenderHint(QPainter::Antialiasing);
    // Colours with icons and labels are kept in two lists joined by index, so both must grow
    // together. A chip without a colour of its own gets the theme's pending colour, and the
    // receipt's state comes last.
    QList<std::pair<QColor, QString>> looks;
    QStringList labels;
    for (const PagosChip &ch : chipsTarjetaCompacta(g, op)) {
        looks.append({ch.argb ? QColor::fromRgba(*ch.argb) : m.pendiente, ch.icon});
        labels.append(ch.label);
    }
    const ComprobanteGastoChipPresentacion comp = comprobanteGastoChipPresentacion(c, g);
    looks.append({comp.color, comp.icon});
    labels.append(comp.label);
    // Long labels give way on a narrow card; no chip runs past its edge.
    const QList<ModuleListCardPaint::MicroChipSlot> placed =
        ModuleListCardPaint::microChipRow(cm, labels, left, y, right - left, kChipAlto, kChipGap);
    for (int i = 0; i < placed.size(); ++i)
        ModuleListCardPaint::paintMicroChip(p, placed.at(i).pill, looks.at(i).first, looks.at(i).second, placed.at(i).label,
                                            ModuleListCardPaint::microChipLabelColor(theme, looks.at(i).first));
    p->restore();

    if (seleccionable) {
        // A card that can be selected but has no callback for its state is painted unmarked.
        const bool marcada = m_ctx->estaSeleccionada && m_ctx->estaSeleccionada(g);
        ModuleListCardPaint::paintCheck(p, QRectF(card.right() - kCheckAncho, card.top(), kCheckAncho, card.height()),
                                        theme, marcada, true);
    }
    ModuleListCardPaint::paintCardBorder(p, card, theme);
    p->restore();
}

// The kinds of row are told apart in a fixed order: progress row, paid rows, then slots. A
// progress row and a paid header carry a default slot, so they must be dealt with before the
// switch reads its kind.
void PagosCompactaDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const KorvanColorScheme &sc = medidas().theme.scheme;
    const PagosCompactaFila &fila = static_cast<const PagosCompactaListModel *>(index.model())->fila(index.row());
    const QRectF row(option.rect);
    if (fila.pendiente) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF ring(row.center().x() - 12, row.top() + 24 + 2, 24, 24);
        p->setPen(QPen(sc.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negative start
        // therefore turns the ring clockwise as the angle grows, and 270 * 16 leaves a quarter of
        // it open.
        p->drawArc(ring, -m_giro * 16, 270 * 16);
        p->restore();
        return;
    }
    if (fila.pagada != PagosCompactaFila::Pagada::no) {
        pintarPagada(p, row, fila);
        return;
    }
    const PagosCompactaSlot &s = fila.slot;
    const QColor linea = groupListConnectorColor(sc.primary);
    // The dossier's title is worked out from its own expenses and the full list; without a
    // controller its own expenses stand in for the list.
    const QList<GastoPendiente> *todos = m_ctx->ctrl ? &m_ctx->ctrl->listas().gastos : nullptr;
    switch (s.kind) {
    case PagosCompactaSlotKind::headerExpediente: {
        const bool expandido = m_ctx->expandidos && m_ctx->expandidos->contiene(s.expedienteKey);
        const QString titulo = tituloCabeceraExpedienteCompacta(s.expedienteKey, s.gastos, todos ? *todos : s.gastos);
        const QString sub = metaCabeceraGrupoCompacta(s.gastos, s.expedienteKey != kPagosSinExpediente);
        const QString monto = fmtSumaCabeceraGrupoExpedienteCompacta(s.gastos, m_ctx->vista, m_ctx->pagadosPorOperacion);
        // The green ring tells what a tap on the avatar does: with a voucher in the group it opens
        // the vouchers, otherwise it toggles the dossier like the rest of the header.
        const bool voucher = grupoTieneVoucher(s.gastos);
        pintarCabecera(p, tarjetaEn(option.rect, s, nullptr),
                       expandido ? QStringLiteral("folder_open_outlined") : QStringLiteral("folder_copy_outlined"),
                       voucher ? QColor::fromRgba(0xFF22C55E) : withAlpha(sc.primary, 0.45), titulo,
                       int(s.gastos.size()), sub, monto, expandido);
        break;
    }
    case PagosCompactaSlotKind::headerPago: {
        const bool expandido = subgrupoExpandido(s);
        QList<QRectF> lineas;
        const QRectF header = tarjetaEn(option.rect, s, &lineas);
        const QString fecha = m_ctx->ctrl ? fechaCabeceraPago(*m_ctx->ctrl, s.idPago, s.gastos) : QStringLiteral("—");
        const QString sub = metaCabeceraGrupoCompacta(s.gastos, true);
        const QString monto = fmtSumaCabeceraGrupoExpedienteCompacta(s.gastos, m_ctx->vista, m_ctx->pagadosPorOperacion);
        // The trunk of the dossier passes by the header while more children follow.
        const bool tronco = expandido ? (!s.gastos.isEmpty() || !s.esUltimo) : !s.esUltimo;
        const bool troncoUltimo = expandido ? (s.gastos.isEmpty() && s.esUltimo) : s.esUltimo;
        // With lines below, this stretch of the trunk ends where the first line starts, 2 px under
        // the header, and the lines carry it on. Without them it runs to the row's bottom to meet
        // the next row.
        const double bajo = lineas.isEmpty() ? row.bottom() : header.bottom() + 2;
        if (tronco)
            GroupListTrunkContinuationPainter(linea, troncoUltimo)
                .paint(*p, QRectF(header.left() - GroupListRowStrips::kStripWidth, row.top(),
                                  GroupListRowStrips::kStripWidth, bajo - row.top()));
        pintarCabecera(p, header, expandido ? QStringLiteral("payments_rounded") : QStringLiteral("payments_outlined"),
                       withAlpha(sc.primary, 0.45), codigoPago(s.idPago) + QStringLiteral(" · ") + fecha,
                       int(s.gastos.size()), sub, monto, expandido);
        for (int i = 0; i < lineas.size(); ++i) {
            const bool ultima = i == lineas.size() - 1;
            // The same gap as in tarjetaEn. It belongs to the strip of the line above it, so the
            // connectors of two neighbouring lines meet and the trunk shows no breaks.
            const double gap = ultima && s.esUltimo ? 0 : 4;
            const QRectF fila(row.left(), lineas.at(i).top(), row.width(), lineas.at(i).height() + gap);
            const GroupListRowStrips strips = GroupListRowStrips::forRow(fila, GroupListRowStrips::kNestedIndent, true);
            // The last line's connector is shortened by the gap again, as no further line of this
            // payment hangs from it.
            GroupListConnectorPainter(linea, ultima).paint(*p, strips.connector.adjusted(0, 0, 0, ultima ? -gap : 0));
            // The second strip is the dossier's own trunk, which goes on past this payment until
            // the last line of the last subgroup.
            if (strips.continuation)
                GroupListTrunkContinuationPainter(linea, ultima && s.esUltimo).paint(*p, *strips.continuation);
            pintarTarjeta(p, lineas.at(i), s.gastos.at(i), true, std::nullopt);
        }
        break;
    }
    case PagosCompactaSlotKind::gastoDetalle: {
        const QRectF card = tarjetaEn(option.rect, s, nullptr);
        const GroupListRowStrips strips = GroupListRowStrips::forRow(row, GroupListRowStrips::kFirstIndent, false);
        GroupListConnectorPainter(linea, s.esUltimo).paint(*p, strips.connector);
        pintarTarjeta(p, card, s.gasto, true, std::nullopt);
        break;
    }
    case PagosCompactaSlotKind::gastoSuelto:
        pintarTarjeta(p, tarjetaEn(option.rect, s, nullptr), s.gasto, false, std::nullopt);
        break;
    }
}

// The paid layout's counterpart of tarjetaEn: headers sit like dossier headers, children at the
// nested indent with the connector strip to their left. partes and pintarPagada both use it, so
// the tap areas fall on the painted cards.
QRectF PagosCompactaDelegate::tarjetaPagadaEn(const QRect &row, const PagosCompactaFila &fila) const
{
    const QRectF r(row);
    if (fila.pagada == PagosCompactaFila::Pagada::cabecera)
        return QRectF(r.left() + kMargen, r.top() + 4, r.width() - 2 * kMargen, alturaCabecera());
    const double left = r.left() + GroupListRowStrips::kNestedIndent + GroupListRowStrips::kStripWidth;
    return QRectF(left, r.top(), r.right() - kMargen - left, alturaTarjeta(fila.slot.gasto));
}

void PagosCompactaDelegate::pintarPagada(QPainter *p, const QRectF &row, const PagosCompactaFila &fila) const
{
    const KorvanColorScheme &sc = medidas().theme.scheme;
    const QRectF card = tarjetaPagadaEn(row.toRect(), fila);
    if (fila.pagada == PagosCompactaFila::Pagada::cabecera) {
        const bool expandido = m_ctx->gruposPagado && m_ctx->gruposPagado->contiene(fila.grupo.clave);
        // Without a controller the header is still painted, with the default presentation and the
        // group's count.
        const PagosCabeceraPresentacion pres = m_ctx->ctrl
            ? presentacionCabeceraGrupoPagadoListado(*m_ctx->ctrl, fila.grupo, m_ctx->vista, m_ctx->pagadosPorOperacion)
            : PagosCabeceraPresentacion{};
        pintarCabecera(p, card, expandido ? QStringLiteral("folder_open_outlined") : QStringLiteral("folder_copy_outlined"),
                       withAlpha(sc.primary, 0.45), pres.titulo, int(fila.grupo.gastos.size()), pres.subtitulo,
                       pres.monto, expandido);
        return;
    }
    const GroupListRowStrips strips = GroupListRowStrips::forRow(row, GroupListRowStrips::kNestedIndent, false);
    GroupListConnectorPainter(groupListConnectorColor(sc.primary), fila.slot.esUltimo)
        .paint(*p, strips.connector);
    // A child shows its dossier's text in the first line, because here the header above it is a
    // payment and does not name the dossier of each expense. Its title is the child label instead
    // of the short description.
    pintarTarjeta(p, card, fila.slot.gasto, true, textoExpedienteGasto(fila.slot.gasto),
                  etiquetaGenericaEspecificaHijo(fila.slot.gasto));
}

// Finds the part under the point as mouseReleaseEvent does, the last match winning, so the tip
// speaks of what a tap would do there. An empty text means no tip.
QString PagosCompactaDelegate::tooltipEn(const QRect &row, const PagosCompactaFila &fila, const QPointF &pos) const
{
    const QList<Parte> partes = this->partes(row, fila);
    const Parte *en = nullptr;
    for (const Parte &p : partes)
        if (p.rect.contains(pos))
            en = &p;
    if (!en)
        return {};
    const PagosCompactaSlot &s = fila.slot;
    if (en->tipo == Parte::cabeceraPagado) {
        const bool expandido = m_ctx->gruposPagado && m_ctx->gruposPagado->contiene(fila.grupo.clave);
        return expandido ? QStringLiteral("Contraer gastos del pago") : QStringLiteral("Expandir gastos del pago");
    }
    if (en->tipo != Parte::avatar)
        return {};
    if (s.kind == PagosCompactaSlotKind::headerExpediente) {
        // Same test as for the tap: with a voucher in the group the avatar opens them all, without
        // one it toggles the dossier.
        if (grupoTieneVoucher(s.gastos))
            return QStringLiteral("Abrir todos los vouchers (PDF) del grupo");
        const bool expandido = m_ctx->expandidos && m_ctx->expandidos->contiene(s.expedienteKey);
        return expandido ? QStringLiteral("Contraer gastos del expediente") : QStringLiteral("Expandir gastos del expediente");
    }
    // The line's index is -1 for rows with one expense, where the slot's own is meant.
    const GastoPendiente &g = en->linea >= 0 ? s.gastos.at(en->linea) : s.gasto;
    return g.tieneVoucherEnPago() ? QStringLiteral("Ver voucher") : QStringLiteral("Ver comprobante");
}

bool PagosCompactaDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const auto *model = static_cast<const PagosCompactaListModel *>(index.model());
        // Both the option's rect and the event's position are in viewport coordinates, so they can
        // be compared directly. Where there is no tip of ours the event goes on to the base class.
        const QString tip = tooltipEn(option.rect, model->fila(index.row()), event->pos());
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- empty result

PagosSinResultadosView::PagosSinResultadosView(QWidget *parent)
    : QWidget(parent)
    , m_icono(new QLabel(this))
    , m_titulo(new QLabel(this))
    , m_mensaje(new QLabel(this))
{
    setObjectName(QStringLiteral("pagosSinResultados"));
    setMinimumHeight(320);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    // This stretch and the one at the end share the spare height, which keeps the icon and texts
    // in the middle when the view is taller than its 320 px minimum.
    layout->addStretch();
    m_icono->setFixedSize(64, 64);
    m_icono->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icono, 0, Qt::AlignHCenter);
    m_titulo->setAlignment(Qt::AlignCenter);
    m_mensaje->setAlignment(Qt::AlignCenter);
    m_mensaje->setWordWrap(true);
    layout->addWidget(m_titulo);
    layout->addWidget(m_mensaje);
    layout->addStretch();
    // Each label follows the theme itself (a parent hears of it before the label is polished again).
    followKorvanTheme(m_icono, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_icono);
        m_icono->setPixmap(MaterialIcons::pixmap(QStringLiteral("filter_alt_off_outlined"), 30, t.scheme.primary,
                                                 devicePixelRatioF()));
        // The radius is half of the label's fixed 64 px, which makes the background a circle; the
        // two sizes must change together.
        m_icono->setStyleSheet(QStringLiteral("background: %1; border-radius: 32px;")
                                   .arg(korvan_color::cssColor(withAlpha(t.scheme.primary, 0.12))));
    });
    followKorvanTheme(m_titulo, [this] { KorvanTheme::cardTitleStyle(m_titulo).withWeight(800).applyTo(m_titulo); });
    followKorvanTheme(m_mensaje, [this] {
        KorvanTheme::cardSubtitleStyle(m_mensaje).withColor(KorvanTheme::of(m_mensaje).scheme.onSurfaceVariant).applyTo(m_mensaje);
    });
    // Fills the texts at once, so the view can be shown before anyone chooses a view for it.
    setVista(PagosListadoVista::todos);
}

void PagosSinResultadosView::setVista(PagosListadoVista vista)
{
    const PagosSinResultados textos = sinResultadosFiltrados(vista);
    m_titulo->setText(textos.titulo);
    m_mensaje->setText(textos.mensaje);
}

QString PagosSinResultadosView::titulo() const
{
    return m_titulo->text();
}

QString PagosSinResultadosView::mensaje() const
{
    return m_mensaje->text();
}

// ---- list

PagosCompactaListaAgrupada::PagosCompactaListaAgrupada(PagosListadoCaches *caches, QWidget *parent)
    : QListView(parent)
    , m_caches(caches)
    , m_model(new PagosCompactaListModel(this))
    , m_delegate(new PagosCompactaDelegate(this, &m_ctx, this))
    , m_giro(new QTimer(this))
{
    setObjectName(QStringLiteral("pagosCompactaLista"));
    setModel(m_model);
    // The delegate was given the address of m_ctx, so a new context is seen by it without being
    // handed over. In return m_ctx must be assigned in place and live as long as the delegate is
    // used.
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own selection is off: which expenses are marked is asked from the context's callbacks
    // and painted as the check.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    // Rows are laid out in batches, so a long index never blocks a frame.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    // Room below the last row for the selection band.
    setContentsMargins(0, 4, 0, 80);
    // The selector uses the object name set above, so renaming one without the other loses the
    // transparent background.
    setStyleSheet(QStringLiteral("QListView#pagosCompactaLista { background: transparent; }"));
    m_giro->setInterval(40);
    connect(m_giro, &QTimer::timeout, this, [this] {
        // 18 degrees every 40 ms make a full turn in 20 ticks, or 0.8 s.
        m_grados = (m_grados + 18) % 360;
        m_delegate->setGiro(m_grados);
        // Just the last row is repainted, which is where setIndice puts the progress row, so the
        // cards above are not painted again on every tick.
        if (m_model->rowCount() > 0)
            viewport()->update(visualRect(m_model->index(m_model->rowCount() - 1)));
    });
    followKorvanTheme(this, [this] {
        // The old measures go first: the layout scheduled below asks for the heights again and
        // would otherwise get those of the former theme.
        m_delegate->olvidarMedidas();
        m_model->rowsLookChanged();
        scheduleDelayedItemsLayout();
    });
}

PagosCompactaListaAgrupada::~PagosCompactaListaAgrupada() = default;

// Hands out the open keys as a set of its own, empty without a holder, so that it can be compared
// with a later state.
QSet<QString> PagosCompactaListaAgrupada::expandidosActuales() const
{
    return m_ctx.expandidos ? m_ctx.expandidos->claves() : QSet<QString>();
}

QSet<QString> PagosCompactaListaAgrupada::colapsadosActuales() const
{
    return m_ctx.colapsados ? m_ctx.colapsados->claves() : QSet<QString>();
}

// Takes new data for the grouped form and picks the cheapest update: a full resynchronisation when
// the holders, the view or the expenses changed, otherwise a mere repaint, for instance after a
// change of selection that leaves the list alone.
void PagosCompactaListaAgrupada::setDatos(PagosCompactaContexto contexto, QList<GastoPendiente> gastos,
                                          bool vistaAgrupada)
{
    // Both comparisons need the former context and form, so they must stay above the assignments.
    const bool otrosHolders = contexto.expandidos != m_ctx.expandidos || contexto.colapsados != m_ctx.colapsados;
    const bool otraVista = vistaAgrupada != m_vistaAgrupada || contexto.vista != m_ctx.vista || m_forma != PagosFormaCompacta::agrupada;
    m_forma = PagosFormaCompacta::agrupada;
    m_ctx = std::move(contexto);
    m_gastos = std::move(gastos);
    m_vistaAgrupada = vistaAgrupada;
    if (otrosHolders) {
        // The former holders may outlive this change. Their connections are cut first, so an old
        // holder no longer rebuilds the rows and a holder kept as it was is not connected twice.
        disconnect(m_expandidosConexion);
        disconnect(m_colapsadosConexion);
        if (m_ctx.expandidos)
            m_expandidosConexion = connect(m_ctx.expandidos, &PagosClavesExpandidas::changed, this,
                                           &PagosCompactaListaAgrupada::onExpandidoChanged);
        // A subgroup opening or closing keeps the index: only its row's key and height change.
        if (m_ctx.colapsados)
            m_colapsadosConexion = connect(m_ctx.colapsados, &PagosClavesExpandidas::changed, this, [this] {
                // The holder can change while another form is on screen; writing the index then
                // would replace that form's rows.
                if (m_forma != PagosFormaCompacta::agrupada)
                    return;
                m_model->setIndice(m_indice, colapsadosActuales(), m_calculando.has_value());
                scheduleDelayedItemsLayout();
            });
    }
    const qint64 revision = m_ctx.ctrl ? m_ctx.ctrl->listas().revisionDatos : 0;
    // The fingerprint covers the expenses and the data revision. setDatosForma empties it, so
    // coming back from another form does not match here and the index is built anew.
    if (otrosHolders || otraVista || m_fingerprint != fingerprintGastosFiltrados(m_gastos, revision))
        sincronizarGruposYIndice();
    else
        m_model->rowsLookChanged();
}

// Shows the expenses in a form other than the grouped one, which goes through setDatos. These
// forms need no background work, so the rows are complete when this returns.
void PagosCompactaListaAgrupada::setDatosForma(PagosCompactaContexto contexto, QList<GastoPendiente> gastos, PagosFormaCompacta forma)
{
    if (forma == PagosFormaCompacta::agrupada)
        return setDatos(std::move(contexto), std::move(gastos), true);
    const bool otroHolder = contexto.gruposPagado != m_ctx.gruposPagado;
    m_ctx = std::move(contexto);
    m_gastos = std::move(gastos);
    m_forma = forma;
    m_fingerprint.reset();
    // The new generation makes a computation still under way stop at its next check. The progress
    // mark and the timer are cleared here because that run, being stale, will no longer do it.
    ++m_generacion;
    m_calculando.reset();
    m_giro->stop();
    if (otroHolder) {
        disconnect(m_gruposPagadoConexion);
        if (m_ctx.gruposPagado)
            m_gruposPagadoConexion = connect(m_ctx.gruposPagado, &PagosClavesExpandidas::changed, this, [this] {
                if (m_forma == PagosFormaCompacta::pagadoPorPago)
                    reconstruirForma();
            });
    }
    reconstruirForma();
}

// Rebuilds the rows of the forms that are not grouped, from the expenses kept in m_gastos. It runs
// for new data and whenever a paid group opens or closes.
void PagosCompactaListaAgrupada::reconstruirForma()
{
    if (m_forma == PagosFormaCompacta::plana || m_forma == PagosFormaCompacta::vacia) {
        // The empty form is a flat list with no expenses, which clears whatever rows were there.
        m_model->setPlano(m_forma == PagosFormaCompacta::vacia ? QList<GastoPendiente>()
                                                              : gastosOrdenadosPorExpedienteCreacion(m_gastos));
        return;
    }
    const QList<PagosGrupoPagoListado> grupos =
        m_ctx.ctrl ? gruposPagadoListadoPlano(*m_ctx.ctrl, m_gastos) : QList<PagosGrupoPagoListado>();
    m_model->setGruposPagado(grupos, m_ctx.gruposPagado ? m_ctx.gruposPagado->claves() : QSet<QString>());
    scheduleDelayedItemsLayout();
}

// Puts groups, open keys and the details known so far together into rows. An open dossier may not
// have its detail yet, so this is called again as each one arrives. The progress row and its timer
// both follow m_calculando and so start and stop together.
void PagosCompactaListaAgrupada::reconstruirIndice()
{
    m_indice = armarIndiceListaCompactaAgrupada(m_grupos, m_vistaAgrupada, m_expandidosConocidos, m_detalle);
    m_model->setIndice(m_indice, colapsadosActuales(), m_calculando.has_value());
    if (m_calculando)
        m_giro->start();
    else
        m_giro->stop();
}

// Starts over from m_gastos: new groups, no details, a new generation. The headers are shown at
// once, and the details of the open dossiers follow from the coroutine.
void PagosCompactaListaAgrupada::sincronizarGruposYIndice()
{
    const qint64 revision = m_ctx.ctrl ? m_ctx.ctrl->listas().revisionDatos : 0;
    m_fingerprint = fingerprintGastosFiltrados(m_gastos, revision);
    ++m_generacion;
    // Runs of earlier generations no longer count themselves out, so the count begins at zero
    // here, before the new run adds itself.
    m_computos = 0;
    m_grupos = orderedExpedienteGroups(m_gastos);
    m_detalle.clear();
    m_expandidosConocidos = expandidosActuales();
    m_calculando.reset();
    QStringList faltan;
    for (const PagosGrupoExpediente &g : m_grupos)
        if (m_expandidosConocidos.contains(g.first))
            faltan.append(g.first);
    // Set before the index is built, so the progress row is already there while the first detail
    // is pending.
    if (!faltan.isEmpty())
        m_calculando = faltan.first();
    reconstruirIndice();
    if (!faltan.isEmpty())
        startDetached(calcularDetalleExpedientes(faltan), QStringLiteral("[Pagos] detalle de expedientes"));
}

// Works out what opened and what closed since the last call. If A and B were known and now B and C
// are open, A's detail is dropped and just C's is computed; B keeps its rows.
void PagosCompactaListaAgrupada::onExpandidoChanged()
{
    if (m_forma != PagosFormaCompacta::agrupada)
        return;
    const QSet<QString> actuales = expandidosActuales();
    const QSet<QString> agregadas = actuales - m_expandidosConocidos;
    const QSet<QString> quitadas = m_expandidosConocidos - actuales;
    m_expandidosConocidos = actuales;
    for (const QString &k : quitadas)
        m_detalle.remove(k);
    // In the groups' order, so the dossiers appear top to bottom.
    QStringList calcular;
    for (const PagosGrupoExpediente &g : m_grupos)
        if (agregadas.contains(g.first) && !m_detalle.contains(g.first))
            calcular.append(g.first);
    // Nothing new to compute, as when a dossier was closed: the rows are rebuilt at once and no
    // run is started.
    if (calcular.isEmpty()) {
        reconstruirIndice();
        return;
    }
    m_calculando = calcular.first();
    reconstruirIndice();
    startDetached(calcularDetalleExpedientes(calcular), QStringLiteral("[Pagos] detalle de expedientes"));
}

// Computes the details of the given dossiers one by one, going back to the event loop between them
// so the list stays responsive. The keys are taken by value because the caller's list is gone
// after the first suspension.
QCoro::Task<void> PagosCompactaListaAgrupada::calcularDetalleExpedientes(QStringList claves)
{
    const AliveGuard alive(this);
    const quint64 generacion = m_generacion;
    // Counts the runs under way. If a second dossier is opened during a run the count is 2; the
    // first to finish brings it to 1 and the progress row stays, the second brings it to 0 and
    // removes it.
    ++m_computos;
    // A pause of zero lets pending events through first, so the headers and the progress row can
    // be painted before the work begins.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The widget may be destroyed during any suspension, so no member may be touched after one
    // before this check.
    if (!alive)
        co_return;
    const auto terminar = [&] {
        // The progress row stays while any computation of this generation runs.
        if (m_generacion == generacion && --m_computos == 0) {
            m_calculando.reset();
            reconstruirIndice();
        }
    };
    for (const QString &clave : claves) {
        if (!alive)
            co_return;
        // A resynchronisation meanwhile started its own computation.
        if (m_generacion != generacion)
            break;
        // During a pause another run may have done this dossier, or the user may have closed it;
        // either way there is nothing to insert.
        if (m_detalle.contains(clave) || !m_expandidosConocidos.contains(clave))
            continue;
        const auto grupo = std::find_if(m_grupos.cbegin(), m_grupos.cend(),
                                        [&](const PagosGrupoExpediente &g) { return g.first == clave; });
        if (grupo == m_grupos.cend() || !m_ctx.ctrl)
            continue;
        // The reference and the iterator into m_grupos are used up before the next suspension.
        // They must not be kept across it, since a resynchronisation meanwhile replaces the
        // groups.
        const PagosHijosExpediente &hijos = m_caches->particionCached(m_ctx.ctrl, clave, grupo->second, m_ctx.vista);
        m_detalle.insert(clave, buildSlotsDetalleExpedienteCompacta(clave, hijos));
        // Showing each dossier as it is ready makes the list fill step by step instead of waiting
        // for the whole batch.
        reconstruirIndice();
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    // A run stopped by a newer generation gets here too, but terminar then leaves the count alone,
    // as it belongs to the newer runs.
    if (alive)
        terminar();
}

QStringList PagosCompactaListaAgrupada::clavesFilas() const
{
    QStringList out;
    for (int i = 0; i < m_model->rowCount(); ++i)
        out.append(m_model->fila(i).clave);
    return out;
}

// Gives the place of a part as the delegate would hit-test it, in viewport coordinates. The result
// is empty for a row out of range or a part the row does not have, such as the avatar of a card
// without a voucher.
std::optional<QRectF> PagosCompactaListaAgrupada::parteEn(int fila, PagosCompactaDelegate::Parte::Tipo tipo,
                                                         int linea) const
{
    if (fila < 0 || fila >= m_model->rowCount())
        return std::nullopt;
    const QRect rect = visualRect(m_model->index(fila, 0));
    for (const PagosCompactaDelegate::Parte &p : m_delegate->partes(rect, m_model->fila(fila)))
        if (p.tipo == tipo && p.linea == linea)
            return p.rect;
    return std::nullopt;
}

QCoro::Task<void> PagosCompactaListaAgrupada::refrescar()
{
    if (!m_onRefresh)
        co_return;
    // Taken before the wait, because the reload may take long enough for the list to be closed
    // meanwhile.
    const AliveGuard alive(this);
    co_await m_onRefresh();
    if (alive)
        sincronizarGruposYIndice();
}

void PagosCompactaListaAgrupada::keyPressEvent(QKeyEvent *event)
{
    // F5 starts the reload without waiting for it, and the key goes no further; other keys keep
    // the view's usual behaviour.
    if (event->key() == Qt::Key_F5) {
        startDetached(refrescar(), QStringLiteral("[Pagos] recarga de la lista"));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// Turns a left click into an action: finds the row, then the part under the pointer, then calls
// the holder or callback for it. Clicks that hit no row or no part are left to the base class.
void PagosCompactaListaAgrupada::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid())
        return QListView::mouseReleaseEvent(event);
    const PagosCompactaFila fila = m_model->fila(index.row());
    const QList<PagosCompactaDelegate::Parte> partes = m_delegate->partes(visualRect(index), fila);
    const QPointF pos = event->position();
    const PagosCompactaDelegate::Parte *tocada = nullptr;
    // There is no break on purpose: the parts overlap, and the last match is the innermost one, so
    // the avatar and the check win over their card.
    for (const PagosCompactaDelegate::Parte &parte : partes)
        if (parte.rect.contains(pos))
            tocada = &parte;
    if (!tocada)
        return QListView::mouseReleaseEvent(event);
    const PagosCompactaSlot &s = fila.slot;
    const GastoPendiente linea = tocada->linea >= 0 ? s.gastos.at(tocada->linea) : s.gasto;
    // Copies: a callback may rebuild the list, and with it this row.
    const PagosCompactaContexto ctx = m_ctx;
    switch (tocada->tipo) {
    case PagosCompactaDelegate::Parte::cabeceraExpediente:
        // Toggling is all that happens here. The holder's changed signal brings the list to
        // rebuild its rows, so the row on screen may already be another one when this returns.
        if (ctx.expandidos)
            ctx.expandidos->alternar(s.expedienteKey);
        break;
    case PagosCompactaDelegate::Parte::cabeceraPagado:
        if (ctx.gruposPagado)
            ctx.gruposPagado->alternar(fila.grupo.clave);
        break;
    case PagosCompactaDelegate::Parte::cabeceraPago:
        if (ctx.colapsados)
            ctx.colapsados->alternar(pagoSubgrupoKey(s.expedienteKey, s.idPago));
        break;
    case PagosCompactaDelegate::Parte::avatar:
        if (s.kind == PagosCompactaSlotKind::headerExpediente) {
            // Without vouchers the avatar is part of the header, which toggles.
            if (!grupoTieneVoucher(s.gastos)) {
                if (ctx.expandidos)
                    ctx.expandidos->alternar(s.expedienteKey);
            } else if (ctx.abrirVouchersGrupo) {
                ctx.abrirVouchersGrupo(s.gastos);
            }
        } else if (ctx.verVoucher) {
            ctx.verVoucher(linea);
        }
        break;
    case PagosCompactaDelegate::Parte::tarjeta:
    case PagosCompactaDelegate::Parte::check: {
        const Pago *op = ctx.ctrl ? pagoOperacionDeLineaCached(*ctx.ctrl, linea) : nullptr;
        // Read-only applies to the card's body. A tap on the check skips this branch and goes
        // straight to the question whether the expense may be selected.
        if (tocada->tipo == PagosCompactaDelegate::Parte::tarjeta && ctx.esSoloLectura && ctx.esSoloLectura(linea, op)) {
            if (ctx.abrirSoloLectura)
                ctx.abrirSoloLectura(linea, op);
        } else if (ctx.permiteSeleccion && ctx.permiteSeleccion(linea, op) && ctx.alternarSeleccion) {
            const bool marcada = ctx.estaSeleccionada && ctx.estaSeleccionada(linea);
            // The callback gets the state wanted, the opposite of the present one. The rows stay
            // the same afterwards, so a repaint is enough to show the new check.
            ctx.alternarSeleccion(linea, !marcada);
            m_model->rowsLookChanged();
        }
        break;
    }
    }
    event->accept();
}
