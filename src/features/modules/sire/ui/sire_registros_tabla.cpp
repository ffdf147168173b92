/*
 * Shows SIRE rows in a framed table whose cells are worked out on demand from each row's JSON.
 * Rows enter through setFilas, which trims them in summary mode, sets the empty text and the count
 * note, hands them to the model and then fits the table's height. The purchases flag switches the
 * party columns between supplier and customer, while the saved-book flag changes the row limit,
 * the fallback text, the height limit and the origin cell. Colours and fonts come from the theme
 * at the moment of asking, so a theme change makes the model announce that its rows look
 * different.
 */
#include "features/modules/sire/ui/sire_registros_tabla.h"

#include "features/modules/sire/domain/sire_libro_reglas.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/conciliacion_theme.h"
#include "widgets/module_data_table.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Fixed colours that do not follow the theme: green marks the billed check, amber the text of a
// row in error.
constexpr QRgb kSireVerde500 = 0xFF4CAF50;
constexpr QRgb kSireAmbar700 = 0xFFFFA000;
// Height limit for the saved book: below the 44 px header fewer than 15 rows of 40 px fit, and
// longer lists scroll.
constexpr int kSireMaxAltoTabla = 640;

QString sireCss(const QColor &c)
{
    return korvan_color::cssColor(c);
}

// Plain text keeps markup characters in a caller's message visible as typed. The style is read
// inside the theme callback, so each run takes the colours current at that moment.
QLabel *sireNotaLabel(QWidget *parent, const QString &nombre)
{
    auto *l = new QLabel(parent);
    l->setObjectName(nombre);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    followKorvanTheme(l, [l] {
        const KorvanThemeData t = KorvanTheme::of(l);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).withItalic().applyTo(l);
    });
    return l;
}

} // namespace

// Rows are identified by `lugar` and not by their content, so two rows with the same document data
// can stay apart. `columnas` closes the Columna enum and thereby gives the column count, 10.
SireRegistrosModel::SireRegistrosModel(const QWidget *context, bool compras, QObject *parent)
    : RecordSnapshotListModel<SireFila>([](const SireFila &f) { return f.lugar; }, columnas,
                                        RecordListModelBase::defaultIdRole, parent)
    , m_context(context)
    , m_compras(compras)
{
}

