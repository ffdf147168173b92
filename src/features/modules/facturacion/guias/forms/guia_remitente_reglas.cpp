// The shipper-guide form's checks, motive and mode rules and its body.
#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"

#include "core/api/json_readers.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/number_field_rule.h"
#include "core/time/timers.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"

#include <QJsonArray>

namespace {

// Document type codes as the party fields hold them. The checks below tie "6" to an 11-character
// number and "1" to an 8-character one; "6" is also the type the carrier fields go back to when
// cleared.
const QString kRuc = QStringLiteral("6");
const QString kDni = QStringLiteral("1");

// A typed number above 0, through the amount reader.
std::optional<Decimal> positivoDe(const QString &texto)
{
    // Only the value of the reading is passed on, so a caller learns whether a usable number
    // exists but not why it doesn't, and supplies its own message.
    NumberFieldRule rule;
    rule.required = true;
    rule.range = NumberFieldRule::Range::aboveZero;
    return readMontoField(texto, rule).value;
}

} // namespace

// The output order is fixed by the ifs, not by the parameter order: transbordo, M1L, retorno, then
// vehicle and drivers. The four bools sit side by side and would swap silently, so check the order
// at the call site. With retorno and conM1l true, the list is m1l followed by retornoEnvases.
QStringList GuiaRemisionIndicadores::build(bool vehiculoConductoresTransportista, bool retorno, bool conTransbordo,
                                           bool conM1l)
{
    QStringList out;
    if (conTransbordo)
        out << transbordo;
    if (conM1l)
        out << m1l;
    if (retorno)
        out << retornoEnvases;
    if (vehiculoConductoresTransportista)
        out << vehiculoConductoresTransp;
    return out;
}

// Works by case-sensitive substring, so a longer indicator name that contains "M1L" counts as a
// match. Anything other than an array, including a null or absent value, gives false.
bool GuiaRemisionIndicadores::contieneM1L(const QJsonValue &indicadores)
{
    if (!indicadores.isArray())
        return false;
    for (const QJsonValue &v : indicadores.toArray()) {
        if (json::text(v).contains(QLatin1String("M1L")))
            return true;
    }
    return false;
}

// ---- derived ----

bool GuiaRemitenteEmitirSheetState::logisticaOpcional() const
{
    // The second half applies to motive 04 in a mode other than public transport. In public mode
    // only M1L can make this true.
    return indicadorM1L || (esTrasladoEntreEstablecimientos() && !esTransportePublico());
}

bool GuiaRemitenteEmitirSheetState::puedeUsarMotivo04() const
{
    // Two conditions: an 11-character company RUC after trimming, and at least two branch codes,
    // since departure and arrival must be different establishments.
    return empresaRuc.trimmed().size() == 11 && codigosSucursal.size() >= 2;
}

std::optional<QString> GuiaRemitenteEmitirSheetState::avisoMotivo04NoDisponible() const
{
    if (puedeUsarMotivo04())
        return std::nullopt;
    // The RUC is good at this point, so the failed condition has to be the branch count. When both
    // conditions fail, the RUC message is the one shown.
    if (empresaRuc.trimmed().size() == 11)
        return QStringLiteral("Motivo 04 (entre establecimientos) requiere al menos dos sucursales SUNAT registradas en "
                              "Empresa. SUNAT rechazará la guía si no hay un segundo local.");
    return QStringLiteral("Motivo 04 requiere el RUC de tu empresa en Empresa › Datos fiscales.");
}

QString GuiaRemitenteEmitirSheetState::codigoLocalLlegadaPorDefecto() const
{
    // "0000" wins wherever it sits in the list, and it also stands in for an empty list. With
    // codes 0002 and 0005 the result is 0002, the first one.
    if (codigosSucursal.isEmpty() || codigosSucursal.contains(QStringLiteral("0000")))
        return QStringLiteral("0000");
    return codigosSucursal.first();
}

std::optional<Decimal> GuiaRemitenteEmitirSheetState::pesoTotal() const
{
    return positivoDe(peso);
}

// ---- checks ----

