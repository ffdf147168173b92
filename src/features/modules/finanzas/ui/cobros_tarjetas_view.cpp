/*
 * Shows the collections listing as a scrolling list of cards and turns taps on them into calls on
 * the host. The view flattens the listing into rows, the model gives each row key a lasting id,
 * and the delegate lays the rows out. Measuring, painting and hit testing share the same tracing
 * functions: without a painter or a part list they just return a height, with a painter they draw,
 * and with a part list they collect the areas that answer to the pointer. Fonts, colours and row
 * heights are cached in the delegate and dropped together when the palette changes. Ticks and
 * expanded groups live in the host, so after a tap the view asks the host for the change and then
 * makes its rows again.
 */
#include "features/modules/finanzas/ui/cobros_tarjetas_view.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/finance/ui/tesoreria_tabla_theme.h"
#include "features/general/ui/group_list_connector_painter.h"
#include "features/modules/cobros/models/cobros_textos.h"
#include "features/modules/finanzas/ui/cobros_presentacion.h"
#include "features/modules/finanzas/ui/cobros_tabla_view.h"
#include "features/modules/finanzas/ui/cobros_vista_host.h"
#include "features/modules/finanzas/ui/cobros_vouchers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card.h"
#include "widgets/module_list_card_check.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using korvan_color::argb;
using korvan_color::withAlpha;
using FilaT = CobrosTarjetaFila;
using Parte = CobrosTarjetasDelegate::Parte;
namespace pres = cobros_presentacion;

// Stands for a missing value on the cards. It is also compared with `ejecutora()` and `ruta()`, so
// that a line or a piece of text that would be just the dash can be left out.
const QString kGuionT = QStringLiteral("—");
// Card measures in logical pixels. On a card with an avatar the text starts at 14 + 40 + 12 = 66
// from the left edge.
constexpr double kPadH = 14;
constexpr double kPadV = 12;
constexpr double kAvatar = 40;
constexpr double kHueco = 12;
constexpr double kTrailing = 32;
constexpr double kChipAlto = 22;
constexpr double kChipHueco = 6;
constexpr double kLinea = 2;
constexpr double kConector = 16;
constexpr double kEntreHijos = 6;
constexpr double kGrillaHueco = 12;
// Space around a card that still belongs to its row: `trazar` takes it off the row to place the
// card and adds it back to the height it returns.
const QMargins kMargen = ModuleListCardLayout::defaultMargin();

// Draws one line centred in the height of `r` and elided to its width. It does nothing without a
// painter, which lets the tracing functions call it unguarded while they are just measuring or
// collecting parts.
void texto(QPainter *p, const QFont &f, const QColor &c, const QRectF &r, const QString &t,
           Qt::Alignment a = Qt::AlignLeft)
{
    if (!p)
        return;
    p->setFont(f);
    p->setPen(c);
    p->drawText(r, a | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetricsF(f).elidedText(t, Qt::ElideRight, r.width()));
}

// `t` cut into at most `lineas` lines of `ancho`, the last elided.
QStringList lineasDe(const QFont &f, const QString &t, double ancho, int lineas)
{
    const QFontMetricsF fm(f);
    // Text that fits, or a limit of one line, needs no layout.
    if (lineas <= 1 || fm.horizontalAdvance(t) <= ancho)
        return {fm.elidedText(t, Qt::ElideRight, ancho)};
    QStringList partes;
    QTextLayout layout(t, f);
    layout.beginLayout();
    int inicio = 0;
    for (int i = 0; i < lineas; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(ancho);
        // The last allowed line takes all the text that is left, not just the words the layout
        // would put there, so the ellipsis appears when something is cut. With a limit of 2, a
        // text of three lines gives the first line whole and the rest elided into the second.
        if (i == lineas - 1) {
            partes << fm.elidedText(t.mid(inicio), Qt::ElideRight, ancho);
            break;
        }
        // A break at a space leaves that space at the end of the line; trimming removes it.
        partes << t.mid(line.textStart(), line.textLength()).trimmed();
        inicio = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return partes;
}

// Runs of plain and bold text on one line; returns their width.
struct Tramo
{
    QString texto;
    bool fuerte = false;
};
// The position advances by the full width of each run even past `limite` or without a painter, so
// the result is the width the line would like to have, not the width drawn. `etiquetaPendiente`
// relies on this to test whether a line fits.
double tramos(QPainter *p, const QFont &normal, const QFont &fuerte, const QColor &c, const QPointF &inicio,
              double alto, const QList<Tramo> &partes, double limite)
{
    double x = inicio.x();
    for (const Tramo &t : partes) {
        const QFont &f = t.fuerte ? fuerte : normal;
        const double w = QFontMetricsF(f).horizontalAdvance(t.texto);
        // The spare pixel keeps a run that fits from being elided over a rounding difference. A
        // run that crosses the limit is elided there, and the ones after it are not drawn.
        if (p && x < limite)
            texto(p, f, c, QRectF(x, inicio.y(), std::min(w + 1, limite - x), alto), t.texto);
        x += w;
    }
    return x - inicio.x();
}

// Like `texto`, does nothing without a painter.
void pintarCasilla(QPainter *p, const QRectF &r, const KorvanThemeData &theme, bool marcada, bool habilitada)
{
    if (p)
        ModuleListCardPaint::paintCheck(p, r, theme, marcada, habilitada);
}

// The currency code is trimmed and put in upper case, so " usd " gives "USD"; a blank one counts
// as "PEN".
QString monedaDeCobro(const Cobro &c)
{
    const QString m = c.moneda.trimmed().toUpper();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

} // namespace

// --- rows

bool CobrosTarjetaFila::operator==(const CobrosTarjetaFila &o) const
{
    // Plain fields are compared first and records last, by value. The delegate's height cache also
    // depends on this comparison: a new field that affects the drawing has to be compared here, or
    // a changed row would keep its old height.
    if (tipo != o.tipo || clave != o.clave || columnas != o.columnas || expandido != o.expandido || ultimo != o.ultimo
        || seleccionado != o.seleccionado || paraCobro != o.paraCobro || paraConfirmar != o.paraConfirmar
        || desactivadoPagoTotal != o.desactivadoPagoTotal || hijos != o.hijos || grupos.size() != o.grupos.size()
        || !mismoItemCobros(item, o.item))
        return false;
    for (qsizetype g = 0; g < grupos.size(); ++g) {
        const CobrosGrupoExpediente &a = grupos.at(g);
        const CobrosGrupoExpediente &b = o.grupos.at(g);
        // Both sides are known to have a header, or both to lack one, before the headers are
        // dereferenced, and the equal child counts keep the index of the loop below valid in both
        // lists.
        if (a.clave != b.clave || a.cabecera.has_value() != b.cabecera.has_value() || a.hijos.size() != b.hijos.size()
            || (a.cabecera && !mismoItemCobros(*a.cabecera, *b.cabecera)))
            return false;
        for (qsizetype h = 0; h < a.hijos.size(); ++h)
            if (!mismoItemCobros(a.hijos.at(h), b.hijos.at(h)))
                return false;
    }
    return true;
}

// The id function looks the row's key up in `m_ids`, so a key must be entered there before its row
// reaches the base class. `setFilas` sees to that.
CobrosTarjetasModel::CobrosTarjetasModel(QObject *parent)
    : RecordSnapshotListModel<CobrosTarjetaFila>([this](const CobrosTarjetaFila &f) { return m_ids.value(f.clave); }, 1,
                                                 RecordListModelBase::defaultIdRole, parent)
{
}

// New keys get the next number before the rows are handed over, because the base class reads the
// ids through the lookup given in the constructor. Entries stay when their row goes, so a row that
// comes back has its former id and may still find its cached height.
void CobrosTarjetasModel::setFilas(QList<CobrosTarjetaFila> filas)
{
    for (const CobrosTarjetaFila &f : std::as_const(filas))
        if (!m_ids.contains(f.clave))
            m_ids.insert(f.clave, m_siguienteId++);
    setRecords(std::move(filas));
}

// The delegate reads the whole record through `fila()`, so the roles answer just the id and the
// key.
QVariant CobrosTarjetasModel::cellData(const CobrosTarjetaFila &fila, int, int role) const
{
    if (role == RecordListModelBase::defaultIdRole)
        return m_ids.value(fila.clave);
    if (role == Qt::DisplayRole)
        return fila.clave;
    return {};
}

// --- delegate

CobrosTarjetasDelegate::CobrosTarjetasDelegate(QListView *view, CobrosVistaHost *host)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_host(host)
{
}

// Gathers the fonts, colours and line heights that the tracing functions use and keeps them until
// the view's palette changes. The returned reference points into the cache, so its contents are
// replaced when a later call finds a new palette.
const CobrosTarjetasDelegate::Medidas &CobrosTarjetasDelegate::medidas() const
{
    const QWidget *ctx = m_view;
    // The palette's key stands for the theme here: a different key is what causes the styles to be
    // read again.
    const qint64 clave = ctx->palette().cacheKey();
    if (m_medidas && m_medidas->clave == clave)
        return *m_medidas;
    Medidas m;
    m.clave = clave;
    const KorvanThemeData theme = KorvanTheme::of(ctx);
    m.dark = theme.dark;
    m.onSurface = theme.scheme.onSurface;
    m.onSurfaceVariant = theme.scheme.onSurfaceVariant;
    m.primary = theme.scheme.primary;
    m.outline = theme.scheme.outline;
    m.outlineVariant = theme.scheme.outlineVariant;
    m.pendiente = KorvanTheme::statusPendingBase(ctx);
    m.montoColor = withAlpha(theme.scheme.onSurface, theme.dark ? 0.94 : 0.88);
    m.titulo = KorvanTheme::cardTitleStyle(ctx).font(ctx);
    m.sub = KorvanTheme::cardSubtitleStyle(ctx).font(ctx);
    m.subFuerte = m.sub;
    m.subFuerte.setWeight(QFont::Bold);
    m.meta = KorvanTheme::cardMetaStyle(ctx).font(ctx);
    m.metaFuerte = m.meta;
    m.metaFuerte.setWeight(QFont::DemiBold);
    m.chip = tesoreria_chip::fuente(ctx);
    m.tituloChico = theme.text.titleSmall.withWeight(700).font(ctx);
    m.tituloChico.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    m.etiquetaFuerte = theme.text.labelMedium.withWeight(700).font(ctx);
    m.contador = TesoreriaTablaTheme::fuenteContador(theme.text.bodyMedium.font(ctx));
    m.hTitulo = QFontMetrics(m.titulo).height();
    m.hSub = QFontMetrics(m.sub).height();
    m.hMeta = QFontMetrics(m.meta).height();
    m.hTituloChico = QFontMetrics(m.tituloChico).height();
    m_medidas = m;
    // The cached row heights were measured with the old fonts and no longer hold.
    m_alturas.clear();
    return *m_medidas;
}

// Returns the height the chips take: 0 for an empty list, otherwise one line of `kChipAlto`
// however many there are, since chips shrink rather than wrap.
double CobrosTarjetasDelegate::trazarChips(QPainter *p, const QRectF &linea, const QList<TesoreriaChipAspecto> &chips,
                                           QList<Parte> *partes) const
{
    if (chips.isEmpty())
        return 0;
    const Medidas &m = medidas();
    // The height is already known, so a pure measuring pass stops before the labels are measured
    // and placed.
    if (!p && !partes)
        return kChipAlto;
    QStringList etiquetas;
    for (const TesoreriaChipAspecto &c : chips)
        etiquetas << c.etiqueta;
    // Chips that do not fit give way (labels shorten, then the last keep their icon).
    const QList<ModuleListCardPaint::MicroChipSlot> lugares = ModuleListCardPaint::microChipRow(
        QFontMetrics(m.chip), etiquetas, linea.left(), linea.top(), linea.width(), kChipAlto, kChipHueco);
    // Slot i belongs to chip i, because the labels were passed in the order of `chips`.
    for (int i = 0; i < lugares.size(); ++i) {
        const TesoreriaChipAspecto &c = chips.at(i);
        const QRectF pill = lugares.at(i).pill;
        // Chips are listed for their tooltips. A tap passes over them to another part at that
        // point, as `mouseReleaseEvent` skips this type.
        if (partes)
            partes->append({Parte::chip, pill, -1, -1, c.tooltip});
        if (!p)
            continue;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(withAlpha(c.color, m.dark ? 0.30 : 0.20), 1));
        p->setBrush(withAlpha(c.color, m.dark ? 0.15 : 0.10));
        // The inset of half a pixel lets a border one pixel wide fall on whole pixels.
        p->drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        MaterialIcons::paint(p, QRectF(pill.left() + 7, pill.center().y() - 6, 12, 12), c.icono, c.color);
        // The label starts 7 + 12 + 4 = 23 from the pill's left edge: the padding, the icon and
        // the gap after it.
        texto(p, m.chip, m.dark ? c.color : m.onSurface, pill.adjusted(7 + 12 + 4, 0, -6, 0), lugares.at(i).label);
        p->restore();
    }
    return kChipAlto;
}

