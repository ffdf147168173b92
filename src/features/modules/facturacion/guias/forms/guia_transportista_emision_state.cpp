// The carrier-guide form's state: opening, modes, the start-up load and the
// transport step's resources.
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"

#include "core/api/json_readers.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/time/timers.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/empresa/models/empresa_fiscal_rules.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/guias/domain/grt_sunat_payload.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_datos.h"
#include "features/modules/facturacion/guias/domain/guia_ubigeo_helpers.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace {

const QString kGuiaTransportistaTag = QStringLiteral("guia.transportista");

// Either field may hold a branch's series; both are read and merged.
const char *const kCamposSeriesGrt[] = {"series_guia_transportista", "series_guia_remision_transportista"};

std::optional<QString> textoRutaDelViaje(const QJsonObject &datos, bool partida)
{
    // Used when a point has no code: the trip's own text is looked up under several key spellings,
    // with origen or destino among them.
    return partida ? GrtMapHelpers::str(datos, {"punto_partida", "puntoPartida", "origen"})
                   : GrtMapHelpers::str(datos, {"punto_llegada", "puntoLlegada", "destino"});
}

QStringList seriesGrtOrdenadas(const QSet<QString> &set)
{
    // A QSet has no fixed order. Sorting keeps the list steady and makes the default, its first
    // entry, predictable: V002 and V001 give V001.
    QStringList out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// A failed read of the company counts as no items.
QCoro::Task<QJsonObject> itemsOVacio(QCoro::Task<QJsonObject> leyendo)
{
    // Cancellation is let through before the general catch; swallowed, it would turn a stopped
    // load into one that found no series.
    try {
        QJsonObject leido = co_await std::move(leyendo);
        co_return leido;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
    }
    // Has the shape of a good answer with an empty list, so the load needs no separate path for a
    // failed read.
    QJsonObject vacio;
    vacio.insert(QStringLiteral("items"), QJsonArray());
    co_return vacio;
}

QCoro::Task<QJsonObject> detalleOVacio(GuiaCorreccionEntrada correccion)
{
    // No detail and a failed read both end as an empty object, on which the load falls back to the
    // row of a correction.
    std::optional<QJsonObject> leido;
    try {
        QCoro::Task<std::optional<QJsonObject>> leyendo = guiaFetchDetalleCorreccion(std::move(correccion));
        leido = co_await std::move(leyendo);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        leido.reset();
    }
    QJsonObject out = leido.value_or(QJsonObject());
    co_return out;
}

} // namespace