std::optional<QString> GuiaRemitenteEmitirSheetState::validateWizardStep(int step) const
{
    // Returns the first problem found in the given step, or nullopt when it may be left. Steps are
    // numbered 0 to 2, and any other number passes. Most of these conditions are tested again by
    // buildPayload, so a rule changed here usually needs the same change there.
    if (step == 0) {
        if (serie.value_or(QString()).trimmed().size() != 4)
            return QStringLiteral("Configura la serie de guía en Empresa › Sucursales fiscales.");
        if (auto e = validarDestinatario())
            return e;
        if (auto e = validarComprador())
            return e;
        if (!pesoTotal())
            return QStringLiteral("Indica un peso total válido.");
        return std::nullopt;
    }
    if (step == 1) {
        // Runs before the address checks, so the user learns that motive 04 is unavailable before
        // being asked to fill in a route for it.
        if (esTrasladoEntreEstablecimientos())
            if (auto aviso = avisoMotivo04NoDisponible())
                return aviso;
        // Both the pick and its 6-character ubigeo are required at each end: a pick can be present
        // while its code is still missing.
        if (!partidaPick || !llegadaPick || partidaUbigeo.value_or(QString()).trimmed().size() != 6
            || llegadaUbigeo.value_or(QString()).trimmed().size() != 6)
            return QStringLiteral("Completá departamento, provincia y distrito de partida y llegada.");
        if (partidaDireccion.trimmed().isEmpty())
            return QStringLiteral("Indica la dirección de partida.");
        if (llegadaDireccion.trimmed().isEmpty())
            return QStringLiteral("Indica la dirección de llegada.");
        // The motive has to be tested here because validarCamposEstablecimientos doesn't look at
        // it and would reject other motives for lacking RUCs and local codes.
        if (esTrasladoEntreEstablecimientos())
            if (auto e = validarCamposEstablecimientos())
                return e;
        if (esMotivoCompra())
            if (auto e = validarLlegadaEstablecimientoCompra())
                return e;
        return std::nullopt;
    }
    if (step == 2) {
        // M1L skips the carrier, vehicle and driver checks altogether, but the goods lines are
        // still checked below.
        if (!indicadorM1L) {
            if (esTransportePublico()) {
                if (transpTipoDoc.trimmed().isEmpty() || transpRuc.trimmed().isEmpty() || transpRazon.trimmed().isEmpty())
                    return QStringLiteral("Completa los datos del transportista.");
                if (auto e = logisticaManual.validate())
                    return e;
            } else if (!logisticaOpcional()) {
                if (!logistica.idVehiculo)
                    return QStringLiteral("Seleccioná el vehículo principal.");
                if (!logistica.idConductor)
                    return QStringLiteral("Seleccioná el conductor principal.");
            }
        }
        return lineas.validar();
    }
    return std::nullopt;
}

std::optional<QString> GuiaRemitenteEmitirSheetState::validarDestinatario() const
{
    // The checks run from type to number to length to name, so the message names the first field
    // to correct. Type and number are compared trimmed.
    const PartyLookup &d = destinatario();
    const QString tipo = d.tipoDoc().trimmed();
    const QString numero = d.numero().trimmed();
    if (tipo.isEmpty())
        return QStringLiteral("Seleccioná el tipo de documento del destinatario.");
    if (numero.isEmpty())
        return QStringLiteral("Ingresá el RUC o número de documento del destinatario.");
    // Length is enforced only for types "6" and "1". Any other type passes with a number that
    // isn't blank.
    if (tipo == kRuc && numero.size() != 11)
        return QStringLiteral("El RUC del destinatario debe tener 11 dígitos.");
    if (tipo == kDni && numero.size() != 8)
        return QStringLiteral("El DNI del destinatario debe tener 8 dígitos.");
    // Once a name is present, the result is whatever the motive rule says. The returns below only
    // choose the wording for a missing name: a person's names for type "1", a company name
    // otherwise.
    if (!d.nombre().trimmed().isEmpty())
        return validarDestinatarioMotivoEmisor();
    if (tipo == kDni)
        return QStringLiteral("Ingresá los nombres y apellidos del destinatario.");
    return QStringLiteral("Ingresá la razón social del destinatario (consultá el RUC si hace falta).");
}

