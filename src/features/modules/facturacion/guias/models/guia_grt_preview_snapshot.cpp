/*
 * Turns the flat JSON map of a carrier guide into the values its preview shows. fromDatos reads
 * the plain values through helpers that accept several spellings of a key, and leaves the related
 * document, the vehicles and the drivers to a function each. Those three look for the nested
 * object or array first and turn to the flat keys only when that shape is absent, so the two
 * shapes are not merged. The related document has to be worked out before the card fields, because
 * it decides whether the shipper guide gets a card of its own.
 */
#include "features/modules/facturacion/guias/models/guia_grt_preview_snapshot.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/guias/domain/guia_logistica_models.h"
#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <initializer_list>

namespace {

const QString kGuionGrt = QStringLiteral("—");

std::optional<QString> strGrt(const QJsonObject &m, std::initializer_list<const char *> claves)
{
    return json::firstTrimmedText(m, claves);
}

QString strGrtO(const QJsonObject &m, std::initializer_list<const char *> claves)
{
    return strGrt(m, claves).value_or(QString());
}

// Weights travel as numbers or as texts with a decimal comma ("30,5").
std::optional<double> toNumGrt(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    QString t = json::text(v).trimmed();
    // The C locale takes only a point as the decimal mark, so "30,5" becomes "30.5" and reads as
    // 30.5. A text with both marks, such as "1.234,5", turns into "1.234.5" and gives none.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double n = QLocale::c().toDouble(t, &ok);
    // Qt also parses "inf" and "nan" with ok set, so the result must be tested for being finite
    // too.
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

// Only a missing or null key counts as absent. An empty text or a zero is present, which matters
// where the first present key ends a search.
bool presenteGrt(const QJsonObject &m, const char *clave)
{
    const QJsonValue v = m.value(QLatin1String(clave));
    return !v.isUndefined() && !v.isNull();
}

struct DocRelacionadoGrt
{
    QString tipo;
    QString numero;
    std::optional<QString> ruc;
    std::optional<QString> descripcion;
};

std::optional<DocRelacionadoGrt> docRelacionadoGrt(const QJsonObject &d, const QString &grr, const QString &rucRemitente)
{
    const QJsonValue lista = d.value(QStringLiteral("doc_relacionado"));
    // Only the first entry is read. An empty array, or one whose first element is not an object,
    // counts as no list and falls through to the flat shipper guide number.
    if (lista.isArray() && !lista.toArray().isEmpty() && lista.toArray().first().isObject()) {
        const QJsonObject m = lista.toArray().first().toObject();
        const QString numero = json::text(m.value(QStringLiteral("numero"))).trimmed();
        // An entry without a number means no related document, not the shipper guide.
        if (numero.isEmpty())
            return std::nullopt;
        // The default "09" replaces only a missing or null code; a blank one does not get it.
        const QJsonValue tipo = m.value(QStringLiteral("tipo_codigo"));
        return DocRelacionadoGrt{tipo.isNull() || tipo.isUndefined() ? QStringLiteral("09") : json::text(tipo), numero,
                                 strGrt(m, {"ruc_emisor"}), strGrt(m, {"tipo_descripcion"})};
    }
    if (grr.isEmpty())
        return std::nullopt;
    // Without a list the shipper guide itself becomes the related document. The sender's number
    // goes along only when it has the 11 characters of a RUC, so an 8-digit DNI leaves the field
    // unset. Only the length is tested, not the digits.
    return DocRelacionadoGrt{QStringLiteral("09"), grr,
                             rucRemitente.size() == 11 ? std::optional<QString>(rucRemitente) : std::nullopt,
                             QStringLiteral("GUIA DE REMISION REMITENTE")};
}

// A "vehiculo" object decides alone: once it is there the flat keys are not read, even if it
// yields no plate and the list stays empty. A vehicle without a plate gets no slot in either
// shape.
QList<GuiaGrtPreviewVehiculoSlot> vehiculosGrt(const QJsonObject &d)
{
    QList<GuiaGrtPreviewVehiculoSlot> out;
    const QJsonValue vehiculo = d.value(QStringLiteral("vehiculo"));
    if (vehiculo.isObject()) {
        const QJsonObject v = vehiculo.toObject();
        if (const std::optional<QString> placa = strGrt(v, {"placa", "placa_principal"})) {
            out << GuiaGrtPreviewVehiculoSlot{QStringLiteral("Vehículo principal"), *placa,
                                              strGrt(v, {"nro_circulacion", "vehiculo_constancia"}),
                                              strGrt(v, {"cod_emisor"})};
        }
        const QJsonValue secundarios = v.value(QStringLiteral("secundarios"));
        if (secundarios.isArray()) {
            int k = 0;
            for (const QJsonValue &e : secundarios.toArray()) {
                // Counted before the checks, so a label keeps the entry's place in the array: if
                // the second of three has no plate, the slots read "Vehículo secundario 1" and
                // "Vehículo secundario 3".
                ++k;
                if (!e.isObject())
                    continue;
                const QJsonObject em = e.toObject();
                if (const std::optional<QString> placa = strGrt(em, {"placa", "placa_principal"})) {
                    out << GuiaGrtPreviewVehiculoSlot{QStringLiteral("Vehículo secundario %1").arg(k), *placa,
                                                      strGrt(em, {"nro_circulacion"}), strGrt(em, {"cod_emisor"})};
                }
            }
        }
        // With a main plate, a size of one means "secundarios" added nothing, so the older single
        // key cannot list a second vehicle twice. When no slot was made at all, this key is not
        // read.
        if (out.size() == 1 && presenteGrt(v, "placa_secundaria")) {
            const QJsonValue ps = v.value(QStringLiteral("placa_secundaria"));
            if (ps.isArray()) {
                int k = 0;
                for (const QJsonValue &e : ps.toArray()) {
                    // Nulls and blanks are counted as well, so the numbering follows the array
                    // here too.
                    ++k;
                    if (e.isNull())
                        continue;
                    const QString placa = json::text(e).trimmed();
                    if (!placa.isEmpty())
                        out << GuiaGrtPreviewVehiculoSlot{QStringLiteral("Vehículo secundario %1").arg(k), placa, {}, {}};
                }
            } else {
                const QString placa = json::text(ps).trimmed();
                if (!placa.isEmpty())
                    out << GuiaGrtPreviewVehiculoSlot{QStringLiteral("Vehículo secundario 1"), placa, {}, {}};
            }
        }
        return out;
    }
    // The flat shape has no issuer code, hence the empty last field in both slots. The two plates
    // are read independently, so a secondary vehicle can appear without a main one.
    if (const std::optional<QString> placa = strGrt(d, {"placa_principal", "placaPrincipal"})) {
        out << GuiaGrtPreviewVehiculoSlot{
            QStringLiteral("Vehículo principal"), *placa,
            strGrt(d, {"vehiculo_constancia", "vehiculo_tuce", "nro_circulacion_principal"}), std::nullopt};
    }
    if (const std::optional<QString> placa = strGrt(d, {"placa_secundaria", "placaSecundaria"})) {
        out << GuiaGrtPreviewVehiculoSlot{
            QStringLiteral("Vehículo secundario 1"), *placa,
            strGrt(d, {"vehiculo_secundario_constancia", "vehiculo_secundario_tuce", "nro_circulacion_secundario"}),
            std::nullopt};
    }
    return out;
}

QString oGuionGrt(const QString &t)
{
    return t.isEmpty() ? kGuionGrt : t;
}

// `rol` is only the fallback for a map without "tipo", just as "1" is for one without "tipo_doc".
// A missing document number stays empty, while missing names and licence become a dash.
std::optional<GuiaGrtPreviewConductorSlot> conductorDeMapaGrt(const QJsonObject &m, const QString &etiqueta,
                                                              const QString &rol)
{
    const QString numDoc = strGrtO(m, {"num_doc", "dni"});
    const QString nombres = strGrtO(m, {"nombres"});
    const QString apellidos = strGrtO(m, {"apellidos"});
    const QString licencia = strGrtO(m, {"licencia"});
    // A licence alone does not make a driver; a document, given names or surnames must be there.
    if (numDoc.isEmpty() && nombres.isEmpty() && apellidos.isEmpty())
        return std::nullopt;
    return GuiaGrtPreviewConductorSlot{etiqueta,
                                       strGrt(m, {"tipo"}).value_or(rol),
                                       strGrt(m, {"tipo_doc"}).value_or(QStringLiteral("1")),
                                       numDoc,
                                       oGuionGrt(nombres),
                                       oGuionGrt(apellidos),
                                       oGuionGrt(licencia)};
}

// Three sources in order: a non-empty "conductores" array, a "conductor" object, then the flat
// keys. The first one present is final, even when no usable driver comes out of it.
QList<GuiaGrtPreviewConductorSlot> conductoresGrt(const QJsonObject &d)
{
    QList<GuiaGrtPreviewConductorSlot> out;
    const QJsonValue lista = d.value(QStringLiteral("conductores"));
    if (lista.isArray() && !lista.toArray().isEmpty()) {
        int i = -1;
        for (const QJsonValue &e : lista.toArray()) {
            // Advanced before any skip, so the role depends on the place in the array. If entry 0
            // is unusable, entry 1 is still "Conductor secundario 1" and the list has no main
            // driver.
            ++i;
            if (!e.isObject())
                continue;
            const std::optional<GuiaGrtPreviewConductorSlot> slot =
                i == 0 ? conductorDeMapaGrt(e.toObject(), QStringLiteral("Conductor principal"), QStringLiteral("Principal"))
                       : conductorDeMapaGrt(e.toObject(), QStringLiteral("Conductor secundario %1").arg(i),
                                            QStringLiteral("Secundario"));
            if (slot)
                out << *slot;
        }
        return out;
    }
    const QJsonValue conductor = d.value(QStringLiteral("conductor"));
    if (conductor.isObject()) {
        if (const auto slot = conductorDeMapaGrt(conductor.toObject(), QStringLiteral("Conductor principal"),
                                                 QStringLiteral("Principal")))
            out << *slot;
        return out;
    }
    const QString dni = strGrtO(d, {"dni_conductor", "dniConductor"});
    const QString nombre = strGrtO(d, {"conductor_nombre", "conductorNombre"});
    // Either the document or the name is enough for a slot.
    if (dni.isEmpty() && nombre.isEmpty())
        return out;
    const NombreConductorPartes partes = splitNombreConductor(nombre);
    const QString licencia = strGrtO(d, {"licencia_conductor", "licenciaConductor"});
    GuiaGrtPreviewConductorSlot slot;
    slot.etiqueta = QStringLiteral("Conductor principal");
    slot.rol = QStringLiteral("Principal");
    slot.tipoDoc = QStringLiteral("1");
    slot.numDoc = dni;
    // When the split finds no given names, the whole name is shown here instead of being lost.
    slot.nombres = partes.nombres.isEmpty() ? nombre : partes.nombres;
    // Three cases: surnames that were found are used; with neither surnames nor given names a dash
    // is set; with given names alone the field stays empty.
    slot.apellidos = !partes.apellidos.isEmpty() ? partes.apellidos
                     : partes.nombres.isEmpty()  ? kGuionGrt
                                                 : QString();
    slot.licencia = oGuionGrt(licencia);
    out << slot;
    return out;
}

// The document type follows from length alone: 11 characters give "6", anything else "1". A
// participant known only by name therefore has type "1" and an empty number. None is returned only
// when both texts are empty.
std::optional<GuiaGrtPreviewParticipante> participanteGrt(const QString &ruc, const QString &nombre)
{
    if (ruc.isEmpty() && nombre.isEmpty())
        return std::nullopt;
    return GuiaGrtPreviewParticipante{ruc.size() == 11 ? QStringLiteral("6") : QStringLiteral("1"), ruc, nombre};
}

// Tonnes as the weight-unit reader reads them (so as the guide's body sends
// them); everything else is kilograms.
QString unidadPesoGrt(const QJsonObject &d)
{
    QJsonValue v = d.value(QStringLiteral("und_peso_total"));
    // Only a missing or null first key lets the second one speak; a blank "und_peso_total" still
    // hides "peso_bruto_unidad".
    if (v.isUndefined() || v.isNull())
        v = d.value(QStringLiteral("peso_bruto_unidad"));
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("KGM");
    return servicios_unidad_peso::leer(json::text(v)) == servicios_unidad_peso::UnidadPeso::toneladas
               ? QStringLiteral("TNE")
               : QStringLiteral("KGM");
}

} // namespace

GuiaGrtPreviewSnapshot GuiaGrtPreviewSnapshot::fromDatos(const QJsonObject &d, const std::optional<QString> &serie)
{
    const QString rucRemitente = strGrtO(d, {"remitente_ruc", "remitenteRuc"});
    const QString nombreRemitente = strGrtO(d, {"remitente_razon_social", "remitenteRazonSocial"});
    const QString rucDestinatario = strGrtO(d, {"destinatario_ruc", "destinatarioRuc"});
    const QString nombreDestinatario = strGrtO(d, {"destinatario_razon_social", "destinatarioRazonSocial"});
    const QString grr = strGrtO(d, {"numero_guia_remision", "numeroGuiaRemision"});
    const QString guiaTransportista =
        serie && !serie->trimmed().isEmpty() ? serie->trimmed() : strGrtO(d, {"serie"});
    // With a shipper guide number at hand, this is none only when the list's first entry is an
    // object without a number. That is the one case in which the shipper guide gets its own card
    // below.
    const std::optional<DocRelacionadoGrt> relacionado = docRelacionadoGrt(d, grr, rucRemitente);

    GuiaGrtPreviewSnapshot s;
    // The first present key decides, even if its value cannot be read: "peso_total" as "abc"
    // leaves the weight unset although "peso_ticket" holds 30.
    for (const char *clave : {"peso_total", "peso_ticket", "peso_bruto_total"}) {
        if (presenteGrt(d, clave)) {
            s.pesoTotal = toNumGrt(d.value(QLatin1String(clave)));
            break;
        }
    }
    s.unidadPeso = unidadPesoGrt(d);
    const QString partida = strGrtO(d, {"partida_direccion", "punto_partida", "puntoPartida", "origen"});
    const QString llegada = strGrtO(d, {"llegada_direccion", "punto_llegada", "puntoLlegada", "destino"});
    s.descripcionCarga = strGrt(d, {"descripcion_carga", "material_descripcion"});

    // A reference into the snapshot, so the assignments below fill `s` itself and nothing has to
    // be copied back.
    ComprobanteEmisionPreviewData &c = s.comprobante;
    const QString no = QStringLiteral("No");
    c.tipoComprobante = QStringLiteral("09");
    c.ruc = rucRemitente;
    c.razonSocial = nombreRemitente;
    c.conDetraccion = no;
    c.direccionEntrega = no;
    c.conObservaciones = no;
    c.conCredito = no;
    c.conDocumentos = QStringLiteral("Sí");
    c.tipoItem = QStringLiteral("Servicio");
    c.cantidad = 0;
    c.unidad = QStringLiteral("ZZ");
    c.descripcion = s.descripcionCarga.value_or(QString());
    c.guiaRemitente = grr;
    c.guiaTransportista = guiaTransportista;
    // A shipper guide shown as the related document is not repeated as a card.
    c.incluirGuiaRemitente = !grr.isEmpty() && !relacionado;
    c.incluirGuiaTransportista = true;
    c.formaPago = QStringLiteral("Contado");
    c.etiquetaFuente = QStringLiteral("Confirmar emisión");
    c.guiaRemitenteAlEmitir = false;
    c.guiaTransportistaAlEmitir = true;

    s.remitente = participanteGrt(rucRemitente, nombreRemitente);
    s.destinatario = participanteGrt(rucDestinatario, nombreDestinatario);
    s.fechaTraslado = strGrt(d, {"fecha_traslado", "fecha_guia_remision"});
    // An empty address is stored as none, not as an empty text; the same goes for the arrival
    // point.
    s.puntoPartida = {QStringLiteral("Punto de partida"), strGrt(d, {"partida_ubigeo"}),
                      partida.isEmpty() ? std::nullopt : std::optional<QString>(partida)};
    s.puntoLlegada = {QStringLiteral("Punto de llegada"), strGrt(d, {"llegada_ubigeo"}),
                      llegada.isEmpty() ? std::nullopt : std::optional<QString>(llegada)};
    // The four fields are filled together or not at all. The number is non-blank whenever they are
    // filled, which is what tieneDocRelacionado tests.
    if (relacionado) {
        s.docRelacionadoTipo = relacionado->tipo;
        s.docRelacionadoNumero = relacionado->numero;
        s.docRelacionadoRuc = relacionado->ruc;
        s.docRelacionadoDescripcion = relacionado->descripcion;
    }
    s.vehiculos = vehiculosGrt(d);
    s.conductores = conductoresGrt(d);
    return s;
}
