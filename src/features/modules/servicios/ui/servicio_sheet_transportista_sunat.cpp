/*
 * Closes the carrier stage of a service in one of two ways: by issuing an electronic guide through
 * a sheet supplied in `m_deps.guias`, or by recording that the shipper's guide replaces it. Both
 * first call `asegurarServicioParaTransportistaSunat`, which creates the service if needed and
 * returns a `MarcaGuardando`, an owner of the sheet's saving flag. They then do the remote work,
 * read the service back and copy it into `m_servicio` and the form before `rebuild`. The code runs
 * as coroutines on a sheet that may close or be destroyed at any wait, so liveness, and visibility
 * where views are touched, is tested after the waits.
 */
#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_persist.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"

#include <QDebug>
#include <QVBoxLayout>

#include <utility>

// The carrier's stage closed at SUNAT's level: an electronic carrier's guide
// issued for the service through the billing module's issuing sheet, or the
// shipper's guide standing in for it.

namespace {

const QString kSunatTag = QStringLiteral("[ServicioSheetTransportistaSunat]");
const QString kElectronica = QStringLiteral("electronica");

QString textoAmigable(const std::exception_ptr &error)
{
    return servicioFriendlyErrorText(servicioErrorMessage(error));
}

// Without the guides' rules nothing is known complete, so no quick issue.
bool faltanDatosGrt(const ServicioSheetGuias &guias, const QJsonObject &datos)
{
    return !guias.faltantesGrt || !guias.faltantesGrt(datos).isEmpty();
}

} // namespace

// ---- The saving mark of the carrier's-guide flows ----

ServicioSheet::MarcaGuardando::MarcaGuardando(ServicioSheet *sheet)
    : m_sheet(sheet)
{
    // The flag goes up with the object and comes down in `soltar`, so an early `co_return` in a
    // flow cannot leave the sheet marked as saving.
    m_sheet->setGuardando(true);
}

// The source is emptied, so one owner remains and the flag is not lowered when the moved-from mark
// is destroyed.
ServicioSheet::MarcaGuardando::MarcaGuardando(MarcaGuardando &&other) noexcept
    : m_sheet(std::exchange(other.m_sheet, nullptr))
{
}

ServicioSheet::MarcaGuardando &ServicioSheet::MarcaGuardando::operator=(MarcaGuardando &&other) noexcept
{
    // A mark already held is lowered before the new one is taken over. The self-move test matters
    // because `soltar` would otherwise drop the very mark being kept.
    if (this != &other) {
        soltar();
        m_sheet = std::exchange(other.m_sheet, nullptr);
    }
    return *this;
}

ServicioSheet::MarcaGuardando::~MarcaGuardando()
{
    soltar();
}

void ServicioSheet::MarcaGuardando::soltar()
{
    // The pointer is taken out before the flag is lowered, so a second call does nothing. That is
    // relied on: the flows call `soltar` by hand and the destructor calls it again.
    if (QPointer<ServicioSheet> sheet = std::exchange(m_sheet, nullptr))
        sheet->setGuardando(false);
}

// ---- The service the carrier's guide needs ----

QJsonObject ServicioSheet::datosGrtDesdeServicioActual() const
{
    // Without the billing hooks the data is an empty object. Otherwise it is composed from the
    // live form, the stored service and the data extracted from the shipper's guide.
    if (!m_deps.guias.datosGrt)
        return {};
    return m_deps.guias.datosGrt(*m_form, m_servicio, m_remitenteExtraido);
}