std::optional<QString> GuiaRemitenteEmitirSheetState::validarDestinatarioMotivoEmisor() const
{
    // Motives without this rule leave at once, which lets validarDestinatario call this for any
    // motive.
    if (!motivoExigeDestinatarioEmisor())
        return std::nullopt;
    const QString ruc = empresaRuc.trimmed();
    // With a usable company RUC, the recipient must match it in both type and number; the same
    // number under another type is refused. Without one there is nothing to compare, so the check
    // fails with a request to configure it, rather than letting the guide through.
    if (ruc.size() == 11) {
        if (destinatario().tipoDoc().trimmed() == kRuc && destinatario().numero().trimmed() == ruc)
            return std::nullopt;
        const QString nombre = esMotivoCompra() ? QStringLiteral("Compra") : QStringLiteral("traslado entre establecimientos");
        return QStringLiteral("Motivo %1: el destinatario debe ser tu empresa (RUC %2). SUNAT exige que coincida con el "
                              "remitente.")
            .arg(nombre, ruc);
    }
    const QString nombre = esMotivoCompra() ? QStringLiteral("Compra") : QStringLiteral("04");
    return QStringLiteral("Motivo %1: configura el RUC de tu empresa en Empresa › Datos fiscales.").arg(nombre);
}

std::optional<QString> GuiaRemitenteEmitirSheetState::validarComprador() const
{
    // An inactive buyer is not checked at all, whatever its fields hold. buildPayload leaves it
    // out of the body under the same flag.
    if (!compradorActivo)
        return std::nullopt;
    const PartyLookup &c = comprador();
    const QString tipo = c.tipoDoc().trimmed();
    const QString numero = c.numero().trimmed();
    if (tipo.isEmpty())
        return QStringLiteral("Seleccioná el tipo de documento del comprador.");
    if (numero.isEmpty())
        return QStringLiteral("Ingresá el RUC o número de documento del comprador.");
    if (tipo == kRuc && numero.size() != 11)
        return QStringLiteral("El RUC del comprador debe tener 11 dígitos.");
    if (tipo == kDni && numero.size() != 8)
        return QStringLiteral("El DNI del comprador debe tener 8 dígitos.");
    if (c.nombre().trimmed().isEmpty())
        return tipo == kDni ? QStringLiteral("Ingresá los nombres y apellidos del comprador.")
                            : QStringLiteral("Ingresá la razón social del comprador.");
    // Two parties are the same only when type and number both match; names play no part. Both
    // callers validate the recipient first, so this compares against filled-in values.
    if (tipo == destinatario().tipoDoc().trimmed() && numero == destinatario().numero().trimmed())
        return QStringLiteral("El comprador y el destinatario deben ser personas distintas.");
    return std::nullopt;
}

std::optional<QString> GuiaRemitenteEmitirSheetState::validarLlegadaEstablecimientoCompra() const
{
    // This check tests the motive itself, so the callers' own test is not essential, unlike with
    // validarCamposEstablecimientos.
    if (!esMotivoCompra())
        return std::nullopt;
    const QString ruc = llegadaRuc.trimmed();
    if (ruc.size() != 11 || llegadaCodLocal.trimmed().isEmpty())
        return QStringLiteral("Motivo Compra: seleccioná el establecimiento de llegada (código local SUNAT).");
    const QString empresa = empresaRuc.trimmed();
    // The comparison is made only when the company RUC is configured. Otherwise any 11-character
    // arrival RUC passes here, and it is validarDestinatarioMotivoEmisor that reports the missing
    // setup.
    if (empresa.size() == 11 && ruc != empresa)
        return QStringLiteral("Motivo Compra: la llegada debe usar el RUC de tu empresa (%1).").arg(empresa);
    return std::nullopt;
}

