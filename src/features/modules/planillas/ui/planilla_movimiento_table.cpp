/*
 * Shows the month's payroll lines as a framed table. setLineas sorts the lines into the model; the
 * model turns each record into cell text, tooltips and row attributes read through custom roles;
 * the delegate draws the cells from those, using colours and pixmaps that setTema caches when the
 * theme changes. A left click on the edit cell travels as a row number from the delegate to the
 * frame, which looks up the record and emits abrir unless the month is closed. Column widths are
 * worked out again after each new set of lines and each resize.
 */
#include "features/modules/planillas/ui/planilla_movimiento_table.h"

#include "core/formatting/app_format.h"
#include "features/modules/planillas/domain/planilla_reglas.h"
#include "features/modules/planillas/models/modalidades_laborales.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/conciliacion_theme.h"
#include "widgets/module_data_table.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

using namespace planilla_reglas;
using Col = PlanillaMovimientoModelo::Columna;

// acento colours the worker bar and the modality chip's text and outline; fila fills the row and
// that chip alike, so only its text and outline set the chip off.
struct ColoresFamilia
{
    QColor acento;
    QColor fila;
};

// Families other than "rh" and "locacion" get the blue pair, so "plame" and an empty or unknown
// family look alike.
ColoresFamilia coloresDe(const QString &familia, bool dark)
{
    if (familia == QLatin1String("rh"))
        return {QColor(dark ? 0xE0A84A : 0xB86E00), QColor(dark ? 0x3A2E14 : 0xFFF4E0)};
    if (familia == QLatin1String("locacion"))
        return {QColor(dark ? 0x5FBFB0 : 0x0F6E62), QColor(dark ? 0x1A2E2A : 0xE6F4F1)};
    return {QColor(dark ? 0x7AA8E0 : 0x2F5F9E), QColor(dark ? 0x1E2A3A : 0xE8EEF6)};
}

// Blank text, spaces included, becomes "—"; other text comes back trimmed. cellData also compares
// the result with "—" to detect a missing file name.
QString guionSi(const QString &t)
{
    const QString s = t.trimmed();
    return s.isEmpty() ? QStringLiteral("—") : s;
}

QColor conAlfa(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

// A chip of text in `color` on `fill`, outlined at 45 %.
void pintarChip(QPainter *p, const QRect &celda, const QString &texto, const QColor &color, const QColor &fill,
                const QPixmap &icono = {})
{
    // The painter and the metrics must share this bold, spaced font, or the width measured below
    // would not match the text drawn. The caller's save and restore undo the change.
    QFont f = p->font();
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    p->setFont(f);
    const QFontMetrics fm(f);
    const int iconW = icono.isNull() ? 0 : 14 + 4;
    // A pixel to spare, so a label that fits is never elided by rounding.
    const int w = std::min(celda.width() - 4, fm.horizontalAdvance(texto) + 18 + iconW);
    // The text box is w less 8 px on the left, 6 on the right and the icon's share. A 40 px label
    // without icon gives w = 58 and a box of 44; with one, w = 76 and again 44. Only a cell too
    // narrow for that cuts the label with an ellipsis.
    const QRectF r(celda.left() + 2, celda.center().y() - (fm.height() + 8) / 2.0, w, fm.height() + 8);
    p->setPen(QPen(conAlfa(color, 0.45), 1));
    p->setBrush(fill);
    // Pulled in half a pixel per side so that the 1 px outline stays inside r.
    p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    int x = int(r.left()) + 8;
    if (!icono.isNull()) {
        p->drawPixmap(QRect(x, int(r.center().y()) - 7, 14, 14), icono);
        x += iconW;
    }
    p->setPen(color);
    p->drawText(QRect(x, int(r.top()), int(r.right()) - x - 6, int(r.height())), Qt::AlignVCenter | Qt::AlignLeft,
                fm.elidedText(texto, Qt::ElideRight, int(r.right()) - x - 6));
}

// The support-document chip's colour: on the dark rows the theme's error red
// and a deep green are too dark to read, so lighter tones stand in.
QColor colorSustento(bool falta, bool dark)
{
    if (falta)
        return QColor(dark ? 0xFF8A80 : 0xCC0000);
    return QColor(dark ? 0x6FD3A0 : 0x1B7A4E);
}

} // namespace