// Measures the whole line of amounts with the long label, drawing nothing, and falls back to the
// short label when it is wider than `ancho`. The large limit has no effect on the result, because
// the returned width is not cut.
QString CobrosTarjetasDelegate::etiquetaPendiente(const CobrosListadoItem &item, double ancho) const
{
    const Medidas &m = medidas();
    const QString moneda = pres::moneda(item);
    const QList<Tramo> largo{{QStringLiteral("Cobrado: ")}, {formatAppCurrency(item.cobradoMonto(), moneda), true},
                             {QStringLiteral(" · Pendiente: ")}, {formatAppCurrency(item.pendienteMonto(), moneda), true}};
    return tramos(nullptr, m.sub, m.subFuerte, {}, {}, 0, largo, 1e9) > ancho ? QStringLiteral("Pend.")
                                                                               : QStringLiteral("Pendiente");
}

// Traces the card of a service still to be collected. `card` gives the place and the width; its
// height is not read, since the height is what the function returns. The other card functions work
// the same way.
double CobrosTarjetasDelegate::trazarPendiente(QPainter *p, const QRectF &card, const CobrosTarjetaFila &fila,
                                               QList<Parte> *partes) const
{
    const Medidas &m = medidas();
    const KorvanThemeData theme = KorvanTheme::of(m_view);
    const CobrosListadoItem &item = fila.item;
    // A box that is shown but disabled takes room as well.
    const bool trailing = fila.desactivadoPagoTotal || fila.paraCobro;
    const QRectF avatar(card.left() + kPadH, card.top() + kPadV, kAvatar, kAvatar);
    const double x = avatar.right() + kHueco;
    // The tick box sits beside the title; the lines below take the whole width.
    const double ancho = std::max(0.0, card.right() - kPadH - x);
    const double anchoTitulo = std::max(0.0, ancho - (trailing ? kTrailing + 4 : 0));
    double y = card.top() + kPadV;
    const QString moneda = pres::moneda(item);

    // Title and total.
    const QString monto = formatAppCurrency(item.total(), moneda);
    // The total keeps its full width, with a pixel to spare against eliding, and the client's name
    // is shortened to leave a gap of 8 before it.
    const double wMonto = QFontMetricsF(m.titulo).horizontalAdvance(monto) + 1;
    texto(p, m.titulo, m.onSurface, QRectF(x, y, std::max(0.0, anchoTitulo - wMonto - 8), m.hTitulo),
          item.pendiente ? item.pendiente->clienteLabel() : item.cliente());
    texto(p, m.titulo, m.montoColor, QRectF(x + anchoTitulo - wMonto, y, wMonto, m.hTitulo), monto, Qt::AlignRight);
    y += m.hTitulo + kLinea;
    QFont expediente = m.sub;
    expediente.setWeight(QFont::DemiBold);
    texto(p, expediente, m.onSurface, QRectF(x, y, ancho, m.hSub), item.expediente());
    y += m.hSub + kLinea;
    texto(p, m.sub, m.onSurfaceVariant, QRectF(x, y, ancho, m.hSub), item.ejecutora());
    y += m.hSub + kLinea;
    // The choice of label changes the text but not the height, so the measuring pass saves itself
    // the width test.
    const QString etiqueta = p || partes ? etiquetaPendiente(item, ancho) : QStringLiteral("Pendiente");
    tramos(p, m.sub, m.subFuerte, m.onSurfaceVariant, QPointF(x, y), m.hSub,
           {{QStringLiteral("Cobrado: ")}, {formatAppCurrency(item.cobradoMonto(), moneda), true},
            {QStringLiteral(" · ") + etiqueta + QStringLiteral(": ")},
            {formatAppCurrency(item.pendienteMonto(), moneda), true}},
           x + ancho);
    y += m.hSub + kLinea + 4;
    // A service without a last collection has no method chip.
    const std::optional<QString> metodo =
        item.ultimoCobro ? pres::metodoChip(item.ultimoCobro->metodo) : std::nullopt;
    y += trazarChips(p, QRectF(x, y, ancho, kChipAlto), pres::chipsFila(item, metodo, pres::kTooltipMetodo, m_view),
                     partes);
    // The avatar sets a lower bound: however little text there is, the card is at least 12 + 40 +
    // 12 = 64 high.
    const double alto = std::max(y, avatar.bottom()) + kPadV - card.top();

    // The text block toggles the row; the avatar opens the voucher.
    if (partes && fila.paraCobro)
        partes->append({Parte::tarjeta, QRectF(card.left(), card.top(), card.width(), alto)});
    const bool voucher = item.tieneVoucher();
    if (p)
        ModuleListCardPaint::paintLeadingAvatar(p, avatar, theme.scheme, QStringLiteral("receipt_long_outlined"),
                                                voucher ? std::optional<QColor>(argb(0xFF22C55E)) : std::nullopt,
                                                false, false);
    // The avatar, and below it the box, are appended after the card part. Taps and tooltips are
    // matched from the end of the list, so these smaller areas win over the card they lie on.
    if (partes && voucher)
        partes->append({Parte::avatar, avatar, -1, -1, QStringLiteral("Abrir voucher (PDF)")});
    if (trailing) {
        // The box is centred on the title line and reaches 6 into the right padding, which leaves
        // 14 - 6 = 8 between it and the card's edge.
        const QRectF caja(card.right() - kPadH - kTrailing + 6, card.top() + kPadV + m.hTitulo / 2.0 - kTrailing / 2,
                          kTrailing, kTrailing);
        // For a fully paid service the box is drawn disabled and unticked, whatever the selection
        // says, and it is not added as a part.
        pintarCasilla(p, caja, theme, !fila.desactivadoPagoTotal && fila.seleccionado, !fila.desactivadoPagoTotal);
        if (partes && !fila.desactivadoPagoTotal)
            partes->append({Parte::casilla, caja});
    }
    return alto;
}

