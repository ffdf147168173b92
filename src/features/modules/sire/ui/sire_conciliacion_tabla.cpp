/*
 * Builds the two SIRE result tables, the reconciliation of book against SIRE and the bancarización
 * review, as a framed QTableView over a model chosen at construction. setFilas() hands the records
 * to that model; the view then asks cellData() for text, colours and fonts, while
 * SireConciliacionDelegate asks the same model for extra roles that tell it which cells to paint
 * by hand. Fonts and colours come from SireTablaTema, a cache that has to be emptied before the
 * rows are repainted after a theme change. Each overload of setFilas() needs the table built for
 * its kind, and ends by fitting the height to the row count.
 */
#include "features/modules/sire/ui/sire_conciliacion_tabla.h"

#include "core/formatting/app_format.h"
#include "features/modules/contabilidad/utils/conciliacion_items.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/conciliacion_theme.h"
#include "widgets/module_data_table.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using sire_conciliacion::texto;

// Upper limit of the table's height in ajustarAlto(); longer results scroll inside the table
// instead of stretching the page.
constexpr int kAltoMaximo = 640;

// A missing key yields an undefined QJsonValue, so texto() decides what an absent field looks
// like.
QString textoDe(const QJsonObject &o, const char *clave)
{
    return texto(o.value(QLatin1String(clave)));
}

// Decides the "smartphone" icon. A state not listed here, "solo_sunat" among them, counts as
// absent from the book side.
bool enLadoLibro(const QString &estado)
{
    static const QStringList lados{QStringLiteral("ok"), QStringLiteral("solo_local"), QStringLiteral("diferencia_datos"),
                                   QStringLiteral("diferencia_montos"), QStringLiteral("inconsistente_sunat")};
    return lados.contains(estado);
}

// Decides the "cloud" icon. It differs from enLadoLibro() in two entries: "compensado_nc" and
// "solo_sunat" are here, "solo_local" is not.
bool enLadoSire(const QString &estado)
{
    static const QStringList lados{QStringLiteral("ok"), QStringLiteral("compensado_nc"), QStringLiteral("solo_sunat"),
                                   QStringLiteral("diferencia_datos"), QStringLiteral("diferencia_montos"),
                                   QStringLiteral("inconsistente_sunat")};
    return lados.contains(estado);
}

QVariant alineacion(bool derecha)
{
    return QVariant((derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// Shared by both models so that their headers look alike. Roles outside the switch get an invalid
// QVariant, which leaves them to Qt's defaults. The theme is looked up on each call, without the
// cache the cells use.
QVariant encabezado(const QWidget *context, int role, const QString &titulo, bool numerico)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    switch (role) {
    case Qt::DisplayRole: return titulo;
    case Qt::FontRole: return t.text.labelLarge.merged(ConciliacionTheme::tableHeaderTextStyle(t)).font(context);
    case Qt::ForegroundRole: return ConciliacionTheme::tableHeaderTextStyle(t).color;
    case Qt::BackgroundRole: return ConciliacionTheme::tableHeadingColor(t);
    case Qt::TextAlignmentRole: return alineacion(numerico);
    default: return {};
    }
}

} // namespace

// Fills the cache on the first cell after construction or after olvidar(). The reference points
// into m_valores and dies with the next olvidar(), so callers copy what they keep.
const SireTablaTema::Valores &SireTablaTema::valores() const
{
    if (!m_valores) {
        Valores v;
        v.tema = KorvanTheme::of(m_context);
        v.texto = ConciliacionTheme::tableTextColor(v.tema);
        v.normal = v.tema.text.bodyMedium.withWeight(0).font(m_context);
        v.negrita = v.tema.text.bodyMedium.withWeight(600).font(m_context);
        m_valores = std::move(v);
    }
    return *m_valores;
}

// The enum's last entry, columnas, doubles as the column count, so a new column goes before it,
// with its title and its width at the same position in headerData() and in the table's
// constructor. The context is kept as a raw pointer and must outlive the model.
SireConciliacionModelo::SireConciliacionModelo(const QWidget *context, QObject *parent)
    : RecordSnapshotListModel<SireConciliacionFila>([](const SireConciliacionFila &f) { return f.id; }, columnas,
                                                    RecordListModelBase::defaultIdRole, parent)
    , m_context(context)
    , m_tema(context)
{
}

// Changes how suggestions and row backgrounds are derived but notifies no view; setFilas() calls
// rowsLookChanged() afterwards for that. On the sales tab (compras false) the action flag is false
// whatever interna says.
void SireConciliacionModelo::setLibro(bool compras, bool interna)
{
    m_interna = interna;
    m_comprasConInterna = compras && interna;
}

QVariant SireConciliacionModelo::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // Titles stand in the order of Columna, because the section number is the index.
    static const QStringList titulos{
        QStringLiteral("Origen"),      QStringLiteral("Sugerencia"), QStringLiteral("Tipo"),
        QStringLiteral("Serie"),       QStringLiteral("Nº"),         QStringLiteral("Fecha"),
        QStringLiteral("Doc. contraparte"), QStringLiteral("Razón social"), QStringLiteral("Base admin"),
        QStringLiteral("Base SIRE"),   QStringLiteral("IGV admin"),  QStringLiteral("IGV SIRE"),
        QStringLiteral("Total admin"), QStringLiteral("Total SIRE"), QStringLiteral("Motivo")};
    // The six amount columns run without a gap from baseLocal (8) to totalSunat (13), so one range
    // test finds them; cellData() relies on the same order.
    return encabezado(m_context, role, titulos.value(section), section >= baseLocal && section <= totalSunat);
}

