/*
 * Shows a month's services as a productivity screen: three key figures, a comparative timeline and
 * a list of painted cards, of which one at a time can be open. A state object computes the
 * figures; a change in it, the services, the units, the permissions or the period asks for a
 * redraw, and requests made in the same turn are merged. The redraw stores the figures first and
 * then passes them to the summary, the timeline, the row model and the delegate. The card list has
 * no scrolling of its own: its height is the sum of its rows, and the screen's scroll area moves
 * everything together. Heights are computed apart from the painting, so both must change together.
 */
#include "features/modules/resultados/ui/resultados_productividad_screen.h"

#include "features/modules/resultados/ui/resultados_alcance.h"
#include "widgets/elided_combo_box.h"

#include "core/async/async.h"
#include "features/general/bento/resultados_bento.h"
#include "features/general/record_list_model.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/resultados/domain/productividad_tarjeta.h"
#include "features/modules/resultados/ui/productividad_timeline_comparativo.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_screen_parts.h"
#include "widgets/transparent_scroll_area.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tj = productividad_tarjeta;

// ---- Rows

// One row per joined window, followed in place by service id.
class ProductividadFilasModel : public RecordSnapshotListModel<ProductividadSecuenciaItem>
{
public:
    // The getter gives the service id as the row's identity, which lets a new set of records be
    // matched with the old one. There is a single column.
    explicit ProductividadFilasModel(QObject *parent)
        : RecordSnapshotListModel<ProductividadSecuenciaItem>(
              [](const ProductividadSecuenciaItem &i) { return i.servicio.idServicio; }, 1,
              RecordListModelBase::defaultIdRole, parent)
    {
    }

protected:
    // Gives text for display and accessibility alone; the delegate takes whole records from
    // recordAt() and does not ask for other roles.
    QVariant cellData(const ProductividadSecuenciaItem &item, int, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return item.expedienteLabel();
        return {};
    }
};

namespace {

// Pixel heights shared by altoDetalle(), which reserves the space, and pintarDetalle(), which
// fills it. A section whose size changes in just one of the two would be cut off or leave a hole.
constexpr int kCabeceraTarjeta = 64;
constexpr int kEntreTarjetas = 8;
constexpr int kTituloSeccion = 26;
constexpr int kPipeline = 58;
constexpr int kFilaCronologia = 24;
constexpr int kBanner = 40;
constexpr int kCargaFlete = 62;
constexpr int kRellenoDetalle = 14;

// Works on its own copy of the colour, so the theme's colours passed in stay as they are.
QColor alfaProductividad(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// Keeps the widget's font family and fixes the size in pixels, because the layout around it is in
// fixed pixels too.
QFont fuenteTarjeta(const QWidget *w, int px, QFont::Weight peso)
{
    QFont f = w->font();
    f.setPixelSize(px);
    f.setWeight(peso);
    return f;
}

// Height of an open card's detail. Three events without a stoppage take 14 + 26 + 58 + 26 + 72 +
// 16 + 26 + 62 + 14 = 314; the banner adds 50. The paint code advances by the same sections, so a
// new one has to be added in both places.
int altoDetalle(const ProductividadSecuenciaItem &item)
{
    const int eventos = int(tj::cronologia(item).size());
    int h = kRellenoDetalle + kTituloSeccion + kPipeline + kTituloSeccion + eventos * kFilaCronologia + 16;
    if (tj::bannerParalizacion(item.ventana))
        h += kBanner + 10;
    return h + kTituloSeccion + kCargaFlete + kRellenoDetalle;
}

// The status column, the middle, the duration and the chevron of a card's header.
struct GeometriaCabecera
{
    // All four span the full header height; what is drawn in them is centred vertically by the
    // painter.
    QRectF estado, medio, duracion, chevron;
};

// Splits a card's header into columns, for painting and for the tooltip's hit test alike. A wide
// card of 800 at x = 0 gives the status 14 to 110, the middle 122 to 622, the duration 634 to 746
// and the chevron 758 to 786.
GeometriaCabecera geometriaCabecera(const QRectF &card, bool compacto, double statusWidth)
{
    GeometriaCabecera g;
    const QRectF h(card.left() + 14, card.top(), card.width() - 28, kCabeceraTarjeta);
    // The same two widths are set on the "Duración" label in ajustarAncho(); they must match for
    // the heading to stand over its column.
    const double dur = compacto ? 96 : 112;
    g.estado = QRectF(h.left(), h.top(), statusWidth, h.height());
    g.chevron = QRectF(h.right() - 28, h.top(), 28, h.height());
    g.duracion = QRectF(g.chevron.left() - 12 - dur, h.top(), dur, h.height());
    // The middle is what the fixed columns leave, and becomes 0 on a card too narrow for them.
    g.medio = QRectF(g.estado.right() + 12, h.top(), std::max(0.0, g.duracion.left() - 12 - g.estado.right() - 12),
                     h.height());
    return g;
}

} // namespace

// The cards: one painted card per row, the open one with its detail.
class ProductividadRowCardDelegate : public QStyledItemDelegate
{
public:
    // The view is also the QObject parent, so it owns the delegate. The model is borrowed and must
    // outlive it.
    ProductividadRowCardDelegate(const ProductividadFilasModel *modelo, QWidget *vista)
        : QStyledItemDelegate(vista), m_modelo(modelo), m_vista(vista)
    {
    }

    // Service id of the open card, or empty when none is open. It is an id and not a row number,
    // so it survives a reload that reorders the rows.
    std::optional<qint64> abierta;
    // Unit names by id, replaced on each redraw of the screen.
    QHash<qint64, QString> nombres;

