/*
 * Turns the JSON of one issued guide into a title, a file name and the ordered sections of a
 * detail view. `guiaDetalleVista` first settles whether the guide is a carrier's, and that flag
 * then decides which sections and rows appear. Values come either straight from the JSON through
 * the small helpers or from the `guiaEmitida…` readers. Core rows stay with a dash when empty,
 * while optional ones are dropped.
 */
#include "features/modules/facturacion/guias/domain/guia_detalle_secciones.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"

#include <QJsonArray>

namespace {

// Both what is shown for a missing value and what reader results are compared with to drop a row.
// A row is left out only if the reader returns exactly this text.
const QString kGuionDetalle = QStringLiteral("—");

// Trims, so that the `isEmpty()` tests on its result treat blank text as missing.
QString textoDetalle(const QJsonValue &v)
{
    return json::text(v).trimmed();
}

QString oGuion(const QString &s)
{
    return s.trimmed().isEmpty() ? kGuionDetalle : s.trimmed();
}

// A route point: the address under `direcciones`, else the flat key.
QString puntoRuta(const QJsonObject &guia, const char *punto, const char *plano)
{
    // A blank nested address does not win: the flat key is tried next, and the dash comes only
    // when that is blank as well.
    const QJsonObject dir = json::object(json::object(guia.value(QLatin1String("direcciones"))).value(QLatin1String(punto)));
    if (const QString d = textoDetalle(dir.value(QLatin1String("direccion"))); !d.isEmpty())
        return d;
    return oGuion(textoDetalle(guia.value(QLatin1String(plano))));
}

// Returns empty text instead of the dash, and has no flat key to fall back on; the caller tests
// for empty and skips the row.
QString ubigeoRuta(const QJsonObject &guia, const char *punto)
{
    const QJsonObject dir = json::object(json::object(guia.value(QLatin1String("direcciones"))).value(QLatin1String(punto)));
    return textoDetalle(dir.value(QLatin1String("ubigeo")));
}

} // namespace

QString guiaDetalleTitulo(const QJsonObject &guia)
{
    if (const QString n = textoDetalle(guia.value(QLatin1String("numero_completo"))); !n.isEmpty())
        return n;
    return guiaEmitidaEsTransportista(guia) ? QStringLiteral("Guía transportista") : QStringLiteral("Guía de remisión");
}

// Falls back to the id when the number is blank, so id 42 gives "guia-42". No extension is added
// here.
QString guiaArchivoNombre(const QJsonObject &guia, qint64 id)
{
    if (const QString n = textoDetalle(guia.value(QLatin1String("numero_completo"))); !n.isEmpty())
        return n;
    return QStringLiteral("guia-") + QString::number(id);
}

