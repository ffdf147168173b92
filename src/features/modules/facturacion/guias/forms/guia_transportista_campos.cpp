// What the carrier-guide form's sections change besides plain texts.
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"

#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"

// A number's format is judged together with its document type, so an error found under the earlier
// type is dropped here; validarDocRelNumeroEnCampo sets it anew if the number still fails.
void GuiaTransportistaEmisionSheetState::elegirDocRelTipo(const QString &codigo)
{
    if (!m_activo)
        return;
    docRelTipo = GuiaGrtCatalogo::normalizarCodigoDocRelacionado(codigo);
    campos.clear(GuiaTransportistaCampo::docRelNumero);
    emit changed();
}

// Signals a change only when there was an error to clear; plain typing stores the text and emits
// nothing.
void GuiaTransportistaEmisionSheetState::editarDocRelNumero(const QString &texto)
{
    if (!m_activo)
        return;
    docRelNumero = texto;
    if (docRelNumeroError()) {
        campos.clear(GuiaTransportistaCampo::docRelNumero);
        emit changed();
    }
}

void GuiaTransportistaEmisionSheetState::validarDocRelNumeroEnCampo()
{
    if (!m_activo)
        return;
    // The number is rewritten in its canonical form first, so the format check judges the text the
    // field will keep.
    applyDocRelNumeroCanonical();
    const std::optional<QString> error = docRelNumeroFormatoError();
    // Setting and signalling happen only if the error differs from the one shown; checking a
    // correct number twice emits nothing.
    if (error != docRelNumeroError()) {
        campos.set(GuiaTransportistaCampo::docRelNumero, error);
        emit changed();
    }
}

// Turning the flag on empties the separate issuer, since docRelRucEfectivo then reads the shipper.
// Turning it off starts the issuer from the shipper's data, ready to be edited.
void GuiaTransportistaEmisionSheetState::setDocRelEmisorEsRemitente(bool valor)
{
    if (!m_activo)
        return;
    docRelEmisorEsRemitente = valor;
    if (valor) {
        docRelEmisor().reset();
    } else {
        // A blank shipper field leaves the issuer's own value in place. With the shipper's number
        // blank and a name given, the issuer keeps its number, takes the name and counts as not
        // looked up.
        const QString numero = remitente().numero().trimmed();
        const QString nombre = remitente().nombre().trimmed();
        PartyLookup &emisor = docRelEmisor();
        // Copied, not looked up: an eleven-digit number counts as found.
        emisor.aplicarValores(PartyLookup::tipoRuc, numero.isEmpty() ? emisor.numero() : numero,
                              nombre.isEmpty() ? emisor.nombre() : nombre, numero.size() == 11);
    }
    emit changed();
}

void GuiaTransportistaEmisionSheetState::setSubcontratado(bool valor)
{
    if (!m_activo)
        return;
    subcontratado = valor;
    // Turning it off puts the payer back to the shipper and empties both parties, so nothing from
    // the subcontracted case lingers. Turning it on keeps what is there.
    if (!valor) {
        pagadorFleteTipo = PagadorFlete::remitente;
        pagador().reset();
        subcontratador().reset();
    }
    emit changed();
}

// An empty value is ignored and keeps the current payer, while an unknown text selects the
// shipper. Leaving the third-party choice empties that party.
void GuiaTransportistaEmisionSheetState::elegirPagadorFlete(const QString &valor)
{
    if (!m_activo || valor.isEmpty())
        return;
    pagadorFleteTipo = valor == QLatin1String("subcontratador") ? PagadorFlete::subcontratador
                       : valor == QLatin1String("tercero")      ? PagadorFlete::tercero
                                                                : PagadorFlete::remitente;
    if (pagadorFleteTipo != PagadorFlete::tercero)
        pagador().reset();
    emit changed();
}

// Serves both ends of the route. The pick and its code are replaced together, so one cannot stay
// behind from an earlier place; nullopt in both clears that end.
void GuiaTransportistaEmisionSheetState::setRutaUbigeo(bool partida, const std::optional<UbigeoPick> &pick,
                                                       const std::optional<QString> &codigo)
{
    if (!m_activo)
        return;
    (partida ? partidaPick : llegadaPick) = pick;
    (partida ? partidaUbigeo : llegadaUbigeo) = codigo;
    emit changed();
}

// Gives the first error found, in the order companies, vehicles, drivers. A register the form was
// not given is passed over.
std::optional<QString> GuiaTransportistaEmisionSheetState::errorCatalogosLogistica() const
{
    // A register that failed but holds its earlier list still serves the pickers.
    if (m_deps.ejecutoras && m_deps.ejecutoras->error() && !m_deps.ejecutoras->hasAnyEjecutora())
        return m_deps.ejecutoras->error();
    if (m_deps.vehiculos && m_deps.vehiculos->error() && !m_deps.vehiculos->hasAnyVehiculo())
        return m_deps.vehiculos->error();
    if (m_deps.conductores && m_deps.conductores->error() && !m_deps.conductores->hasAnyConductor())
        return m_deps.conductores->error();
    return std::nullopt;
}

void GuiaTransportistaEmisionSheetState::reintentarCatalogosLogistica()
{
    if (!m_activo)
        return;
    // Lowered before the retry, so formulario() reports the fleet as not filled until
    // hydrateLogisticaDesdeServicio has run again.
    logisticaHidratada = false;
    m_recursos.reintentarLogisticaCatalogos();
    emit changed();
}
