// The shipper-guide form filled from an issued guide that is being corrected.
#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"
#include "features/modules/facturacion/guias/domain/guia_ubigeo_helpers.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

// Blank text counts as present, so arribaOEnvio stops at an empty string at the top and does not
// look inside `envio`.
bool presenteCorreccion(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// A group that is missing or no map counts as empty.
QJsonObject grupo(const QJsonObject &m, const char *clave)
{
    const QJsonValue v = m.value(QLatin1String(clave));
    return v.isObject() ? v.toObject() : QJsonObject();
}

// The value at the top, else inside `envio`.
QJsonValue arribaOEnvio(const QJsonObject &registro, const char *clave)
{
    const QJsonValue arriba = registro.value(QLatin1String(clave));
    if (presenteCorreccion(arriba))
        return arriba;
    return grupo(registro, "envio").value(QLatin1String(clave));
}

// A value that yields no text becomes an empty string, so callers need only test for emptiness.
QString textoDe(const QJsonValue &v)
{
    return guia_datos::texto(v).value_or(QString());
}

// A date written as a date or as a date-time; a moment with its zone is
// read as Lima's day.
std::optional<QDate> fechaCorreccion(const QJsonValue &v)
{
    return fechaDeIso(textoDe(v));
}

// The carrier's MTC registration: `nro_mtc`, else `mtc`.
QString mtcDeTransportista(const QJsonObject &t)
{
    const QString nro = textoDe(t.value(QStringLiteral("nro_mtc"))).trimmed();
    return nro.isEmpty() ? textoDe(t.value(QStringLiteral("mtc"))).trimmed() : nro;
}

} // namespace

// Gives the detail if it can be read, else the row the correction started from. Without a remote
// reader the row is returned as it is, which may be none. The entry is taken by value, so it
// outlives the wait.
QCoro::Task<std::optional<QJsonObject>> guiaFetchDetalleCorreccion(GuiaCorreccionEntrada correccion)
{
    const std::optional<QJsonObject> fila = correccion.inicial;
    if (!correccion.detalleRemoto)
        co_return fila;
    AsyncResult<QJsonObject> detalle = *correccion.detalleRemoto;
    std::exception_ptr fallo;
    std::optional<QJsonObject> leido;
    try {
        leido = co_await detalle;
    } catch (const CancelledException &) {
        // A cancelled read is not a failed one: falling back to the row would let the caller carry
        // on with work that was stopped.
        throw;
    } catch (...) {
        fallo = std::current_exception();
    }
    if (leido)
        co_return leido;
    // The row stands in for a detail that could not be read.
    if (fila)
        co_return fila;
    // Reached only after a failed read with no row, so `fallo` is set here.
    std::rethrow_exception(fallo);
}

QCoro::Task<std::optional<QJsonObject>> GuiaRemitenteEmitirSheetState::fetchDetalleCorreccion()
{
    return guiaFetchDetalleCorreccion(m_correccion);
}

QCoro::Task<void> GuiaRemitenteEmitirSheetState::hydrateCorreccion(QJsonObject registro)
{
    if (!m_activo)
        co_return;
    QCoro::Task<void> aplicando = aplicarCorreccionInicial(std::move(registro));
    co_await std::move(aplicando);
}