std::optional<QString> GuiaRemitenteEmitirSheetState::validarCamposEstablecimientos() const
{
    // Precondition: the caller has established that the motive is 04. The order of the checks
    // matters, since the later ones rely on RUCs and codes already known to be filled in.
    const QString rucP = partidaRuc.trimmed();
    const QString rucL = llegadaRuc.trimmed();
    const QString codP = partidaCodLocal.trimmed();
    const QString codL = llegadaCodLocal.trimmed();
    const QString empresa = empresaRuc.trimmed();
    if (rucP.size() != 11 || rucL.size() != 11)
        return QStringLiteral("Indica el RUC (11 dígitos) de partida y llegada.");
    // Skipped when the company RUC is not configured. When it does run and passes, both RUCs are
    // equal, so the two same-RUC checks below then apply.
    if (empresa.size() == 11 && (rucP != empresa || rucL != empresa))
        return QStringLiteral("Motivo 04: el RUC de partida y llegada debe ser el de tu empresa (%1).").arg(empresa);
    if (codP.isEmpty() || codL.isEmpty())
        return QStringLiteral("Indica el código de establecimiento de partida y llegada.");
    if (codP.size() > 5 || codL.size() > 5)
        return QStringLiteral("El código de establecimiento admite hasta 5 caracteres.");
    // A local code identifies an establishment only together with its RUC. Codes 0000 and 0000
    // under one RUC are refused, 0000 and 0001 pass, and equal codes under different RUCs pass as
    // well.
    if (rucP == rucL && codP == codL)
        return QStringLiteral("Partida y llegada deben ser establecimientos distintos (códigos locales diferentes).");
    if (rucP == rucL && codigosSucursal.size() < 2)
        return QStringLiteral("Motivo 04 requiere al menos dos establecimientos declarados en SUNAT. Registrá otra "
                              "sucursal en Empresa o elegí otro motivo de traslado.");
    // An empty list means there is nothing to check against. Past the previous check that can
    // happen only when the two RUCs differ, because equal RUCs already need two codes.
    if (!codigosSucursal.isEmpty()) {
        if (!codigosSucursal.contains(codP))
            return QStringLiteral("El código de local de partida (%1) no figura en tus sucursales SUNAT.").arg(codP);
        if (!codigosSucursal.contains(codL))
            return QStringLiteral("El código de local de llegada (%1) no figura en tus sucursales SUNAT (SUNAT puede "
                                  "rechazar con error 3370).")
                .arg(codL);
    }
    return std::nullopt;
}

std::optional<QString> GuiaRemitenteEmitirSheetState::validarTransportistaDistintoEmisor() const
{
    const QString numero = transpRuc.trimmed();
    const QString empresa = empresaRuc.trimmed();
    // Compares only when both numbers have 11 characters, so a carrier with another kind of
    // document, or a company without a RUC, passes. buildPayload calls this in public mode, after
    // confirming that the carrier fields are filled in.
    if (numero.size() == 11 && empresa.size() == 11 && numero == empresa)
        return QStringLiteral("El transportista no puede ser la misma empresa emisora (RUC %1). Usa transporte privado "
                              "si trasladas con tu propio vehículo, o indica el RUC de la empresa de transporte "
                              "contratada.")
            .arg(empresa);
    return std::nullopt;
}

// ---- body ----