    // Depends on the width of the window, not of the card, with the same limit of 720 that
    // ajustarAncho() uses for the table header.
    bool compacto() const { return !KorvanTheme::windowWidthAtLeast(m_vista, 720); }
    // These widths match the fixed widths of the status headings: 96 for the text, 28 for the
    // icon.
    double statusWidth() const { return compacto() ? 28 : 96; }

    // A dash stands for a service without a unit and for a unit whose name is not known.
    // pintarCabecera() relies on that dash to leave the chip out.
    QString ejecutoraNombre(const Servicio &s) const
    {
        if (!s.idEjecutora)
            return QStringLiteral("—");
        const QString n = nombres.value(*s.idEjecutora);
        return n.isEmpty() ? QStringLiteral("—") : n;
    }

    // The one source of row heights: sizeHint() and the view's ajustar() both use it, so the
    // list's fixed height equals the sum of its rows. The gap between cards is part of the row.
    int altura(const ProductividadSecuenciaItem &item) const
    {
        const bool open = abierta == item.servicio.idServicio;
        return kCabeceraTarjeta + (open ? altoDetalle(item) : 0) + kEntreTarjetas;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The height depends on whether the card is open, so the view has to lay out again after
        // `abierta` changes.
        return {option.rect.width(), altura(m_modelo->recordAt(index.row()))};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ProductividadSecuenciaItem &item = m_modelo->recordAt(index.row());
        const KorvanColorScheme &s = KorvanTheme::of(m_vista).scheme;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The card stops 8 px short of the row's bottom, which makes the gap between cards. The
        // half pixels keep the 1 px outline sharp.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -kEntreTarjetas - 0.5);
        p->setPen(QPen(alfaProductividad(s.outline, 0.15), 1));
        p->setBrush((option.state & QStyle::State_MouseOver) ? s.surfaceContainerLow : s.surface);
        p->drawRoundedRect(card, 16, 16);
        pintarCabecera(*p, card, item, s);
        // The same condition as in altura(), so a detail is painted just where room was made for
        // it.
        if (abierta == item.servicio.idServicio)
            pintarDetalle(*p, QRectF(card.left() + 14, card.top() + kCabeceraTarjeta, card.width() - 28,
                                     card.height() - kCabeceraTarjeta),
                          item, s);
        p->restore();
    }