// Traces the card of one collection, both on its own and as a child of an expanded group. For a
// child, `Opciones` replaces the title and hides the client, `ejecutora` and balance lines. The
// item must hold a collection, since it is dereferenced without a test.
double CobrosTarjetasDelegate::trazarCobro(QPainter *p, const QRectF &card, const CobrosTarjetaFila &fila,
                                           const Opciones &o, QList<Parte> *partes) const
{
    const Medidas &m = medidas();
    const KorvanThemeData theme = KorvanTheme::of(m_view);
    const CobrosListadoItem &item = fila.item;
    const Cobro &c = *item.cobro;
    const bool casilla = fila.paraConfirmar;
    // The chevron takes the place of the box when there is none. Its condition matches the one
    // under which `pulsar` opens a confirmed collection from the card.
    const bool chevron = !casilla && pres::esConfirmado(c) && c.idServicio;
    const QRectF avatar(card.left() + kPadH, card.top() + kPadV, kAvatar, kAvatar);
    const double x = avatar.right() + kHueco;
    // The room for the box or chevron is taken from all the lines, unlike on the pending card,
    // because here the mark is centred in the height of the card and can stand beside any of them.
    const double ancho = std::max(0.0, card.right() - kPadH - (casilla || chevron ? kTrailing + 4 : 0) - x);
    double y = card.top() + kPadV;
    const QString moneda = monedaDeCobro(c);
    const QString metodo = cobros_textos::capitalizar(c.metodo);

    const QString monto = formatAppCurrency(c.monto, moneda);
    const double wMonto = QFontMetricsF(m.titulo).horizontalAdvance(monto) + 1;
    texto(p, m.titulo, m.onSurface, QRectF(x, y, std::max(0.0, ancho - wMonto - 8), m.hTitulo),
          o.titulo.value_or(pres::tituloCobroCard(c)));
    texto(p, m.titulo, m.montoColor, QRectF(x + ancho - wMonto, y, wMonto, m.hTitulo), monto, Qt::AlignRight);
    y += m.hTitulo + kLinea;
    if (!o.ocultarContexto) {
        texto(p, m.sub, m.onSurface, QRectF(x, y, ancho, m.hSub), c.clienteServicioLabel());
        y += m.hSub + kLinea;
        const QString ejecutora = c.ejecutoraNombre.value_or(QString()).trimmed();
        texto(p, m.sub, m.onSurfaceVariant, QRectF(x, y, ancho, m.hSub), ejecutora.isEmpty() ? kGuionT : ejecutora);
        y += m.hSub + kLinea;
    }
    const QString fecha = c.fechaCobro ? formatAppDate(*c.fechaCobro) : kGuionT;
    // The date is followed by the payment method on a child card and by the type of collection on
    // a card of its own; a child already has the type as its title.
    texto(p, m.meta, m.onSurfaceVariant, QRectF(x, y, ancho, m.hMeta),
          fecha + QStringLiteral(" · ") + (o.ocultarContexto ? (metodo.isEmpty() ? kGuionT : metodo) : c.tipoCobroLabel()));
    y += m.hMeta + kLinea;
    // The service's total and balance make sense just for a collection tied to a service. This
    // line changes the height, so the test must be the same in measuring and painting.
    if (!o.ocultarContexto && c.idServicio) {
        tramos(p, m.sub, m.subFuerte, m.onSurfaceVariant, QPointF(x, y), m.hSub,
               {{QStringLiteral("Total serv.: ")}, {formatAppCurrency(item.totalServicioMonto(), moneda), true},
                {QStringLiteral(" · Saldo pend.: ")}, {formatAppCurrency(item.pendienteMonto(), moneda), true}},
               x + ancho);
        y += m.hSub + kLinea;
    }
    y += 4;
    y += trazarChips(p, QRectF(x, y, ancho, kChipAlto),
                     pres::chipsFila(item, pres::metodoChipCobro(c), pres::tooltipMetodoCobro(c), m_view), partes);
    const double alto = std::max(y, avatar.bottom()) + kPadV - card.top();

    // The same cases that `abrirCobro` in `pulsar` handles: a draft, or a confirmed collection
    // with a service. Other cards get no card part, so a tap on their text does nothing.
    if (partes && (pres::esBorrador(c) || (pres::esConfirmado(c) && c.idServicio)))
        partes->append({Parte::tarjeta, QRectF(card.left(), card.top(), card.width(), alto)});
    const bool voucher = item.tieneVoucher();
    if (p)
        ModuleListCardPaint::paintLeadingAvatar(p, avatar, theme.scheme, QStringLiteral("receipt_long_outlined"),
                                                voucher ? std::optional<QColor>(argb(0xFF22C55E)) : std::nullopt,
                                                false, false);
    if (partes && voucher)
        partes->append({Parte::avatar, avatar, -1, -1, QStringLiteral("Abrir voucher (PDF)")});
    // Placed once the height is known, as the mark is centred in it.
    const QRectF caja(card.right() - kPadH - kTrailing, card.top() + alto / 2 - kTrailing / 2, kTrailing, kTrailing);
    if (casilla) {
        pintarCasilla(p, caja, theme, fila.seleccionado, true);
        if (partes)
            partes->append({Parte::casilla, caja});
    } else if (chevron) {
        if (p)
            MaterialIcons::paint(p, caja.adjusted(4, 4, -4, -4), QStringLiteral("chevron_right"), theme.scheme.tertiary);
        if (partes)
            partes->append({Parte::chevron, caja, -1, -1, QStringLiteral("Ver cobro (solo lectura)")});
    }
    return alto;
}