// Derives each role of a cell from the item's "estado_match" and its credit note compensation. The
// amount roles share the guion test below, so that text, dash and mark agree with each other.
QVariant SireConciliacionModelo::cellData(const SireConciliacionFila &fila, int column, int role) const
{
    const QJsonObject &it = fila.item;
    const QString estado = textoDe(it, "estado_match");
    const bool compensado = itemConciliacionCompensadoNc(it);
    const bool monto = column >= baseLocal && column <= totalSunat;
    const bool ladoLibro = column == baseLocal || column == igvLocal || column == totalLocal;
    // Tells whether an amount has no value on its side. With "solo_sunat" the book columns 8, 10
    // and 12 show a dash and the SIRE ones their amounts; "solo_local" is the mirror case. A
    // compensated item gets a dash on both sides.
    const auto guion = [&] {
        if (!monto)
            return false;
        if (ladoLibro)
            return estado == QLatin1String("solo_sunat") || estado == QLatin1String("compensado_nc") || compensado;
        return estado == QLatin1String("solo_local") || estado == QLatin1String("compensado_nc") || compensado;
    };
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case sugerencia: return fila.sugerencia;
        case tipo: return textoDe(it, "tipo_comprobante");
        case serie: return textoDe(it, "serie");
        case numero: return textoDe(it, "numero");
        case fecha: {
            const QString f = textoDe(it, "fecha_emision");
            // Keeps the date part of an ISO date-time, whose first ten characters are yyyy-MM-dd.
            // Shorter text is shown as it came.
            return f.size() >= 10 ? f.left(10) : f;
        }
        case contraparte: return textoDe(it, "ruc_contraparte");
        case razon: return textoDe(it, "razon_social");
        case motivo: return motivoConciliacionItem(it);
        default: break;
        }
        if (monto) {
            if (guion())
                return QStringLiteral("—");
            // Keys in the order of the amount columns, indexed from baseLocal: igvLocal is column
            // 10, so 10 - 8 = 2 picks "monto_igv_local". Reordering the enum means reordering this
            // array.
            static const char *claves[] = {"monto_base_local", "monto_base_sunat", "monto_igv_local",
                                           "monto_igv_sunat",  "monto_total_local", "monto_total_sunat"};
            return sire_conciliacion::formatoMontoTabla(
                sire_conciliacion::montoItem(it.value(QLatin1String(claves[column - baseLocal]))));
        }
        // The origin column ends here with no text, since its content is the icons of iconosRole.
        return {};
    case guionRole: return guion();
    case marcadoRole: {
        // A dash is not a difference, so it is ruled out before the two sides are compared.
        if (!monto || guion())
            return false;
        const sire_conciliacion::MarcasMonto m = sire_conciliacion::marcasDiferencia(it);
        // A difference marks both sides of the pair. The total columns are not part of the test
        // and stay unmarked.
        return ((column == baseLocal || column == baseSunat) && m.base) || ((column == igvLocal || column == igvSunat) && m.igv);
    }
    case iconosRole: {
        if (column != origen)
            return {};
        // Compensation wins over the state: the link icon replaces the side icons. Otherwise "ok"
        // gives "smartphone,cloud" and "solo_local" just "smartphone"; a state in neither list
        // gives an empty string, and the delegate then paints the cell as a plain one.
        if (compensado)
            return QStringLiteral("link");
        QStringList iconos;
        if (enLadoLibro(estado))
            iconos << QStringLiteral("smartphone");
        if (enLadoSire(estado))
            iconos << QStringLiteral("cloud");
        return iconos.join(QLatin1Char(','));
    }
    case Qt::ToolTipRole:
        switch (column) {
        case origen:
            if (compensado)
                return esNotaCreditoConciliacion(it) ? QStringLiteral("NC en libro SIRE vinculada a la factura referenciada.")
                                                     : QStringLiteral("Factura compensada por NC en libro SIRE.");
            return QStringLiteral("Administrativo: comprobante registrado en la app. Nube: SIRE.");
        case sugerencia: return accionDesdeEstadoMatch(estado, m_comprasConInterna).descripcion;
        case razon: return textoDe(it, "razon_social");
        case motivo:
            // Order matters: a credit note is named as such even when it is also mutually
            // justified with its invoice, and the item's own "motivo" is the last resort.
            if (esNotaCreditoConciliacion(it))
                return QStringLiteral("Nota de crédito en libro SIRE.");
            if (itemConciliacionJustificadoMutuamente(it))
                return QStringLiteral("Factura y nota de crédito vinculadas por referencia SIRE (doc. modificado).");
            return textoDe(it, "motivo");
        default: return {};
        }
    case Qt::ForegroundRole: return m_tema.valores().texto;
    case Qt::BackgroundRole: {
        const ConciliacionAccion a = accionDesdeEstadoMatch(estado, m_comprasConInterna);
        // fromRgba keeps the alpha stored in the action's colour; building a QColor straight from
        // the QRgb would make it opaque.
        return ConciliacionTheme::rowBackgroundForEstado(m_tema.valores().tema, estado, QColor::fromRgba(a.fondo));
    }
    case Qt::FontRole: return column == sugerencia ? m_tema.valores().negrita : m_tema.valores().normal;
    case Qt::TextAlignmentRole: return alineacion(monto);
    default: return {};
    }
}

