/*
 * Turns each issued document into what two views draw: the table reads one column per fact, while
 * the cards read the single extra column Card, which cellData hands to cardData before anything
 * else. Texts come mostly from the emitidos_filas helpers, colours mostly from the theme of
 * m_context, and conDetraccion decides for table and cards alike whether the detracción mark
 * appears. Besides the records, the model holds the key of the file being fetched; the file cells
 * compare their own key with it, so both sides have to build keys with claveArchivo.
 */
#include "features/modules/facturacion/ui/emitidos/emitidos_list_model.h"

#include "features/modules/facturacion/comprobantes/domain/emitidos_filas.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/ui/shared/facturacion_estado_chips.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card.h"

#include <QFont>

namespace f = emitidos_filas;

// Card + 1 is the column count, so the card column sits just past the table's own and is a real
// column that a list view can select.
EmitidosListModel::EmitidosListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel([](const SunatDocumento &d) { return d.id; }, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

// Document 15 with "pdf" gives "15-pdf". The comparison in cellData is exact, so callers must pass
// the format in lower case.
QString EmitidosListModel::claveArchivo(qint64 id, const QString &formato)
{
    return QString::number(id) + QLatin1Char('-') + formato;
}

// Holds one key, so a new one replaces the previous and an empty one clears the mark. The key is
// not part of the records, so the views have to be told separately that the cells look different;
// setting the same key again tells them nothing.
void EmitidosListModel::setArchivoOcupado(const QString &clave)
{
    if (clave == m_archivoOcupado)
        return;
    m_archivoOcupado = clave;
    rowsLookChanged();
}

QIcon EmitidosListModel::markIcon(const QString &name, const QColor &color) const
{
    return m_icons.icon(name, color);
}

// Either figure is enough: with no amount and a percentage of 12 the document still counts as
// subject, a missing figure being read as zero. debeMostrar then has the last word, as it also
// sees the state.
bool EmitidosListModel::conDetraccion(const SunatDocumento &d) const
{
    const bool sujeto = d.detraccionMonto.value_or(Decimal()) > Decimal() ||
                        d.detraccionPorcentaje.value_or(Decimal()) > Decimal();
    return FacturacionDetraccionEstadoChip::debeMostrar(sujeto, d.spotEstado);
}

QVariant EmitidosListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((section >= Subtotal ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // A negative section is also below Propias, so without this check it would be passed on to
    // encabezadoComun.
    if (section < 0)
        return {};
    if (section < Propias)
        return encabezadoComun(section);
    // Follows the enum from Detraccion, which equals Propias: section Propias + 1 gives "Total",
    // and Card, at Propias + 5, falls past the five texts and gets no header. A column added to
    // the enum before Card needs its text at the same position here.
    static const QStringList heads{QStringLiteral("Detracción"),
                                   QStringLiteral("Total"),
                                   FacturacionSunatEstadoActual::encabezadoTabla(),
                                   QStringLiteral("PDF"),
                                   QStringLiteral("XML")};
    return section - Propias < heads.size() ? heads[section - Propias] : QVariant();
}

QVariant EmitidosListModel::cellData(const SunatDocumento &d, int column, int role) const
{
    // Card answers some of the same roles differently, so it has to leave before the switch, where
    // it would otherwise get an empty text and the centred alignment of the later columns.
    if (column == Card)
        return cardData(d, role);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Tipo: return f::tipoEtiqueta(d);
        case Numero: return d.numeroCompleto;
        case Cliente: return d.cliente.displayNameTabla();
        case Fecha: return f::fecha(d);
        case Expediente: return f::metaSecundaria(d);
        case Condicion: return f::condicionPartes(d).join(QLatin1Char('\n'));
        case Subtotal: return f::montoFiscal(d, d.totales.subtotal);
        case Igv: return f::montoFiscal(d, d.totales.igv);
        case DetPorcentaje: return f::detraccionPorcentaje(d);
        case DetMonto: return f::detraccionMonto(d);
        case Detraccion: return conDetraccion(d) ? QStringLiteral("Detracción") : QStringLiteral("—");
        case Total: return f::total(d);
        case Estado: return d.sunatStatus;
        default: return {};
        }
    case EstadoRole: return d.sunatStatus;
    case ArchivoDisponibleRole:
        if (column == Pdf)
            return d.puedeDescargarPdf();
        if (column == Xml)
            return d.puedeDescargarXml();
        return {};
    case ArchivoOcupadoRole:
        // With the key "15-xml" only the Xml cell of document 15 answers true. Testing for an
        // empty key first spares building a string for each file cell while nothing is being
        // fetched.
        if (column == Pdf || column == Xml)
            return !m_archivoOcupado.isEmpty() &&
                   m_archivoOcupado == claveArchivo(d.id, column == Pdf ? QStringLiteral("pdf") : QStringLiteral("xml"));
        return {};
    case Qt::ToolTipRole:
        if (column == Abrir)
            return QStringLiteral("Ver detalle");
        if (column == Detraccion && conDetraccion(d))
            return FacturacionDetraccionEstadoChip::tooltip(d.spotEstado);
        return {};
    case Qt::DecorationRole: {
        const KorvanThemeData t = KorvanTheme::of(m_context.data());
        if (column == Abrir)
            return markIcon(QStringLiteral("chevron_right_rounded"),
                            t.scheme.tertiary.isValid() ? t.scheme.tertiary : t.scheme.secondary);
        if (column == Detraccion && conDetraccion(d)) {
            // The same resuelto test picks the icon here, the text colour under ForegroundRole and
            // the chip in cardData, so the three have to change together.
            const bool ok = FacturacionDetraccionEstadoChip::resuelto(d.spotEstado);
            return markIcon(ok ? QStringLiteral("verified_outlined") : QStringLiteral("account_balance_outlined"),
                            ok ? QColor::fromRgba(0xFF22C55E) : KorvanTheme::statusPendingBase(m_context.data()));
        }
        return {};
    }
    case Qt::ForegroundRole:
        if (column == Detraccion && conDetraccion(d))
            return FacturacionDetraccionEstadoChip::resuelto(d.spotEstado)
                ? QColor::fromRgba(0xFF22C55E)
                : KorvanTheme::statusPendingBase(m_context.data());
        return {};
    case Qt::FontRole:
        if (column == Numero || column == Expediente || column == Total)
            return fuenteDestacada(m_context.data());
        return {};
    case Qt::TextAlignmentRole:
        if (column >= Fecha && column != Expediente && column != Cliente)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant EmitidosListModel::cardData(const SunatDocumento &d, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return f::tituloCard(d);
    case ModuleDataMasterListDelegate::ModuleIdRole: return QStringLiteral("fact_facturar");
    case ModuleDataMasterListDelegate::TitleMetaRole: {
        // Only some states yield a label; it then follows the total after a dot, and otherwise the
        // total stands alone.
        const std::optional<QString> anulado = facturacionEtiquetaMontoAnulacion(d.sunatStatus);
        return anulado ? f::total(d) + QStringLiteral(" · ") + *anulado : f::total(d);
    }
    case ModuleDataMasterListDelegate::BelowTitleRole:
        return QStringList{d.cliente.displayNameTabla(), f::fecha(d) + QStringLiteral(" · ") + f::metaSecundaria(d)};
    case ModuleDataMasterListDelegate::ChipsRole: {
        // The SUNAT state chip comes first, and the detracción chip follows only when
        // conDetraccion holds, the same condition as in the table.
        QVariantList chips{facturacionSunatChipDatos(m_context.data(), d.sunatStatus)};
        if (conDetraccion(d)) {
            const bool ok = FacturacionDetraccionEstadoChip::resuelto(d.spotEstado);
            chips.append(QVariantMap{
                {QStringLiteral("label"), QStringLiteral("Detracción")},
                {QStringLiteral("icon"), ok ? QStringLiteral("verified_outlined") : QStringLiteral("account_balance_outlined")},
                {QStringLiteral("color"),
                 ok ? QColor::fromRgba(0xFF22C55E) : KorvanTheme::statusPendingBase(m_context.data())}});
        }
        return chips;
    }
    case EstadoRole: return d.sunatStatus;
    case Qt::ToolTipRole: return QStringLiteral("Ver detalle");
    default: return {};
    }
}