GuiaRemitentePayload GuiaRemitenteEmitirSheetState::buildPayload() const
{
    // Validates first and builds second, and doesn't depend on the wizard steps having run. The
    // result carries either an error or a body: out.body is assigned only at the very end.
    GuiaRemitentePayload out;
    // Records the message and returns a copy of the result, so a failed check can return in one
    // line. Because out.body is still unset, even a failure halfway through building hands back no
    // partial body.
    const auto falla = [&out](const QString &texto) {
        out.error = texto;
        return out;
    };
    const QString serieTexto = serie.value_or(QString()).trimmed();
    if (serieTexto.size() != 4)
        return falla(QStringLiteral("Configura la serie de guía de remisión en Empresa › Sucursales fiscales."));
    if (auto e = validarDestinatario())
        return falla(*e);
    if (auto e = validarComprador())
        return falla(*e);
    if (!partidaPick || !llegadaPick)
        return falla(QStringLiteral("Seleccioná departamento, provincia y distrito de partida y llegada."));
    const QString ubiP = partidaUbigeo.value_or(QString()).trimmed();
    const QString ubiL = llegadaUbigeo.value_or(QString()).trimmed();
    if (ubiP.size() != 6 || ubiL.size() != 6)
        return falla(QStringLiteral("No se pudo resolver el ubigeo. Volvé a seleccionar la ubicación."));
    if (partidaDireccion.trimmed().isEmpty() || llegadaDireccion.trimmed().isEmpty())
        return falla(QStringLiteral("Indica la dirección de partida y llegada."));
    if (esTrasladoEntreEstablecimientos())
        if (auto e = validarCamposEstablecimientos())
            return falla(*e);
    if (esMotivoCompra())
        if (auto e = validarLlegadaEstablecimientoCompra())
            return falla(*e);
    // Kept in a local so that the value checked is the same one inserted below, without reading
    // the field twice.
    const std::optional<Decimal> pesoValor = pesoTotal();
    if (!pesoValor)
        return falla(QStringLiteral("Indica un peso total válido."));
    // Must stay ahead of the item loop, which dereferences each quantity without testing it.
    if (auto e = lineas.validar())
        return falla(*e);

    OrderedJsonObject body;
    body.insert(QStringLiteral("tipo_documento"), QStringLiteral("09"));
    body.insert(QStringLiteral("serie"), serieTexto);
    body.insert(QStringLiteral("fecha_emision"), fechaIsoDia(fechaEmision));
    body.insert(QStringLiteral("fecha_traslado"), fechaIsoDia(fechaTraslado));
    body.insert(QStringLiteral("cod_traslado"), motivo);
    body.insert(QStringLiteral("mod_traslado"), modo);
    body.insert(QStringLiteral("peso_total"), *pesoValor);
    // A blank unit becomes KGM.
    body.insert(QStringLiteral("und_peso_total"), unidadPeso.trimmed().isEmpty() ? QStringLiteral("KGM") : unidadPeso);
    body.insert(QStringLiteral("destinatario"), destinatario().toPayload());
    // The key is left out when there is no separate buyer, not sent as null.
    if (compradorActivo)
        body.insert(QStringLiteral("comprador"), comprador().toPayload());
    body.insert(QStringLiteral("partida_ubigeo"), ubiP);
    body.insert(QStringLiteral("partida_direccion"), partidaDireccion.trimmed());
    body.insert(QStringLiteral("llegada_ubigeo"), ubiL);
    body.insert(QStringLiteral("llegada_direccion"), llegadaDireccion.trimmed());
    OrderedJsonArray items;
    for (const GrrLineaItem &linea : lineas.lineas()) {
        OrderedJsonObject item;
        item.insert(QStringLiteral("descripcion"), linea.descripcion.trimmed());
        // The dereference relies on lineas.validar() having found no error above; an empty
        // optional here would be undefined behaviour.
        item.insert(QStringLiteral("cantidad"), *GuiaLineasBienes::cantidadDe(linea).value);
        // The NIU default is applied before normalising, so normalizarUnidad receives a unit that
        // isn't blank.
        item.insert(QStringLiteral("unidad"), FacturacionDetalleCatalogo::normalizarUnidad(
                                                  linea.unidad.trimmed().isEmpty() ? QStringLiteral("NIU") : linea.unidad,
                                                  QStringLiteral("bien")));
        items.append(item);
    }
    body.insert(QStringLiteral("items"), items);
    body.insert(QStringLiteral("enviar_automatico"), true);
    // Departure establishment data belongs to motive 04 alone, while the arrival data below covers
    // each motive that needs the company as recipient. A purchase therefore sends llegada_ruc and
    // llegada_cod_local without their departure counterparts.
    if (esTrasladoEntreEstablecimientos()) {
        body.insert(QStringLiteral("partida_ruc"), partidaRuc.trimmed());
        body.insert(QStringLiteral("partida_cod_local"), partidaCodLocal.trimmed());
    }
    if (motivoExigeDestinatarioEmisor()) {
        body.insert(QStringLiteral("llegada_ruc"), llegadaRuc.trimmed());
        body.insert(QStringLiteral("llegada_cod_local"), llegadaCodLocal.trimmed());
    }
    // The package count is optional: the rule isn't marked required, and a reading without a value
    // leaves the key out instead of failing the guide.
    NumberFieldRule cuenta;
    cuenta.wholeNumber = true;
    cuenta.range = NumberFieldRule::Range::aboveZero;
    const NumberFieldReading bultosLeidos = readCantidadField(bultos, cuenta);
    if (bultosLeidos.value)
        body.insert(QStringLiteral("num_bultos"), *bultosLeidos.value);
    const bool publico = esTransportePublico();
    // Worked out once because two places must agree on it: the vehicle-and-drivers indicator below
    // and the merge of the manual logistics data further down. If they differed, the body could
    // announce data it doesn't carry.
    const bool manualIniciada = publico && !indicadorM1L && logisticaManual.iniciada();
    OrderedJsonArray indicadores;
    for (const QString &nombre :
         GuiaRemisionIndicadores::build(manualIniciada, indicadorRetornoEnvases, indicadorTransbordo, indicadorM1L))
        indicadores.append(nombre);
    body.insert(QStringLiteral("indicadores"), indicadores);
    if (!observacion.trimmed().isEmpty())
        body.insert(QStringLiteral("observacion"), observacion.trimmed());

    // M1L enters neither this branch nor the next, so such a guide carries no carrier, vehicle or
    // driver data from here.
    if (!indicadorM1L && publico) {
        body.insert(QStringLiteral("fecha_entrega_bienes"), fechaIsoDia(fechaEntregaBienes));
        if (transpTipoDoc.trimmed().isEmpty() || transpRuc.trimmed().isEmpty() || transpRazon.trimmed().isEmpty())
            return falla(QStringLiteral("Completa los datos del transportista."));
        if (auto e = validarTransportistaDistintoEmisor())
            return falla(*e);
        OrderedJsonObject transportista;
        transportista.insert(QStringLiteral("tipo_doc"), transpTipoDoc.trimmed());
        transportista.insert(QStringLiteral("num_doc"), transpRuc.trimmed());
        transportista.insert(QStringLiteral("razon_social"), transpRazon.trimmed());
        // The MTC number is optional, so it is neither checked above nor sent when blank.
        if (!transpMtc.trimmed().isEmpty())
            transportista.insert(QStringLiteral("nro_mtc"), transpMtc.trimmed());
        body.insert(QStringLiteral("transportista"), transportista);
        // Manual vehicle and driver data is optional with a carrier: it is validated and merged
        // only once the user has started filling it in.
        if (manualIniciada) {
            if (auto e = logisticaManual.validate())
                return falla(*e);
            body.insertAll(logisticaManual.buildPayload());
        }
    } else if (!indicadorM1L) {
        // Optional logistics only drops the requirement. The payload is still merged below, so a
        // vehicle picked for a motive 04 guide is passed on.
        if (!logisticaOpcional()) {
            if (!logistica.idVehiculo)
                return falla(QStringLiteral("Seleccioná el vehículo principal."));
            if (!logistica.idConductor)
                return falla(QStringLiteral("Seleccioná el conductor principal."));
        }
        // A missing controller counts as an empty list, so the body can still be built without
        // one.
        const QList<Conductor> conductores =
            m_deps.conductores ? m_deps.conductores->items() : QList<Conductor>();
        const QList<Vehiculo> vehiculos = m_deps.vehiculos ? m_deps.vehiculos->items() : QList<Vehiculo>();
        body.insertAll(logistica.buildPayload(conductores, vehiculos));
    }
    out.body = body;
    return out;
}