// Takes the id from the record itself; setFilas() has worked it out beforehand, as these rows
// bring none.
SireBancarizacionModelo::SireBancarizacionModelo(const QWidget *context, QObject *parent)
    : RecordSnapshotListModel<SireBancarizacionFila>([](const SireBancarizacionFila &f) { return f.id; }, columnas,
                                                     RecordListModelBase::defaultIdRole, parent)
    , m_context(context)
    , m_tema(context)
{
}

QVariant SireBancarizacionModelo::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    static const QStringList titulos{QStringLiteral("Origen"),      QStringLiteral("Fecha"),
                                     QStringLiteral("Comprobante"), QStringLiteral("Proveedor"),
                                     QStringLiteral("Monto Total"), QStringLiteral("Medio de Pago"),
                                     QStringLiteral("Estado")};
    return encabezado(m_context, role, titulos.value(section), section == total);
}

// Nearly everything here hangs on conMedio, whether the row has a payment method: the origin, the
// status text, the tooltips and the row's background.
QVariant SireBancarizacionModelo::cellData(const SireBancarizacionFila &fila, int column, int role) const
{
    const QJsonObject &r = fila.row;
    const bool conMedio = sire_bancarizacion::tieneMedioPago(r);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        // With a payment the text stays empty, because the delegate draws the cloud in its place.
        case origen: return conMedio ? QString() : QStringLiteral("—");
        case fecha: return textoDe(r, "fecha_emision");
        case comprobante:
            return textoDe(r, "tipo") + QLatin1Char(' ') + textoDe(r, "serie") + QLatin1Char('-') + textoDe(r, "numero");
        case proveedor: {
            const QJsonValue v = r.value(QLatin1String("razon_social_proveedor"));
            // Only an absent or null supplier becomes "-"; an empty string stays empty.
            return v.isUndefined() || v.isNull() ? QStringLiteral("-") : texto(v);
        }
        case total:
            // The amount is shown without its sign, so a total of -118 reads as 118 in the row's
            // currency.
            return formatAppCurrency(sire_bancarizacion::numero(r.value(QLatin1String("total"))).abs(),
                                     sire_bancarizacion::moneda(r));
        case medioPago: {
            const std::optional<QJsonObject> m = sire_bancarizacion::medioPago(r);
            if (!m)
                return QStringLiteral("-");
            // Each half falls back on its own: a payment with an operation number but no bank
            // reads "- · " and then the number.
            const auto o = [&](const char *k) {
                const QString s = textoDe(*m, k);
                return s.isEmpty() ? QStringLiteral("-") : s;
            };
            return o("banco") + QStringLiteral(" · ") + o("numero_operacion");
        }
        case estado: return conMedio ? sire_bancarizacion::kBancarizado : sire_bancarizacion::kSinSustento;
        default: return {};
        }
    // nubeRole has the same number as SireConciliacionModelo::iconosRole (UserRole + 52), which is
    // the role the delegate reads. That is how one delegate serves both models, so the two
    // constants must stay equal.
    case nubeRole: return column == origen && conMedio ? QStringLiteral("cloud") : QVariant();
    case Qt::ToolTipRole:
        if (column == origen)
            return conMedio ? QStringLiteral("Nube: pago persistido en el backend.")
                            : QStringLiteral("Sin origen de pago registrado todavía.");
        if (column == estado)
            return conMedio ? QStringLiteral("Tiene medio de pago registrado y sustenta la operación.")
                            : QStringLiteral("No tiene medio de pago registrado. Existe riesgo fiscal.");
        if (column == proveedor)
            return cellData(fila, column, Qt::DisplayRole);
        return {};
    case Qt::ForegroundRole: {
        QColor c = m_tema.valores().texto;
        if (column == origen && !conMedio)
            c.setAlphaF(0.7f);
        return c;
    }
    case Qt::BackgroundRole: return ConciliacionTheme::bancarizacionRowBackground(m_tema.valores().tema, conMedio);
    case Qt::FontRole: {
        // A copy of the cached font, so the italics of the origin dash do not leak into the other
        // cells.
        QFont f = column == estado ? m_tema.valores().negrita : m_tema.valores().normal;
        f.setItalic(column == origen && !conMedio);
        return f;
    }
    case Qt::TextAlignmentRole: return alineacion(column == total);
    default: return {};
    }
}

