/*
 * Turns the service's JSON about daily summaries into value types and answers what can be done
 * with each summary. Fields are read through lists of alternative keys, so replies of different
 * shapes end in the same struct. A list row and its detail reply are parsed separately and then
 * merged on top of the row. Whether a summary can be sent or queried is not stored but worked out
 * from its state text and ticket, and the queue digest counts summaries through those same tests.
 */
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/operaciones/models/operacion_baja.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"

#include <QJsonArray>

std::optional<ResumenRcTipo> resumenRcTipoFromApi(const std::optional<QString> &texto)
{
    // A missing text becomes the empty string, matches neither word and gives none.
    const QString t = texto.value_or(QString()).trimmed().toLower();
    if (t == u"anulacion")
        return ResumenRcTipo::anulacion;
    if (t == u"envio")
        return ResumenRcTipo::envio;
    return std::nullopt;
}

OperacionResumen OperacionResumen::fromJson(const QJsonObject &json)
{
    using namespace operaciones_lectura;
    OperacionResumen r;
    // "id_resumen" stands in only when "id" is absent or null; any other "id" is the one read,
    // even if jsonInt can make nothing of it.
    QJsonValue id = json.value(QLatin1String("id"));
    if (id.isUndefined() || id.isNull())
        id = json.value(QLatin1String("id_resumen"));
    r.id = jsonInt(id);
    // The order matters: the send date comes last, so it serves as reference date only when no
    // other key gives a text.
    r.fechaReferencia = primerTexto(json, {"fecha_referencia", "fecha_documentos", "fecha_resumen", "fecha",
                                           "fecha_emision", "fecha_envio"})
                            .value_or(QString());
    r.cantidadDocumentos =
        primerEntero(json, {"total_documentos", "total_boletas", "cantidad_boletas", "documentos_count"}).value_or(0);
    // The default is neither accepted, rejected nor sent, so a summary with an id, no state and no
    // ticket counts as sendable.
    r.estado = primerTexto(json, {"estado_sunat", "sunat_status", "estado"}).value_or(QStringLiteral("pendiente"));
    r.ticket = primerTexto(json, {"ticket"});
    r.identifier = primerTexto(json, {"identifier"});
    r.tipo = resumenRcTipoFromApi(primerTexto(json, {"tipo", "accion"}));
    r.fechaEnvio = primerTexto(json, {"fecha_envio"});
    r.sunatDescripcion = primerTexto(json, {"descripcion_sunat", "sunat_description", "sunat_descripcion"});
    r.sunatCodigo = primerTexto(json, {"codigo_sunat", "sunat_code"});
    return r;
}

OperacionResumen OperacionResumen::fromListRow(const QJsonObject &row)
{
    using namespace operaciones_lectura;
    OperacionResumen r = fromJson(row);
    // "09" with no "tipo_documento" is what the normalisation writes for a
    // row that had no kind of its own; a raw "tipo" of "09" names no kind either.
    const bool tipoPuestoPorNormalizacion = primerTexto(row, {"tipo"}) == QStringLiteral("09")
        && !primerTexto(row, {"tipo_documento"});
    // fromJson looks at "tipo" before "accion", and "09" maps to no kind, so "accion" is read
    // again here. A row with "tipo" "09" and "accion" "anulacion" ends up as anulacion.
    if (!r.tipo && tipoPuestoPorNormalizacion)
        r.tipo = resumenRcTipoFromApi(primerTexto(row, {"accion"}));
    return r;
}

bool OperacionResumen::esRechazado() const
{
    return operacionSunatRechazada(estado);
}

bool OperacionResumen::yaDespachadoSunat() const
{
    // A ticket of blanks does not count as sent.
    return operacionSunatEnviada(estado) || (ticket && !ticket->trimmed().isEmpty());
}

// For a summary with an id that is neither accepted nor rejected, exactly one of puedeEnviar and
// puedeConsultarEstado holds, and yaDespachadoSunat decides which. Without an id both are false.
bool OperacionResumen::puedeEnviar() const
{
    return id && !operacionSunatAceptada(estado) && !operacionSunatRechazada(estado) && !yaDespachadoSunat();
}

bool OperacionResumen::puedeConsultarEstado() const
{
    return id && !operacionSunatAceptada(estado) && !operacionSunatRechazada(estado) && yaDespachadoSunat();
}

QString OperacionResumen::tituloListado() const
{
    if (const QString t = identifier.value_or(QString()).trimmed(); !t.isEmpty())
        return t;
    if (!fechaReferencia.isEmpty())
        return QStringLiteral("RC ") + fechaReferencia;
    return QStringLiteral("Resumen RC");
}

QString OperacionResumen::tipoLabel() const
{
    // A summary whose kind is unknown is also labelled "Envío".
    return tipo == ResumenRcTipo::anulacion ? QStringLiteral("Anulación") : QStringLiteral("Envío");
}

OperacionResumen OperacionResumen::copyWith(qint64 cantidadDocumentosNueva) const
{
    OperacionResumen r = *this;
    r.cantidadDocumentos = cantidadDocumentosNueva;
    return r;
}