// Gives back a raised saving mark once the service has an id, or nothing when the flow must stop.
// Messages to the user are shown here, so callers just return on an empty result.
QCoro::Task<std::optional<ServicioSheet::MarcaGuardando>> ServicioSheet::asegurarServicioParaTransportistaSunat()
{
    // A second choice or press while a flow holds the mark sends nothing.
    if (m_form->guardando())
        co_return std::nullopt;
    if (m_form->idServicio())
        co_return std::optional<MarcaGuardando>(std::in_place, this);
    // Freight and client are checked before anything is created, and each missing one gets its own
    // message, freight first.
    if (!m_form->idFlete()) {
        MirethFeedback::error(QStringLiteral("Selecciona Flete antes de continuar con Transportista."));
        co_return std::nullopt;
    }
    if (!m_form->idCliente()) {
        MirethFeedback::error(QStringLiteral("Selecciona Cliente antes de continuar con Transportista."));
        co_return std::nullopt;
    }
    const AliveGuard alive(this);
    // Up before the creation's first wait, so no second service can be created meanwhile.
    std::optional<MarcaGuardando> marca(std::in_place, this);
    OperationOptions opciones;
    opciones.words = [](const std::exception_ptr &e) { return servicioFriendlyErrorText(servicioErrorMessage(e)); };
    const std::function<QCoro::Task<qint64>()> creating = [this] { return ensureServiceExists(); };
    const OperationOutcome<qint64> creado = co_await runOperation<qint64>(alive, opciones, creating);
    // From here on, leaving without a result destroys `marca`, which lowers the flag again.
    if (creado.stopped())
        co_return std::nullopt;
    if (creado.failed()) {
        if (isVisible())
            MirethFeedback::error(creado.error);
        co_return std::nullopt;
    }
    // Callers dereference the id as soon as they hold a mark, so a creation that ended without
    // setting it must not return one.
    if (!m_form->idServicio())
        co_return std::nullopt;
    // The optional left in this frame still contains a mark, but an emptied one, so its
    // destruction does not lower the flag the caller now owns.
    co_return std::move(marca);
}

// ---- Issuing an electronic carrier's guide ----

bool ServicioSheet::remitenteCompletoParaGrt() const
{
    // A typed number is not enough: with the number filled in and the stage still pending this is
    // false.
    return !m_form->numeroGuiaRemision().text().trimmed().isEmpty()
           && m_form->estado(ServicioEtapa::remitente) == ServicioEtapaEstado::completo;
}

QCoro::Task<void> ServicioSheet::abrirEmisionGrtElectronicaAlElegir()
{
    // Reached from a timer, so the user may have picked another flow or started a save since the
    // choice was made.
    if (m_form->guardando() || m_transportistaFlujo != kElectronica)
        co_return;
    if (!remitenteCompletoParaGrt()) {
        MirethFeedback::warning(QStringLiteral("Completa la guía remitente y el flete antes de emitir la GRT electrónica."));
        if (isVisible()) {
            // The flow is cleared so that "Emitir GRT" can be tapped again:
            // `pickTransportistaChoice` ignores the value that is already selected.
            m_transportistaFlujo.reset();
            rebuild();
        }
        co_return;
    }
    if (!m_deps.guias.abrirEmisionGrt) {
        // A sheet opened without the billing module cannot issue.
        qDebug().noquote() << kSunatTag << "no issuing sheet was handed to this sheet";
        MirethFeedback::warning(QStringLiteral("Esta acción aún no está disponible."));
        m_transportistaFlujo.reset();
        rebuild();
        co_return;
    }
    // Measured now, before the service is created or read, because what the user had filled in at
    // this moment decides whether a quick issue may be offered.
    const bool faltan = faltanDatosGrt(m_deps.guias, datosGrtDesdeServicioActual());
    QCoro::Task<void> issuing = abrirEmisionGrtElectronica(faltan);
    co_await std::move(issuing);
}