// Copies the record into the form in the numbered order, which matters: the motive decides the
// consignee preset and the buyer, and the mode and indicators decide whether the carrier is read.
// Many fields keep the form's value when the record has none, while others take a default. Each
// wait is followed by a check that this filling is still the current one.
QCoro::Task<void> GuiaRemitenteEmitirSheetState::aplicarCorreccionInicial(QJsonObject r)
{
    if (!m_activo)
        co_return;
    const AliveGuard alive(this);
    const int gen = m_generacion;
    // `alive` is tested before any member is touched, since the form may be destroyed during a
    // wait. The generation is the one at the start, not the one at the time of the check.
    const auto activo = [&alive, this, gen] { return alive && sigueActivo(gen); };

    // 1. series
    const QString serieLeida = textoDe(r.value(QStringLiteral("serie"))).trimmed();
    if (!serieLeida.isEmpty()) {
        serie = serieLeida;
        // The record's series may not be among those offered, so it is added once to keep the
        // selected value in the list.
        if (!series.contains(serieLeida))
            series << serieLeida;
    }
    // 2-4. dates
    if (const std::optional<QDate> d = fechaCorreccion(r.value(QStringLiteral("fecha_emision"))))
        fechaEmision = *d;
    const std::optional<QDate> traslado = fechaCorreccion(arribaOEnvio(r, "fecha_traslado"));
    if (traslado)
        fechaTraslado = *traslado;
    // The delivery date falls back to the transfer date read from the record, not to the one
    // already in the form. With neither in the record, the form's date stays.
    if (const std::optional<QDate> entrega = fechaCorreccion(arribaOEnvio(r, "fecha_entrega_bienes")))
        fechaEntregaBienes = *entrega;
    else if (traslado)
        fechaEntregaBienes = *traslado;
    // 5-6. motive (no preset runs) and mode
    QString cod = textoDe(arribaOEnvio(r, "cod_traslado")).trimmed();
    if (cod.isEmpty())
        cod = QStringLiteral("01");
    // "4" becomes "04" and a blank motive "01", because the comparisons below use two-digit codes.
    motivo = cod.rightJustified(2, QLatin1Char('0'));
    const QString mod = textoDe(arribaOEnvio(r, "mod_traslado")).trimmed();
    // The default "02" also means that the carrier block below is skipped, as it needs "01".
    modo = mod.isEmpty() ? QStringLiteral("02") : mod;
    // 7. consignee
    const QJsonObject det = grupo(r, "destinatario_detalle");
    const QString docArriba = textoDe(r.value(QStringLiteral("destinatario_doc"))).trimmed();
    QString tipo = textoDe(det.value(QStringLiteral("tipo_doc"))).trimmed();
    // Without a type of its own, the document's length decides: 11 characters give "6", any other
    // length "1". The length is that of the top-level document, even if the detail has its own
    // number.
    if (tipo.isEmpty())
        tipo = docArriba.size() == 11 ? QStringLiteral("6") : QStringLiteral("1");
    QString numero = textoDe(det.value(QStringLiteral("num_doc"))).trimmed();
    if (numero.isEmpty())
        numero = docArriba;
    // Starts from the form's current name, which stays if the record has none. A text or number at
    // the top wins over the detail's `razon_social`, even when it is blank.
    QString nombre = destinatario().nombre();
    const QJsonValue nombreArriba = r.value(QStringLiteral("destinatario"));
    if (nombreArriba.isString() || nombreArriba.isDouble())
        nombre = textoDe(nombreArriba);
    else if (presenteCorreccion(det.value(QStringLiteral("razon_social"))))
        nombre = textoDe(det.value(QStringLiteral("razon_social")));
    destinatario().aplicarValores(tipo, numero, nombre, numero.size() == 11);
    // 8. the company itself for motives 02 and 04
    if ((motivo == QLatin1String("02") || motivo == QLatin1String("04")) && activo()) {
        const QString ruc = empresaRuc.trimmed();
        // When the consignee already carries the company's RUC the preset is not applied, so the
        // name from the record stays.
        if (ruc.size() == 11 && numero != ruc)
            aplicarPresetDestinatarioEmisor();
    }
    // 9. buyer
    const QJsonValue comp = r.value(QStringLiteral("comprador"));
    // A buyer in the record is ignored when the motive does not allow a separate one, so the
    // motive must be set before this.
    if (comp.isObject() && GuiaRemisionCatalogo::permiteCompradorDistinto(motivo) && activo()) {
        const QJsonObject c = comp.toObject();
        compradorActivo = true;
        QString ct = textoDe(c.value(QStringLiteral("tipo_doc"))).trimmed();
        if (ct.isEmpty())
            ct = QStringLiteral("6");
        comprador().aplicarValores(ct, textoDe(c.value(QStringLiteral("num_doc"))).trimmed(),
                                   textoDe(c.value(QStringLiteral("razon_social"))).trimmed(), true);
    }
    // 10-12. weight and packages
    const QJsonValue pesoLeido = arribaOEnvio(r, "peso_total");
    // A decimal comma becomes a point: "12,5" is stored as "12.5".
    if (presenteCorreccion(pesoLeido))
        asignarTexto(peso, textoDe(pesoLeido).replace(QLatin1Char(','), QLatin1Char('.')));
    const QString und = textoDe(arribaOEnvio(r, "und_peso_total")).trimmed();
    // Set even when the record has no weight, unlike the weight itself, which then keeps the
    // form's value.
    unidadPeso = und.isEmpty() ? QStringLiteral("KGM") : und;
    const QJsonValue bultosLeidos = r.value(QStringLiteral("num_bultos"));
    if (presenteCorreccion(bultosLeidos))
        asignarTexto(bultos, textoDe(bultosLeidos));
    // 13-15. route
    const QJsonObject dirs = grupo(r, "direcciones");
    const QJsonObject partida = grupo(dirs, "partida");
    const QJsonObject llegada = grupo(dirs, "llegada");
    // Blank text in the group falls back to the flat key, whereas arribaOEnvio falls back only on
    // a missing or null value.
    const auto deGrupoOArriba = [&r](const QJsonObject &g, const char *clave, const char *respaldo) {
        const QString t = textoDe(g.value(QLatin1String(clave))).trimmed();
        return t.isEmpty() ? textoDe(r.value(QLatin1String(respaldo))).trimmed() : t;
    };
    // Both addresses are assigned even when empty, which clears the form's text; the arrival RUC
    // and branch code below replace it only when the record has them.
    asignarTexto(partidaDireccion, deGrupoOArriba(partida, "direccion", "punto_partida"));
    asignarTexto(llegadaDireccion, deGrupoOArriba(llegada, "direccion", "punto_llegada"));
    const QString rucLlegada = deGrupoOArriba(llegada, "ruc", "llegada_ruc");
    const QString localLlegada = deGrupoOArriba(llegada, "cod_local", "llegada_cod_local");
    if (!rucLlegada.isEmpty())
        asignarTexto(llegadaRuc, rucLlegada);
    if (!localLlegada.isEmpty())
        asignarTexto(llegadaCodLocal, localLlegada);
    const QString ubiPartida = deGrupoOArriba(partida, "ubigeo", "partida_ubigeo");
    const QString ubiLlegada = deGrupoOArriba(llegada, "ubigeo", "llegada_ubigeo");
    // First pass departure, second pass arrival, one look-up after the other. The addresses must
    // already be in the form, because each look-up reads its own from there.
    for (int punto = 0; punto < 2; ++punto) {
        const bool esPartida = punto == 0;
        const QString codigo = esPartida ? ubiPartida : ubiLlegada;
        // A code that is not six characters long is not used at all, and that point keeps the
        // form's place.
        if (!m_deps.ubigeos || codigo.size() != 6)
            continue;
        const QString direccion = esPartida ? partidaDireccion : llegadaDireccion;
        const std::function<QCoro::Task<std::optional<GuiaUbigeoResultado>>()> buscando = [this, codigo, direccion] {
            return guiaUbigeoFromCodigo(*m_deps.ubigeos, codigo, direccion);
        };
        const OperationOutcome<std::optional<GuiaUbigeoResultado>> buscado =
            co_await runOperation<std::optional<GuiaUbigeoResultado>>(alive, {}, buscando);
        // The form may have gone or started another filling during the look-up, so nothing may be
        // written after this point. The remaining steps are dropped, the change signal included.
        if (buscado.stopped() || !activo())
            co_return;
        // A failed look-up leaves the place to the route step.
        const std::optional<GuiaUbigeoResultado> resultado = buscado.done() ? *buscado.value : std::nullopt;
        // A match sets both the pick and its code. Otherwise only the record's code is kept, so it
        // is not lost, and the pick stays as it was.
        if (resultado) {
            (esPartida ? partidaPick : llegadaPick) = resultado->pick;
            (esPartida ? partidaUbigeo : llegadaUbigeo) = resultado->codigo;
        } else {
            (esPartida ? partidaUbigeo : llegadaUbigeo) = codigo;
        }
    }
    // 16. goods
    const QJsonValue items = r.value(QStringLiteral("items"));
    // A missing or empty list leaves the form's present lines untouched.
    if (items.isArray() && !items.toArray().isEmpty() && activo()) {
        // New lines first, then the old ones go to the removed ones: keys stay unique.
        const int antes = lineas.count();
        for (const QJsonValue &v : items.toArray()) {
            if (!activo())
                co_return;
            if (!v.isObject())
                continue;
            const QJsonObject item = v.toObject();
            lineas.agregarLinea();
            // The new line is the last one, after the old lines that are still there.
            const int i = lineas.count() - 1;
            lineas.setDescripcion(i, textoDe(item.value(QStringLiteral("descripcion"))));
            const QJsonValue cant = item.value(QStringLiteral("cantidad"));
            // A missing quantity becomes "1", but a blank one that is present stays blank.
            lineas.setCantidad(i, presenteCorreccion(cant) ? textoDe(cant).replace(QLatin1Char(','), QLatin1Char('.'))
                                                           : QStringLiteral("1"));
            const QString unidad = textoDe(item.value(QStringLiteral("unidad"))).trimmed();
            if (!unidad.isEmpty())
                lineas.setUnidad(i, unidad);
        }
        // If no entry was an object, one fresh line is added, so that removing the old ones does
        // not leave the form without lines.
        if (lineas.count() == antes)
            lineas.agregarLinea();
        // Removal is at index 0 each time because the rest shift down. With 2 old lines and 3 new
        // ones, two removals leave exactly the 3 new.
        for (int i = 0; i < antes; ++i)
            lineas.quitarLinea(0);
    }
    // 17. observation
    const QString obs = textoDe(r.value(QStringLiteral("observacion")));
    if (!obs.isEmpty())
        asignarTexto(observacion, obs);
    // 18. indicators
    const QJsonValue ind = r.value(QStringLiteral("indicadores"));
    // This indicator excludes the rest: the transport data is cleared, the other two indicators
    // are not read, and `publico` below becomes false, so the record's carrier, vehicle and driver
    // are not brought back.
    if (GuiaRemisionIndicadores::contieneM1L(ind)) {
        indicadorM1L = true;
        logistica.clear();
        logisticaManual.clear();
    } else if (ind.isArray()) {
        // Matches a part of the text, so an indicator with a prefix before the name still counts.
        const auto alguno = [&ind](const char *parte) {
            for (const QJsonValue &v : ind.toArray())
                if (textoDe(v).contains(QLatin1String(parte)))
                    return true;
            return false;
        };
        // Both marks are assigned whenever there is a list, so an indicator absent from it is
        // switched off.
        indicadorTransbordo = alguno("TransbordoProgramado");
        indicadorRetornoEnvases = alguno("RetornoVehiculoEnvase");
    }
    // 19-21. carrier, its vehicle and driver
    const bool publico = modo == QLatin1String("01") && !indicadorM1L;
    const QJsonObject transp = grupo(r, "transportista");
    // An empty or missing carrier group leaves the form's carrier fields alone; once there is one,
    // its blank values overwrite them.
    if (publico && !transp.isEmpty()) {
        const QString tt = textoDe(transp.value(QStringLiteral("tipo_doc"))).trimmed();
        transpTipoDoc = tt.isEmpty() ? QStringLiteral("6") : tt;
        asignarTexto(transpRuc, textoDe(transp.value(QStringLiteral("num_doc"))));
        asignarTexto(transpRazon, textoDe(transp.value(QStringLiteral("razon_social"))));
        asignarTexto(transpMtc, mtcDeTransportista(transp));
    }
    const QJsonValue vehiculo = r.value(QStringLiteral("vehiculo"));
    if (publico && vehiculo.isObject() && activo())
        logisticaManual.hydrateVehiculoFromGuia(vehiculo.toObject());
    if (publico && activo()) {
        // The driver may come as one object or as a list, of which only the first entry is used.
        // With an empty list, or a first entry that is no object, the four fields stay as they
        // are.
        const QJsonValue cond = r.value(QStringLiteral("conductor"));
        std::optional<QJsonObject> conductor;
        if (cond.isObject())
            conductor = cond.toObject();
        else if (cond.isArray() && !cond.toArray().isEmpty() && cond.toArray().first().isObject())
            conductor = cond.toArray().first().toObject();
        if (conductor) {
            asignarTexto(logisticaManual.dni, textoDe(conductor->value(QStringLiteral("num_doc"))));
            asignarTexto(logisticaManual.nombres, textoDe(conductor->value(QStringLiteral("nombres"))));
            asignarTexto(logisticaManual.apellidos, textoDe(conductor->value(QStringLiteral("apellidos"))));
            asignarTexto(logisticaManual.licencia, textoDe(conductor->value(QStringLiteral("licencia"))));
        }
    }
    // 22. shown
    if (!activo())
        co_return;
    // Sent only after the record's fields are in, so listeners to this signal do not see a
    // half-filled form.
    emit changed();
    // 23. the purchase arrival from the company's branch
    if (motivo == QLatin1String("02") && activo()) {
        // The argument tells whether the record itself lacked an arrival branch code; the form's
        // field may hold an older one, so it is not the one tested.
        QCoro::Task<void> completando = autocompletarLlegadaMotivoCompra(localLlegada.isEmpty());
        co_await std::move(completando);
    }
}