// Traces the header of a collapsible group. The row must carry its group as the first element of
// `grupos`, which `filas` sets for this row type.
double CobrosTarjetasDelegate::trazarCabecera(QPainter *p, const QRectF &card, const CobrosTarjetaFila &fila,
                                              QList<Parte> *partes) const
{
    const Medidas &m = medidas();
    const KorvanThemeData theme = KorvanTheme::of(m_view);
    const CobrosGrupoExpediente &g = fila.grupos.first();
    const CobrosListadoItem &padre = pres::cabeceraDe(g);
    // The height depends on the fonts alone, so it is known before anything is drawn. With lines
    // of 20 and 16 the text takes 20 + 4 + 16 = 40, as much as the avatar, and the header is 12 +
    // 40 + 12 = 64 high.
    const double alto = 12 + std::max(kAvatar, double(m.hTituloChico + 4 + m.hMeta)) + 12;
    const QRectF r(card.left(), card.top(), card.width(), alto);
    if (p) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(withAlpha(m.primary, m.dark ? 0.06 : 0.045));
        p->drawRoundedRect(r, 17, 17);
        p->setBrush(withAlpha(m.primary, 0.42));
        // The same rounded shape is painted again through a clip 3 wide, which gives an accent
        // strip on the left that follows the rounded corners.
        p->setClipRect(QRectF(r.left(), r.top(), 3, r.height()));
        p->drawRoundedRect(r, 17, 17);
        p->restore();
    }
    const QRectF avatar(r.left() + 16, r.center().y() - kAvatar / 2, kAvatar, kAvatar);
    if (p)
        ModuleListCardPaint::paintLeadingAvatar(p, avatar, theme.scheme,
                                                fila.expandido ? QStringLiteral("folder_open") : QStringLiteral("folder_copy"),
                                                withAlpha(m.primary, 0.45), false, false);
    const QString moneda = pres::moneda(padre);
    const QString monto = formatAppCurrency(padre.cobradoMonto(), moneda);
    const double wMonto = QFontMetricsF(m.etiquetaFuerte).horizontalAdvance(monto) + 1;
    const double x = avatar.right() + 12;
    const double derecha = r.right() - 16;
    // The text column ends 12 before the amount, which keeps its full width on the right.
    const double ancho = std::max(0.0, derecha - wMonto - 12 - x);
    const double yTitulo = r.center().y() - (m.hTituloChico + 4 + m.hMeta) / 2.0;
    if (p) {
        const QFontMetricsF fm(m.tituloChico);
        const QString pill = QString::number(g.hijos.size());
        // Room kept for the count beside the title: its digits, 14 around them and the gap of 8
        // before it. The title is elided to what remains, so a long one shortens instead of
        // pushing the count into the amount.
        const double wPill = QFontMetricsF(m.contador).horizontalAdvance(pill) + 14 + 8;
        const QString titulo = fm.elidedText(padre.expediente(), Qt::ElideRight, std::max(0.0, ancho - wPill));
        texto(p, m.tituloChico, m.onSurface, QRectF(x, yTitulo, ancho, m.hTituloChico), titulo);
        TesoreriaTablaTheme::pintarContador(p, m.contador, m.primary,
                                            QPointF(x + fm.horizontalAdvance(titulo) + 8, yTitulo + m.hTituloChico / 2.0),
                                            int(g.hijos.size()));
        // The client comes first in any case; `ejecutora` and `ruta` join it when they are neither
        // blank nor a dash, so no empty piece is left between the separators.
        QStringList sub{padre.cliente()};
        for (const QString &t : {padre.ejecutora(), padre.ruta()})
            if (!t.trimmed().isEmpty() && t != kGuionT)
                sub << t;
        texto(p, m.meta, m.onSurfaceVariant, QRectF(x, yTitulo + m.hTituloChico + 4, ancho, m.hMeta),
              sub.join(QStringLiteral(" · ")));
        texto(p, m.etiquetaFuerte, m.primary, QRectF(derecha - wMonto, r.center().y() - 20, wMonto, 18), monto,
              Qt::AlignRight);
        // The arrow turns half a turn while the group is open.
        const auto *vista = qobject_cast<const CobrosTarjetasView *>(m_view.data());
        p->save();
        // The origin moves to the middle of the icon so that the rotation turns it in place.
        p->translate(derecha - 10, r.center().y() + 10);
        // `giro` runs from 0 (closed) to 1 (open), so 0.25 gives 45 degrees. If the view is of
        // another type, the arrow simply takes its end position.
        p->rotate(180 * (vista ? vista->giro(g.clave, fila.expandido) : (fila.expandido ? 1 : 0)));
        MaterialIcons::paint(p, QRectF(-10, -10, 20, 20), QStringLiteral("keyboard_arrow_down"), m.onSurfaceVariant);
        p->restore();
    }
    if (partes) {
        // In a group header row `pulsar` toggles the group whichever part was hit. The avatar is
        // listed separately for its tooltip.
        partes->append({Parte::cabecera, r});
        partes->append({Parte::avatar, avatar, -1, -1,
                        fila.expandido ? QStringLiteral("Contraer cobros del expediente")
                                       : QStringLiteral("Expandir cobros del expediente")});
    }
    return alto;
}

