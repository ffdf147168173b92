/*
 * Decides which sheet a resend row opens and builds the provisional data that sheet can start
 * from. The plan checks the id and the type, then picks the destination. The two converters
 * reshape the same row, one as JSON for guides and one as an issued document, and both split its
 * number in the same way.
 */
#include "features/modules/facturacion/operaciones/domain/operaciones_reenvio_detalle.h"


SerieCorrelativo serieCorrelativoDesdeNumero(const QString &numeroCompleto)
{
    const QString numero = numeroCompleto.trimmed();
    // The last dash counts, so "T001-A-7" gives "T001-A" and "7". No dash (−1) or a leading one
    // (0) leaves the serie empty.
    const qsizetype guion = numero.lastIndexOf(QLatin1Char('-'));
    if (guion >= 1)
        return {numero.left(guion), numero.mid(guion + 1)};
    return {QString(), numero};
}

std::optional<FactDocumentType> tipoDocumentoReenvio(const OperacionReenvioPendiente &fila)
{
    if (const std::optional<FactDocumentType> t = FactDocumentType::desdeRecurso(fila.tipoRecurso, fila.tipoCodigo))
        return t;
    return FactDocumentType::desdeCodigo(fila.tipoCodigo);
}

QJsonObject guiaListadoDesdePendiente(const OperacionReenvioPendiente &fila)
{
    const SerieCorrelativo sc = serieCorrelativoDesdeNumero(fila.numeroCompleto);
    const QString tipo = fila.tipoCodigo.trimmed();
    const QString fecha = fila.fechaEmision.trimmed();
    QJsonObject g;
    // A missing id is written as JSON null, so the key is present either way. JSON numbers are
    // doubles, exact up to 2^53.
    g.insert(QStringLiteral("id"), fila.id ? QJsonValue(double(*fila.id)) : QJsonValue());
    g.insert(QStringLiteral("tipo"), tipo);
    g.insert(QStringLiteral("tipo_documento"), tipo);
    g.insert(QStringLiteral("numero_completo"), fila.numeroCompleto);
    g.insert(QStringLiteral("serie"), sc.serie);
    g.insert(QStringLiteral("correlativo"), sc.correlativo);
    g.insert(QStringLiteral("destinatario"), fila.cliente);
    // "—" stands for a missing date in the row and becomes an empty text here.
    g.insert(QStringLiteral("fecha_emision"), fecha == QStringLiteral("—") ? QString() : fecha);
    g.insert(QStringLiteral("sunat_status"), fila.sunatStatus);
    const QString codigo = fila.sunatCode.value_or(QString()).trimmed();
    // An empty code or "0" leaves the key out altogether, so a reader must allow for its absence.
    if (!codigo.isEmpty() && codigo != QLatin1String("0"))
        g.insert(QStringLiteral("sunat_code"), codigo);
    const QString descripcion = fila.sunatDescripcion.value_or(QString()).trimmed();
    if (!descripcion.isEmpty()) {
        // The description goes under both spellings of the key, with the same value.
        g.insert(QStringLiteral("sunat_description"), descripcion);
        g.insert(QStringLiteral("sunat_descripcion"), descripcion);
    }
    return g;
}

SunatDocumento documentoDesdePendiente(const OperacionReenvioPendiente &fila, FactDocumentType tipo)
{
    const SerieCorrelativo sc = serieCorrelativoDesdeNumero(fila.numeroCompleto);
    SunatDocumento d;
    // 0 stands for no id; planDetalleReenvio turns such rows down.
    d.id = fila.id.value_or(0);
    d.tipoDocumento = tipo;
    d.serie = sc.serie;
    d.correlativo = sc.correlativo;
    d.numeroCompleto = fila.numeroCompleto;
    const QString fecha = fila.fechaEmision.trimmed();
    d.fechaEmision = fecha == QStringLiteral("—") ? QString() : fecha;
    // Currency and payment form are fixed values, not read from the row.
    d.moneda = QStringLiteral("PEN");
    d.formaPago = QStringLiteral("Contado");
    d.cliente.razonSocial = fila.cliente;
    d.sunatStatus = fila.sunatStatus;
    d.sunatDescripcion = fila.sunatDescripcion;
    return d;
}

ReenvioDetallePlan planDetalleReenvio(const OperacionReenvioPendiente &fila)
{
    ReenvioDetallePlan p;
    // On either error `destino` stays `ninguno`, and `error` carries the text to show.
    if (!fila.id) {
        p.error = QStringLiteral("No se pudo identificar el documento.");
        return p;
    }
    p.tipo = tipoDocumentoReenvio(fila);
    if (!p.tipo) {
        p.error = QStringLiteral("Tipo de documento no reconocido.");
        return p;
    }
    // The row's action matters only for guides. Any other type opens the issued detail, even when
    // its action is `corregir`.
    if (*p.tipo == FactDocumentType::guiaRemision || *p.tipo == FactDocumentType::guiaTransportista)
        p.destino = fila.accion == ReenvioAccion::corregir ? ReenvioDetalleDestino::correccionGuia
                                                          : ReenvioDetalleDestino::detalleGuia;
    else
        p.destino = ReenvioDetalleDestino::detalleEmitido;
    return p;
}