// Handles the cells a standard delegate cannot draw: icons, marked amounts and dashes. The style
// first paints the background with the text removed, then the content goes on top.
void SireConciliacionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString iconos = index.data(SireConciliacionModelo::iconosRole).toString();
    const bool marcado = index.data(SireConciliacionModelo::marcadoRole).toBool();
    const bool guion = index.data(SireConciliacionModelo::guionRole).toBool();
    // Most cells have none of the three. This includes the origin dash of the bancarización table,
    // whose model does not answer guionRole; its italics come from FontRole.
    if (iconos.isEmpty() && !marcado && !guion) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const KorvanThemeData t = KorvanTheme::of(option.widget);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The text is kept before it is cleared, since the amount branch draws it by hand further
    // down.
    const QString textoCelda = opt.text;
    opt.text.clear();
    // The row's background and state as every other cell draws them, without the text.
    QStyle *estilo = opt.widget ? opt.widget->style() : QApplication::style();
    estilo->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    // The view shares this painter among its cells, so the hint, pen, brush and font set below
    // must be undone.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!iconos.isEmpty()) {
        qreal x = option.rect.left() + 12;
        for (const QString &icono : iconos.split(QLatin1Char(','))) {
            const QColor c = icono == QLatin1String("cloud") ? t.scheme.accent() : t.scheme.primary;
            MaterialIcons::paint(painter, QRectF(x, option.rect.center().y() - 9, 18, 18), icono, c);
            // Icons are 18 wide with a gap of 4: in a cell starting at 0 they sit at 12 and 34.
            x += 22;
        }
    } else {
        const QRect area = option.rect.adjusted(12, 6, -12, -6);
        QFont f = opt.font;
        QColor color = ConciliacionTheme::tableTextColor(t);
        if (marcado) {
            f.setWeight(QFont::Bold);
            // Measured after the weight is set, because bold digits are wider and the patch would
            // come out too narrow.
            const QFontMetrics fm(f);
            const int ancho = fm.horizontalAdvance(textoCelda) + 12;
            // The patch reaches 6 past the text at either end. With area.right() at 98 and a text
            // 50 wide, ancho is 62 and the patch starts at 42, while the text starts at about 48.
            const QRect parche(area.right() - ancho + 6, area.top(), ancho, area.height());
            QColor fondo = t.scheme.errorContainer;
            fondo.setAlphaF(0.25f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fondo);
            painter->drawRoundedRect(parche, 4, 4);
            color = t.dark ? t.scheme.onErrorContainer : t.scheme.error;
        } else {
            f.setItalic(true);
        }
        painter->setFont(f);
        painter->setPen(color);
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, textoCelda);
    }
    painter->restore();
}