OperacionResumen OperacionResumen::mergeListadoConDetalle(const OperacionResumen &listado,
                                                          const OperacionResumen &detalle)
{
    // The list row is the base, and an optional field of the detail replaces its value only when
    // it is set, so a sparse detail does not erase what the list knew.
    OperacionResumen r = listado;
    if (detalle.id)
        r.id = detalle.id;
    if (detalle.ticket)
        r.ticket = detalle.ticket;
    if (detalle.tipo)
        r.tipo = detalle.tipo;
    if (detalle.fechaEnvio)
        r.fechaEnvio = detalle.fechaEnvio;
    if (detalle.sunatDescripcion)
        r.sunatDescripcion = detalle.sunatDescripcion;
    if (detalle.sunatCodigo)
        r.sunatCodigo = detalle.sunatCodigo;
    if (!detalle.fechaReferencia.trimmed().isEmpty())
        r.fechaReferencia = detalle.fechaReferencia;
    if (!detalle.estado.trimmed().isEmpty())
        r.estado = detalle.estado;
    // Zero is what parsing leaves when no count was given, so it is taken as unknown: a row with
    // 12 documents and a detail with 0 stays at 12.
    if (detalle.cantidadDocumentos >= 1)
        r.cantidadDocumentos = detalle.cantidadDocumentos;
    // A blank identifier never replaces one from the list. When neither side has one the result
    // holds an empty string instead of none, which tituloListado treats alike but operator== tells
    // apart.
    if (detalle.identifier && !detalle.identifier->trimmed().isEmpty())
        r.identifier = detalle.identifier;
    else if (!listado.identifier)
        r.identifier = QString();
    return r;
}

ResumenRcDocumento ResumenRcDocumento::fromJson(const QJsonObject &json)
{
    using namespace operaciones_lectura;
    ResumenRcDocumento d;
    const QString serie = primerTexto(json, {"serie"}).value_or(QString());
    const QString correlativo = primerTexto(json, {"correlativo", "numero"}).value_or(QString());
    QString numero = primerTexto(json, {"numero_completo"}).value_or(QString()).trimmed();
    if (numero.isEmpty())
        numero = primerTexto(json, {"numero"}).value_or(QString()).trimmed();
    // The parts are joined without padding: "B001" and "27" give "B001-27".
    if (numero.isEmpty() && !serie.isEmpty() && !correlativo.isEmpty())
        numero = serie + u'-' + correlativo;
    d.numero = numero.isEmpty() ? QStringLiteral("—") : numero;
    d.id = jsonInt(json.value(QLatin1String("id"))).value_or(0);
    d.total = parseApiDecimal(json.value(QLatin1String("total")));
    d.estadoSunat = primerTexto(json, {"estado_sunat", "sunat_status"}).value_or(QStringLiteral("pendiente"));
    d.cliente = operaciones_lectura::cliente(json);
    d.clienteDocumento = operaciones_lectura::clienteDocumento(json);
    d.fechaEmision = primerTexto(json, {"fecha_emision"});
    d.moneda = primerTexto(json, {"moneda"}).value_or(QStringLiteral("PEN"));
    return d;
}

ResumenRcDetalle ResumenRcDetalle::fromJson(const QJsonObject &json)
{
    QJsonObject payload = json;
    // Up to two wrappers are peeled off, in this order: "data", only beside a true "ok", and then
    // "datos", which needs no flag. A reply with neither is read as it stands.
    if (json::isTrue(payload.value(QLatin1String("ok"))) && payload.value(QLatin1String("data")).isObject())
        payload = payload.value(QLatin1String("data")).toObject();
    if (payload.value(QLatin1String("datos")).isObject())
        payload = payload.value(QLatin1String("datos")).toObject();
    ResumenRcDetalle d;
    for (const QJsonValue &v : json::array(payload.value(QLatin1String("documentos"))))
        if (v.isObject())
            d.documentos.append(ResumenRcDocumento::fromJson(v.toObject()));
    d.resumen = OperacionResumen::fromJson(payload);
    return d;
}

OrderedJsonObject ResumenAnulacionBoleta::toJson() const
{
    return OrderedJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("motivo"), motivo},
        {QStringLiteral("tipo_documento"), QStringLiteral("03")},
    };
}

QString ResumenRcColaResumen::cuerpoVacio() const
{
    // The first text that applies wins, so with 2 rejected summaries and 5 pending boletas the
    // card speaks of the rejection.
    if (const QString m = mensaje.value_or(QString()).trimmed(); !m.isEmpty())
        return m;
    if (boletasPendientes > 0)
        return QStringLiteral("Hay %1 boleta(s) pendiente(s) de resumen diario en los últimos 7 días.")
            .arg(boletasPendientes);
    if (resumenesPorEnviar >= 1)
        return QStringLiteral("Tenés %1 resumen(es) creado(s) que aún no fueron aceptados por SUNAT.")
            .arg(resumenesPorEnviar);
    return QStringLiteral("Los resúmenes agrupan boletas del día para enviarlas a SUNAT en lote.");
}

ResumenRcColaResumen construirResumenRcCola(qint64 boletasPendientes, const QList<OperacionResumen> &resumenes)
{
    ResumenRcColaResumen cola;
    cola.boletasPendientes = boletasPendientes;
    qint64 rechazados = 0;
    for (const OperacionResumen &r : resumenes) {
        // A rejected summary counts even without an id. Accepted ones and those already sent add
        // to neither count.
        if (r.esRechazado())
            ++rechazados;
        else if (r.puedeEnviar())
            ++cola.resumenesPorEnviar;
    }
    // Without rejections the message stays none, which lets cuerpoVacio go on to the texts about
    // the counts.
    if (rechazados >= 1)
        cola.mensaje = QString::number(rechazados)
            + QStringLiteral(" resumen(es) rechazado(s) por SUNAT — revisá el detalle.");
    return cola;
}