QCoro::Task<void> ServicioSheet::abrirEmisionGrtElectronica(bool faltabanDatosLocales)
{
    if (m_form->guardando() || !m_deps.guias.abrirEmisionGrt)
        co_return;
    const AliveGuard alive(this);
    // The mark stays up from the creation's first wait until the issuing sheet is open.
    QCoro::Task<std::optional<MarcaGuardando>> ensuring = asegurarServicioParaTransportistaSunat();
    std::optional<MarcaGuardando> marca = co_await std::move(ensuring);
    if (!alive || !marca)
        co_return;
    // The mark was returned, so the form has an id.
    const qint64 id = *m_form->idServicio();
    ServiciosController *servicios = &m_servicios;
    // This is the fallback set, built from the sheet; it is replaced below when the service can be
    // read and a converter for it was supplied.
    QJsonObject datos = datosGrtDesdeServicioActual();
    datos.insert(QStringLiteral("id_servicio"), id);
    const std::function<QCoro::Task<Servicio>()> reading = [servicios, id] { return servicios->getById(id); };
    // Run with default options, so a failed read does not end the flow here; it is logged and the
    // issuing goes on with the data above.
    const OperationOutcome<Servicio> fresco = co_await runOperation<Servicio>(alive, {}, reading);
    // The sheet's own data serve when the service cannot be read now.
    if (fresco.exception)
        qDebug().noquote() << kSunatTag << "the service could not be read before issuing; the sheet's data are used";
    if (fresco.stopped() || !isVisible())
        co_return;
    if (fresco.done() && m_deps.guias.datosGrtDeServicio) {
        datos = m_deps.guias.datosGrtDeServicio(*fresco.value);
        datos.insert(QStringLiteral("id_servicio"), fresco.value->idServicio);
    }
    // A shipper's guide that could stand in is cited by the guide the user chose to issue.
    const bool emisionRapida = !faltabanDatosLocales && !faltanDatosGrt(m_deps.guias, datos);
    // The task is started here and awaited further down, which leaves room to lower the mark in
    // between; awaiting it directly would keep this sheet marked as saving for as long as the
    // issuing sheet stays open.
    QCoro::Task<std::optional<bool>> issuing = m_deps.guias.abrirEmisionGrt(this, datos, emisionRapida, true);
    // The issuing sheet is open now and keeps its own send-once rules.
    marca->soltar();
    const std::optional<bool> emitida = co_await std::move(issuing);
    if (!alive)
        co_return;
    // An empty result and false are treated alike: no guide was issued.
    if (emitida != true) {
        // The choice is undone only if it is still the current one and the stage is still pending,
        // so a flow or state changed while the issuing sheet was open is left as it is.
        if (m_transportistaFlujo == kElectronica
            && m_form->estado(ServicioEtapa::transportista) == ServicioEtapaEstado::pendiente && isVisible()) {
            m_transportistaFlujo.reset();
            rebuild();
        }
        co_return;
    }
    if (!isVisible())
        co_return;
    // The issuing sheet recorded the guide on the service; the sheet only reads it back.
    const std::function<QCoro::Task<void>()> releyendo = [this, alive, servicios, id]() -> QCoro::Task<void> {
        QCoro::Task<Servicio> reading = servicios->getById(id);
        const Servicio leido = co_await std::move(reading);
        if (!alive)
            co_return;
        if (isVisible()) {
            // All fields are replaced before `rebuild`, so the tab's refresh sees the recorded
            // guide in the service and the form together. A service without a number clears the
            // field.
            m_servicio = leido;
            m_form->numeroGuiaTransportista().setText(
                leido.numeroGuiaTransportista ? leido.numeroGuiaTransportista->trimmed() : QString());
            m_form->setFechaGuiaTransportista(leido.fechaGuiaTransportista);
            m_form->tomarEstado(ServicioEtapa::transportista, leido.estadoTransportista);
            m_modoTransportista = QStringLiteral("automatico");
            m_transportistaFlujo = kElectronica;
            rebuild();
        }
        QCoro::Task<void> loading = loadServicioDetalleCompletoSiHayId();
        co_await std::move(loading);
        if (alive && isVisible())
            MirethFeedback::success(QStringLiteral("Guía transportista emitida y adjuntada al servicio."));
    };
    OperationOptions opciones;
    opciones.words = [](const std::exception_ptr &e) { return textoAmigable(e); };
    // The guide already exists at this point and only the read-back failed, hence a warning that
    // says so; an error could lead the user to issue it a second time.
    opciones.showFailure = [this](const QString &texto) {
        if (isVisible())
            MirethFeedback::warning(QStringLiteral("Guía emitida; actualiza el servicio para ver el detalle: ") + texto);
    };
    // `releyendo` is a coroutine lambda whose captures live in the function object, so it has to
    // stay a local of this frame until the wait ends.
    co_await runOperation<void>(alive, opciones, releyendo);
}

// ---- The shipper's guide standing in for the carrier's ----