// Creates one of the two models and leaves the other pointer null; modelo(), modeloBancarizacion()
// and ajustarAlto() depend on that.
SireConciliacionTabla::SireConciliacionTabla(bool bancarizacion, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(bancarizacion ? QStringLiteral("SireTablaBancarizacion") : QStringLiteral("SireTablaConciliacion"));
    auto *col = new QVBoxLayout(this);
    // One pixel on each side keeps the table off the frame's border.
    col->setContentsMargins(1, 1, 1, 1);
    QAbstractItemModel *modelo = nullptr;
    QList<int> anchos;
    if (bancarizacion) {
        m_modeloBanc = new SireBancarizacionModelo(this, this);
        modelo = m_modeloBanc;
        // One width per column in the order of the enum; the seven add up to 1,560, the same as
        // kAnchoMinimo.
        anchos = {96, 150, 220, 420, 180, 300, 194};
    } else {
        m_modelo = new SireConciliacionModelo(this, this);
        modelo = m_modelo;
        anchos = {84, 170, 60, 80, 90, 110, 140, 196, 110, 110, 110, 110, 120, 120, 200};
    }
    m_tabla = KorvanTableViews::moduleRecordTable(QStringLiteral("SireTablaResultados"), modelo, -1, anchos, kAltoFila, 18);
    // A view does not take ownership of its delegate, so the table is given as its parent.
    m_tabla->setItemDelegate(new SireConciliacionDelegate(m_tabla));
    m_tabla->setTextElideMode(Qt::ElideRight);
    // ajustarAlto() counts the header with this same 44, so the two change together.
    m_tabla->horizontalHeader()->setFixedHeight(44);
    m_tabla->horizontalHeader()->setStretchLastSection(true);
    m_tabla->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabla->setMinimumWidth(0);
    col->addWidget(m_tabla);
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        // Selecting by object name keeps the border off the table inside, which is a QFrame too.
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                          .arg(objectName(), korvan_color::cssColor(ConciliacionTheme::tableContainerColor(t)),
                               korvan_color::cssColor(ConciliacionTheme::tableBorderColor(t))));
        if (m_modelo) {
            // The cache is emptied first; the other way round, the repaint could read the old
            // colours.
            m_modelo->temaCambiado();
            m_modelo->rowsLookChanged();
        }
        if (m_modeloBanc) {
            m_modeloBanc->temaCambiado();
            m_modeloBanc->rowsLookChanged();
        }
    });
}

// For a table built without bancarizacion. The book's flags go in before the records so that rows
// are read with the right ones, and rowsLookChanged() covers records that stay equal but look
// different under the new flags.
void SireConciliacionTabla::setFilas(const QList<SireConciliacionFila> &filas, bool compras, bool interna)
{
    m_modelo->setLibro(compras, interna);
    m_modelo->setRecords(filas);
    m_modelo->rowsLookChanged();
    ajustarAlto();
}

// For a table built with bancarizacion. A row's id is its place in sobreUmbral, found through
// "row_crc", so it keeps the same id while the filter changes around it.
void SireConciliacionTabla::setFilas(const QList<QJsonObject> &sobreUmbral, const QList<QJsonObject> &filtradas)
{
    // Rows carry no id: their place among the rows over the threshold.
    QHash<QString, qint64> lugar;
    for (qsizetype i = 0; i < sobreUmbral.size(); ++i) {
        const QString crc = texto(sobreUmbral.at(i).value(QLatin1String("row_crc")));
        if (!crc.isEmpty())
            lugar.insert(crc, i);
    }
    QList<SireBancarizacionFila> filas;
    filas.reserve(filtradas.size());
    for (qsizetype i = 0; i < filtradas.size(); ++i) {
        const QString crc = texto(filtradas.at(i).value(QLatin1String("row_crc")));
        // A row without a match gets an id past the real places: with 5 rows in sobreUmbral, an
        // unmatched row at position 2 gets 7.
        filas.append({lugar.value(crc, sobreUmbral.size() + i), filtradas.at(i)});
    }
    m_modeloBanc->setRecords(std::move(filas));
    ajustarAlto();
}

// Must run after the records are set, as it reads the row count. Ten rows with a scroll bar 16
// high give 44 + 400 + 16 + 4 = 464; an empty table still takes 280, and from 15 rows on the
// result is 640.
void SireConciliacionTabla::ajustarAlto()
{
    const int filas = m_modelo ? m_modelo->rowCount() : m_modeloBanc->rowCount();
    const int alto = 44 + filas * kAltoFila + m_tabla->horizontalScrollBar()->sizeHint().height() + 4;
    m_tabla->setFixedHeight(std::clamp(alto, 280, kAltoMaximo));
}
