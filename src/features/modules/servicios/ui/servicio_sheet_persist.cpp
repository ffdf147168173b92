/*
 * Writes the service sheet to the server: creating, updating, confirming and sending to the bin.
 * The public steps build options and a work function and pass them to runOperation, while
 * escribirGeneral, confirmarYReleer and desactivarYCerrar do the requests one after another.
 * Confirming and binning first go through askThenStartSaving, which raises the saving mark once
 * the user agrees. The sheet can be destroyed during any await, so an AliveGuard is checked before
 * members are used again.
 */
#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async_result.h"
#include "core/errors/app_exception.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_persist.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "features/general/ui/modal_panel_route.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kPersistTag = QStringLiteral("[ServicioSheet]");

GlassPanelPregunta preguntaConfirmar()
{
    return {QStringLiteral("servicioConfirmarDialog"), QStringLiteral("check_circle_outlined"),
            korvan_color::argb(0xFF22C55E), false, QStringLiteral("Confirmar servicio completo"),
            QStringLiteral("¿Cerrar este servicio? Quedará confirmado y no podrás modificar sus datos."),
            QStringLiteral("Confirmar")};
}

GlassPanelPregunta preguntaPapelera()
{
    return {QStringLiteral("servicioPapeleraDialog"), QStringLiteral("delete_outlined"), QColor(), true,
            QStringLiteral("Enviar a papelera"),
            QStringLiteral("¿Enviar a la papelera? El servicio se ocultará de la lista y se quitarán los gastos "
                           "recurrentes vinculados."),
            QStringLiteral("Enviar a papelera")};
}

// A missing text and one of spaces only both count as blank.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

QString trimmedOf(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// With no stored date, any date counts as a different day, so it gets sent.
bool otroDia(const std::optional<QDate> &stored, const QDate &fecha)
{
    return !stored || *stored != fecha;
}

} // namespace