// Records are keyed by idTrabajador, and columnas, the enum's closing entry, doubles as the column
// count of 12, so new columns go before it.
PlanillaMovimientoModelo::PlanillaMovimientoModelo(QObject *parent)
    : RecordSnapshotListModel<MovimientoPlanilla>([](const MovimientoPlanilla &m) { return m.idTrabajador; },
                                                  columnas, RecordListModelBase::defaultIdRole, parent)
{
}

void PlanillaMovimientoModelo::setCorto(bool corto)
{
    if (corto == m_corto)
        return;
    m_corto = corto;
    emit headerDataChanged(Qt::Horizontal, 0, columnas - 1);
}

QVariant PlanillaMovimientoModelo::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // Alignment leans on the order of Columna: text columns come before base, amounts from base
    // on. cellData uses the same split.
    if (role == Qt::TextAlignmentRole)
        return section >= base ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const bool c = m_corto;
    switch (section) {
    case accion: return QStringLiteral("Acción");
    case trabajador: return QStringLiteral("Trabajador");
    case modalidad: return QStringLiteral("Modalidad");
    case doc: return QStringLiteral("Doc.");
    case base: return c ? QStringLiteral("Base") : QStringLiteral("Base / honorario");
    case adicionales: return c ? QStringLiteral("Adic.") : QStringLiteral("Adicionales");
    case ingresos: return QStringLiteral("Ingresos");
    case descuentos: return c ? QStringLiteral("Desc.") : QStringLiteral("Descuentos");
    case aporte: return c ? QStringLiteral("AFP/4ta") : QStringLiteral("AFP/ONP · 4ta");
    case neto: return c ? QStringLiteral("Neto") : QStringLiteral("Neto a pagar");
    case aporteEmpleador: return QStringLiteral("Aporte emp.");
    case costo: return c ? QStringLiteral("Costo") : QStringLiteral("Costo total");
    default: return {};
    }
}

QVariant PlanillaMovimientoModelo::cellData(const MovimientoPlanilla &m, int column, int role) const
{
    // Answered for any column, since the delegate asks each cell for the family to fill its
    // background.
    if (role == familiaRole)
        return familiaDeLinea(m);
    // A line that needs no document gives 0 even when one is attached.
    if (role == sustentoRole)
        return !m.requiereSustento ? 0 : m.tieneSustento ? 2 : 1;
    if (role == Qt::TextAlignmentRole)
        return column >= base ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        if (column == modalidad)
            return etiquetaFamiliaCorta(familiaDeLinea(m));
        // An attached file shows its name, or "Documento adjunto" when the name is absent or
        // blank. The optional is dereferenced only after guionSi has found text in it, which means
        // that it holds a value.
        if (column == doc && m.requiereSustento)
            return m.tieneSustento ? guionSi(m.nombreArchivoSustento.value_or(QString())) == QStringLiteral("—")
                                         ? QStringLiteral("Documento adjunto")
                                         : m.nombreArchivoSustento->trimmed()
                                   : QStringLiteral("Adjuntar documento en el detalle (requerido para Pagos)");
        if (column == accion)
            return QStringLiteral("Editar");
        return {};
    }
    if (role != Qt::DisplayRole && role != guionRole)
        return {};
    // Text columns report false for guionRole, even where doc shows "—" for a line that needs no
    // document.
    if (column < base) {
        if (role == guionRole)
            return false;
        switch (column) {
        case accion: return QString();
        case trabajador: {
            const QString nombre = m.nombreCompleto.value_or(QString()).trimmed();
            // A name and a document give "name (document)", a name alone "name (—)", and a
            // document alone just the document.
            const QString documento = guionSi(m.numeroDocumento.value_or(QString()));
            return nombre.isEmpty() ? documento : nombre + QStringLiteral(" (") + documento + QLatin1Char(')');
        }
        case modalidad: return labelModalidadLaboralCorto(m.modalidadLaboral);
        case doc:
            return !m.requiereSustento ? QStringLiteral("—") : m.tieneSustento ? QStringLiteral("Listo") : QStringLiteral("Falta");
        default: return {};
        }
    }
    const ValoresFila v = valoresFila(m);
    // Only these three columns can turn into a dash; the others print an amount even when it is
    // zero.
    const bool guion = (column == adicionales && !v.muestraAdicionales) || (column == aporte && !v.muestraAporteTrabajador)
                       || (column == aporteEmpleador && !v.muestraAporteEmpleador);
    if (role == guionRole)
        return guion;
    const auto dinero = [guion](Decimal d) { return guion ? QStringLiteral("—") : formatAppCurrency(d, QStringLiteral("PEN")); };
    switch (column) {
    case base: return dinero(v.base);
    case adicionales: return dinero(v.adicionales);
    case ingresos: return dinero(v.ingresos);
    case descuentos: return dinero(v.descuentos);
    case aporte: return dinero(v.aporteTrabajador);
    case neto: return dinero(v.neto);
    case aporteEmpleador: return dinero(v.aporteEmpleador);
    case costo: return dinero(v.costoTotal);
    default: return {};
    }
}