    // In the compact layout the status is an icon without text, so a tooltip gives the word. With
    // more room the badge already says it and the default handling applies.
    bool helpEvent(QHelpEvent *e, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (!index.isValid() || !compacto())
            return QStyledItemDelegate::helpEvent(e, view, option, index);
        const GeometriaCabecera g = geometriaCabecera(QRectF(option.rect), true, statusWidth());
        // Other parts of the card show no tooltip in the compact layout.
        if (!g.estado.contains(e->pos()))
            return false;
        const bool completo = m_modelo->recordAt(index.row()).ventana.completoOk;
        QToolTip::showText(e->globalPos(), completo ? QStringLiteral("Completo") : QStringLiteral("Proceso"), view);
        return true;
    }

private:
    void pintarCabecera(QPainter &p, const QRectF &card, const ProductividadSecuenciaItem &item,
                        const KorvanColorScheme &s) const
    {
        const bool comp = compacto();
        const GeometriaCabecera g = geometriaCabecera(card, comp, statusWidth());
        // Status badge.
        const bool completo = item.ventana.completoOk;
        const QColor estado = QColor::fromRgba(completo ? tj::kVerde : tj::kAmbar);
        const QString icono = completo ? QStringLiteral("check_circle") : QStringLiteral("timelapse");
        if (comp) {
            MaterialIcons::paint(&p, QRectF(g.estado.left(), g.estado.center().y() - 10, 20, 20), icono, estado);
        } else {
            const QString texto = completo ? QStringLiteral("Completo") : QStringLiteral("Proceso");
            const QFont f = fuenteTarjeta(m_vista, 11, QFont::Bold);
            // Icon 16, gap 4, the text and 18 of padding, but no wider than the column: a text of
            // 50 gives a pill of 88.
            const double w = std::min(g.estado.width(), 16 + 4 + QFontMetricsF(f).horizontalAdvance(texto) + 18);
            const QRectF pill(g.estado.left(), g.estado.center().y() - 12, w, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(alfaProductividad(estado, 0.12));
            p.drawRoundedRect(pill, 12, 12);
            MaterialIcons::paint(&p, QRectF(pill.left() + 8, pill.top() + 4, 16, 16), icono, estado);
            p.setFont(f);
            p.setPen(estado);
            // The text starts after 8 of padding, the icon and its gap, 28 in all, and ends 6
            // before the edge. That is why it is elided to the pill's width less 34.
            p.drawText(pill.adjusted(28, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       QFontMetricsF(f).elidedText(texto, Qt::ElideRight, pill.width() - 34));
        }
        // Dossier and subtitle.
        const QString subtitulo = tj::subtitulo(item.servicio);
        const QFont fLabel = fuenteTarjeta(m_vista, 14, QFont::Bold);
        const QFont fSub = fuenteTarjeta(m_vista, 12, QFont::Normal);
        // Height of the text block, with one line or two, so that it stays centred when there is
        // no subtitle.
        const double altoTextos = subtitulo.isEmpty() ? 20 : 38;
        const double y0 = g.medio.center().y() - altoTextos / 2;
        p.setFont(fLabel);
        p.setPen(s.onSurface);
        p.drawText(QRectF(g.medio.left(), y0, g.medio.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(fLabel).elidedText(item.expedienteLabel(), Qt::ElideRight, g.medio.width()));
        if (!subtitulo.isEmpty()) {
            p.setFont(fSub);
            p.setPen(s.onSurfaceVariant);
            p.drawText(QRectF(g.medio.left(), y0 + 20, g.medio.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(fSub).elidedText(subtitulo, Qt::ElideRight, g.medio.width()));
        }
        // Duration and unit chip.
        const QString unidad = ejecutoraNombre(item.servicio).trimmed();
        // An unknown unit gets no chip, and the duration is then centred by itself.
        const bool chip = !unidad.isEmpty() && unidad != QStringLiteral("—");
        const QFont fDur = fuenteTarjeta(m_vista, 15, QFont::ExtraBold);
        // Half the height of the block: 36 for the duration with the chip, 20 for the duration
        // alone.
        const double yd = g.duracion.center().y() - (chip ? 18 : 10);
        p.setFont(fDur);
        p.setPen(s.onSurface);
        p.drawText(QRectF(g.duracion.left(), yd, g.duracion.width(), 20), Qt::AlignCenter | Qt::TextSingleLine,
                   tj::duracion(item.ventana.duracionDias));
        if (chip) {
            const QFont fChip = fuenteTarjeta(m_vista, 11, QFont::Bold);
            const std::optional<quint32> c = tj::colorEjecutora(item.servicio.idEjecutora);
            p.setFont(fChip);
            // A unit without a colour of its own takes the theme's secondary text colour.
            p.setPen(c ? QColor::fromRgba(*c) : s.onSurfaceVariant);
            const double w = std::min(112.0, g.duracion.width());
            p.drawText(QRectF(g.duracion.center().x() - w / 2, yd + 20, w, 16), Qt::AlignCenter | Qt::TextSingleLine,
                       QFontMetricsF(fChip).elidedText(unidad, Qt::ElideRight, w));
        }
        // Chevron, turned when open.
        const bool open = abierta == item.servicio.idServicio;
        // The open state swaps the icon and nothing is rotated.
        MaterialIcons::paint(&p, QRectF(g.chevron.center().x() - 11, g.chevron.center().y() - 11, 22, 22),
                             open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                             alfaProductividad(s.onSurfaceVariant, 0.75));
    }

    // Paints a section's title at `y` and returns the y below it, so that the sections can be
    // chained without fixed positions.
    double tituloSeccion(QPainter &p, double y, const QRectF &area, const QString &icono, const QString &titulo,
                         const KorvanColorScheme &s) const
    {
        MaterialIcons::paint(&p, QRectF(area.left(), y + 6, 16, 16), icono, s.onSurfaceVariant);
        p.setFont(fuenteTarjeta(m_vista, 12, QFont::Bold));
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRectF(area.left() + 22, y, area.width() - 22, kTituloSeccion), Qt::AlignLeft | Qt::AlignVCenter,
                   titulo);
        return y + kTituloSeccion;
    }

    // Paints the detail from top to bottom with a running `y`. The steps have to add up to no more
    // than altoDetalle() reserved, or the last section would run over the card's edge.
    void pintarDetalle(QPainter &p, const QRectF &area, const ProductividadSecuenciaItem &item,
                       const KorvanColorScheme &s) const
    {
        const QColor verde = QColor::fromRgba(tj::kVerde);
        const QColor ambar = QColor::fromRgba(tj::kAmbar);
        // The first title starts 8 px higher than the padding, as its text is centred in a line of
        // 26 and has air above it.
        double y = area.top() + kRellenoDetalle - 8;
        p.fillRect(QRectF(area.left(), area.top(), area.width(), 1), alfaProductividad(s.outline, 0.12));

        // Stages: chip, connector, chip...
        y = tituloSeccion(p, y, area, QStringLiteral("flag"), QStringLiteral("Etapas"), s);
        const QList<tj::Etapa> etapas = tj::etapas(item);
        // A stage takes 104 px, or a quarter of the width on narrow cards, where four stages then
        // fill the row exactly.
        const double chipW = std::min(104.0, area.width() / 4);
        const double libre = std::max(0.0, area.width() - chipW * etapas.size());
        // The width left over is shared among the gaps between stages: 500 px with four stages of
        // 104 leave 84, so 28 for each gap. The minimum of 1 avoids a division by zero with a
        // single stage.
        const double conector = libre / std::max<qsizetype>(1, etapas.size() - 1);
        const QFont fEtapa = fuenteTarjeta(m_vista, 11, QFont::DemiBold);
        for (qsizetype i = 0; i < etapas.size(); ++i) {
            const tj::Etapa &e = etapas.at(i);
            const double x = area.left() + i * (chipW + conector);
            const QRectF circulo(x + chipW / 2 - 14, y + 4, 28, 28);
            // The line runs from 4 px after this circle to 4 px before the next: the distance
            // between them is conector + chipW - 28, less 8. It takes the colour of the stage it
            // leaves, and the last stage has none.
            if (i + 1 < etapas.size())
                p.fillRect(QRectF(circulo.right() + 4, circulo.center().y() - 1, conector + chipW - 36, 2),
                           e.hecha ? alfaProductividad(verde, 0.55) : alfaProductividad(s.outline, 0.35));
            p.setPen(QPen(e.hecha ? alfaProductividad(verde, 0.45) : alfaProductividad(s.outline, 0.25), 1));
            p.setBrush(e.hecha ? alfaProductividad(verde, 0.14) : alfaProductividad(s.surfaceContainerHigh, 0.70));
            p.drawEllipse(circulo);
            MaterialIcons::paint(&p, circulo.adjusted(6, 6, -6, -6),
                                 e.hecha ? QStringLiteral("check") : QStringLiteral("radio_button_unchecked"),
                                 e.hecha ? verde : s.onSurfaceVariant);
            p.setFont(fEtapa);
            p.setPen(e.hecha ? verde : s.onSurfaceVariant);
            p.drawText(QRectF(x, circulo.bottom() + 2, chipW, 18), Qt::AlignCenter | Qt::TextSingleLine,
                       QFontMetricsF(fEtapa).elidedText(e.label, Qt::ElideRight, chipW));
        }
        // Moves on by the fixed height of the strip, whatever the number of stages.
        y += kPipeline;

        // Chronology: dots joined by one line, label and value.
        y = tituloSeccion(p, y, area, QStringLiteral("timeline"), QStringLiteral("Cronología"), s);
        const QList<tj::EventoCronologia> eventos = tj::cronologia(item);
        // The rows plus 6 px of padding above and below.
        const QRectF caja(area.left(), y, area.width(), eventos.size() * kFilaCronologia + 12);
        p.setPen(Qt::NoPen);
        p.setBrush(alfaProductividad(s.surfaceContainerHigh, 0.55));
        p.drawRoundedRect(caja, 12, 12);
        const QFont fLabel = fuenteTarjeta(m_vista, 12, QFont::Medium);
        const QFont fValor = fuenteTarjeta(m_vista, 12, QFont::ExtraBold);
        for (qsizetype i = 0; i < eventos.size(); ++i) {
            const tj::EventoCronologia &e = eventos.at(i);
            const QRectF fila(caja.left() + 12, caja.top() + 6 + i * kFilaCronologia, caja.width() - 24, kFilaCronologia);
            const QPointF punto(fila.left() + 5, fila.center().y());
            // The line goes from this dot's centre to the next one's and is drawn before the dots,
            // so they cover its ends. The last event has no successor and no line.
            if (i + 1 < eventos.size())
                p.fillRect(QRectF(punto.x() - 0.5, punto.y(), 1, kFilaCronologia), alfaProductividad(s.outline, 0.45));
            p.setPen(Qt::NoPen);
            p.setBrush(e.apagado ? s.outline : verde);
            p.drawEllipse(punto, 4, 4);
            p.setFont(fValor);
            // The value is measured first and gets its full width, with 2 px to spare; the label
            // takes the rest and is elided.
            const double wValor = QFontMetricsF(fValor).horizontalAdvance(e.valor) + 2;
            p.setPen(e.apagado ? s.onSurfaceVariant : s.onSurface);
            p.drawText(QRectF(fila.right() - wValor, fila.top(), wValor, fila.height()), Qt::AlignRight | Qt::AlignVCenter,
                       e.valor);
            p.setFont(fLabel);
            p.setPen(e.apagado ? s.onSurfaceVariant : alfaProductividad(s.onSurface, 0.88));
            const QRectF label(fila.left() + 16, fila.top(), std::max(0.0, fila.width() - 16 - wValor - 8), fila.height());
            p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(fLabel).elidedText(e.label, Qt::ElideRight, label.width()));
        }
        y = caja.bottom() + 4;

        // Stoppage banner.
        if (const std::optional<QString> banner = tj::bannerParalizacion(item.ventana)) {
            // Uses 6 above, the banner and 4 below, which is the kBanner + 10 that altoDetalle()
            // adds under the same condition.
            const QRectF r(area.left(), y + 6, area.width(), kBanner);
            p.setPen(QPen(alfaProductividad(ambar, 0.22), 1));
            p.setBrush(alfaProductividad(ambar, 0.08));
            p.drawRoundedRect(r, 12, 12);
            MaterialIcons::paint(&p, QRectF(r.left() + 10, r.center().y() - 9, 18, 18), QStringLiteral("pause_circle"),
                                 ambar);
            const QFont f = fuenteTarjeta(m_vista, 12, QFont::Bold);
            p.setFont(f);
            p.setPen(ambar);
            p.drawText(r.adjusted(36, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(f).elidedText(*banner, Qt::ElideRight, r.width() - 46));
            y = r.bottom() + 4;
        }

        // Load and freight.
        y = tituloSeccion(p, y, area, QStringLiteral("inventory_2"), QStringLiteral("Carga y flete"), s);
        // Two equal boxes with 10 px between them: a width of 500 gives 245 each.
        const double w = (area.width() - 10) / 2;
        const QString valores[2] = {tj::peso(item.servicio), tj::monto(item.servicio)};
        const QString titulos[2] = {QStringLiteral("Peso"), QStringLiteral("Monto")};
        for (int i = 0; i < 2; ++i) {
            const QRectF r(area.left() + i * (w + 10), y, w, kCargaFlete - 8);
            p.setPen(Qt::NoPen);
            p.setBrush(alfaProductividad(s.surfaceContainerHigh, 0.55));
            p.drawRoundedRect(r, 12, 12);
            p.setFont(fuenteTarjeta(m_vista, 11, QFont::DemiBold));
            p.setPen(s.onSurfaceVariant);
            p.drawText(QRectF(r.left() + 12, r.top() + 6, r.width() - 24, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       titulos[i]);
            const QFont fv = fuenteTarjeta(m_vista, 15, QFont::ExtraBold);
            p.setFont(fv);
            p.setPen(s.onSurface);
            // Long values are elided to the box less 12 px on each side, so a large amount cannot
            // run into its neighbour.
            p.drawText(QRectF(r.left() + 12, r.top() + 24, r.width() - 24, 22), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(fv).elidedText(valores[i], Qt::ElideRight, r.width() - 24));
        }
    }

    const ProductividadFilasModel *m_modelo;
    QWidget *m_vista;
};

// The card list at its full height inside the screen's own scroll view.
class ProductividadTablaView : public QListView
{
public:
    explicit ProductividadTablaView(QWidget *parent) : QListView(parent)
    {
        setObjectName(QStringLiteral("ProductividadTabla"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // No scroll bar is needed here, since ajustar() makes the view as high as its contents.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::NoSelection);
        // With tracking on, the view gets mouse moves without a pressed button, which the hover
        // colour of the cards depends on.
        setMouseTracking(true);
        // Open and closed cards differ in height, so the view must not take the first row's size
        // for the rest.
        setUniformItemSizes(false);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        // The height is dictated by ajustar(), so the layout may stretch the width but not the
        // height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Both pointers must be set before the first ajustar(), which uses them without a check. The
    // screen does so right after creating the view.
    ProductividadRowCardDelegate *delegado = nullptr;
    ProductividadFilasModel *modelo = nullptr;

    // Heights again (a card opened or closed, new rows, another width).
    void ajustar()
    {
        // Closed cards take 64 + 8 = 72 px each, so five of them make 360; an open one adds its
        // detail.
        int total = 0;
        for (int r = 0; r < modelo->rowCount(); ++r)
            total += delegado->altura(modelo->recordAt(r));
        setFixedHeight(std::max(0, total));
        // The fixed height alone does not move the rows: the view keeps their old positions until
        // it asks for the size hints again.
        scheduleDelayedItemsLayout();
        viewport()->update();
    }

protected:
    // An ignored wheel event goes on to the parent, so turning the wheel over the cards scrolls
    // the whole screen.
    void wheelEvent(QWheelEvent *e) override { e->ignore(); }
};

// ---- Summary

// The three KPIs: one row of equal cards from a 980 px window, else a strip that scrolls sideways.
class ProductividadResumen : public QWidget
{
public:
    explicit ProductividadResumen(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ProductividadResumen"));
        m_strip = new QScrollArea(this);
        m_strip->setFrameShape(QFrame::NoFrame);
        m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_strip->viewport()->setAutoFillBackground(false);
        m_strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        m_fila = new QWidget;
        m_fila->setAttribute(Qt::WA_TranslucentBackground);
        // The scroll area takes ownership of the row. It is not set to resize its widget, so
        // colocar() has to size it.
        m_strip->setWidget(m_fila);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setStats(const ProductividadStats &stats)
    {
        // A rate of 80 or more is green, anything below it amber-brown.
        const QColor tasaColor = QColor::fromRgba(stats.tasa >= 80.0 ? 0xFF10B981 : 0xFFB45309);
        const QList<ResultadosBentoKpiTile> tiles = {
            {QStringLiteral("Servicios mes"), QString::number(stats.total), QStringLiteral("local_shipping"),
             QColor::fromRgba(0xFFD97706), {}},
            {QStringLiteral("Completos"), QString::number(stats.completos), QStringLiteral("task_alt"),
             QColor::fromRgba(0xFF10B981), {}},
            {QStringLiteral("Tasa (%)"), QString::number(stats.tasa, 'f', 1) + QLatin1Char('%'), QStringLiteral("speed"),
             tasaColor, {}}};
        // The shown texts and the rate's colour serve as a key: when nothing visible has changed,
        // the cards are kept and not built again on each redraw.
        if (m_valores == tiles.at(0).value + tiles.at(1).value + tiles.at(2).value + tasaColor.name())
            return;
        m_valores = tiles.at(0).value + tiles.at(1).value + tiles.at(2).value + tasaColor.name();
        // The old cards are destroyed before the new ones are made, and the list is cleared at
        // once so that it holds no dangling pointers.
        qDeleteAll(m_cards);
        m_cards.clear();
        for (const ResultadosBentoKpiTile &t : tiles) {
            auto *card = new ResultadosBentoKpiCard(t, m_fila);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            card->show();
            m_cards.append(card);
        }
        // New cards have no geometry yet, and no resize event need follow to give them one.
        colocar();
    }

    const QList<ResultadosBentoKpiCard *> &cards() const { return m_cards; }
    bool ancho() const { return KorvanTheme::windowWidthAtLeast(this, 980); }

protected:
    void resizeEvent(QResizeEvent *) override { colocar(); }

private:
    // Places the cards by hand for the current width, after a resize and after new cards. Setting
    // the fixed height from within a resize settles, because the same value a second time changes
    // nothing.
    void colocar()
    {
        const bool wide = ancho();
        const int alto = wide ? 132 : 104;
        setFixedHeight(alto);
        m_strip->setGeometry(0, 0, width(), alto);
        if (wide) {
            // The row grows to 720 px at most and is centred: at a width of 1000 the cards are
            // (720 - 24) / 3 = 232 wide and start at x = 140.
            const int total = std::min(width(), 720);
            const int w = (total - 24) / 3;
            m_fila->setFixedSize(width(), alto);
            const int x0 = (width() - (3 * w + 24)) / 2;
            for (int i = 0; i < m_cards.size(); ++i) {
                m_cards.at(i)->setCompact(false);
                m_cards.at(i)->setGeometry(x0 + i * (w + 12), 0, w, alto);
            }
        } else {
            // Cards of 148 every 160 px; three of them need 3 * 160 - 12 = 468, as the last has no
            // gap after it. The row is at least as wide as the strip, and scrolls when it is
            // wider.
            m_fila->setFixedSize(std::max(width(), int(m_cards.size()) * 160 - 12), alto);
            for (int i = 0; i < m_cards.size(); ++i) {
                m_cards.at(i)->setCompact(true);
                m_cards.at(i)->setGeometry(i * 160, 0, 148, alto);
            }
        }
    }

    QScrollArea *m_strip;
    QWidget *m_fila;
    QList<ResultadosBentoKpiCard *> m_cards;
    // The key of the figures now on the cards, compared in setStats().
    QString m_valores;
};

// ---- Screen

ResultadosProductividadScreen::ResultadosProductividadScreen(ResultadosProductividadState::Fuentes fuentes,
                                                             ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListScreen(fuentes.periodos, ResultadosProductividadState::scope(), parent)
{
    setObjectName(QStringLiteral("resultados_productividad_screen"));
    // These pointers are taken out before `fuentes` is moved into the state, after which it must
    // not be read.
    m_servicios = &fuentes.servicios;
    EjecutorasController *ejecutoras = fuentes.ejecutoras;
    const PermissionsNotifier *permisos = fuentes.permisos;
    m_state = std::make_unique<ResultadosProductividadState>(std::move(fuentes));
    // The widgets have to exist before the first redraw, which uses them without checks.
    construir(shellVariant);

    // Changes lead to a request and not to a direct redraw, since one action can make several of
    // these sources signal in a row.
    connect(m_state.get(), &ResultadosProductividadState::changed, this, [this] { pedirReflejo(); });
    connect(m_servicios, &RegisterController::changed, this, [this] { pedirReflejo(); });
    // Units, permissions and the period store are optional; without them the screen just does not
    // follow their changes.
    if (ejecutoras)
        connect(ejecutoras, &RegisterController::changed, this, [this] { pedirReflejo(); });
    if (permisos)
        connect(permisos, &PermissionsNotifier::changed, this, [this] { pedirReflejo(); });
    if (periodoStore())
        connect(periodoStore(), &FinanzasPeriodoStore::changed, this, [this] {
            // The button is updated at once, while the figures wait for the merged redraw.
            refreshPeriodoButton();
            pedirReflejo();
        });
    // The first redraw is immediate, so the screen does not start with empty widgets.
    reflejar();
}

ResultadosProductividadScreen::~ResultadosProductividadScreen() = default;

// Defined here because the view's class is complete in this source alone, and the compiler must
// know that it derives from QListView to convert the pointer. The next two getters depend on the
// same thing.
QListView *ResultadosProductividadScreen::tabla() const
{
    return m_tabla;
}

QWidget *ResultadosProductividadScreen::resumen() const
{
    return m_resumen;
}

RecordListModelBase *ResultadosProductividadScreen::filas() const
{
    return m_modelo;
}

// Builds the widget tree once, from top to bottom; reflejar() later changes values and visibility
// without rebuilding it.
void ResultadosProductividadScreen::construir(ShellVariantNotifier *shellVariant)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    col->addWidget(resultadosTitulo(this, shellVariant, QStringLiteral("speed"), QStringLiteral("Productividad")));

    auto *barra = new QWidget(this);
    m_selector = new ElidedComboBox(barra);
    m_selector->setObjectName(QStringLiteral("ProductividadEjecutoraSelector"));
    m_periodoBoton = createPeriodoButton(QStringLiteral("ProductividadPeriodoButton"), resultadosPeriodoLook(), barra);
    // The unit selector and the search box report to the state, not to the widgets. The lambdas
    // capture `this` and read m_state when called, so the state must exist by then, as the
    // constructor ensures.
    m_acciones = resultadosBarra(
                     barra, m_selector, m_periodoBoton, QStringLiteral("Buscar servicio, cliente o ruta..."),
                     {}, [this](std::optional<qint64> id) { m_state->seleccionarEjecutora(id); },
                     [this](ExpandableSearchToolbarSettings s, QWidget *parent) {
                         return createSearchToolbar(std::move(s), parent);
                     })
                     .acciones;
    col->addWidget(barra);

    construirEstados();

    // The content: summary, timeline and cards in one vertical scroll.
    m_contenido = transparentVerticalScrollArea(this, QStringLiteral("ProductividadContenido"));
    auto *cuerpo = new QWidget(m_contenido);
    cuerpo->setAttribute(Qt::WA_TranslucentBackground);
    auto *cl = new QVBoxLayout(cuerpo);
    cl->setContentsMargins(16, 8, 16, 24);
    cl->setSpacing(12);
    m_resumen = new ProductividadResumen(cuerpo);
    cl->addWidget(m_resumen);
    const auto seccion = [cuerpo](const QString &texto) {
        QLabel *l = centredThemedLabel(texto, [](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.titleMedium.withColor(t.scheme.onSurface);
        });
        // The label helper centres its text, so headings are set back to the left. They are given
        // a parent here because the helper receives none.
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setParent(cuerpo);
        return l;
    };
    cl->addWidget(seccion(QStringLiteral("Ventanas productividad")));
    m_timeline = new ProductividadTimelineComparativo(cuerpo);
    cl->addWidget(m_timeline);
    // A placeholder with a progress circle for the timeline's place, shown by reflejar() while
    // there is nothing to draw yet.
    m_timelineEspera = new QWidget(cuerpo);
    m_timelineEspera->setObjectName(QStringLiteral("ProductividadTimelineEspera"));
    m_timelineEspera->setFixedHeight(180);
    auto *el = new QVBoxLayout(m_timelineEspera);
    el->addWidget(new CircularProgressIndicator(32, 3.5, m_timelineEspera), 0, Qt::AlignCenter);
    cl->addWidget(m_timelineEspera);
    cl->addWidget(seccion(QStringLiteral("Detalle de productividad")));

    // The table's header over the cards.
    m_cabeceraTabla = new QWidget(cuerpo);
    m_cabeceraTabla->setObjectName(QStringLiteral("ProductividadTablaCabecera"));
    auto *hl = new QHBoxLayout(m_cabeceraTabla);
    // Margins of 14 and gaps of 12 repeat those of geometriaCabecera(), which keeps the headings
    // above the painted columns.
    hl->setContentsMargins(14, 0, 14, 0);
    hl->setSpacing(12);
    const auto cabecera = [this](const QString &texto, Qt::Alignment al) {
        QLabel *l = centredThemedLabel(texto, [](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.labelMedium.withColor(t.scheme.onSurfaceVariant).withWeight(600);
        });
        l->setAlignment(al | Qt::AlignVCenter);
        l->setParent(m_cabeceraTabla);
        return l;
    };
    // There are two status headings, a text and an icon. ajustarAncho() shows one of them,
    // according to the width, and the stretch of "Expediente" takes up the difference.
    QLabel *estado = cabecera(QStringLiteral("Estado"), Qt::AlignLeft);
    estado->setFixedWidth(96);
    m_cabeceraEstado = estado;
    QLabel *icono = new QLabel(m_cabeceraTabla);
    icono->setFixedWidth(28);
    m_cabeceraEstadoIcono = icono;
    icono->setObjectName(QStringLiteral("ProductividadCabeceraEstadoIcono"));
    // The icon has no text, so the tooltip names the column.
    icono->setToolTip(QStringLiteral("Estado"));
    // The pixmap has its colour painted in, so it has to be made again from the theme and cannot
    // be tinted later.
    followKorvanTheme(icono, [icono] {
        icono->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), 16,
                                               KorvanTheme::of(icono).scheme.onSurfaceVariant, icono->devicePixelRatioF()));
    });
    hl->addWidget(estado);
    hl->addWidget(icono);
    hl->addWidget(cabecera(QStringLiteral("Expediente"), Qt::AlignLeft), 1);
    QLabel *duracion = cabecera(QStringLiteral("Duración"), Qt::AlignHCenter);
    m_cabeceraDuracion = duracion;
    hl->addWidget(duracion);
    // Stands in for the chevron column, which has no heading but takes 28 px in the cards.
    hl->addSpacing(28);
    cl->addWidget(m_cabeceraTabla);

    m_modelo = new ProductividadFilasModel(this);
    m_tabla = new ProductividadTablaView(cuerpo);
    m_tabla->setModel(m_modelo);
    // The view needs its typed pointers besides setModel() and setItemDelegate(), because
    // ajustar() asks for records and heights that the Qt interfaces do not offer.
    m_tabla->modelo = m_modelo;
    m_tabla->delegado = new ProductividadRowCardDelegate(m_modelo, m_tabla);
    m_tabla->setItemDelegate(m_tabla->delegado);
    connect(m_tabla, &QListView::clicked, this, [this](const QModelIndex &i) { tocarFila(i.row()); });
    cl->addWidget(m_tabla);
    cl->addStretch();
    m_contenido->setWidget(cuerpo);
    // What the base class gets as its list is the scroll area with the whole content, not the card
    // view inside it; the model is that of the cards.
    setListView(m_contenido, m_modelo);
    col->addWidget(listArea(), 1);
}

// Prepares the error and empty pages. Their variable labels start blank: the texts belong to
// listError() and emptyState(), which know the current figures.
void ResultadosProductividadScreen::construirEstados()
{
    StatePages pages;
    pages.errorText = centredThemedLabel(QString(), &KorvanModuleViews::moduleEmptyStateBodyStyle);
    pages.errorText->setObjectName(QStringLiteral("ProductividadErrorTexto"));
    auto *retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setObjectName(QStringLiteral("ProductividadReintentar"));
    followKorvanTheme(retry, [retry] {
        // The icon is coloured for the button's own background and is made again from the theme.
        retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(retry).scheme.onPrimary));
    });
    pages.retry = retry;
    pages.error = statePage({stateIcon(QStringLiteral("error_outline"),
                                       [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
                             centredThemedLabel(QStringLiteral("No se pudo cargar productividad"),
                                                [](const QWidget *w) {
                                                    return KorvanModuleViews::moduleEmptyStateTitleStyle(
                                                        w, KorvanTheme::of(w).scheme.error);
                                                }),
                             pages.errorText, retry},
                            {16, 8, 16});
    pages.emptyTitle = centredThemedLabel(QString(), [](const QWidget *w) {
        return KorvanModuleViews::moduleEmptyStateTitleStyle(w);
    });
    pages.emptyTitle->setObjectName(QStringLiteral("ProductividadVacioTitulo"));
    pages.emptyBody = centredThemedLabel(QString(), &KorvanModuleViews::moduleEmptyStateBodyStyle);
    pages.empty = statePage({stateIcon(QStringLiteral("speed"), &KorvanModuleViews::moduleEmptyStateIconColor),
                             pages.emptyTitle, pages.emptyBody},
                            {16, 8});
    setStatePages(pages);
}

void ResultadosProductividadScreen::pedirReflejo()
{
    // The redraws of one turn are one.
    if (m_pendiente)
        return;
    // Marks that a redraw is queued; further requests return early until it runs.
    m_pendiente = true;
    // A timer of 0 ms fires once control is back in the event loop. With `this` as context it is
    // dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the redraw, so that a change signalled during it queues another pass and
        // is not lost.
        m_pendiente = false;
        reflejar();
    });
}

// Fills the unit selector from the figures last computed, so m_figuras must be current when it
// runs. The state says which unit is selected.
void ResultadosProductividadScreen::llenarSelector()
{
    QList<QPair<qint64, QString>> unidades;
    for (const EjecutoraOpcion &o : m_figuras.opciones)
        unidades.append({o.id, o.label});
    llenarSelectorResultados(m_selector, m_acciones, unidades, m_state->ejecutoraSeleccionada());
}

// Applies what depends on the width. It runs on a change of width and also within each redraw, as
// the selector is filled here.
void ResultadosProductividadScreen::ajustarAncho()
{
    llenarSelector();
    refreshPeriodoButton();
    const bool compacto = !KorvanTheme::windowWidthAtLeast(this, 720);
    // One status heading at a time: text with room, icon in compact. The limit is the delegate's,
    // so headings and cards switch together.
    m_cabeceraEstado->setVisible(!compacto);
    m_cabeceraEstadoIcono->setVisible(compacto);
    m_cabeceraDuracion->setFixedWidth(compacto ? 96 : 112);
    // The window may have crossed the limit, so the rows are measured and painted again.
    m_tabla->ajustar();
}

// Brings the whole screen in line with the state. The figures are computed once and kept in
// m_figuras, which the list queries further down read too.
void ResultadosProductividadScreen::reflejar()
{
    // Updating the widgets can send signals that lead back here; a nested pass would work on
    // half-updated widgets, so it is refused.
    if (m_reflejando)
        return;
    m_reflejando = true;
    // First of all, since everything below reads these figures.
    m_figuras = m_state->construir();
    ajustarAncho();
    m_resumen->setStats(m_figuras.stats);
    m_timeline->setDatos(m_figuras.filas, m_figuras.nombresEjecutoras, m_figuras.rangoDesde, m_figuras.rangoHasta);
    // The placeholder appears while loading with nothing to show, neither in the timeline nor in
    // the new rows. A reload with rows on screen therefore does not flicker.
    m_timelineEspera->setVisible(m_figuras.cargando && m_timeline->filas().isEmpty() && m_figuras.filas.isEmpty());
    m_cabeceraTabla->setVisible(!m_figuras.filas.isEmpty());
    // The names go in before the records, so that new rows are not painted with the old names.
    m_tabla->delegado->nombres = m_figuras.nombresEjecutoras;
    m_modelo->setRecords(m_figuras.filas);
    m_tabla->setVisible(!m_figuras.filas.isEmpty());
    // ajustarAncho() has already measured once, but with the previous rows. The height must be
    // taken again now that the model holds the new ones.
    m_tabla->ajustar();
    // Comes last, as it decides on the page from the loading, error and row queries, which answer
    // from m_figuras.
    updateListState();
    m_reflejando = false;
}

// Opens the tapped card, or closes it if it was open. There is one id, so opening a card closes
// the one before.
void ResultadosProductividadScreen::tocarFila(int row)
{
    if (row < 0 || row >= m_modelo->rowCount())
        return;
    const qint64 id = m_modelo->recordIdAt(row);
    ProductividadRowCardDelegate *d = m_tabla->delegado;
    d->abierta = d->abierta == id ? std::nullopt : std::optional<qint64>(id);
    // The opened or closed card changes the list's height; without this the rows would be cut off
    // or leave a gap.
    m_tabla->ajustar();
}

std::optional<qint64> ResultadosProductividadScreen::filaAbierta() const
{
    // The open card is held by service: a reload keeps it open where it went.
    const std::optional<qint64> id = m_tabla->delegado->abierta;
    // The id is not cleared when its service leaves the rows, for example through a filter: none
    // is reported meanwhile, and the card is open again when the service returns.
    if (id && m_modelo->rowOfId(*id) < 0)
        return std::nullopt;
    return id;
}

bool ResultadosProductividadScreen::listLoading() const
{
    // Waiting is a state of its own, apart from the `cargando` flag, so a reload with content does
    // not replace the screen with the loading page.
    return m_figuras.estado == ProductividadFiguras::Estado::Esperando;
}

std::optional<QString> ResultadosProductividadScreen::listError() const
{
    // An error text is passed on in the error state alone; in other states the content stays in
    // view.
    if (m_figuras.estado != ProductividadFiguras::Estado::Error)
        return std::nullopt;
    return m_figuras.errorServicios;
}

QString ResultadosProductividadScreen::listSearch() const
{
    // The state owns the search text, so no second copy here can drift from it.
    return m_state->busqueda();
}

void ResultadosProductividadScreen::setListSearch(const QString &text)
{
    m_state->setBusqueda(text);
}

void ResultadosProductividadScreen::reloadList(bool)
{
    // "Reintentar" and F5: the services again, forced, then the windows.
    startDetached(m_state->refrescar(), QStringLiteral("productividad.refrescar"));
}

// The argument is ignored: the same two texts serve both cases, and there is no action to offer.
RecordListScreen::EmptyState ResultadosProductividadScreen::emptyState(bool) const
{
    return {QStringLiteral("Sin datos de productividad"),
            QStringLiteral("Registra servicios y avanza etapas para ver el flujo secuencial."), nullptr};
}

bool ResultadosProductividadScreen::loadingStateShown() const
{
    return listLoading();
}

int ResultadosProductividadScreen::listRowCount() const
{
    // The content counts as a single row, since summary, timeline and cards scroll as one. It is 1
    // even when there are no cards.
    return m_figuras.estado == ProductividadFiguras::Estado::Contenido ? 1 : 0;
}

void ResultadosProductividadScreen::afterFirstFrame()
{
    // The one forced services refresh of an opening; no self-refresh is armed.
    startDetached(m_servicios->refresh(true), QStringLiteral("productividad.servicios"));
}

// A new width leads to new positions but not to new figures, so the state is not asked to compute
// again.
void ResultadosProductividadScreen::widthChanged()
{
    ajustarAncho();
}

// The state applies the months, and the answer is true in every case: nothing here can refuse a
// period.
bool ResultadosProductividadScreen::guardarPeriodo(const MesesSeleccion &meses)
{
    m_state->aplicarPeriodo(meses);
    return true;
}