// Traces one group as a card of the grid, with its collections as lines inside it. `estados` runs
// parallel to `g.hijos`, and `indice` is the group's place in the row; it is stored in the header,
// thumbnail and child parts so that `pulsar` can find the group again.
double CobrosTarjetasDelegate::trazarGrupo(QPainter *p, const QRectF &card, const CobrosGrupoExpediente &g,
                                           const QList<CobrosTarjetaFila::EstadoHijo> &estados, int indice,
                                           QList<Parte> *partes) const
{
    const Medidas &m = medidas();
    const KorvanThemeData theme = KorvanTheme::of(m_view);
    const CobrosListadoItem &cab = pres::cabeceraDe(g);
    const std::shared_ptr<const Cobro> voucher = pres::voucherRepresentanteGrupo(g);
    const QString moneda = pres::moneda(cab);
    const QString monto = formatAppCurrency(g.cabecera ? g.cabecera->cobradoMonto() : cab.cobradoMonto(), moneda);
    // The right column is as wide as the amount, but at least 48 when the thumbnail has to fit
    // under it.
    const double wMonto = std::max(QFontMetricsF(m.subFuerte).horizontalAdvance(monto) + 1, voucher ? 48.0 : 0.0);
    const double x = card.left() + kPadH;
    const double ancho = std::max(0.0, card.width() - 2 * kPadH - wMonto - kHueco);
    double y = card.top() + kPadV;

    QFont fTitulo = m.titulo;
    fTitulo.setWeight(QFont::Bold);
    // The title may take two lines, so the card's height depends on its width. The heights used
    // for the row must come from the same width that is later painted.
    const QStringList titulo = lineasDe(fTitulo, cab.expediente(), ancho, 2);
    const double hT = QFontMetricsF(fTitulo).height();
    for (const QString &l : titulo) {
        texto(p, fTitulo, m.onSurface, QRectF(x, y, ancho, hT), l);
        y += hT;
    }
    y += kLinea;
    texto(p, m.sub, m.onSurface, QRectF(x, y, ancho, m.hSub), cab.cliente());
    y += m.hSub + kLinea;
    if (cab.ejecutora() != kGuionT) {
        texto(p, m.sub, m.onSurfaceVariant, QRectF(x, y, ancho, m.hSub), cab.ejecutora());
        y += m.hSub + kLinea;
    }
    const QString meta = pres::metaCabeceraGrupo(g);
    if (!meta.isEmpty())
        for (const QString &l : lineasDe(m.meta, meta, ancho, 2)) {
            texto(p, m.meta, m.onSurfaceVariant, QRectF(x, y, ancho, m.hMeta), l);
            y += m.hMeta;
        }
    // The right column keeps its own vertical position, independent of the text on the left; the
    // taller of the two decides where the header ends.
    const double xDer = card.right() - kPadH - wMonto;
    double yDer = card.top() + kPadV;
    texto(p, m.subFuerte, m.primary, QRectF(xDer, yDer, wMonto, m.hSub), monto, Qt::AlignRight);
    yDer += m.hSub + 6;
    if (voucher) {
        // The thumbnail's box is a fixed 48 by 58, reserved before the image has arrived, so the
        // card does not change height when the download ends.
        const QRectF caja(card.right() - kPadH - 48, yDer, 48, 58);
        yDer += 58;
        if (partes)
            partes->append({Parte::miniatura, caja, indice, -1, QStringLiteral("Ver voucher del servicio")});
        // The image is requested while painting and not while measuring or hit testing, so cards
        // that are never drawn start no request from here.
        if (p) {
            const QString clave = g.clave;
            CobrosVistaHost *host = m_host;
            // The closure holds a copy of the group, because `g` refers to a row that the next
            // rebuild may replace while the download is still running.
            const CobrosGrupoExpediente grupo = g;
            const QListView *vista = m_view;
            // The holder outlives the screen; its download stops asking once the list is gone.
            const CobrosMiniaturasVoucher::Estado e = host->miniaturasVoucher().pedir(clave, [host, grupo, vista] {
                return cobros_vouchers::descargarGrupoConFallback(grupo, host->cobrosPeriodo(),
                                                                  cobros_vouchers::descargaDe(host, vista));
            });
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(argb(0xFF22C55E), 1.5));
            p->setBrush(m.dark ? theme.scheme.surfaceContainerHigh : theme.scheme.surfaceContainerLowest);
            p->drawRoundedRect(caja, 8, 8);
            if (e.pendiente) {
                // Qt counts these angles in sixteenths of a degree: the arc starts at the top and
                // runs 270 degrees clockwise, three quarters of a circle. The constructor's
                // connection to `terminada` repaints the viewport afterwards.
                p->setPen(QPen(m.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
                p->drawArc(QRectF(caja.center().x() - 11, caja.center().y() - 11, 22, 22), 90 * 16, -270 * 16);
            } else if (e.imagen) {
                QPainterPath clip;
                clip.addRoundedRect(caja.adjusted(1, 1, -1, -1), 7, 7);
                p->setClipPath(clip);
                // The image is scaled to cover the box and the clip cuts what sticks out. A square
                // image becomes 58 by 58 for the 48 by 58 box, so (58 - 48) / 2 = 5 are lost on
                // each side, besides the clip's inset of 1.
                const QImage img = e.imagen->scaled(caja.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                                    Qt::SmoothTransformation);
                p->drawImage(QPointF(caja.center().x() - img.width() / 2.0, caja.center().y() - img.height() / 2.0), img);
            } else {
                MaterialIcons::paint(p, QRectF(caja.center().x() - 12, caja.center().y() - 12, 24, 24),
                                     QStringLiteral("picture_as_pdf_outlined"), argb(0xFF22C55E));
            }
            p->restore();
        }
    }
    // The header ends below the taller of the two columns.
    y = std::max(y, yDer) + kPadV;
    if (partes && pres::primerBorrador(g))
        partes->append({Parte::cabecera, QRectF(card.left(), card.top(), card.width(), y - card.top()), indice});
    if (g.hijos.isEmpty())
        return y - card.top();
    if (p) {
        p->setPen(QPen(m.outlineVariant, 1));
        p->drawLine(QPointF(card.left(), y), QPointF(card.right(), y));
    }
    // The divider's pixel is counted in passes that draw nothing as well, so measured and painted
    // heights agree.
    y += 1;

    for (int h = 0; h < g.hijos.size(); ++h) {
        const CobrosListadoItem &hijo = g.hijos.at(h);
        // A child without a collection takes no space, but `h` still counts it. The index stored
        // in the parts thus remains the position in `g.hijos`, which `pulsar` and `estados` use.
        if (!hijo.cobro)
            continue;
        const Cobro &c = *hijo.cobro;
        const CobrosTarjetaFila::EstadoHijo estado = estados.value(h);
        const bool chevron = !estado.confirmable && pres::esConfirmado(c) && c.idServicio;
        // 8 of padding above the line; the same amount is added below the chips.
        const double top = y + 8;
        const QRectF avatar(x, top, kAvatar, kAvatar);
        if (p)
            ModuleListCardPaint::paintLeadingAvatar(p, avatar, theme.scheme, QStringLiteral("receipt_long_outlined"),
                                                    std::nullopt, false, false);
        const double xt = avatar.right() + kHueco;
        // The text ends further left when a box or chevron follows. The amount and the date are
        // aligned to this edge.
        const double fin = card.right() - kPadH - (estado.confirmable || chevron ? kTrailing + 4 : 0);
        const QString montoHijo = formatAppCurrency(c.monto, monedaDeCobro(c));
        const double wm = QFontMetricsF(m.subFuerte).horizontalAdvance(montoHijo) + 1;
        texto(p, m.sub, m.onSurfaceVariant, QRectF(xt, top, std::max(0.0, fin - xt - wm - 8), m.hSub),
              QStringLiteral("Cobrado ·"));
        texto(p, m.subFuerte, m.onSurface, QRectF(fin - wm, top, wm, m.hSub), montoHijo, Qt::AlignRight);
        texto(p, m.meta, m.onSurfaceVariant, QRectF(xt, top + m.hSub, fin - xt, m.hMeta),
              c.fechaCobro ? formatAppDate(*c.fechaCobro) : kGuionT, Qt::AlignRight);
        double yh = std::max(avatar.bottom(), top + m.hSub + m.hMeta) + 4;
        const std::optional<QString> metodo = pres::metodoChip(c.metodo);
        yh += trazarChips(p, QRectF(xt, yh, std::max(0.0, fin - xt), kChipAlto),
                          pres::chipsFila(hijo, metodo, c.tipoCobroLabel() + QStringLiteral(" · ") + c.metodo, m_view),
                          partes);
        yh += 8;
        const QRectF filaHijo(card.left(), y, card.width(), yh - y);
        // Covers the full width of the line, and exists for the collections that `abrirCobro` can
        // open. The box or chevron is appended after it and so is matched first.
        if (partes && (pres::esBorrador(c) || (pres::esConfirmado(c) && c.idServicio)))
            partes->append({Parte::filaHijo, filaHijo, indice, h});
        const QRectF caja(card.right() - kPadH - kTrailing, top + 4, kTrailing, kTrailing);
        if (estado.confirmable) {
            pintarCasilla(p, caja, theme, estado.seleccionado, true);
            if (partes)
                partes->append({Parte::casilla, caja, indice, h});
        } else if (chevron) {
            if (p)
                MaterialIcons::paint(p, caja.adjusted(4, 4, -4, -4), QStringLiteral("chevron_right"),
                                     theme.scheme.tertiary);
            if (partes)
                partes->append({Parte::chevron, caja, indice, h, QStringLiteral("Ver cobro (solo lectura)")});
        }
        y = yh;
        // The separator starts under the text, not under the avatar, and is left out after the
        // last child. It takes no height of its own.
        if (h + 1 < g.hijos.size() && p) {
            p->setPen(QPen(withAlpha(m.outlineVariant, 0.6), 0.5));
            p->drawLine(QPointF(xt, y), QPointF(card.right() - kPadH, y));
        }
    }
    return y - card.top() + (g.hijos.isEmpty() ? 0 : 4);
}

// Traces one row of whatever type and returns its full height, margins included. The height of
// `row` is not used for the layout, so `altura` can pass 0; its position matters when painting and
// when collecting parts.
double CobrosTarjetasDelegate::trazar(QPainter *p, const QRect &row, const CobrosTarjetaFila &fila,
                                      QList<Parte> *partes) const
{
    const KorvanThemeData theme = KorvanTheme::of(m_view);
    // The hover tint applies to rows that are a single card; a grid row holds several and is
    // excluded. No index is passed in, so the row is recognised by looking up what lies at its
    // centre.
    const bool activa = p && m_filaActiva >= 0 && m_view && fila.tipo != FilaT::Tipo::grillaGrupos
                        && m_view->indexAt(row.center()).row() == m_filaActiva;
    const auto conTarjeta = [&](const QRectF &card, auto &&contenido) {
        // The content is traced once just for its height, because the fill must be painted before
        // the content and needs that height. The second call draws or collects, and the border
        // comes last so the content does not cover it.
        const double alto = contenido(nullptr, nullptr);
        const QRectF r(card.left(), card.top(), card.width(), alto);
        if (p)
            ModuleListCardPaint::paintCardFill(p, r, theme);
        if (activa)
            ModuleListCardPaint::paintInk(p, r, theme, true, false);
        if (p || partes)
            contenido(p, partes);
        if (p)
            ModuleListCardPaint::paintCardBorder(p, r, theme);
        return alto;
    };
    // The bottom margin is not taken off here, since a card's height comes from its content and
    // not from the row.
    const QRectF area = QRectF(row).adjusted(kMargen.left(), kMargen.top(), -kMargen.right(), 0);
    switch (fila.tipo) {
    case FilaT::Tipo::encabezado: {
        // The first row's height is that of the widget that `colocarEncabezado` puts on it. Until
        // there is one, the row measures 0.
        const QWidget *w = m_view ? m_view->indexWidget(m_view->model()->index(0, 0)) : nullptr;
        if (!w)
            return 0;
        return w->hasHeightForWidth() ? w->heightForWidth(row.width()) : w->sizeHint().height();
    }
    case FilaT::Tipo::pie:
        return CobrosTarjetasView::espacioFinal;
    case FilaT::Tipo::pendiente:
        return kMargen.top() + kMargen.bottom()
               + conTarjeta(area, [&](QPainter *pp, QList<Parte> *pa) { return trazarPendiente(pp, area, fila, pa); });
    case FilaT::Tipo::cobro:
        return kMargen.top() + kMargen.bottom() + conTarjeta(area, [&](QPainter *pp, QList<Parte> *pa) {
                   return trazarCobro(pp, area, fila, {}, pa);
               });
    case FilaT::Tipo::cabeceraGrupo:
        return kMargen.top() + kMargen.bottom() + 2
               + conTarjeta(area, [&](QPainter *pp, QList<Parte> *pa) { return trazarCabecera(pp, area, fila, pa); });
    case FilaT::Tipo::hijoGrupo: {
        // Children are shifted 16 to the right to leave a column for the connector line.
        const QRectF card = area.adjusted(kConector, 0, 0, 0);
        Opciones o;
        const QString tipo = pres::etiquetaTipo(*fila.item.cobro);
        o.titulo = tipo.isEmpty() ? QStringLiteral("Cobro") : tipo;
        o.ocultarContexto = true;
        const double alto =
            conTarjeta(card, [&](QPainter *pp, QList<Parte> *pa) { return trazarCobro(pp, card, fila, o, pa); });
        if (p) {
            p->save();
            // For a child that is not the last, the connector also covers the gap of 6 below the
            // card. That makes it as tall as the row, so it meets the connector of the next child
            // without a break.
            GroupListConnectorPainter(withAlpha(theme.scheme.primary, 0.22), fila.ultimo)
                .paint(*p, QRectF(area.left(), row.top(), kConector, alto + kMargen.top() + (fila.ultimo ? 0 : kEntreHijos)));
            p->restore();
        }
        return kMargen.top() + alto + (fila.ultimo ? kMargen.bottom() : kEntreHijos);
    }
    case FilaT::Tipo::grillaGrupos: {
        const int n = std::max(1, fila.columnas);
        // The gaps are taken off before dividing: an area of 1000 with three columns gives cards
        // of (1000 - 24) / 3 = 325.33, and the second one starts 337.33 from the area's left edge.
        const double ancho = (area.width() - kGrillaHueco * (n - 1)) / n;
        // The first pass finds the tallest card, which sets the height of the row.
        double alto = 0;
        for (int i = 0; i < fila.grupos.size(); ++i) {
            const QRectF card(area.left() + i * (ancho + kGrillaHueco), area.top(), ancho, 0);
            alto = std::max(alto, trazarGrupo(nullptr, card, fila.grupos.at(i), fila.hijos.value(i), i, nullptr));
        }
        for (int i = 0; i < fila.grupos.size(); ++i) {
            const QRectF card(area.left() + i * (ancho + kGrillaHueco), area.top(), ancho, 0);
            const CobrosGrupoExpediente &g = fila.grupos.at(i);
            // Each card is drawn at its own height; shorter ones are not stretched to the tallest,
            // so space is left below them.
            conTarjeta(card, [&](QPainter *pp, QList<Parte> *pa) {
                return trazarGrupo(pp, card, g, fila.hijos.value(i), i, pa);
            });
        }
        return kMargen.top() + alto + kGrillaHueco;
    }
    }
    return 0;
}

// Rounded up so that a fraction of a pixel is not cut off at the bottom: 87.3 becomes 88.
int CobrosTarjetasDelegate::altura(const CobrosTarjetaFila &fila, int ancho) const
{
    return int(std::ceil(trazar(nullptr, QRect(0, 0, ancho, 0), fila, nullptr)));
}

QSize CobrosTarjetasDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is not checked, so the view must use a `CobrosTarjetasModel` directly, with no
    // proxy model between them.
    const auto *model = static_cast<const CobrosTarjetasModel *>(index.model());
    const int ancho = m_view ? m_view->viewport()->width() : option.rect.width();
    // Called for its side effect: if the palette has changed it clears `m_alturas`. Without it,
    // the lookup below could return a height measured with the old fonts.
    medidas();
    const CobrosTarjetaFila &fila = model->fila(index.row());
    // The toolbar block's height is its own widget's.
    if (fila.tipo == FilaT::Tipo::encabezado)
        return {ancho, altura(fila, ancho)};
    // Heights are stored by row id, not by position, so they survive rows being inserted or moved
    // above. With 50 rows the cache is emptied once it holds more than 4 * 50 + 64 = 264 entries.
    const qint64 id = model->recordIdAt(index.row());
    const auto it = m_alturas.constFind(id);
    // A stored height counts just for the same width and an equal record. The entry keeps a copy
    // of the row for this comparison.
    if (it != m_alturas.cend() && it->ancho == ancho && it->fila == fila)
        return {ancho, it->alto};
    // Entries of many listings ago are dropped now and then.
    if (m_alturas.size() > 4 * model->rowCount() + 64)
        m_alturas.clear();
    const int alto = altura(fila, ancho);
    m_alturas.insert(id, {ancho, alto, fila});
    return {ancho, alto};
}

void CobrosTarjetasDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const CobrosTarjetasModel *>(index.model());
    p->save();
    p->setRenderHint(QPainter::TextAntialiasing);
    trazar(p, option.rect, model->fila(index.row()), nullptr);
    p->restore();
}

// Pass the row's rectangle as it stands in the viewport: the parts come back in those coordinates
// and can be compared with the position of a mouse event. The order of the list matters, because
// callers search it from the end.
QList<Parte> CobrosTarjetasDelegate::partes(const QRect &row, const CobrosTarjetaFila &fila) const
{
    QList<Parte> out;
    trazar(nullptr, row, fila, &out);
    return out;
}

bool CobrosTarjetasDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto *model = static_cast<const CobrosTarjetasModel *>(index.model());
    const QList<Parte> ps = partes(option.rect, model->fila(index.row()));
    // Parts without a tooltip are passed over, so the card part, which is listed after the chips
    // and covers them, does not hide their tooltips.
    for (qsizetype i = ps.size() - 1; i >= 0; --i)
        if (ps.at(i).rect.contains(event->pos()) && !ps.at(i).tooltip.isEmpty()) {
            QToolTip::showText(event->globalPos(), ps.at(i).tooltip, view);
            return true;
        }
    // Nothing here has a tooltip, so one still showing is closed. Returning true marks the event
    // as dealt with.
    QToolTip::hideText();
    event->ignore();
    return true;
}

// --- view

int CobrosTarjetasView::columnasGrilla(int ancho)
{
    // By viewport width: 1100 or more gives three columns, 800 to 1099 two, and anything narrower
    // one.
    return ancho >= 1100 ? 3 : ancho >= 800 ? 2 : 1;
}