// The icons have their colour and pixel ratio drawn in, so they must be made again when either
// changes; the chip icons take colorSustento to match the chip text.
void PlanillaMovimientoDelegate::setTema(const KorvanThemeData &t, const QColor &iconoMarca, qreal dpr)
{
    m_dark = t.dark;
    m_borde = conAlfa(ConciliacionTheme::tableBorderColor(t), 0.6);
    m_texto = ConciliacionTheme::tableTextColor(t);
    m_tenue = t.scheme.onSurfaceVariant;
    m_editar = MaterialIcons::pixmap(QStringLiteral("edit_note"), 20, iconoMarca, dpr);
    m_falta = MaterialIcons::pixmap(QStringLiteral("attach_file"), 14, colorSustento(true, t.dark), dpr);
    m_listo = MaterialIcons::pixmap(QStringLiteral("check_circle"), 14, colorSustento(false, t.dark), dpr);
}

// Draws the cell completely without calling the base class, so the style's hover, focus and
// selection looks do not appear.
void PlanillaMovimientoDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ColoresFamilia colores = coloresDe(index.data(PlanillaMovimientoModelo::familiaRole).toString(), m_dark);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(option.rect, colores.fila);
    p->setPen(QPen(m_borde, 0.4));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    // The same 12 px as the header section padding in the style sheet, which keeps headings and
    // cells aligned.
    const QRect celda = option.rect.adjusted(12, 0, -12, 0);
    const int col = index.column();
    const QString texto = index.data(Qt::DisplayRole).toString();
    p->setFont(option.font);
    if (col == Col::accion) {
        p->drawPixmap(QRect(celda.left() + 4, celda.center().y() - 10, 20, 20), m_editar);
    } else if (col == Col::trabajador) {
        p->setPen(Qt::NoPen);
        p->setBrush(colores.acento);
        p->drawRoundedRect(QRectF(celda.left(), celda.center().y() - 14, 4, 28), 4, 4);
        p->setPen(m_texto);
        const QRect r = celda.adjusted(12, 0, 0, 0);
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, option.fontMetrics.elidedText(texto, Qt::ElideRight, r.width()));
    } else if (col == Col::modalidad) {
        pintarChip(p, celda, texto, colores.acento, colores.fila);
    } else if (col == Col::doc) {
        const int estado = index.data(PlanillaMovimientoModelo::sustentoRole).toInt();
        if (estado == 0) {
            p->setPen(m_tenue);
            p->drawText(celda, Qt::AlignVCenter | Qt::AlignLeft, texto);
        } else {
            // State 1 gets the missing colour and the clip icon; the remaining state, 2, gets the
            // other colour and the tick.
            const QColor c = colorSustento(estado == 1, m_dark);
            pintarChip(p, celda, texto, c, conAlfa(c, 0.12), estado == 1 ? m_falta : m_listo);
        }
    } else {
        // The amount columns show "—" exactly where the row's family has no such figure.
        const bool guion = texto == QStringLiteral("—");
        // The dash is recognised by its text rather than by guionRole, so a different sign in
        // cellData needs the same change here.
        p->setPen(guion ? m_tenue : m_texto);
        p->drawText(celda, Qt::AlignVCenter | Qt::AlignRight, option.fontMetrics.elidedText(texto, Qt::ElideRight, celda.width()));
    }
    p->restore();
}

