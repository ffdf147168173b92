/*
 * Turns void communications and voucher rows into the cells that a table and a card list read from
 * one model. Each model has eight table columns plus a ninth, Card, whose roles carry the title,
 * icon, chips and text lines of a card. cellData answers the row-wide roles first, then hands Card
 * to cardData, then picks the cell by column. The voucher model also keeps the keys of the rows
 * that can be continued; setFilas fills that set, and later cell reads and taps only look it up.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_list_models.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_textos.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_celdas.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "widgets/module_list_card.h"

namespace {

// A blank date, spaces included, becomes a dash without reaching the formatter; cells rely on this
// when fecha() returns an empty string.
QString fechaTexto(const QString &fecha)
{
    return fecha.trimmed().isEmpty() ? QStringLiteral("—") : formatAppDateFromIsoString(fecha);
}

QVariantMap chip(const QString &label, const QString &icon, const QColor &color)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("icon"), icon}, {QStringLiteral("color"), color}};
}

// QRgb values are 0xAARRGGBB, so the leading FF makes both colours fully opaque.
const QColor kColorRa = QColor::fromRgba(0xFF6366F1);
const QColor kColorRc = QColor::fromRgba(0xFF0EA5E9);

} // namespace

// ---- communications

const QList<int> &OperacionesBajasListModel::cajas()
{
    // One width per table column in Column order, 926 in total; Card has none because the table
    // hides it. cellData repeats some of these numbers, such as 140 for Identificador and 220 for
    // Observacion, so a change here has to be made there too.
    static const QList<int> cajas{54, 140, 96, 120, 72, 128, 96, 220};
    return cajas;
}

OperacionesBajasListModel::OperacionesBajasListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel([](const OperacionAnulacionItem &i) { return operacionesBajasClaveFila(i); }, Card + 1,
                              defaultIdRole, parent)
    , m_context(context)
{
}

// The item type decides which half is read: baja for ra, resumen for the rest. A missing half
// gives no id, the same as a half that has none stored.
std::optional<qint64> OperacionesBajasListModel::id(const OperacionAnulacionItem &item)
{
    if (item.tipo == OperacionAnulacionTipo::ra)
        return item.baja ? item.baja->id : std::nullopt;
    return item.resumen ? item.resumen->id : std::nullopt;
}

// Reads baja only when the item is ra and has one; otherwise resumen is tried, and with neither
// the text stays empty. Blank text turns into "pendiente", while a real state is returned
// untrimmed.
QString OperacionesBajasListModel::estado(const OperacionAnulacionItem &item)
{
    QString e;
    if (item.tipo == OperacionAnulacionTipo::ra && item.baja)
        e = item.baja->estado;
    else if (item.resumen)
        e = item.resumen->estado;
    return e.trimmed().isEmpty() ? QStringLiteral("pendiente") : e;
}

// For ra the communication date wins over the generation date, and a date of only spaces counts as
// missing. With both blank the result is empty and shows as a dash.
QString OperacionesBajasListModel::fecha(const OperacionAnulacionItem &item)
{
    if (item.tipo != OperacionAnulacionTipo::ra)
        return item.resumen ? item.resumen->fechaReferencia : QString();
    if (!item.baja)
        return {};
    if (item.baja->fechaComunicacion && !item.baja->fechaComunicacion->trimmed().isEmpty())
        return *item.baja->fechaComunicacion;
    if (item.baja->fechaGeneracion && !item.baja->fechaGeneracion->trimmed().isEmpty())
        return *item.baja->fechaGeneracion;
    return {};
}

qint64 OperacionesBajasListModel::cantidad(const OperacionAnulacionItem &item)
{
    if (item.tipo == OperacionAnulacionTipo::ra)
        return item.baja ? item.baja->cantidadDocumentos : 0;
    return item.resumen ? item.resumen->cantidadDocumentos : 0;
}

std::optional<QString> OperacionesBajasListModel::codigoSunat(const OperacionAnulacionItem &item)
{
    if (item.tipo == OperacionAnulacionTipo::ra)
        return item.baja ? item.baja->sunatCodigo : std::nullopt;
    return item.resumen ? item.resumen->sunatCodigo : std::nullopt;
}

std::optional<QString> OperacionesBajasListModel::descripcionSunat(const OperacionAnulacionItem &item)
{
    if (item.tipo == OperacionAnulacionTipo::ra)
        return item.baja ? item.baja->sunatDescripcion : std::nullopt;
    return item.resumen ? item.resumen->sunatDescripcion : std::nullopt;
}

// The headings are built on the first call and then kept. Their order must follow Column, with an
// empty one first for Abrir.
QVariant OperacionesBajasListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList heads{QString(),
                                   QStringLiteral("Identificador"),
                                   QStringLiteral("Referencia"),
                                   QStringLiteral("Tipo"),
                                   QStringLiteral("Docs"),
                                   FacturacionSunatEstadoActual::encabezadoTabla(),
                                   QStringLiteral("Código"),
                                   QStringLiteral("Observación")};
    return operacionesEncabezadoTabla(heads, section, orientation, role);
}

QVariant OperacionesBajasListModel::cellData(const OperacionAnulacionItem &item, int column, int role) const
{
    const QWidget *context = m_context.data();
    // Answered before the column is looked at, so a row gives the same key from any column. Id 15
    // gives "baja-com-15-" and the title; without an id, 0 takes its place and only the title
    // tells such rows apart.
    if (role == ClaveRole)
        return QStringLiteral("baja-com-") + QString::number(id(item).value_or(0)) + QLatin1Char('-') + item.tituloListado();
    if (role == EstadoRole)
        return estado(item);
    // Card shares its value with TableColumns and has no case in the switch below, so it has to
    // branch off here.
    if (column == Card)
        return cardData(item, role);
    switch (column) {
    case Abrir: return operacionesTablaCeldaLeading(context, true).dato(role);
    case Identificador: return operacionesCeldaTabla(context, item.tituloListado(), 140, 600).dato(role);
    case Referencia: return operacionesCeldaTabla(context, fechaTexto(fecha(item)), 96).dato(role);
    case Tipo: return operacionesBajasCeldaTipoListado(context, item).dato(role);
    case Docs: return operacionesCeldaTabla(context, QString::number(cantidad(item)), 72).dato(role);
    // Only plain text is given here: the delegate that construir sets on this column is handed
    // EstadoRole to get the state.
    case Estado: return role == Qt::DisplayRole ? QVariant(estado(item)) : QVariant();
    case Codigo: return operacionesBajasCeldaCodigoSunat(context, item).dato(role);
    case Observacion: {
        const QString descripcion = descripcionSunat(item).value_or(QString()).trimmed();
        OperacionesCeldaTexto celda =
            operacionesCeldaTabla(context, descripcion.isEmpty() ? QString() : resumenObservacionSunat(descripcion), 220, 400);
        celda.color = KorvanTheme::of(context).scheme.onSurfaceVariant;
        return celda.dato(role);
    }
    default: return {};
    }
}

QVariant OperacionesBajasListModel::cardData(const OperacionAnulacionItem &item, int role) const
{
    const bool ra = item.tipo == OperacionAnulacionTipo::ra;
    switch (role) {
    case Qt::DisplayRole: return item.tipoListadoLabel() + QStringLiteral(" · ") + item.tituloListado();
    case ModuleDataMasterListDelegate::LeadingIconRole:
        return ra ? QStringLiteral("gavel_outlined") : QStringLiteral("summarize_outlined");
    case ModuleDataMasterListDelegate::BelowTitleRole:
        return QStringList{operacionesBajasCantidadComprobantes(cantidad(item)),
                           fechaTexto(fecha(item)) + QStringLiteral(" · ")
                               + facturacionMetaSecundariaBajaComunicacion(codigoSunat(item),
                                                                           ra ? QStringLiteral("RA") : QStringLiteral("RC"))};
    case ModuleDataMasterListDelegate::ChipsRole:
        return QVariantList{facturacionSunatChipDatos(m_context.data(), estado(item))};
    case Qt::ToolTipRole: return QStringLiteral("Ver detalle");
    default: return {};
    }
}

// ---- voucher rows

const QList<int> &OperacionesBajasComprobantesModel::cajas()
{
    static const QList<int> cajas{54, 120, 120, 180, 96, 120, 128, 220};
    return cajas;
}

// operacionesBajasClaveFila is also the key used in m_continuables, so a record id can be looked
// up in that set. Both uses have to change together.
OperacionesBajasComprobantesModel::OperacionesBajasComprobantesModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel([](const OperacionesBajaComprobante &f) { return operacionesBajasClaveFila(f); }, Card + 1,
                              defaultIdRole, parent)
    , m_context(context)
{
}

// Works out which rows can be continued, then replaces the records. If the last set was {1, 3} and
// row 3 has lost its pending RA, the new set is {1}, and that difference alone is enough to
// refresh the look of the rows.
void OperacionesBajasComprobantesModel::setFilas(QList<OperacionesBajaComprobante> filas,
                                                 const PuedeContinuar &puedeContinuar)
{
    QSet<qint64> continuables;
    continuables.reserve(filas.size());
    // This has to run before filas is moved into setRecords. Without a callback, eligibility alone
    // decides.
    for (const OperacionesBajaComprobante &fila : filas)
        if (puedeContinuar ? puedeContinuar(fila) : fila.elegible)
            continuables.insert(operacionesBajasClaveFila(fila));
    const bool cambio = continuables != m_continuables;
    // Stored ahead of setRecords, so a view that reads cells while the records are being replaced
    // already gets the new answers.
    m_continuables = std::move(continuables);
    setRecords(std::move(filas));
    // A row whose record stayed the same may still have gained or lost its pending RA.
    if (cambio)
        rowsLookChanged();
}

bool OperacionesBajasComprobantesModel::puedeContinuar(int row) const
{
    return row >= 0 && row < rowCount() && m_continuables.contains(recordIdAt(row));
}

QString OperacionesBajasComprobantesModel::clienteTabla(const SunatDocumento &d)
{
    // Each candidate is trimmed before the test, so a name of only spaces is passed over:
    // nombreComercial " " and razonSocial " ABC " give "ABC".
    for (const QString &t : {d.cliente.nombreComercial.value_or(QString()), d.cliente.razonSocial, d.cliente.numDoc}) {
        const QString limpio = t.trimmed();
        if (!limpio.isEmpty())
            return limpio;
    }
    return QStringLiteral("—");
}

QString OperacionesBajasComprobantesModel::iconoTipo(const std::optional<FactDocumentType> &tipo)
{
    if (!tipo)
        return QStringLiteral("receipt_long_outlined");
    switch (*tipo) {
    case FactDocumentType::factura: return QStringLiteral("description_outlined");
    case FactDocumentType::boleta: return QStringLiteral("receipt_outlined");
    case FactDocumentType::notaCredito: return QStringLiteral("edit_note_outlined");
    case FactDocumentType::notaDebito: return QStringLiteral("note_add_outlined");
    default: return QStringLiteral("receipt_long_outlined");
    }
}

// The caption tested here is the one TitleMetaRole puts beside the amount. It and the two void
// checks keep the note off rows whose state already tells why they are not eligible.
bool OperacionesBajasComprobantesModel::mostrarMotivoNoElegible(const OperacionesBajaComprobante &fila)
{
    const SunatDocumento &d = fila.documento;
    return !fila.elegible && !facturacionEtiquetaMontoAnulacion(d.sunatStatus) &&
           !OperacionesBajaReglas::anulacionEnProceso(d) && !OperacionesBajaReglas::estaAnulado(d) &&
           fila.motivoNoElegible.has_value();
}

QVariant OperacionesBajasComprobantesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList heads{QString(),
                                   QStringLiteral("Número"),
                                   QStringLiteral("Tipo"),
                                   QStringLiteral("Cliente"),
                                   QStringLiteral("Emisión"),
                                   QStringLiteral("Total"),
                                   FacturacionSunatEstadoActual::encabezadoTabla(),
                                   QStringLiteral("Elegibilidad")};
    return operacionesEncabezadoTabla(heads, section, orientation, role);
}

QVariant OperacionesBajasComprobantesModel::cellData(const OperacionesBajaComprobante &fila, int column, int role) const
{
    const QWidget *context = m_context.data();
    const SunatDocumento &d = fila.documento;
    // These three roles hold for the whole row and so come before the column checks.
    // PuedeContinuarRole reads the stored set and does not run the callback again.
    if (role == ClaveRole)
        return QStringLiteral("baja-cpe-") + OperacionesBajaReglas::claveAviso(d);
    if (role == EstadoRole)
        return d.sunatStatus;
    if (role == PuedeContinuarRole)
        return m_continuables.contains(operacionesBajasClaveFila(fila));
    if (column == Card)
        return cardData(fila, role);
    switch (column) {
    case Abrir:
        // The set decides the flag, while fila.elegible picks the wording. A row that is not
        // eligible but has a pending RA gets "Continuar RA" with the flag true; one that cannot be
        // continued gets the same text with the flag false.
        return operacionesTablaCeldaLeading(context, m_continuables.contains(operacionesBajasClaveFila(fila)),
                                            fila.elegible ? QStringLiteral("Dar de baja") : QStringLiteral("Continuar RA"))
            .dato(role);
    case Numero: return operacionesCeldaTabla(context, d.numeroCompleto, 120, 600).dato(role);
    case Tipo:
        return operacionesCeldaTabla(context, d.tipoDocumento ? d.tipoDocumento->etiqueta() : QString(), 120).dato(role);
    case Cliente: return operacionesCeldaTabla(context, clienteTabla(d), 180).dato(role);
    case Emision: return operacionesCeldaTabla(context, fechaTexto(d.fechaEmision), 96).dato(role);
    case Total: return operacionesCeldaTabla(context, formatAppCurrency(d.totales.total, d.moneda), 120).dato(role);
    case Estado: return role == Qt::DisplayRole ? QVariant(d.sunatStatus) : QVariant();
    case Elegibilidad: return operacionesBajasCeldaElegibilidad(context, fila).dato(role);
    default: return {};
    }
}

QVariant OperacionesBajasComprobantesModel::cardData(const OperacionesBajaComprobante &fila, int role) const
{
    const SunatDocumento &d = fila.documento;
    switch (role) {
    case Qt::DisplayRole:
        return (d.tipoDocumento ? d.tipoDocumento->etiqueta() : QStringLiteral("—")) + QStringLiteral(" · ")
            + d.numeroCompleto;
    case ModuleDataMasterListDelegate::LeadingIconRole: return iconoTipo(d.tipoDocumento);
    case ModuleDataMasterListDelegate::TitleMetaRole: {
        // A total not above Decimal() shows a dash on the card, while the Total column of the
        // table formats it whatever its value. The void caption, if there is one, follows either
        // of them.
        const QString monto = d.totales.total > Decimal() ? formatAppCurrency(d.totales.total, d.moneda) : QStringLiteral("—");
        const std::optional<QString> leyenda = facturacionEtiquetaMontoAnulacion(d.sunatStatus);
        return leyenda ? monto + QStringLiteral(" · ") + *leyenda : monto;
    }
    case ModuleDataMasterListDelegate::BelowTitleRole: {
        const QString cliente = d.cliente.displayNameTabla().trimmed();
        return QStringList{(cliente.isEmpty() ? QStringLiteral("—") : cliente) + QStringLiteral(" · ")
                           + fechaTexto(d.fechaEmision)};
    }
    case ModuleDataMasterListDelegate::ChipsRole: {
        QVariantList chips{facturacionSunatChipDatos(m_context.data(), d.sunatStatus)};
        if (fila.canal == OperacionesBajaCanal::ra)
            chips.append(chip(QStringLiteral("RA"), QStringLiteral("gavel_outlined"), kColorRa));
        else if (fila.canal == OperacionesBajaCanal::rc)
            chips.append(chip(QStringLiteral("RC"), QStringLiteral("summarize_outlined"), kColorRc));
        return chips;
    }
    // An empty string means no note. Notes make some cards taller than others, so the voucher
    // section cannot use uniform card sizes.
    case ModuleDataMasterListDelegate::NoteRole:
        return mostrarMotivoNoElegible(fila) ? motivoElegibilidadTabla(fila) : QString();
    default: return {};
    }
}