CobrosTarjetasView::CobrosTarjetasView(CobrosVistaHost *host, QWidget *parent)
    : QListView(parent)
    , m_host(host)
    , m_model(new CobrosTarjetasModel(this))
    , m_delegate(new CobrosTarjetasDelegate(this, host))
{
    setObjectName(QStringLiteral("cobrosTarjetas"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // The list's own selection is off because the ticks come from the host and are part of the row
    // data.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row heights differ by type, content and width, so each has to be asked for.
    setUniformItemSizes(false);
    // Move events must arrive without a pressed button for the hover tint in `mouseMoveEvent`.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // The label is a child of the viewport and not a row, so no layout places it; `reconstruir`
    // and `resizeEvent` set its geometry.
    m_vacio = new QLabel(QStringLiteral("Sin cobros con los filtros actuales."), viewport());
    m_vacio->setObjectName(QStringLiteral("cobrosPorServicioVacio"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->hide();
    // The viewport is the receiver, so the connection ends with it even though the sender lives on
    // in the host.
    connect(&host->miniaturasVoucher(), &CobrosMiniaturasVoucher::terminada, viewport(), qOverload<>(&QWidget::update));
}

void CobrosTarjetasView::setEncabezado(QWidget *encabezado)
{
    // The block leaves its holder before the entry (and the holder) go.
    if (m_encabezado && m_soporte && m_encabezado->parentWidget() == m_soporte) {
        m_encabezado->hide();
        // Qt deletes children with their parent, so the block is detached before the rebuild can
        // remove its holder. It is hidden first because a widget without a parent is a window, and
        // from here on it has no parent to delete it.
        m_encabezado->setParent(nullptr);
    }
    m_encabezado = encabezado;
    reconstruir();
}

// Each setter fills the list its form reads and empties the other, then makes the rows again.
void CobrosTarjetasView::setPorCobrar(QList<CobrosListadoItem> items)
{
    m_forma = Forma::porCobrar;
    m_items = std::move(items);
    m_grupos.clear();
    reconstruir();
}

void CobrosTarjetasView::setCobradoPlano(QList<CobrosGrupoExpediente> grupos)
{
    m_forma = Forma::cobradoPlano;
    m_grupos = std::move(grupos);
    m_items.clear();
    reconstruir();
}

void CobrosTarjetasView::setPorServicio(QList<CobrosGrupoExpediente> grupos)
{
    m_forma = Forma::porServicio;
    m_grupos = std::move(grupos);
    m_items.clear();
    // A new listing: failed thumbnails are asked for again.
    m_host->miniaturasVoucher().invalidar(false);
    reconstruir();
}

void CobrosTarjetasView::refrescarPorUsuario()
{
    // Thumbnails appear in the per-service form alone, so the other forms leave the holder as it
    // is.
    if (m_forma == Forma::porServicio)
        m_host->miniaturasVoucher().invalidar(true);
    m_host->refreshAll();
}

// Makes the row of one item. The host's answers are copied into the row here, so the delegate
// paints without asking again and a changed tick shows up as a row that no longer compares equal.
CobrosTarjetaFila CobrosTarjetasView::filaItem(CobrosTarjetaFila::Tipo tipo, const CobrosListadoItem &item) const
{
    CobrosTarjetaFila f;
    f.tipo = tipo;
    f.item = item;
    // The key decides the row's id and must stay the same between rebuilds: service 12 gives
    // "s:12" and collection 34 gives "c:34".
    f.clave = tipo == FilaT::Tipo::pendiente && item.pendiente ? QStringLiteral("s:%1").arg(item.pendiente->idServicio)
              : item.cobro                                   ? QStringLiteral("c:%1").arg(item.cobro->idCobro)
                                                             : QStringLiteral("?");
    f.paraCobro = m_host->itemPuedeSeleccionarseParaCobro(item);
    f.paraConfirmar = m_host->itemPuedeSeleccionarseParaConfirmar(item);
    f.desactivadoPagoTotal = m_host->itemMuestraCheckboxDesactivadoPagoTotal(item);
    f.seleccionado = m_host->itemEstaSeleccionado(item);
    return f;
}

// Builds the full list of rows for the current form: the toolbar block if there is one, then the
// listing, then the closing space.
QList<CobrosTarjetaFila> CobrosTarjetasView::filas() const
{
    QList<CobrosTarjetaFila> out;
    const bool encabezado = m_encabezado;
    if (encabezado) {
        CobrosTarjetaFila f;
        f.tipo = FilaT::Tipo::encabezado;
        f.clave = QStringLiteral("encabezado");
        out << f;
    }
    switch (m_forma) {
    case Forma::porCobrar:
        for (const CobrosListadoItem &item : m_items)
            out << filaItem(item.esServicio() ? FilaT::Tipo::pendiente : FilaT::Tipo::cobro, item);
        break;
    case Forma::cobradoPlano: {
        const QSet<QString> &expandidos = m_host->gruposCobradoExpandidos();
        for (const CobrosGrupoExpediente &g : m_grupos) {
            // A group without a service row has nothing to put in a header, so its collections are
            // listed as cards of their own.
            if (!g.cabecera) {
                for (const CobrosListadoItem &h : g.hijos)
                    if (h.cobro)
                        out << filaItem(FilaT::Tipo::cobro, h);
                continue;
            }
            CobrosTarjetaFila cab;
            cab.tipo = FilaT::Tipo::cabeceraGrupo;
            cab.clave = QStringLiteral("g:") + g.clave;
            cab.grupos = {g};
            cab.expandido = expandidos.contains(g.clave);
            out << cab;
            // A collapsed group contributes its header alone. Expanding it adds the child rows at
            // the next rebuild.
            if (!cab.expandido)
                continue;
            for (int i = 0; i < g.hijos.size(); ++i) {
                if (!g.hijos.at(i).cobro)
                    continue;
                CobrosTarjetaFila f = filaItem(FilaT::Tipo::hijoGrupo, g.hijos.at(i));
                // The child's key carries its group: collection 34 in group G becomes "h:G:c:34",
                // distinct from the "c:34" of a card on its own.
                f.clave = QStringLiteral("h:") + g.clave + QLatin1Char(':') + f.clave;
                f.ultimo = i == g.hijos.size() - 1;
                out << f;
            }
        }
        break;
    }
    case Forma::porServicio: {
        // The count must be at least 1 or the loop would not advance; `columnasGrilla` gives 1 to
        // 3.
        const int n = m_columnas;
        for (int i = 0; i < m_grupos.size(); i += n) {
            CobrosTarjetaFila f;
            f.tipo = FilaT::Tipo::grillaGrupos;
            f.columnas = n;
            QStringList claves;
            // The last row may be short: 7 groups in 3 columns make rows of 3, 3 and 1. `columnas`
            // still says 3 there, so the lone card keeps the width of the others.
            for (int j = i; j < std::min<qsizetype>(i + n, m_grupos.size()); ++j) {
                const CobrosGrupoExpediente &g = m_grupos.at(j);
                f.grupos << g;
                claves << g.clave;
                // One entry for each child, including those without a collection, so that the
                // index of a child is valid in both lists.
                QList<CobrosTarjetaFila::EstadoHijo> estados;
                for (const CobrosListadoItem &h : g.hijos)
                    estados.append({m_host->itemPuedeSeleccionarseParaConfirmar(h),
                                    m_host->itemPuedeSeleccionarseParaConfirmar(h) && m_host->itemEstaSeleccionado(h)});
                f.hijos << estados;
            }
            // The key joins the keys of the groups in the row, for example "r:A|B|C". When the
            // column count changes and the groups fall differently, the rows count as new ones.
            f.clave = QStringLiteral("r:") + claves.join(QLatin1Char('|'));
            out << f;
        }
        break;
    }
    }
    // The closing space is added when there is something above it: not to an empty list, nor to
    // one with just the toolbar block.
    if (!out.isEmpty() && !(out.size() == 1 && encabezado)) {
        CobrosTarjetaFila pie;
        pie.tipo = FilaT::Tipo::pie;
        pie.clave = QStringLiteral("pie");
        out << pie;
    }
    return out;
}

// Makes the rows again from the stored listing and the host's present state. The toolbar block
// comes last because it can be placed only once the model has its first row.
void CobrosTarjetasView::reconstruir()
{
    m_model->setFilas(filas());
    m_vacio->setVisible(m_forma == Forma::porServicio && m_grupos.isEmpty());
    m_vacio->setGeometry(viewport()->rect());
    colocarEncabezado();
}

// Puts the toolbar block on the first row. It can be called after each rebuild, since steps
// already done are skipped.
void CobrosTarjetasView::colocarEncabezado()
{
    if (!m_encabezado)
        return;
    const bool enLista = m_model->rowCount() > 0 && m_model->fila(0).tipo == FilaT::Tipo::encabezado;
    if (!enLista)
        return;
    if (!m_soporte) {
        // Created without a parent, because `setIndexWidget` below hands it to the view, which
        // owns it from then on.
        m_soporte = new QWidget;
        m_soporte->setObjectName(QStringLiteral("cobrosTarjetasEncabezado"));
        (new QVBoxLayout(m_soporte))->setContentsMargins(0, 0, 0, 0);
    }
    // `addWidget` gives the block its new parent. The call to `show` is needed because
    // `setEncabezado` hides a block when it takes it out of a holder.
    if (m_encabezado->parentWidget() != m_soporte) {
        m_soporte->layout()->addWidget(m_encabezado);
        m_encabezado->show();
    }
    const QModelIndex primero = m_model->index(0, 0);
    // Set again only when the row does not already carry this holder.
    if (indexWidget(primero) != m_soporte)
        setIndexWidget(primero, m_soporte);
}

void CobrosTarjetasView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    m_vacio->setGeometry(viewport()->rect());
    // The viewport's width is used, which leaves out the vertical scroll bar when it takes up
    // space.
    const int n = columnasGrilla(viewport()->width());
    // A new column count spreads the groups over different rows, so the rows themselves must be
    // rebuilt; a new layout alone would not do it.
    if (m_forma == Forma::porServicio && n != m_columnas) {
        m_columnas = n;
        reconstruir();
    } else {
        // The count is kept in the other forms too, so a later switch to the per-service form
        // starts with the right one.
        m_columnas = n;
        // Heights follow the width.
        scheduleDelayedItemsLayout();
    }
}

// The arrow's position, 0 closed and 1 open. `m_giros` holds a value while a turn is running;
// otherwise the position follows from `expandido`.
double CobrosTarjetasView::giro(const QString &clave, bool expandido) const
{
    return m_giros.value(clave, expandido ? 1.0 : 0.0);
}

// Finds where a part of a row stands in the viewport, using the same tracing as the taps. The
// result is empty when the row does not offer that part in its present state, for instance a box
// on a row that cannot be ticked.
std::optional<QRectF> CobrosTarjetasView::parteEn(int fila, CobrosTarjetasDelegate::Parte::Tipo tipo, int grupo,
                                                  int hijo) const
{
    const QRect row = visualRect(m_model->index(fila, 0));
    for (const Parte &p : m_delegate->partes(row, m_model->fila(fila)))
        if (p.tipo == tipo && p.grupo == grupo && p.hijo == hijo)
            return p.rect;
    return std::nullopt;
}

// Turns the tapped part into a call on the host, according to the row's type, and then makes the
// rows again to show the result.
void CobrosTarjetasView::pulsar(int row, const CobrosTarjetasDelegate::Parte &parte)
{
    // A copy: the host's answer may rebuild the entries.
    const CobrosTarjetaFila fila = m_model->fila(row);
    // A draft opens for editing as a draft, a confirmed collection with a service opens its
    // detail, and anything else is ignored.
    const auto abrirCobro = [this](const Cobro &c) {
        if (pres::esBorrador(c))
            m_host->openBorradorDesdeCobro(c);
        else if (pres::esConfirmado(c) && c.idServicio)
            m_host->openDetalleCobroConfirmado(c);
    };
    // The preview is started and not waited for. A null collection is ignored, so callers can pass
    // on what the lookups return.
    const auto voucher = [this](const std::shared_ptr<const Cobro> &c) {
        if (c)
            startDetached(cobros_vouchers::abrirVoucherPreview(this, m_host, *c),
                          QStringLiteral("[Cobros] voucher de la tarjeta"));
    };
    switch (fila.tipo) {
    case FilaT::Tipo::pendiente:
        if (parte.tipo == Parte::avatar)
            voucher(pres::cobroRepresentante(fila.item));
        else if ((parte.tipo == Parte::tarjeta || parte.tipo == Parte::casilla) && fila.paraCobro)
            m_host->toggleSeleccionDesdeItem(fila.item, !fila.seleccionado);
        break;
    case FilaT::Tipo::cobro:
    case FilaT::Tipo::hijoGrupo:
        if (parte.tipo == Parte::avatar)
            voucher(pres::cobroRepresentante(fila.item));
        else if (parte.tipo == Parte::casilla)
            m_host->toggleSeleccionBorradorDesdeItem(fila.item, !fila.seleccionado);
        else if (parte.tipo == Parte::chevron)
            m_host->openDetalleCobroConfirmado(*fila.item.cobro);
        else if (parte.tipo == Parte::tarjeta)
            abrirCobro(*fila.item.cobro);
        break;
    case FilaT::Tipo::cabeceraGrupo: {
        const QString clave = fila.grupos.first().clave;
        // Read before the toggle, so an arrow that is already turning gives its present position.
        const double desde = giro(clave, fila.expandido);
        m_host->toggleGrupoCobradoExpandido(clave);
        auto *animacion = new QVariantAnimation(this);
        animacion->setDuration(220);
        animacion->setEasingCurve(QEasingCurve::InOutCubic);
        animacion->setStartValue(desde);
        // `fila` is the copy from before the toggle, so `expandido` still has the old state: a
        // group that was open turns towards 0, a closed one towards 1.
        animacion->setEndValue(fila.expandido ? 0.0 : 1.0);
        connect(animacion, &QVariantAnimation::valueChanged, this, [this, clave](const QVariant &v) {
            m_giros.insert(clave, v.toDouble());
            viewport()->update();
        });
        connect(animacion, &QVariantAnimation::finished, this, [this, clave] {
            // Once the entry is gone, `giro` falls back on the row's own state.
            m_giros.remove(clave);
            viewport()->update();
        });
        // The starting position is stored before the rows are rebuilt. Otherwise `giro` would
        // answer from the new `expandido` until the first step, and the arrow would jump to its
        // end.
        m_giros.insert(clave, desde);
        animacion->start(QAbstractAnimation::DeleteWhenStopped);
        break;
    }
    case FilaT::Tipo::grillaGrupos: {
        // Parts that are not tied to a group carry -1, and the index is checked before it is used.
        if (parte.grupo < 0 || parte.grupo >= fila.grupos.size())
            break;
        const CobrosGrupoExpediente &g = fila.grupos.at(parte.grupo);
        if (parte.tipo == Parte::miniatura) {
            voucher(pres::voucherRepresentanteGrupo(g));
        } else if (parte.tipo == Parte::cabecera) {
            // The header opens the group's first draft; a group without one does nothing.
            if (const std::shared_ptr<const Cobro> b = pres::primerBorrador(g))
                m_host->openBorradorDesdeCobro(*b);
        } else if (parte.hijo >= 0 && parte.hijo < g.hijos.size()) {
            const CobrosListadoItem &h = g.hijos.at(parte.hijo);
            if (parte.tipo == Parte::casilla)
                m_host->toggleSeleccionBorradorDesdeItem(h, !fila.hijos.value(parte.grupo).value(parte.hijo).seleccionado);
            else if (parte.tipo == Parte::chevron)
                m_host->openDetalleCobroConfirmado(*h.cobro);
            else if (parte.tipo == Parte::filaHijo)
                abrirCobro(*h.cobro);
        }
        break;
    }
    // `trazar` adds no parts for these rows, so there is nothing in them to act on.
    case FilaT::Tipo::encabezado:
    case FilaT::Tipo::pie:
        break;
    }
    // Done after every tap, whichever branch ran, since the host may have changed ticks or
    // expanded groups.
    reconstruir();
}

void CobrosTarjetasView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    const int fila = indexAt(event->position().toPoint()).row();
    // Repaints when the pointer enters another row, not at each movement. Outside the rows the
    // index is invalid and its row is -1, which clears the tint.
    if (fila != m_delegate->filaActiva()) {
        m_delegate->setFilaActiva(fila);
        viewport()->update();
    }
}

void CobrosTarjetasView::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    // No move event arrives once the pointer is outside, so the tint is cleared here.
    m_delegate->setFilaActiva(-1);
    viewport()->update();
}

void CobrosTarjetasView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // The parts are traced anew for the tap and kept in this local list, so the one passed to
    // `pulsar` stays valid while the rows are rebuilt.
    const QList<Parte> ps = m_delegate->partes(visualRect(index), m_model->fila(index.row()));
    // The innermost part under the pointer takes the tap; chips only carry tooltips.
    for (qsizetype i = ps.size() - 1; i >= 0; --i) {
        if (ps.at(i).tipo == Parte::chip || !ps.at(i).rect.contains(event->position()))
            continue;
        pulsar(index.row(), ps.at(i));
        // One tap acts on one part at most.
        return;
    }
}