QWidget *ServicioSheet::transportistaGrrSustitutaBody(QWidget *parent)
{
    // Builds a new body on each call and hands it to `parent`; it does not update itself. The tab
    // calls this again when the data, the busy flag or the shipper's completeness changes.
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("servicioTransportistaGrrSustitutaBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(12);
    const ServicioSheetGuias &guias = m_deps.guias;
    if (remitenteCompletoParaGrt()) {
        if (guias.panelGrrSustituta) {
            const QJsonObject datos = datosGrtDesdeServicioActual();
            // The panel keeps this callback, so it holds a guarded pointer instead of a bare
            // `this`.
            const QPointer<ServicioSheet> self(this);
            auto confirmar = [self] {
                if (self)
                    startDetached(self->confirmarGrrSustitutaDesdeServicio(), kSunatTag);
            };
            // The busy flag is passed as it stands now, which is why the tab's key includes it.
            column->addWidget(guias.panelGrrSustituta(datos, m_form->guardando(), confirmar, body));
        }
    } else if (guias.aviso) {
        column->addWidget(guias.aviso(
            QStringLiteral("Guía remitente pendiente"),
            QStringLiteral("Completa la guía remitente antes de validar si sustenta el traslado (RS 000108-2026/SUNAT)."),
            QStringLiteral("info_outlined"), KorvanTheme::of(this).scheme.accent(), true, body));
    }
    return body;
}

QCoro::Task<void> ServicioSheet::confirmarGrrSustitutaDesdeServicio()
{
    if (m_form->guardando())
        co_return;
    const ServicioSheetGuias &guias = m_deps.guias;
    // The requirements are tested again on confirming, with the form's present data. When no rule
    // was supplied the substitution is refused, not assumed to be allowed.
    if (!guias.puedeConfirmarGrrSustituta || !guias.puedeConfirmarGrrSustituta(datosGrtDesdeServicioActual())) {
        MirethFeedback::warning(QStringLiteral("La GRR no cumple los requisitos SUNAT para sustituir la GRT."));
        co_return;
    }
    const AliveGuard alive(this);
    QCoro::Task<std::optional<MarcaGuardando>> ensuring = asegurarServicioParaTransportistaSunat();
    std::optional<MarcaGuardando> marca = co_await std::move(ensuring);
    if (!alive || !marca)
        co_return;
    const qint64 id = *m_form->idServicio();
    // The mark the creation raised stays up through the patch and the read-back.
    OperationOptions options;
    // Just the lowering is handled, since the mark is already up when the operation starts. The
    // reference to `marca` holds because this frame waits for the operation to end.
    options.busy = [&marca](bool on) {
        if (!on)
            marca->soltar();
    };
    options.words = [](const std::exception_ptr &error) { return textoAmigable(error); };
    options.showFailure = [this](const QString &text) {
        if (isVisible())
            MirethFeedback::error(text);
    };
    std::function<QCoro::Task<void>()> work = [this, id] { return sustituirConGrrYReleer(id); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Records the substitution and then reads the service back. It catches nothing itself: an
// exception from either call reaches the `runOperation` in `confirmarGrrSustitutaDesdeServicio`,
// which shows it.
QCoro::Task<void> ServicioSheet::sustituirConGrrYReleer(qint64 id)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    ServicioTransportistaPatch patch;
    // State and mode are sent in one patch because they are read as a pair:
    // `esTransportistaEtapaCumple` takes both to decide whether the stage is fulfilled.
    patch.estadoTransportista = ServicioEtapaEstado::noAplica;
    patch.modoTransportista = QStringLiteral("sustituida_por_grr");
    QCoro::Task<void> patching = servicios->patchTransportista(id, patch);
    co_await std::move(patching);
    if (!alive)
        co_return;
    QCoro::Task<Servicio> reading = servicios->getById(id);
    const Servicio leido = co_await std::move(reading);
    // If the sheet was closed meanwhile the substitution is already recorded; what is skipped is
    // updating the views and the success message.
    if (!alive || !isVisible())
        co_return;
    // The values come from the service as read back, not from the patch, so the sheet shows what
    // was stored.
    m_servicio = leido;
    m_form->tomarEstado(ServicioEtapa::transportista, leido.estadoTransportista);
    m_modoTransportista = ServicioSheetCodigo::normModoForUi(leido.modoTransportista);
    m_transportistaFlujo = QStringLiteral("grr_sustituta");
    rebuild();
    MirethFeedback::success(QStringLiteral("Etapa transportista cerrada: la GRR sustenta el traslado (sin GRT)."));
}