// ---- motive, mode and presets ----

void GuiaRemitenteEmitirSheetState::onMotivoTrasladoChanged(const QString &codigo)
{
    // Choosing the current motive again must do nothing, or it would wipe the route the user has
    // typed.
    if (codigo == motivo)
        return;
    // Read now, because the deferred block overwrites motivo and the answer for the old motive
    // would be lost. It decides whether a company recipient filled in by the preset has to be
    // removed.
    const bool veniaDeEmisor = motivoExigeDestinatarioEmisor();
    ++revisionRuta;
    // The code is captured by value since the block runs after this function returns and the
    // reference may no longer be valid.
    postFrameSetState([this, codigo, veniaDeEmisor] {
        motivo = codigo;
        // Has to come before the presets, which write RUCs and local codes into the very fields
        // this empties.
        limpiarDatosRuta();
        if (!GuiaRemisionCatalogo::permiteCompradorDistinto(codigo))
            quitarComprador();
        if (codigo == QLatin1String("04"))
            aplicarPresetMotivo04();
        else if (codigo == QLatin1String("02"))
            aplicarPresetMotivo02();
        else if (veniaDeEmisor)
            limpiarPresetDestinatarioEmisor();
    });
}

void GuiaRemitenteEmitirSheetState::onModoTransporteChanged(const QString &modoNuevo)
{
    if (modoNuevo.isEmpty())
        return;
    // The change is deferred; aplicarModoTransporte does the work and can be called directly where
    // state is already being updated.
    postFrameSetState([this, modoNuevo] { aplicarModoTransporte(modoNuevo); });
}