bool PlanillaMovimientoDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                             const QModelIndex &index)
{
    // Only "Editar" opens a line; a tap elsewhere on the row does nothing.
    if (index.column() == PlanillaMovimientoModelo::accion && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            emit editar(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool PlanillaMovimientoDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (event->type() == QEvent::ToolTip && !tip.isEmpty()) {
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

PlanillaMovimientoTable::PlanillaMovimientoTable(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PlanillaMovimientoTable"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(1, 1, 1, 1);
    m_modelo = new PlanillaMovimientoModelo(this);
    const QList<int> anchos{72, 280, 150, 120, 150, 120, 130, 130, 140, 140, 120, 140};
    m_tabla = KorvanTableViews::moduleRecordTable(QStringLiteral("PlanillaMovimientoVista"), m_modelo, -1, anchos,
                                                  kAltoFila, 18);
    auto *delegate = new PlanillaMovimientoDelegate(m_tabla);
    m_delegate = delegate;
    m_tabla->setItemDelegate(delegate);
    m_tabla->horizontalHeader()->setFixedHeight(kAltoCabecera - 4);
    m_tabla->horizontalHeader()->setStretchLastSection(true);
    m_tabla->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabla->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabla->setMinimumWidth(0);
    m_tabla->setMouseTracking(true);
    col->addWidget(m_tabla);
    // The row is checked against the model as it is now. It counts in sorted order, so the record
    // must come from the model and not from the list given to setLineas.
    connect(delegate, &PlanillaMovimientoDelegate::editar, this, [this](int row) {
        if (!m_cerrado && row >= 0 && row < m_modelo->rowCount())
            emit abrir(m_modelo->recordAt(row));
    });
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }"
                                     "QHeaderView::section { background: %4; color: %5; font-weight: 600; border: none;"
                                     " padding: 0 12px; }")
                          .arg(objectName(), korvan_color::cssColor(ConciliacionTheme::tableContainerColor(t)),
                               korvan_color::cssColor(ConciliacionTheme::tableBorderColor(t)),
                               korvan_color::cssColor(ConciliacionTheme::tableHeadingColor(t)),
                               korvan_color::cssColor(ConciliacionTheme::tableTextColor(t))));
        // The delegate takes the new colours first; rowsLookChanged then has the rows drawn again
        // with them.
        m_delegate->setTema(t, KorvanTheme::brandIconColor(this), devicePixelRatioF());
        m_modelo->rowsLookChanged();
    });
}

// With 5 rows, 5 × 52 + 56 = 316. No rows give 56, raised to 200; 13 give 732, cut to 720.
int PlanillaMovimientoTable::altoPara(int filas)
{
    return std::clamp(filas * kAltoFila + kAltoCabecera, 200, kAltoMaximo);
}

void PlanillaMovimientoTable::setLineas(const QList<MovimientoPlanilla> &lineas, bool cerrado)
{
    m_cerrado = cerrado;
    // Hidden before ajustarColumnas runs, because hidden columns are left out of its sum.
    m_tabla->setColumnHidden(PlanillaMovimientoModelo::accion, cerrado);
    m_modelo->setRecords(planilla_reglas::ordenarLineas(lineas));
    const int barra = m_tabla->horizontalScrollBar()->sizeHint().height();
    // Room for the horizontal scroll bar is added whether or not it shows, so it does not cover
    // the last row; the 2 px are the layout's top and bottom margins.
    setFixedHeight(altoPara(m_modelo->rowCount()) + barra + 2);
    ajustarColumnas();
}

void PlanillaMovimientoTable::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Below a 600 px window the headings switch to their short forms; the width asked is the
    // window's, not the table's.
    m_modelo->setCorto(!KorvanTheme::windowWidthAtLeast(this, 600));
    ajustarColumnas();
}

void PlanillaMovimientoTable::ajustarColumnas()
{
    // At least 1,560 px of columns; more width, the worker column takes it.
    const int visible = m_tabla->viewport()->width();
    int otras = 0;
    for (int c = 0; c < PlanillaMovimientoModelo::columnas; ++c) {
        if (c != PlanillaMovimientoModelo::trabajador && !m_tabla->isColumnHidden(c))
            otras += m_tabla->columnWidth(c);
    }
    const int total = std::max(kAnchoMinimo, visible);
    // With the starting widths the other columns sum to 1412, so 1560 would leave 148 and the 220
    // floor applies. With accion hidden they sum to 1340 and leave exactly 220.
    m_tabla->setColumnWidth(PlanillaMovimientoModelo::trabajador, std::max(220, total - otras));
}
