/*
 * Shows lines as a table with a header or as cards, each row with a voucher panel that opens and
 * closes. One layout function per mode turns a row into drawn pieces and touch areas in row
 * coordinates. The delegate reaches it through the view's layoutDe for measuring, painting and
 * clicks, so the three agree. The view holds the keys of the open rows; since these decide the row
 * heights, a change to them or to the lines must be followed by a new list layout. A click on the
 * document icon goes to the PDF callback, and one on another touch area toggles the row.
 */
#include "features/modules/reportes/ui/reportes_lineas_view.h"

#include "core/async/alive_guard.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace devolucion_isc_vista;
using Pieza = ReportesPieza;

namespace {

// Room at the left of a table row for the chevron. The columns start after it, in the rows and in
// the header alike.
constexpr int kChevron = 40;
// Height of a closed table row, and of the upper part of an open one.
constexpr int kFila = 48;
const QColor kTeal = QColor::fromRgba(0xFF0D9488u);
const QColor kNaranja = QColor::fromRgba(0xFFE65100u);
const QColor kVerde = QColor::fromRgba(0xFF00B050u);
const QColor kAmbar = QColor::fromRgba(0xFFF59E0Bu);

Pieza lineasTexto(QRectF r, QString texto, QColor color, Pieza::Fuente f = Pieza::Fuente::cuerpoChico, int peso = 400,
                  Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter, double tamano = 0)
{
    Pieza p;
    p.tipo = Pieza::Tipo::texto;
    p.r = r;
    p.texto = std::move(texto);
    p.color = color;
    p.fuente = f;
    p.peso = peso;
    p.alineacion = a;
    p.tamano = tamano;
    return p;
}

Pieza lineasCaja(QRectF r, QColor relleno, QColor borde, double radio)
{
    Pieza p;
    p.tipo = Pieza::Tipo::caja;
    p.r = r;
    p.color = relleno;
    p.borde = borde;
    p.radio = radio;
    return p;
}

Pieza lineasIcono(QRectF r, QString icono, QColor color)
{
    Pieza p;
    p.tipo = Pieza::Tipo::icono;
    p.r = r;
    p.icono = std::move(icono);
    p.color = color;
    return p;
}

// The three lists run in parallel, entry i of each describing chip i, so a caller must add to all
// of them together.
Pieza lineasChips(QRectF r, QStringList textos, QStringList iconos, QList<QColor> colores)
{
    Pieza p;
    p.tipo = Pieza::Tipo::chip;
    p.r = r;
    p.textos = std::move(textos);
    p.iconos = std::move(iconos);
    p.colores = std::move(colores);
    return p;
}

Pieza lineasChevron(QRectF r, bool abierto, const QString &clave, QColor color)
{
    Pieza p;
    p.tipo = Pieza::Tipo::chevron;
    p.r = r;
    p.abierto = abierto;
    p.clave = clave;
    p.color = color;
    return p;
}

// An invalid colour stands for no tint; layoutTabla tests for it and then adds no background
// piece.
QColor tinte(Tinte t, const KorvanThemeData &tema)
{
    switch (t) {
    case Tinte::expandido:
        return korvan_color::withAlpha(tema.scheme.primary, 0.07);
    case Tinte::sinRendir:
        return korvan_color::withAlpha(kNaranja, 0.08);
    case Tinte::faltaConfirmar:
        return korvan_color::withAlpha(kAmbar, 0.10);
    case Tinte::alterna:
        return korvan_color::withAlpha(tema.scheme.surfaceContainerLowest, 0.35);
    case Tinte::ninguno:
        break;
    }
    return {};
}

// Serves both as the id of the document column and as the touch key that tocar tells apart from a
// row's key, so no row key may be equal to it.
const QString kPdf = QStringLiteral("pdf");

// Room below the last row for the screen's floating button.
class LineasLista : public QListView
{
public:
    using QListView::setViewportMargins;
};

// The table row with its voucher panel below when open.
ReportesFilaLayout layoutTabla(const ReportesLineaFila &f, bool abierto, const LineasReglas &reglas,
                               const KorvanThemeData &t)
{
    ReportesFilaLayout l;
    // The width comes from the column rules and not from the view, so resizing the window never
    // moves a cell.
    l.ancho = reglas.tableWidth();
    const SubsidioDieselLinea &linea = f.linea;
    const ReportesAccionRendicion &accion = ReportesAccionRendicion::of(linea);
    const QColor fondo = tinte(rowTint(abierto, accion, f.posicion), t);
    if (fondo.isValid())
        l.piezas << Pieza{Pieza::Tipo::relleno, QRectF(0, 0, l.ancho, kFila), fondo};
    l.piezas << lineasChevron(QRectF(10, 14, 20, 20), abierto, f.clave,
                              abierto ? t.scheme.primary : t.scheme.onSurfaceVariant);
    // The toggle area covers only the upper 48 px; a click in the open panel below hits nothing.
    l.toques << ReportesToque{QRectF(0, 0, l.ancho, kFila), f.clave};
    double x = kChevron;
    for (const Columna &c : reglas.columnas) {
        // Each column keeps 8 px of padding per side: a first column 100 wide spans x 40 to 140,
        // and its text 48 to 132.
        const QRectF celda(x + 8, 0, c.width - 16, kFila);
        if (c.id == kPdf) {
            // A missing file id counts as 0, so absent, zero and negative ids all show the dash.
            // They get no touch area of their own, and a click there toggles the row.
            if (linea.idArchivo.value_or(0) < 1) {
                l.piezas << lineasTexto(celda, QStringLiteral("—"), t.scheme.onSurfaceVariant);
            } else {
                // The 18 px icon is centred in the 48 px row, 15 from the top. Its touch area
                // grows by 6 on each side, to 30 by 30.
                const QRectF icono(x + 8 + 6, 15, 18, 18);
                l.piezas << lineasIcono(icono, QStringLiteral("picture_as_pdf"), t.scheme.primary);
                // Put first so it wins over the row's toggle.
                l.toques.prepend(ReportesToque{icono.adjusted(-6, -6, 6, 6), kPdf});
            }
        } else if (c.id == QLatin1String("obs")) {
            l.piezas << lineasChips(QRectF(x + 8, 13, c.width - 16, 22), {accion.label}, {accion.icon},
                                    {QColor::fromRgba(accion.color)});
        } else {
            // A provisional percentage is marked by colour and weight in this column alone; the
            // row's other text cells keep the normal style.
            const bool provisional = c.id == QLatin1String("pct_isc") && linea.iscPctProvisional;
            l.piezas << lineasTexto(celda, reglas.cell(linea, c.id), provisional ? kAmbar : t.scheme.onSurface,
                                    Pieza::Fuente::cuerpoChico, provisional ? 700 : 400,
                                    (c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        x += c.width;
    }
    l.alto = kFila;
    if (!abierto)
        return l;

    // The voucher panel: 10 in from the sides, 4 above, 8 below.
    const double top = kFila + 4;
    const double izq = 10;
    const double ancho = l.ancho - 20;
    const bool vinculado = linea.idComprobante >= 1;
    // The body's height is worked out first because the frame and the side bar need it and go into
    // the list before the text that lies on them. A panel with only a message takes 44 px; three
    // items take 32 for the column titles plus 3 × 36, so 140.
    double cuerpo = 0;
    if (!vinculado || linea.items.isEmpty())
        cuerpo = 12 + 18 + 14;
    else
        cuerpo = 32 + 36.0 * linea.items.size();
    const double alto = 36 + cuerpo;
    l.piezas << lineasCaja(QRectF(izq, top, ancho, alto), korvan_color::withAlpha(kTeal, 0.04),
                           korvan_color::withAlpha(kTeal, 0.28), 8);
    l.piezas << Pieza{Pieza::Tipo::relleno, QRectF(izq, top, ancho, 36), korvan_color::withAlpha(kTeal, 0.08)};
    l.piezas << Pieza{Pieza::Tipo::barra, QRectF(izq, top, 3, alto), kTeal};
    Pieza titulo = lineasTexto(QRectF(izq + 40, top, 110, 36), QStringLiteral("COMPROBANTE"), kTeal,
                               Pieza::Fuente::etiquetaChica, 800);
    titulo.espaciado = 0.7;
    l.piezas << titulo;
    const int n = pillConteo(linea);
    // The pill is as wide as its number needs, so the width and the text must come from the same
    // count.
    const double pill = reportes_pintura::anchoPillConteo(n);
    l.piezas << Pieza{Pieza::Tipo::pill, QRectF(izq + 40 + 110 + 8, top + 8, pill, 20), {}, {}, 0, QString::number(n)};
    if (vinculado)
        l.piezas << lineasTexto(QRectF(izq + ancho - 212, top, 200, 36), linea.serieNumero.value_or(QStringLiteral("—")),
                                kTeal, Pieza::Fuente::cuerpoChico, 600, Qt::AlignRight | Qt::AlignVCenter);
    double y = top + 36;
    if (!vinculado) {
        l.piezas << lineasTexto(QRectF(izq + 48, y + 12, ancho - 56, 18),
                                QStringLiteral("Sin comprobante rendido. Rendir en Comprobantes para ver el detalle Diésel."),
                                kNaranja);
    } else if (linea.items.isEmpty()) {
        l.piezas << lineasTexto(QRectF(izq + 48, y + 12, ancho - 56, 18), QStringLiteral("Comprobante vinculado sin ítems."),
                                t.scheme.onSurfaceVariant);
    } else {
        // Titles and item rows both start 40 in from the panel's edge and add up the same column
        // widths, which keeps them aligned.
        double cx = izq + 40;
        for (const Columna &c : reglas.columnasItem) {
            l.piezas << lineasTexto(QRectF(cx + 6, y, c.width - 12, 32), c.label, korvan_color::withAlpha(kTeal, 0.9),
                                    Pieza::Fuente::etiquetaChica, 700,
                                    (c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            cx += c.width;
        }
        y += 32;
        for (qsizetype i = 0; i < linea.items.size(); ++i) {
            const SubsidioDieselItem &item = linea.items.at(i);
            // The line separates two items, so the first one, right below the column titles, has
            // none.
            if (i > 0)
                l.piezas << Pieza{Pieza::Tipo::relleno, QRectF(izq + 40, y, ancho - 40, 1),
                                  korvan_color::withAlpha(t.scheme.outline, 0.10)};
            cx = izq + 40;
            for (const Columna &c : reglas.columnasItem) {
                if (c.id == QLatin1String("valido")) {
                    l.piezas << lineasChips(QRectF(cx + 6, y + 7, c.width - 12, 22), {reglas.itemCell(linea, item, c.id)},
                                            {item.validoSubsidio ? QStringLiteral("check_circle") : QStringLiteral("cancel")},
                                            {item.validoSubsidio ? kVerde : kNaranja});
                } else {
                    l.piezas << lineasTexto(QRectF(cx + 6, y, c.width - 12, 36), reglas.itemCell(linea, item, c.id),
                                            t.scheme.onSurfaceVariant, Pieza::Fuente::cuerpo, 400,
                                            (c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, 13);
                }
                cx += c.width;
            }
            y += 36;
        }
    }
    // With three items the panel is 36 + 140 = 176 px high, and the row 52 + 176 + 8 = 236. This
    // must match the body's height above, or the next row would cover the panel or leave a gap.
    l.alto = int(top + alto + 8);
    return l;
}

// One card: header, subtitle, details, chips and, when open, the voucher box.
ReportesFilaLayout layoutTarjeta(const ReportesLineaFila &f, bool abierto, const LineasReglas &reglas, int anchoVista,
                                 const KorvanThemeData &t)
{
    ReportesFilaLayout l;
    // Unlike the table row, a card takes the width it is given; its height depends only on the
    // data and the open state.
    l.ancho = anchoVista;
    const SubsidioDieselLinea &linea = f.linea;
    const ReportesAccionRendicion &accion = ReportesAccionRendicion::of(linea);
    // The screen keeps its own 16 px on each side.
    const double izq = 0;
    const double ancho = anchoVista;
    const double x = izq + 16;
    const double interior = ancho - 32;
    double y = 4 + 12;
    l.piezas << lineasCaja(QRectF(izq, 4, ancho, 0), {}, {}, 18); // height set at the end
    // Index of the card's frame, which goes in first so that the rest lies over it and is
    // completed through this index once the height is known. Nothing may be put in front of it
    // before that.
    const int caja = 0;
    // Header: avatar, title, amount over the chevron.
    l.piezas << lineasCaja(QRectF(x, y, 40, 40), korvan_color::withAlpha(t.scheme.primary, 0.10),
                           korvan_color::withAlpha(QColor::fromRgba(accion.color), 0.55), 20);
    l.piezas << lineasIcono(QRectF(x + 10, y + 10, 20, 20), abierto ? QStringLiteral("folder_open") : QStringLiteral("receipt"),
                            t.scheme.primary);
    // The title leaves 52 for the avatar and its gap, and 104 for the 96 px amount and an 8 px
    // gap. In a view 360 wide the interior is 328 and the title gets 172.
    l.piezas << lineasTexto(QRectF(x + 52, y, interior - 52 - 104, 40), linea.serieNumero.value_or(QStringLiteral("Sin factura")),
                            t.scheme.onSurface, Pieza::Fuente::tituloTarjeta, 700);
    l.piezas << lineasTexto(QRectF(x + interior - 96, y, 96, 20), reglas.montoCard(linea), t.scheme.onSurface,
                            Pieza::Fuente::tituloTarjeta, 700, Qt::AlignRight | Qt::AlignVCenter, 14);
    l.piezas << lineasChevron(QRectF(x + interior - 20, y + 20, 20, 20), abierto, f.clave, t.scheme.onSurfaceVariant);
    // Only the header opens and closes the card; the details, the chips and the voucher box have
    // no touch area.
    l.toques << ReportesToque{QRectF(x, y, interior, 40), f.clave};
    y += 40 + 4;
    l.piezas << lineasTexto(QRectF(x, y, interior, 16),
                            linea.fechaEmision.value_or(QStringLiteral("—")) + QStringLiteral(" · ")
                                + linea.proveedorNombre.value_or(QStringLiteral("—")),
                            t.scheme.onSurfaceVariant);
    y += 16;
    // Parts without data are left out, and when none is left the line is skipped and takes no
    // height.
    QStringList detalle;
    const QString placa = reglas.placaCard(linea);
    if (!placa.isEmpty())
        detalle << placa;
    if (linea.galones)
        detalle << galonesTexto(linea.galones) + QStringLiteral(" gal");
    // A percentage of zero is treated like a missing one.
    if (linea.iscPctMes && *linea.iscPctMes > Decimal())
        detalle << QStringLiteral("ISC ") + linea.iscPctLabel();
    if (!detalle.isEmpty()) {
        y += 4;
        l.piezas << lineasTexto(QRectF(x, y, interior, 16), detalle.join(QStringLiteral(" · ")), t.scheme.onSurfaceVariant,
                                Pieza::Fuente::meta, 600);
        y += 16;
    }
    y += 8;
    QStringList textos{accion.label, reglas.productoChip(linea)};
    QStringList iconos{accion.icon, QStringLiteral("receipt")};
    QList<QColor> colores{QColor::fromRgba(accion.color), linea.elegible ? kVerde : t.scheme.primary};
    if (linea.iscPctProvisional) {
        textos << QStringLiteral("Provisional");
        iconos << QStringLiteral("schedule");
        colores << kAmbar;
    }
    l.piezas << lineasChips(QRectF(x, y, interior, 22), textos, iconos, colores);
    y += 22;
    if (abierto) {
        y += 8;
        const double top = y;
        double yy = top + 8;
        // The inner pieces are gathered apart because the box behind them gets its size only when
        // yy is final. The box is then added before them, so it lies underneath.
        QList<Pieza> dentro;
        dentro << lineasIcono(QRectF(x + 8, yy, 16, 16), QStringLiteral("receipt"), kTeal);
        Pieza titulo = lineasTexto(QRectF(x + 30, yy, interior - 40, 16), QStringLiteral("Comprobante"), kTeal,
                                   Pieza::Fuente::meta, 700);
        titulo.espaciado = 0.2;
        dentro << titulo;
        yy += 16 + 8;
        if (linea.idComprobante < 1) {
            dentro << lineasTexto(QRectF(x + 8, yy, interior - 16, 16), QStringLiteral("Sin comprobante rendido."), kNaranja,
                                  Pieza::Fuente::meta, 600);
            yy += 16;
        } else if (linea.items.isEmpty()) {
            dentro << lineasTexto(QRectF(x + 8, yy, interior - 16, 16), QStringLiteral("Sin ítems."),
                                  t.scheme.onSurfaceVariant, Pieza::Fuente::meta, 600);
            yy += 16;
        } else {
            for (qsizetype i = 0; i < linea.items.size(); ++i) {
                const SubsidioDieselItem &item = linea.items.at(i);
                if (i > 0)
                    yy += 8;
                // An item without a description shows its product's label instead. The gallons are
                // added only when known, the total in every case.
                QString texto = item.descripcion.isEmpty() ? productoLabel(item.producto) : item.descripcion;
                if (item.galones)
                    texto += QStringLiteral(" · ") + item.galones->toString(2) + QStringLiteral(" gal");
                texto += QStringLiteral(" · ") + reglas.itemCell(linea, item, QStringLiteral("total"));
                dentro << lineasTexto(QRectF(x + 8, yy, interior - 16, 16), texto, t.scheme.onSurfaceVariant,
                                      Pieza::Fuente::cuerpo, 600, Qt::AlignLeft | Qt::AlignVCenter, 11);
                yy += 16 + 4;
                dentro << lineasChips(QRectF(x + 8, yy, interior - 16, 22),
                                      {item.validoSubsidio ? QStringLiteral("Válido") : QStringLiteral("No válido")},
                                      {item.validoSubsidio ? QStringLiteral("check_circle") : QStringLiteral("cancel")},
                                      {item.validoSubsidio ? kVerde : kNaranja});
                yy += 22;
            }
        }
        // Two items make a box of 8 + 24 + 92 + 8 = 132 px: the 92 is two blocks of 42 (16 + 4 +
        // 22) with 8 between them.
        yy += 8;
        l.piezas << lineasCaja(QRectF(x, top, interior, yy - top), korvan_color::withAlpha(kTeal, 0.08),
                               korvan_color::withAlpha(kTeal, 0.28), 10);
        l.piezas << dentro;
        y = yy;
    }
    y += 12;
    // The frame starts at 4, hence the subtraction. The 4 added below the frame and the 4 above
    // the next one leave 8 px between cards.
    l.piezas[caja].r.setHeight(y - 4);
    l.piezas[caja].color = korvan_color::withAlpha(t.scheme.primary, 0.045);
    l.piezas[caja].borde = korvan_color::withAlpha(t.scheme.primary, 0.22);
    l.alto = int(y + 4);
    return l;
}

} // namespace

// The position serves as the record's id, so an id names a place in the list and not a line: after
// a reload it may stand for another one. The open state goes by the row's key instead.
ReportesLineasModel::ReportesLineasModel(QObject *parent)
    : RecordSnapshotListModel<ReportesLineaFila>([](const ReportesLineaFila &f) { return qint64(f.posicion); }, 1,
                                                 RecordListModelBase::defaultIdRole, parent)
{
}

// The delegate paints from the record itself, so this text serves whoever asks the model, such as
// a screen reader.
QVariant ReportesLineasModel::cellData(const ReportesLineaFila &fila, int, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return fila.linea.serieNumero.value_or(QStringLiteral("Sin factura"));
    return {};
}

// The delegate is a child of the view it refers to, and takes the model, mode, rules and layouts
// from it.
ReportesLineasDelegate::ReportesLineasDelegate(ReportesLineasView &vista)
    : QStyledItemDelegate(&vista), m_vista(vista)
{
}

// Builds the row's whole layout just to read its size, so the height can't drift from what paint
// draws. A table row is as wide as its columns; a card takes the width of the list's viewport.
QSize ReportesLineasDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const ReportesLineaFila &f = m_vista.model()->recordAt(index.row());
    const int ancho = m_vista.modo() == ReportesLineasView::Modo::tabla ? m_vista.reglas().tableWidth()
                                                                        : m_vista.lista()->viewport()->width();
    const ReportesFilaLayout l = m_vista.layoutDe(f, ancho);
    return QSize(l.ancho, l.alto);
}

void ReportesLineasDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ReportesLineaFila &f = m_vista.model()->recordAt(index.row());
    const ReportesFilaLayout l = m_vista.layoutDe(f, option.rect.width());
    // The pieces are placed from 0,0, so the painter is moved to the row's corner first, and the
    // clip set after that is in row coordinates. Save and restore keep both from reaching the next
    // row.
    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setClipRect(QRect(0, 0, option.rect.width(), l.alto));
    reportes_pintura::pintar(*painter, l, KorvanTheme::of(&m_vista), ReportesColoresEstado::de(&m_vista), std::nullopt);
    painter->restore();
}

// Acts on the release of the left button and turns the position into row coordinates, which the
// touch areas use. The release counts as handled even when it hits no area.
bool ReportesLineasDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    m_vista.tocar(m_vista.model()->recordAt(index.row()), me->position() - option.rect.topLeft(), option.rect.width());
    return true;
}

ReportesLineasView::ReportesLineasView(Modo modo, LineasReglas reglas, AbrirPdf abrirPdf, QWidget *parent)
    : QWidget(parent), m_modo(modo), m_reglas(std::move(reglas)), m_abrirPdf(std::move(abrirPdf)),
      m_model(new ReportesLineasModel(this)), m_lista(new LineasLista)
{
    setObjectName(modo == Modo::tabla ? QStringLiteral("ReportesLineasTabla") : QStringLiteral("ReportesLineasCards"));
    m_lista->setModel(m_model);
    m_lista->setItemDelegate(new ReportesLineasDelegate(*this));
    // Open rows are taller than closed ones, so the list must not take one row's height for all.
    m_lista->setUniformItemSizes(false);
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setMouseTracking(true);
    m_lista->viewport()->setCursor(Qt::PointingHandCursor);
    m_lista->setAutoFillBackground(false);
    m_lista->viewport()->setAutoFillBackground(false);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    if (modo == Modo::tarjetas) {
        m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_lista->setSpacing(0);
        // The cast reaches a method that LineasLista makes public, so m_lista must be created as
        // that class.
        static_cast<LineasLista *>(m_lista)->setViewportMargins(0, 8, 0, 80);
        raiz->addWidget(m_lista);
        // Cards have no header and no scroll area; colocar relies on m_scroll being null in this
        // mode.
        return;
    }
    // The table keeps its width: centred when there is room, else it scrolls
    // sideways with its header; the rows scroll under the header.
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    static_cast<LineasLista *>(m_lista)->setViewportMargins(0, 0, 0, 88);
    m_cabecera = new QWidget;
    m_cabecera->setFixedHeight(40);
    // The header has no class of its own: the view paints it from eventFilter.
    m_cabecera->installEventFilter(this);
    auto *divisor = new QWidget;
    divisor->setFixedHeight(1);
    divisor->setObjectName(QStringLiteral("ReportesLineasDivisor"));
    m_interior = new QWidget;
    // Header and list share this one fixed width, so they scroll sideways together and their
    // columns stay aligned.
    m_interior->setFixedWidth(m_reglas.tableWidth());
    auto *col = new QVBoxLayout(m_interior);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(m_cabecera);
    col->addWidget(divisor);
    col->addWidget(m_lista, 1);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area leaves the inner widget's size alone, so colocar has to set its height.
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setWidget(m_interior);
    raiz->addWidget(m_scroll);
    followKorvanTheme(divisor, [divisor] {
        const KorvanThemeData t = KorvanTheme::of(divisor);
        // HexArgb keeps the 0.16 alpha in the colour's name; the default form would drop it and
        // give a solid line.
        divisor->setStyleSheet(QStringLiteral("background:%1;").arg(korvan_color::withAlpha(t.scheme.outline, 0.16).name(QColor::HexArgb)));
    });
}

// Gives each line its position and key from its index in the list. The open keys are kept, so a
// line that comes back with the same key stays open, and a key with no line has no effect.
void ReportesLineasView::setLineas(const QList<SubsidioDieselLinea> &lineas)
{
    QList<ReportesLineaFila> filas;
    filas.reserve(lineas.size());
    for (int i = 0; i < lineas.size(); ++i)
        filas.append({lineas.at(i), i, keyOf(lineas.at(i), i)});
    m_model->setRecords(std::move(filas));
    // Ids are positions and repeat from one load to the next, so the rows are announced as changed
    // and then measured again, as their heights may differ.
    m_model->rowsLookChanged();
    m_lista->doItemsLayout();
}

const QList<ReportesLineaFila> &ReportesLineasView::filas() const
{
    return m_model->records();
}

// Waits for the next turn of the event loop, because the click arrives inside the delegate's event
// handler and a new layout there would move the rows while the list is still handling them. With
// the view as context, the call is dropped if the view goes first.
void ReportesLineasView::toggle(const QString &clave)
{
    QTimer::singleShot(0, this, [this, clave] {
        // remove tells whether the key was there: an open row is closed by it, and a closed one is
        // then inserted.
        if (!m_expandidos.remove(clave))
            m_expandidos.insert(clave);
        m_model->rowsLookChanged();
        m_lista->doItemsLayout();
    });
}

// Nothing is cached: each call reads the theme and the open keys anew, so a change shows at the
// next paint. The width counts only for cards.
ReportesFilaLayout ReportesLineasView::layoutDe(const ReportesLineaFila &fila, int ancho) const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool abierto = m_expandidos.contains(fila.clave);
    return m_modo == Modo::tabla ? layoutTabla(fila, abierto, m_reglas, t) : layoutTarjeta(fila, abierto, m_reglas, ancho, t);
}

// Rebuilds the layout and takes the first area that contains the point, so the order of the areas
// decides where they overlap. The width must be the one the row was painted with, or a card's
// header area would not match. A point outside the areas does nothing.
void ReportesLineasView::tocar(const ReportesLineaFila &fila, const QPointF &pos, int ancho)
{
    const ReportesFilaLayout l = layoutDe(fila, ancho);
    for (const ReportesToque &t : l.toques) {
        if (!t.r.contains(pos))
            continue;
        if (t.clave == kPdf) {
            if (m_abrirPdf)
                m_abrirPdf(fila.linea);
        } else {
            toggle(t.clave);
        }
        return;
    }
}

void ReportesLineasView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    colocar();
}

// Fits the table's height to the view, less the horizontal bar when it shows, so the bar doesn't
// cover the last rows. A table 900 wide in a view of 700 by 500 with a 14 px bar gets 486; in a
// view exactly 900 wide the bar is off and it gets 500.
void ReportesLineasView::colocar()
{
    if (!m_scroll)
        return;
    const int ancho = m_reglas.tableWidth();
    const bool estrecho = width() < ancho;
    m_scroll->setHorizontalScrollBarPolicy(estrecho ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int alto = height() - (estrecho ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0);
    // A view lower than the bar would give a negative height, so it stops at 0.
    m_interior->setFixedHeight(std::max(0, alto));
}

// Paints the header in place of the plain widget; returning true keeps the widget's own paint from
// running. Its other events take the normal path.
bool ReportesLineasView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cabecera && event->type() == QEvent::Paint) {
        QPainter p(m_cabecera);
        const KorvanThemeData t = KorvanTheme::of(this);
        p.fillRect(m_cabecera->rect(), t.scheme.surfaceContainerHigh);
        QFont f = reportes_pintura::fuente(t, Pieza::Fuente::etiquetaChica, 700, 0, false, 0.3);
        p.setFont(f);
        p.setPen(t.scheme.onSurface);
        const QFontMetrics fm(f);
        // Same start and same 8 px padding as the cells in layoutTabla, so the titles stand over
        // their columns; a change in one place needs the other.
        double x = kChevron;
        for (const Columna &c : m_reglas.columnas) {
            const QRectF r(x + 8, 0, c.width - 16, 40);
            p.drawText(r, (c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       fm.elidedText(c.label, Qt::ElideRight, int(r.width())));
            x += c.width;
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