void GuiaRemitenteEmitirSheetState::aplicarModoTransporte(const QString &modoNuevo)
{
    modo = modoNuevo;
    // Each mode clears the data that belongs to the other: "01" drops the own vehicle and driver,
    // and the rest drop the carrier and its manual logistics. Nothing is saved, so switching back
    // starts from empty fields.
    if (modoNuevo == QLatin1String("01")) {
        logistica.clear();
    } else {
        limpiarDatosTransportista();
        logisticaManual.clear();
    }
}

void GuiaRemitenteEmitirSheetState::aplicarModoM1L(bool valor)
{
    indicadorM1L = valor;
    // Turning M1L off restores nothing; what was cleared when it was turned on has to be entered
    // again.
    if (!valor)
        return;
    logistica.clear();
    logisticaManual.clear();
    limpiarDatosTransportista();
}

void GuiaRemitenteEmitirSheetState::limpiarDatosTransportista()
{
    // Cancelled before the fields are emptied, so a pending timer can't fire for a number that has
    // just been removed.
    if (transpRucTimer)
        transpRucTimer->cancel();
    // The type goes back to "6", not to empty. After a reset it is therefore the blank number and
    // name that make the carrier check fail.
    transpTipoDoc = kRuc;
    transpRuc.clear();
    transpRazon.clear();
    transpMtc.clear();
    // The remembered number, the loading flag and the manual flags go together with the text, so
    // the next carrier doesn't inherit the state of the previous one.
    transpRucConsultado.reset();
    campos.clear(GuiaRemitenteCampo::transpRuc);
    transpRucLoading = false;
    transpRazonManual = false;
    transpMtcManual = false;
}

void GuiaRemitenteEmitirSheetState::limpiarDatosRuta()
{
    // Picks and ubigeos are cleared as a pair because the checks require both. Leaving one behind
    // would describe a half-chosen place.
    partidaPick.reset();
    llegadaPick.reset();
    partidaUbigeo.reset();
    llegadaUbigeo.reset();
    partidaDireccion.clear();
    llegadaDireccion.clear();
    partidaRuc.clear();
    partidaCodLocal.clear();
    llegadaRuc.clear();
    llegadaCodLocal.clear();
}

void GuiaRemitenteEmitirSheetState::quitarComprador()
{
    compradorActivo = false;
    // Emptying the fields as well as the flag means a buyer switched on later starts blank.
    comprador().reset();
}

void GuiaRemitenteEmitirSheetState::aplicarPresetDestinatarioEmisor()
{
    const QString ruc = empresaRuc.trimmed();
    // Without an 11-character company RUC the recipient is left untouched, and
    // validarDestinatarioMotivoEmisor reports the missing setup later.
    if (ruc.size() != 11)
        return;
    // If the company name is unknown, the name already typed is kept instead of being blanked.
    const QString nombre = empresaNombre.isEmpty() ? destinatario().nombre() : empresaNombre;
    destinatario().aplicarValores(kRuc, ruc, nombre, true);
}