GuiaTransportistaEmisionSheetState::GuiaTransportistaEmisionSheetState(GuiaTransportistaDependencias deps,
                                                                       QJsonObject datosExtraccion,
                                                                       GuiaCorreccionEntrada correccion,
                                                                       GuiaTransportistaOpciones opciones,
                                                                       QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_datosExtraccion(std::move(datosExtraccion))
    , m_correccion(std::move(correccion))
    , m_opciones(opciones)
    , m_remitente(std::make_unique<PartyLookup>(m_deps.partes, PartyLookupOptions::parteGrt(), m_deps.timers))
    , m_destinatario(std::make_unique<PartyLookup>(m_deps.partes, PartyLookupOptions::parteGrt(), m_deps.timers))
    , m_docRelEmisor(
          std::make_unique<PartyLookup>(m_deps.partes, PartyLookupOptions::emisorDocumentoGrt(), m_deps.timers))
    , m_subcontratador(
          std::make_unique<PartyLookup>(m_deps.partes, PartyLookupOptions::subcontratadorGrt(), m_deps.timers))
    , m_pagador(std::make_unique<PartyLookup>(m_deps.partes, PartyLookupOptions::pagadorGrt(), m_deps.timers))
    , m_postFrame(this, m_deps.timers ? *m_deps.timers : appTimers())
    , m_recursos(this, m_postFrame, logisticaCatalogosSolicitados, descripcionesSolicitadas,
                 {m_deps.refrescarCatalogosLogistica, m_deps.descripcionesCarga, [this] { return m_activo; },
                  [this] { hydrateLogisticaDesdeServicio(); },
                  [this](QStringList lista) {
                      descripcionesCarga = lista;
                      emit changed();
                  }})
{
    // A change in any of the five lookups is passed on as a change of the form, so a view needs to
    // listen to one signal only.
    for (PartyLookup *p : {m_remitente.get(), m_destinatario.get(), m_docRelEmisor.get(), m_subcontratador.get(),
                           m_pagador.get()})
        connect(p, &PartyLookup::changed, this, &GuiaTransportistaEmisionSheetState::changed);

    // Opening: today's dates, the case of the data, then the fields. An
    // issued guide handed for correction is read through its own mapper.
    const QDate hoy = fechaHoyLima();
    fechaEmision = hoy;
    fechaTraslado = hoy;
    // Only the case and the fields come from this map. idServicio keeps reading m_datosExtraccion,
    // so the trip does not depend on the guide being corrected.
    const QJsonObject apertura =
        m_correccion.inicial ? guiaApiADatosExtraccion(*m_correccion.inicial).mapa() : m_datosExtraccion;
    evaluacion = evaluarCasoFormulario(apertura);
    poblarDesdeDatosExtraccion(apertura);
    // A guide already created for this trip whose steps did not finish: a
    // press resumes them, never sends another.
    if (const std::optional<qint64> viaje = idServicio(); viaje && !esCorreccionGrt())
        m_creada = m_deps.guias.guiaPendienteDelViaje(*viaje);
    // Posted, not called, so the constructor can finish and the owner can connect before the load
    // sends its first signals.
    m_postFrame.post([this] { alAbrir(); });
}

GuiaTransportistaEmisionSheetState::~GuiaTransportistaEmisionSheetState()
{
    // Runs in the destructor's body, while the lookups handed to the closing helper still exist.
    cerrar();
}

void GuiaTransportistaEmisionSheetState::cerrar()
{
    (void)cerrarFormularioGuia(m_activo, m_generacion, this,
                               {m_remitente.get(), m_destinatario.get(), m_docRelEmisor.get(),
                                m_subcontratador.get(), m_pagador.get()});
}

// ---- case and modes ----

GrtCasoEvaluacion GuiaTransportistaEmisionSheetState::evaluarCasoFormulario(const QJsonObject &datos) const
{
    // A new guide takes the evaluated case, unless the caller forces an issue; then even a case of
    // substitution is turned into an explicit one.
    if (!esCorreccionGrt()) {
        const GrtCasoEvaluacion e = GrtCasoEvaluacion::evaluar(datos);
        return m_opciones.forzarEmisionGrt ? e.comoEmisionGrtExplicita() : e;
    }
    const std::optional<QString> numero = GrtMapHelpers::str(datos, {"doc_relacionado_numero"});
    // Both the type and the number are required; a number with another document type counts as no
    // shipper's guide.
    const bool conGrr = GrtMapHelpers::str(datos, {"doc_relacionado_tipo"}) == QStringLiteral("09") && numero;
    // The related number is put under numero_guia_remision in a copy, so the evaluation sees it
    // while the caller's map stays unchanged.
    QJsonObject copia = datos;
    if (conGrr)
        copia.insert(QStringLiteral("numero_guia_remision"), *numero);
    const GrtCasoEvaluacion evaluada = GrtCasoEvaluacion::evaluar(copia);
    // Only the missing fields are kept from the evaluation. The flow is fixed to one of the two
    // issuing cases, so a correction never turns into a substitution.
    return GrtCasoEvaluacion(conGrr ? GrtCasoFlujo::grtConGrr : GrtCasoFlujo::grtSinGrr, {}, evaluada.faltantesGrt());
}

bool GuiaTransportistaEmisionSheetState::modoGrrSustituta() const
{
    // Reads the stored case, while confirmarGrrSustituta evaluates again before it acts.
    return !m_opciones.forzarEmisionGrt && !esCorreccionGrt() && evaluacion.flujo() == GrtCasoFlujo::grrSustituta;
}

bool GuiaTransportistaEmisionSheetState::modoEmisionRapida() const
{
    // The missing fields are worked out on each call, so the answer changes when a field is
    // emptied or filled. The cheap tests go first.
    return m_opciones.emisionRapida && !esCorreccionGrt() && !modoGrrSustituta() && reevaluar().faltantesGrt().isEmpty();
}

// ---- start-up ----

void GuiaTransportistaEmisionSheetState::alAbrir()
{
    // The substitute panel needs no series, registers or lookups.
    if (modoGrrSustituta() || !m_activo)
        return;
    startDetached(inicializarFormulario(), kGuiaTransportistaTag);
    // With nothing missing the quick form needs the transport catalogues at once; the full form
    // leaves their loading to the scheduler of that step.
    if (modoEmisionRapida()) {
        m_recursos.ensureLogisticaCatalogos();
        m_recursos.ensureDescripcionesCarga();
    } else {
        m_recursos.scheduleRecursosPasoTransporte();
    }
}

void GuiaTransportistaEmisionSheetState::notifyEmbeddedParent()
{
    // Kept apart from changed, which fires far more often; a host hears this one when loading,
    // sending or the PDF wait starts or ends.
    emit cambioCargaOEnvio();
}

QCoro::Task<void> GuiaTransportistaEmisionSheetState::inicializarFormulario()
{
    const AliveGuard alive(this);
    const int gen = m_generacion;
    // Every await below is followed by this test, so a load that was closed or superseded leaves
    // the fields alone.
    const auto activo = [&alive, this, gen] { return alive && sigueActivo(gen); };
    cargando = true;
    errorCarga.reset();
    emit changed();
    notifyEmbeddedParent();
    std::exception_ptr fallo;
    try {
        // The three reads run side by side; none of them fails the load.
        QCoro::Task<QJsonObject> sucursalesTask = itemsOVacio(m_deps.empresa.listLaravelBranches());
        QCoro::Task<QJsonObject> seriesTask = itemsOVacio(m_deps.empresa.listSeriesGuiaTransportista());
        QCoro::Task<QJsonObject> detalleTask = detalleOVacio(m_correccion);
        // The three tasks already exist, so awaiting them in turn does not start one after
        // another. One test after the last is enough, as nothing is written in between.
        const QJsonObject sucursales = co_await std::move(sucursalesTask);
        const QJsonObject respuestaSeries = co_await std::move(seriesTask);
        const QJsonObject detalle = co_await std::move(detalleTask);
        if (!activo())
            co_return;

        // A set, because the same series may come from a branch and from the series list.
        QSet<QString> encontradas;
        for (const QJsonObject &rama : empresa_fiscal::branchesDeRespuesta(sucursales)) {
            for (const char *campo : kCamposSeriesGrt)
                for (const QString &s : GuiaRemitenteEmitirSheetState::parseSeriesField(rama.value(QLatin1String(campo))))
                    encontradas.insert(s);
        }
        const QJsonValue items = respuestaSeries.value(QStringLiteral("items"));
        if (items.isArray()) {
            for (const QJsonValue &v : items.toArray()) {
                // Trimmed and put in capitals before measuring: " v001 " is kept as "V001", while
                // "V01" is dropped.
                const QString s = json::text(v).trimmed().toUpper();
                if (s.size() == 4)
                    encontradas.insert(s);
            }
        }
        // A four-character series already in the form comes first, then that of the guide handed
        // in, and last the first of the sorted list. With none of them, serie stays empty and
        // buildSunatPayload refuses to send.
        std::optional<QString> preferida;
        if (serie && serie->size() == 4)
            preferida = serie;
        else if (m_correccion.inicial) {
            const QString s = json::text(m_correccion.inicial->value(QStringLiteral("serie"))).trimmed();
            if (s.size() == 4)
                preferida = s;
        }
        // Added even when the company does not list it, so the chosen series can always be found
        // among the options.
        if (preferida)
            encontradas.insert(*preferida);
        series = seriesGrtOrdenadas(encontradas);
        serie = preferida ? preferida : (series.isEmpty() ? std::nullopt : std::optional<QString>(series.first()));
        m_detalleCorreccion = detalle;
        // A correction falls back to its row; an issued guide handed without
        // an id only prefills a new one.
        QJsonObject registro = detalle;
        if (registro.isEmpty() && esCorreccionGrt())
            registro = m_correccion.inicial.value_or(QJsonObject());
        // Applied after the series is chosen, and only with a record in hand, so an empty answer
        // does not wipe what the opening data filled in.
        if (!registro.isEmpty())
            aplicarCorreccionDesdeGuia(registro);
        emit changed();
    } catch (const CancelledException &) {
        // Own catch: a form opened again supersedes this load; a stop still closes it.
        if (!activo())
            co_return;
    } catch (...) {
        // Kept for later, so the test for a closed form comes before any field is written.
        fallo = std::current_exception();
    }
    if (!activo())
        co_return;
    // The series is cleared with the error. Having no four-character series then stops
    // buildSunatPayload, so a half-loaded form cannot send.
    if (fallo) {
        series.clear();
        serie.reset();
        errorCarga = textoFalloGuia(fallo);
    }
    // Lowered before the register and the places are fetched: those only help to fill fields, and
    // the user need not wait for them.
    cargando = false;
    emit changed();
    notifyEmbeddedParent();

    // The register is shared with the rest of the program, so it is fetched only when empty.
    if (m_deps.clientes && m_deps.clientes->items().isEmpty()) {
        try {
            QCoro::Task<void> refrescando = m_deps.clientes->refresh(false);
            co_await std::move(refrescando);
        } catch (...) {
            // The register stays as it is; the fields work without it.
        }
        if (!activo())
            co_return;
    }
    // Must follow the applied correction, since it looks only for points whose pick is still
    // missing and starts from the codes in the fields.
    QCoro::Task<void> resolviendo = resolverUbigeosSiFaltan();
    co_await std::move(resolviendo);
    if (!activo())
        co_return;
    const QString rucEmisor = docRelEmisor().numero().trimmed();
    // Looks up the name only for a RUC of eleven characters whose name is blank. When the issuer
    // is the shipper itself, no lookup of its own is started.
    if (rucEmisor.size() == 11 && docRelEmisor().nombre().trimmed().isEmpty() && !docRelEmisorEsRemitente)
        startDetached(docRelEmisor().consultarRuc(false), kGuiaTransportistaTag);
}

QCoro::Task<void> GuiaTransportistaEmisionSheetState::resolverUbigeosSiFaltan()
{
    if (!m_activo)
        co_return;
    const AliveGuard alive(this);
    const int gen = m_generacion;
    const auto activo = [&alive, this, gen] { return alive && sigueActivo(gen); };
    resolviendoUbigeos = true;
    emit changed();
    UbigeosApi *ubigeos = m_deps.ubigeos;
    try {
        // Departure is handled first, then arrival, one after the other. A point that already has
        // a pick is skipped, so the user's choice is not overwritten.
        for (int punto = 0; punto < 2; ++punto) {
            const bool esPartida = punto == 0;
            if (!ubigeos || (esPartida ? partidaPick : llegadaPick))
                continue;
            const QString codigo = (esPartida ? partidaUbigeo : llegadaUbigeo).value_or(QString());
            const QString direccion = (esPartida ? partidaDireccion : llegadaDireccion).trimmed();
            std::optional<GuiaUbigeoResultado> resultado;
            // A complete code is the surer key and is tried first. The text is used only without
            // one, and only when it yields department, province and district; with two of the
            // three the point stays unresolved.
            if (codigo.size() == 6) {
                QCoro::Task<std::optional<GuiaUbigeoResultado>> buscando =
                    guiaUbigeoFromCodigo(*ubigeos, codigo, direccion);
                resultado = co_await std::move(buscando);
            } else {
                // The trip's own text, not the field.
                const GrtUbigeoTexto partes = grtParseUbigeoTexto(textoRutaDelViaje(m_datosExtraccion, esPartida));
                if (partes.departamento && partes.provincia && partes.distrito) {
                    QCoro::Task<std::optional<GuiaUbigeoResultado>> buscando = guiaUbigeoFromUbicacion(
                        *ubigeos, *partes.departamento, *partes.provincia, *partes.distrito, direccion);
                    resultado = co_await std::move(buscando);
                }
            }
            if (!activo())
                co_return;
            // Pick and code are written together so they name the same place. Finding nothing
            // leaves both as they were.
            if (resultado) {
                (esPartida ? partidaPick : llegadaPick) = resultado->pick;
                (esPartida ? partidaUbigeo : llegadaUbigeo) = resultado->codigo;
            }
        }
        emit changed();
    } catch (...) {
        // An unresolved point stays for the user to choose.
    }
    // A caught failure arrives here too, so the flag is lowered after an error as well. A closed
    // or superseded run returns first and leaves it alone.
    if (!activo())
        co_return;
    resolviendoUbigeos = false;
    emit changed();
}

// ---- transport step ----

void GuiaTransportistaEmisionSheetState::setStep(int step)
{
    m_recursos.setStep(step);
}