QCoro::Task<std::optional<Servicio>> servicioReleido(ServiciosController &servicios, qint64 id)
{
    try {
        QCoro::Task<Servicio> reading = servicios.getById(id);
        co_return co_await std::move(reading);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Gives the stored id, creating the service first when the form has none. Once the id is set,
// later calls return it without a second create.
QCoro::Task<qint64> ServicioSheet::ensureServiceExists()
{
    if (m_form->idServicio())
        co_return *m_form->idServicio();
    const ServicioGeneralInput input =
        m_form->generalInput(true, false, ServicioSheetCodigo::codigoUniquePendiente());
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    QCoro::Task<qint64> creating = servicios->createServicio(input);
    const qint64 id = co_await std::move(creating);
    // The service exists even if the sheet is gone, so the id is still returned, but the form is
    // left untouched.
    if (!alive)
        co_return id;
    m_form->setIdServicio(id);
    rebuild();
    co_return id;
}

QCoro::Task<void> ServicioSheet::saveGeneral(bool omiteDescripcionCargaPreliminarRemitente)
{
    // A save that is already running makes a second one return at once.
    if (m_form->guardando())
        co_return;
    const AliveGuard alive(this);
    m_error.reset();
    // The log gets the friendly wording, while m_error keeps the text as it came.
    const OperationOptions options = opcionesFlujo([this](const QString &text) {
        qDebug().noquote() << kPersistTag << "the save stopped:" << servicioFriendlyErrorText(text);
        m_error = text;
    });
    // The function lives in this coroutine's frame, so its captures last until the operation has
    // ended.
    std::function<QCoro::Task<void>()> work = [this, omiteDescripcionCargaPreliminarRemitente] {
        return escribirGeneral(omiteDescripcionCargaPreliminarRemitente);
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Takes one of two paths, by whether the form already has an id. An exception from a write leaves
// before closeRequested, so the sheet is not asked to close and the remaining writes are not sent.
QCoro::Task<void> ServicioSheet::escribirGeneral(bool omiteDescripcionCargaPreliminarRemitente)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    const ServicioModosEtapas modos{m_modoRemitente, m_modoTransportista};
    if (!m_form->idServicio()) {
        // All the parts are taken from the form before the first request, so edits made while it
        // runs do not mix into the later patches.
        const ServicioAltaGeneral alta = m_form->alta(modos, omiteDescripcionCargaPreliminarRemitente,
                                                      ServicioSheetCodigo::codigoUniquePendiente());
        QCoro::Task<qint64> creating = servicios->createServicio(alta.servicio);
        const qint64 id = co_await std::move(creating);
        if (!alive)
            co_return;
        // Kept after a later failure: the next save takes the stored-service path.
        m_form->setIdServicio(id);
        QCoro::Task<void> patchingRem = servicios->patchRemitente(id, alta.remitente);
        co_await std::move(patchingRem);
        if (!alive)
            co_return;
        if (alta.transportista) {
            QCoro::Task<void> patchingTra = servicios->patchTransportista(id, *alta.transportista);
            co_await std::move(patchingTra);
            if (!alive)
                co_return;
        }
    } else {
        const qint64 id = *m_form->idServicio();
        // Worked out against m_servicio before the first write, so the requests below share one
        // base.
        const ServicioCambiosGeneral cambios =
            m_form->cambios(m_servicio, modos, omiteDescripcionCargaPreliminarRemitente);
        QCoro::Task<void> updating = servicios->updateServicio(id, cambios.servicio);
        co_await std::move(updating);
        if (!alive)
            co_return;
        const QList<ServicioRemitentePatch> remitente = cambios.patchesRemitente();
        // The patches go one at a time in list order, each waiting for the one before.
        for (const ServicioRemitentePatch &rem : remitente) {
            QCoro::Task<void> patching = servicios->patchRemitente(id, rem);
            co_await std::move(patching);
            if (!alive)
                co_return;
        }
        if (cambios.transportista) {
            QCoro::Task<void> patching = servicios->patchTransportista(id, *cambios.transportista);
            co_await std::move(patching);
            if (!alive)
                co_return;
        }
        // Reached only for a service that already had an id; the creating path sends no ticket
        // data. The ticket fields are read now, after the earlier requests have finished.
        if (const std::optional<ServicioTicketPesoPatch> ticket = ticketPesoPatchFromOperacionForm()) {
            QCoro::Task<void> patching = servicios->patchTicketPeso(id, *ticket);
            co_await std::move(patching);
            if (!alive)
                co_return;
        }

        // The save is done; a failed read-back only leaves the form as typed.
        QCoro::Task<std::optional<Servicio>> reading = servicioReleido(*servicios, id);
        const std::optional<Servicio> copia = co_await std::move(reading);
        if (!alive)
            co_return;
        // The copy read back becomes m_servicio, the base that the next save compares with.
        if (copia) {
            syncOperacionFormDesdeServicio(*copia);
            rebuild();
        }
    }
    // Asked before the mark lowers, so nothing else starts between the save and the close.
    emit closeRequested(ServicioSheetOutcome::saved);
}

// Gathers the ticket data worth sending, or none when there is nothing, so that the caller skips
// the request.
std::optional<ServicioTicketPesoPatch> ServicioSheet::ticketPesoPatchFromOperacionForm() const
{
    const bool pesaje = servicioTicketRequierePesajeBal();
    const bool bolsas = servicioTicketRequiereCantidadBolsas();
    if (!pesaje && !bolsas)
        return std::nullopt;
    // With neither copy at hand base is null, and the checks below treat the stored values as
    // missing.
    const Servicio *base = m_servicio ? &*m_servicio : (m_ticketServicio ? &*m_ticketServicio : nullptr);
    ServicioTicketPesoPatch patch;
    if (bolsas) {
        // Only a positive count that differs from the stored one is sent. With 25 stored, "25,0"
        // parses to 25 and adds nothing, while "26" is sent.
        const std::optional<double> n = servicio_peso::parseDecimalPlano(m_form->cantidadBolsas().text());
        if (n && *n > 0
            && (!base || !base->cantidadBolsasTicket || std::abs(*base->cantidadBolsasTicket - *n) > 1e-9))
            patch.cantidadBolsasTicket = *n;
    }
    // Without weighing, the bag count is the only thing that can be sent; the number, weights,
    // date and unit are left out.
    if (!pesaje)
        return patch.isEmpty() ? std::nullopt : std::optional(patch);

    const QString numero = m_form->numeroTicket().text().trimmed();
    // A registered ticket number is never replaced from here.
    if (!numero.isEmpty() && (!base || isBlank(base->numeroTicketPeso)))
        patch.numeroTicketPeso = numero;
    // The fields are in the ticket's unit; the `_kg` keys take kilograms.
    const QString unidad = m_form->unidadTicket().trimmed().toUpper();
    // Weights are not compared with the stored ones, so each readable one is sent on every save.
    // The net weight goes twice: as typed in the ticket's unit, and converted to kilograms.
    if (const std::optional<double> neto = servicio_peso::parsePesoKgField(m_form->pesoTicket().text())) {
        patch.pesoTicket = *neto;
        patch.pesoNetoKg = servicio_peso::pesoTicketAKg(*neto, unidad);
    }
    if (const std::optional<double> bruto = servicio_peso::parsePesoKgField(m_form->pesoBruto().text()))
        patch.pesoBrutoKg = servicio_peso::pesoTicketAKg(*bruto, unidad);
    if (const std::optional<double> tara = servicio_peso::parsePesoKgField(m_form->pesoTara().text()))
        patch.pesoTaraKg = servicio_peso::pesoTicketAKg(*tara, unidad);
    if (m_form->fechaTicket() && otroDia(base ? base->fechaTicketPeso : std::nullopt, *m_form->fechaTicket()))
        patch.fechaTicketPeso = m_form->fechaTicket();
    // A missing or blank stored unit counts as TN, so choosing TN for such a service sends no
    // unit. Both sides are trimmed and in capitals, so case alone is no change.
    const QString unidadBase = base && base->unidadTicket && !base->unidadTicket->trimmed().isEmpty()
                                   ? base->unidadTicket->trimmed().toUpper()
                                   : QStringLiteral("TN");
    if (unidad != unidadBase)
        patch.unidadTicket = unidad;
    return patch.isEmpty() ? std::nullopt : std::optional(patch);
}

// Replaces the form's contents with the stored service, so anything typed in these fields since
// the save began is overwritten.
void ServicioSheet::syncOperacionFormDesdeServicio(const Servicio &s)
{
    // Both copies are set together, so the general changes and the ticket patch start from the
    // same data.
    m_servicio = s;
    m_ticketServicio = s;
    // A missing value becomes an empty text, which clears whatever the field held before.
    m_form->codigo().setText(trimmedOf(s.codigo));
    m_form->origen().setText(trimmedOf(s.origen));
    m_form->destino().setText(trimmedOf(s.destino));
    m_form->descripcionCarga().setText(trimmedOf(s.descripcionCarga));
    m_form->observaciones().setText(trimmedOf(s.observaciones));
    takeFechaYVinculos(s);
    applyTicketFromServicio(s);
}

// Gives the id only when the user agreed and the sheet is still free. The saving mark is then
// already up, so no other save can slip in before the caller starts its operation.
QCoro::Task<std::optional<qint64>> ServicioSheet::askThenStartSaving(std::function<QCoro::Task<bool>()> ask)
{
    if (!m_form->idServicio() || m_form->guardando())
        co_return std::nullopt;
    // Taken before the question, so the answer applies to the service that was on show when it was
    // asked.
    const qint64 id = *m_form->idServicio();
    const AliveGuard alive(this);
    QCoro::Task<bool> asking = ask();
    const bool yes = co_await std::move(asking);
    // Another operation may have begun while the question was open.
    if (!alive || !yes || m_form->guardando())
        co_return std::nullopt;
    m_error.reset();
    setGuardando(true);
    co_return id;
}

QCoro::Task<void> ServicioSheet::confirmarServicioCompleto()
{
    const AliveGuard alive(this);
    QCoro::Task<std::optional<qint64>> asking = askThenStartSaving([this] { return glassPanelPreguntar(this, preguntaConfirmar()); });
    const std::optional<qint64> agreed = co_await std::move(asking);
    if (!alive || !agreed)
        co_return;
    const OperationOptions options = opcionesFlujo([this](const QString &text) { m_error = text; });
    std::function<QCoro::Task<void>()> work = [this, id = *agreed] { return confirmarYReleer(id); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    const OperationOutcome<void> outcome = co_await std::move(running);
    // Only a finished operation is announced. No guard is needed here, as the outcome is local and
    // the message does not use the sheet.
    if (outcome.done())
        MirethFeedback::success(QStringLiteral("Servicio confirmado. Ya no admite modificaciones."));
}

QCoro::Task<void> ServicioSheet::confirmarYReleer(qint64 id)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    QCoro::Task<void> confirming = servicios->confirmarServicioCompleto(id);
    co_await std::move(confirming);
    if (!alive)
        co_return;
    // Read with getById and not servicioReleido, so a failed read leaves as an exception and
    // m_servicio keeps its earlier copy.
    QCoro::Task<Servicio> reading = servicios->getById(id);
    const Servicio confirmado = co_await std::move(reading);
    // Only the stored copy changes; the form's fields are not filled again.
    if (alive)
        m_servicio = confirmado;
}

QCoro::Task<void> ServicioSheet::enviarServicioAPapelera()
{
    const AliveGuard alive(this);
    QCoro::Task<std::optional<qint64>> asking = askThenStartSaving([this] { return glassPanelPreguntar(this, preguntaPapelera()); });
    const std::optional<qint64> agreed = co_await std::move(asking);
    if (!alive || !agreed)
        co_return;
    // The failure is kept in m_error and also shown as a message of its own.
    const OperationOptions options = opcionesFlujo([this](const QString &text) {
        m_error = text;
        MirethFeedback::error(QStringLiteral("No se pudo enviar a papelera: ") + text);
    });
    std::function<QCoro::Task<void>()> work = [this, id = *agreed] { return desactivarYCerrar(id); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

QCoro::Task<void> ServicioSheet::desactivarYCerrar(qint64 id)
{
    const AliveGuard alive(this);
    // If this request throws, closeRequested is not emitted and the sheet stays open.
    QCoro::Task<void> binning = m_servicios.setActive(id);
    co_await std::move(binning);
    // Asked before the mark lowers, as a save's close is.
    if (alive)
        emit closeRequested(ServicioSheetOutcome::deleted);
}