void GuiaRemitenteEmitirSheetState::limpiarPresetDestinatarioEmisor()
{
    const QString ruc = empresaRuc.trimmed();
    PartyLookup &d = destinatario();
    // Acts only while the recipient is still the company itself; a recipient the user has since
    // replaced is left alone.
    if (ruc.size() != 11 || d.tipoDoc().trimmed() != kRuc || d.numero().trimmed() != ruc)
        return;
    // The name goes when it is the company's or when the company name is unknown. A different,
    // typed name survives, and only the number is emptied.
    const bool vaciarNombre = empresaNombre.isEmpty() || d.nombre() == empresaNombre;
    d.aplicarValores(kRuc, QString(), vaciarNombre ? QString() : d.nombre(), false);
}

void GuiaRemitenteEmitirSheetState::aplicarPresetMotivo02()
{
    aplicarPresetDestinatarioEmisor();
    if (empresaRuc.trimmed().size() == 11)
        llegadaRuc = empresaRuc.trimmed();
    // Filled in even when the company RUC is missing, so the later autocompletion finds a code
    // and, called without force, keeps it.
    llegadaCodLocal = codigoLocalLlegadaPorDefecto();
    m_postFrame.post([this] {
        // The flag is tested when the posted call runs, not when it is queued, since the form may
        // have stopped being active in between.
        if (m_activo)
            startDetached(autocompletarLlegadaMotivoCompra(false), QStringLiteral("guia.remitente"));
    });
}

QCoro::Task<void> GuiaRemitenteEmitirSheetState::autocompletarLlegadaMotivoCompra(bool force)
{
    // Tested again because this runs after a delay, by which time the user may have chosen another
    // motive whose arrival fields must not be overwritten.
    if (!esMotivoCompra())
        co_return;
    if (empresaRuc.trimmed().size() == 11)
        llegadaRuc = empresaRuc.trimmed();
    // Without force, a code that is already set is respected; with it, the default replaces
    // whatever is there.
    if (llegadaCodLocal.trimmed().isEmpty() || force)
        llegadaCodLocal = codigoLocalLlegadaPorDefecto();
    const QString codigo = llegadaCodLocal.trimmed();
    // Sent before the wait, so the RUC and code can be shown without waiting for the branch data.
    emit changed();
    if (codigo.isEmpty())
        co_return;
    QCoro::Task<void> aplicando = aplicarSucursalARuta(codigo, false);
    co_await std::move(aplicando);
}

void GuiaRemitenteEmitirSheetState::aplicarPresetMotivo04()
{
    aplicarPresetDestinatarioEmisor();
    const QString ruc = empresaRuc.trimmed();
    if (ruc.size() == 11) {
        partidaRuc = ruc;
        llegadaRuc = ruc;
    }
    // Departure prefers "0000", then the first code, and arrival takes the first code that
    // differs. Codes 0001, 0000, 0002 give 0000 to 0001; codes 0003, 0005 give 0003 to 0005.
    if (codigosSucursal.contains(QStringLiteral("0000")))
        partidaCodLocal = QStringLiteral("0000");
    else
        partidaCodLocal = codigosSucursal.isEmpty() ? QStringLiteral("0000") : codigosSucursal.first();
    if (codigosSucursal.size() < 2) {
        // With fewer than two codes there is no second establishment to propose, so the arrival is
        // left blank and validation stops the guide.
        llegadaCodLocal.clear();
    } else {
        for (const QString &c : codigosSucursal) {
            if (c != partidaCodLocal) {
                llegadaCodLocal = c;
                break;
            }
        }
    }
    // Comes last because it reads the two local codes chosen above.
    autocompletarRutaMotivo04();
}

void GuiaRemitenteEmitirSheetState::autocompletarRutaMotivo04()
{
    if (!esTrasladoEntreEstablecimientos())
        return;
    const QString partida = partidaCodLocal.trimmed();
    const QString llegada = llegadaCodLocal.trimmed();
    // The flag tells aplicarSucursalARuta which end to fill: true for departure, false for
    // arrival. Both calls are detached, so neither waits for the other and their finishing order
    // isn't fixed.
    if (!partida.isEmpty())
        startDetached(aplicarSucursalARuta(partida, true), QStringLiteral("guia.remitente"));
    if (!llegada.isEmpty() && llegada != partida)
        startDetached(aplicarSucursalARuta(llegada, false), QStringLiteral("guia.remitente"));
}