// Sections come out in the order they are appended. `fechaDe` formats the dates and must point to
// a real function, since it is called without a check whenever a date has text.
GuiaDetalleVista guiaDetalleVista(const QJsonObject &g, QString (*fechaDe)(const QString &))
{
    GuiaDetalleVista v;
    const bool grt = guiaEmitidaEsTransportista(g);
    v.comprobante = guiaEmitidaTieneArchivo(g, QStringLiteral("pdf")) || guiaEmitidaTieneArchivo(g, QStringLiteral("xml"));
    // Blank dates become the dash here, so `fechaDe` only ever gets trimmed, non-empty text.
    const auto fecha = [fechaDe](const QString &raw) {
        const QString t = raw.trimmed();
        return t.isEmpty() ? kGuionDetalle : fechaDe(t);
    };

    GuiaDetalleSeccion id{QStringLiteral("Identificación"), QStringLiteral("tag_outlined"), {}};
    id.filas.append({QStringLiteral("Número"), oGuion(textoDetalle(g.value(QLatin1String("numero_completo")))), true});
    id.filas.append({QStringLiteral("Tipo"), grt ? QStringLiteral("GRT Transportista") : QStringLiteral("GR Remitente")});
    if (const QString serie = textoDetalle(g.value(QLatin1String("serie"))); !serie.isEmpty())
        id.filas.append({QStringLiteral("Serie"), serie});
    v.secciones.append(id);

    GuiaDetalleSeccion fechas{QStringLiteral("Fechas"), QStringLiteral("event_outlined"), {}};
    fechas.filas.append({QStringLiteral("Emisión"), fecha(textoDetalle(g.value(QLatin1String("fecha_emision"))))});
    fechas.filas.append({QStringLiteral("Inicio de traslado"), fecha(guiaEmitidaFechaTrasladoRaw(g).value_or(QString()))});
    v.secciones.append(fechas);

    // Only a carrier's guide names its issuer and the shipper in sections of their own.
    if (grt) {
        v.secciones.append({QStringLiteral("Transportista emisor"), QStringLiteral("local_shipping_outlined"),
                            {{QStringLiteral("Emisor"), guiaEmitidaEmisorGrtLabel(g), true, true}}});
        v.secciones.append({QStringLiteral("Remitente"), QStringLiteral("business_outlined"),
                            {{QStringLiteral("RUC / documento"), guiaEmitidaRemitenteDoc(g)},
                             {QStringLiteral("Razón social"), guiaEmitidaRemitenteLabel(g), false, true}}});
    }

    GuiaDetalleSeccion traslado{QStringLiteral("Traslado"), QStringLiteral("local_shipping_outlined"), {}};
    if (!grt)
        traslado.filas.append({QStringLiteral("Motivo"), guiaEmitidaMotivoTrasladoLabel(g)});
    traslado.filas.append({QStringLiteral("Modalidad"), guiaEmitidaModalidadLabel(g)});
    traslado.filas.append({QStringLiteral("Peso total"), guiaEmitidaPesoTexto(g)});
    // The package count, like the reason above, belongs to the shipper's guide only, and its row
    // needs a value to appear.
    if (!grt) {
        if (const std::optional<QString> bultos = json::optText(g.value(QLatin1String("num_bultos"))))
            traslado.filas.append({QStringLiteral("Bultos"), bultos->trimmed()});
    }
    // `puntoRuta` falls back to the dash, so both route points keep their row; the ubigeo rows
    // appear only when there is one.
    traslado.filas.append({QStringLiteral("Punto de partida"), puntoRuta(g, "partida", "punto_partida"), false, true});
    if (const QString u = ubigeoRuta(g, "partida"); !u.isEmpty())
        traslado.filas.append({QStringLiteral("Ubigeo partida"), u});
    traslado.filas.append({QStringLiteral("Punto de llegada"), puntoRuta(g, "llegada", "punto_llegada"), false, true});
    if (const QString u = ubigeoRuta(g, "llegada"); !u.isEmpty())
        traslado.filas.append({QStringLiteral("Ubigeo llegada"), u});
    v.secciones.append(traslado);

    v.secciones.append({QStringLiteral("Destinatario"), QStringLiteral("person_outline"),
                        {{QStringLiteral("RUC / documento"), guiaEmitidaDestinatarioDoc(g)},
                         {QStringLiteral("Razón social"), oGuion(textoDetalle(g.value(QLatin1String("destinatario")))),
                          false, true}}});

    GuiaDetalleSeccion transporte{grt ? QStringLiteral("Transporte") : QStringLiteral("Logística"),
                                  QStringLiteral("airport_shuttle_outlined"),
                                  {}};
    // Writes into `transporte` by reference, so its calls must come before the section is
    // appended: the list stores a copy, and rows added later would be lost.
    const auto siHay = [&transporte](const QString &label, const QString &valor, bool multi) {
        if (valor != kGuionDetalle)
            transporte.filas.append({label, valor, false, multi});
    };
    // Skipped for a carrier's guide, where the carrier is already shown as the issuer.
    if (!grt)
        siHay(QStringLiteral("Transportista"), guiaEmitidaTransportista(g), true);
    siHay(QStringLiteral("Placas"), guiaEmitidaPlacas(g), false);
    siHay(QStringLiteral("Conductor(es)"), guiaEmitidaConductores(g), true);
    // With no carrier, plates or drivers to show, the whole section is dropped instead of standing
    // empty.
    if (!transporte.filas.isEmpty())
        v.secciones.append(transporte);

    // Extras of a carrier's guide, each shown only with content: three compare their text with the
    // dash, while subcontracting asks its own yes-or-no reader first.
    if (grt) {
        if (const QString ref = guiaEmitidaDocRelacionado(g); ref != kGuionDetalle)
            v.secciones.append({QStringLiteral("Documento relacionado"), QStringLiteral("link_outlined"),
                                {{QStringLiteral("Referencia"), ref, false, true}}});
        if (guiaEmitidaTieneSubcontratacion(g))
            v.secciones.append({QStringLiteral("Subcontratación"), QStringLiteral("handshake_outlined"),
                                {{QStringLiteral("Subcontratador"), guiaEmitidaSubcontratadorLabel(g), false, true}}});
        if (const QString p = guiaEmitidaPagadorFleteResumen(g); p != kGuionDetalle)
            v.secciones.append({QStringLiteral("Pagador del flete"), QStringLiteral("payments_outlined"),
                                {{QStringLiteral("Pagador"), p, false, true}}});
        if (const QString i = guiaEmitidaIndicadoresResumen(g); i != kGuionDetalle)
            v.secciones.append({QStringLiteral("Indicadores"), QStringLiteral("flag_outlined"),
                                {{QStringLiteral("SUNAT"), i, false, true}}});
    }

    const QJsonValue items = g.value(QLatin1String("items"));
    if (items.isArray() && !items.toArray().isEmpty()) {
        // The title stays empty until the loop ends, because it carries the number of goods
        // actually listed.
        GuiaDetalleSeccion bienes{QString(), QStringLiteral("inventory_2_outlined"), {}};
        int n = 0;
        for (const QJsonValue &it : items.toArray()) {
            // Entries that are not objects are skipped and not counted: an array of object, null,
            // object gives "Bienes a trasladar (2)".
            if (!it.isObject())
                continue;
            const QJsonObject o = it.toObject();
            const QString cantidad = oGuion(textoDetalle(o.value(QLatin1String("cantidad"))));
            const QString unidad = textoDetalle(o.value(QLatin1String("unidad")));
            // The last flag is false for the first good and true for later ones, so it marks where
            // a further good begins.
            bienes.filas.append({QStringLiteral("Descripción"), oGuion(textoDetalle(o.value(QLatin1String("descripcion")))),
                                 false, true, n > 0});
            // Trimming removes the space left by a missing unit: "10" with "KGM" gives "10 KGM",
            // "10" alone stays "10", and a missing quantity gives "— KGM".
            bienes.filas.append({QStringLiteral("Cantidad"), (cantidad + QLatin1Char(' ') + unidad).trimmed()});
            ++n;
        }
        bienes.titulo = QStringLiteral("Bienes a trasladar (%1)").arg(n);
        v.secciones.append(bienes);
    }

    if (const QString obs = textoDetalle(g.value(QLatin1String("observacion"))); !obs.isEmpty())
        v.secciones.append({QStringLiteral("Observaciones"), QStringLiteral("notes_outlined"),
                            {{QStringLiteral("Texto"), obs, false, true}}});

    v.correccion = guiaEmitidaPuedeEditar(g);
    return v;
}