QVariant SireRegistrosModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    const KorvanThemeData t = KorvanTheme::of(m_context);
    switch (role) {
    case Qt::DisplayRole: {
        // The titles follow the order of Columna; a column added or moved there must be added or
        // moved here too.
        const QStringList titulos{QStringLiteral("Origen"),
                                  QStringLiteral("Estado"),
                                  QStringLiteral("Tipo Serie-Nro"),
                                  QStringLiteral("Fecha"),
                                  m_compras ? QStringLiteral("RUC Prov.") : QStringLiteral("Doc. cliente"),
                                  m_compras ? QStringLiteral("Razón social proveedor") : QStringLiteral("Razón social cliente"),
                                  QStringLiteral("Base"),
                                  QStringLiteral("IGV"),
                                  QStringLiteral("Total"),
                                  QStringLiteral("Moneda")};
        // value() gives an empty string for a section outside the list, where at() would assert.
        return titulos.value(section);
    }
    case Qt::FontRole: return t.text.labelLarge.merged(ConciliacionTheme::tableHeaderTextStyle(t)).font(m_context);
    case Qt::ForegroundRole: return ConciliacionTheme::tableHeaderTextStyle(t).color;
    case Qt::BackgroundRole: return ConciliacionTheme::tableHeadingColor(t);
    case Qt::TextAlignmentRole:
        // The range test relies on base, igv and total standing side by side in Columna. cellData
        // uses the same test, which keeps headings over their amounts.
        return QVariant((section >= base && section <= total ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

// Answers one role for one cell straight from the row's JSON, with nothing cached. cellText uses
// the display branch as well, so a change to a cell's text reaches its callers too.
QVariant SireRegistrosModel::cellData(const SireFila &fila, int column, int role) const
{
    const QJsonObject &d = fila.datos;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case estado: return sireEstadoTexto(sireEstadoFila(d));
        case tipoSerie: return sireTipoSerieNumero(d);
        case fecha: return sireTextoDe(d.value(QLatin1String("fecha_emision"))).trimmed();
        case documento: return sireDocumento(d, m_compras);
        case razon: return sireRazonSocial(d, m_compras);
        case base: return sireMontoTexto(d.value(QLatin1String("base_imponible")));
        case igv: return sireMontoTexto(d.value(QLatin1String("igv")));
        case total: return sireMontoTexto(d.value(QLatin1String("total")));
        case moneda: return sireMoneda(d);
        // The origin column ends here without text: SireOrigenDelegate draws it from the two roles
        // below.
        default: return {};
        }
    // These two roles ignore the column. With m_guardado set, the first counts the row as in the
    // book whatever its data says.
    case enLibroRole: return sireEnLibro(d, m_guardado);
    case enAppRole: return sireEnFacturacion(d);
    case Qt::ToolTipRole:
        if (column == origen)
            return sireOrigenTooltip(d, m_guardado);
        // Repeats the full text of the two columns whose content may be cut off. The inner call
        // asks for DisplayRole, so it cannot come back here.
        if (column == razon || column == tipoSerie)
            return cellData(fila, column, Qt::DisplayRole);
        return {};
    case Qt::ForegroundRole: {
        const KorvanThemeData t = KorvanTheme::of(m_context);
        if (column == estado) {
            switch (sireEstadoFila(d)) {
            case SireEstadoFila::anulado: return t.scheme.error;
            case SireEstadoFila::error: return QColor(kSireAmbar700);
            // A row in force leaves the switch and takes the ordinary text colour below.
            case SireEstadoFila::vigente: break;
            }
        }
        return ConciliacionTheme::tableTextColor(t);
    }
    case Qt::BackgroundRole:
        return ConciliacionTheme::bancarizacionRowBackground(KorvanTheme::of(m_context), false);
    case Qt::FontRole: {
        const KorvanThemeData t = KorvanTheme::of(m_context);
        // State is 600 and total 500; 0 stands for a column without a weight of its own.
        const int peso = column == estado ? 600 : column == total ? 500 : 0;
        QFont f = t.text.bodyMedium.withWeight(peso).font(m_context);
        if (column == tipoSerie && sireFilaAnulada(d))
            f.setStrikeOut(true);
        return f;
    }
    case Qt::TextAlignmentRole:
        return QVariant((column >= base && column <= total ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

// Draws symbol and badge by hand over an otherwise empty cell. In a 40 px row starting at y 0 the
// symbol spans 9 to 29 and the badge 19 to 33, so both stay inside the row.
void SireOrigenDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *w = option.widget;
    const KorvanThemeData t = KorvanTheme::of(w);
    // The row's own background and state first, as every other cell draws them.
    QStyledItemDelegate::paint(painter, option, index);
    // The hint, pen and brush set below would otherwise carry over into the cells painted next.
    painter->save();
    const bool enLibro = index.data(SireRegistrosModel::enLibroRole).toBool();
    const bool enApp = index.data(SireRegistrosModel::enAppRole).toBool();
    const QRectF simbolo(option.rect.left() + 16, option.rect.center().y() - 10, 20, 20);
    MaterialIcons::paint(painter, simbolo, enLibro ? QStringLiteral("storage") : QStringLiteral("cloud"), t.scheme.accent());
    // The badge over the symbol's lower left corner.
    const QRectF insignia(simbolo.left() - 6, simbolo.bottom() - 10, 14, 14);
    painter->setRenderHint(QPainter::Antialiasing);
    // The outline in the surface colour separates the badge from the symbol it overlaps.
    painter->setPen(QPen(t.scheme.surface, 1.2));
    painter->setBrush(t.scheme.surfaceContainerHighest);
    painter->drawEllipse(insignia);
    // The inset of 1.5 px on each side leaves an 11 px icon inside the 14 px badge.
    MaterialIcons::paint(painter, insignia.adjusted(1.5, 1.5, -1.5, -1.5), enApp ? QStringLiteral("check") : QStringLiteral("close"),
                         enApp ? QColor(kSireVerde500) : t.scheme.onSurfaceVariant);
    painter->restore();
}

SireRegistrosTabla::SireRegistrosTabla(bool compras, bool libroGuardado, QWidget *parent)
    : QFrame(parent)
    , m_guardado(libroGuardado)
{
    setObjectName(libroGuardado ? QStringLiteral("SireTablaLibro") : QStringLiteral("SireTablaResumen"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    m_vacio = sireNotaLabel(this, QStringLiteral("SireTablaVacia"));
    col->addWidget(m_vacio);

    m_modelo = new SireRegistrosModel(this, compras, this);
    m_modelo->setLibroGuardado(libroGuardado);
    // The widths follow the Columna order and add up to 1,560 px, the value of kAnchoMinimo; a new
    // column needs its width here and changes that sum.
    m_tabla = KorvanTableViews::moduleRecordTable(QStringLiteral("SireTablaRegistros"), m_modelo, -1,
                                                  {72, 110, 250, 110, 140, 428, 120, 110, 130, 90}, kAltoFila, 18);
    m_tabla->setItemDelegateForColumn(SireRegistrosModel::origen, new SireOrigenDelegate(m_tabla));
    m_tabla->horizontalHeader()->setFixedHeight(44);
    // In a frame wider than the columns, the currency column takes the spare room.
    m_tabla->horizontalHeader()->setStretchLastSection(true);
    // Lets the frame become narrower than the columns, which then scroll sideways.
    m_tabla->setMinimumWidth(0);
    m_marco = new QFrame(this);
    m_marco->setObjectName(QStringLiteral("SireTablaMarco"));
    auto *mcol = new QVBoxLayout(m_marco);
    // One pixel on each side keeps the table from covering the frame's border.
    mcol->setContentsMargins(1, 1, 1, 1);
    m_tabla->setParent(m_marco);
    mcol->addWidget(m_tabla);
    followKorvanTheme(m_marco, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_marco);
        // The rule names the frame's id because QTableView is itself a QFrame: a bare QFrame rule
        // would draw the border around the table too.
        m_marco->setStyleSheet(QStringLiteral("QFrame#SireTablaMarco { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                   .arg(sireCss(ConciliacionTheme::tableContainerColor(t)),
                                        sireCss(ConciliacionTheme::tableBorderColor(t))));
        // The style sheet reaches just the frame. Cell colours and fonts come from the model's
        // roles, so the model has to announce the change.
        m_modelo->rowsLookChanged();
    });
    col->addWidget(m_marco);

    m_nota = sireNotaLabel(this, QStringLiteral("SireTablaNota"));
    col->addWidget(m_nota);
    m_nota->hide();
}

void SireRegistrosTabla::setFilas(const QList<QJsonObject> &filas, const QString &vacio)
{
    setFilas(sireFilasNumeradas(filas), vacio);
}

// Takes the list by value because it is cut and then moved into the model. With 45 rows the
// summary shows 30 and the note says "45 registros."; with exactly 30 the note stays hidden.
void SireRegistrosTabla::setFilas(QList<SireFila> filas, const QString &vacio)
{
    // The full count has to be read before the cut, since the note reports it.
    const qsizetype todas = filas.size();
    if (!m_guardado && filas.size() > kFilasResumen)
        filas.resize(kFilasResumen);
    const bool sinFilas = filas.isEmpty();
    m_vacio->setText(!vacio.isEmpty()                  ? vacio
                     : m_guardado                      ? QStringLiteral("No hay registros.")
                                                       : QStringLiteral("Este archivo no tiene registros."));
    m_vacio->setVisible(sinFilas);
    m_marco->setVisible(!sinFilas);
    m_nota->setVisible(!m_guardado && todas > kFilasResumen);
    m_nota->setText(QString::number(todas) + QStringLiteral(" registros."));
    // `filas` is spent after this move, which is why sinFilas was read earlier. ajustarAlto must
    // follow, as it takes the row count from the model.
    m_modelo->setRecords(std::move(filas));
    ajustarAlto();
}

void SireRegistrosTabla::ajustarAlto()
{
    // Short lists show whole; long ones scroll inside the frame.
    const int filas = m_modelo->rowCount();
    // Header, rows, room for the horizontal bar and 4 px of slack. Two rows give 44 + 80 + 4 = 128
    // px plus the bar, which the lower limit raises to 280; the summary's upper limit is 44 + 1200
    // + 24 = 1268.
    const int alto = 44 + filas * kAltoFila + m_tabla->horizontalScrollBar()->sizeHint().height() + 4;
    m_tabla->setFixedHeight(std::clamp(alto, 280, m_guardado ? kSireMaxAltoTabla : 44 + kFilasResumen * kAltoFila + 24));
}
