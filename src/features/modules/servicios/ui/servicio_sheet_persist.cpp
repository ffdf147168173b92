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

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

QString trimmedOf(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

QJsonValue textOrNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t);
}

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

QJsonObject ServicioSheet::basePayload(bool nuevo, bool omiteDescripcion) const
{
    QJsonObject p;
    // The code: a new service without shipper's guide gets a unique pending one.
    std::optional<QString> codigo;
    const QString campo = m_codigoCtrl->text().trimmed();
    if (nuevo && m_numeroGuiaRemisionCtrl->text().trimmed().isEmpty())
        codigo = ServicioSheetCodigo::codigoUniquePendiente();
    else if (!campo.isEmpty())
        codigo = campo;
    if (codigo)
        p.insert(QStringLiteral("codigo"), *codigo);

    const std::optional<QDate> fecha = nuevo && m_fechaGuiaRemision ? m_fechaGuiaRemision : m_fechaServicio;
    // A stored service read without a date keeps it out until the user sets one.
    if (fecha)
        p.insert(QStringLiteral("fecha_servicio"), servicioFechaPayload(*fecha));

    const auto id = [&p, nuevo](const char *key, const std::optional<qint64> &value) {
        if (value)
            p.insert(QLatin1String(key), *value);
        else if (!nuevo)
            p.insert(QLatin1String(key), QJsonValue(QJsonValue::Null));
    };
    id("id_cliente", m_idCliente);
    id("id_conductor", m_idConductor);
    id("id_vehiculo", m_idVehiculo);
    id("id_vehiculo_secundario", m_idVehiculoSecundario);
    id("id_flete", m_idFlete);
    id("id_ejecutora", m_idEjecutora);

    const auto text = [&p, nuevo](const char *key, const QString &value) {
        const QString t = value.trimmed();
        if (!t.isEmpty())
            p.insert(QLatin1String(key), t);
        else if (!nuevo)
            p.insert(QLatin1String(key), QJsonValue(QJsonValue::Null));
    };
    text("origen", m_origenCtrl->text());
    text("destino", m_destinoCtrl->text());
    if (!omiteDescripcion)
        text("descripcion_carga", m_descripcionCargaCtrl->text());
    text("observaciones", m_observacionesCtrl->text());
    return p;
}

QCoro::Task<qint64> ServicioSheet::ensureServiceExists()
{
    if (m_idServicio)
        co_return *m_idServicio;
    const QJsonObject payload = basePayload(true, false);
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    QCoro::Task<qint64> creating = servicios->createServicio(payload);
    const qint64 id = co_await std::move(creating);
    if (!alive)
        co_return id;
    m_idServicio = id;
    rebuild();
    co_return id;
}

QCoro::Task<void> ServicioSheet::saveGeneral(bool omiteDescripcionCargaPreliminarRemitente)
{
    if (m_guardando)
        co_return;
    const AliveGuard alive(this);
    m_error.reset();
    const OperationOptions options = opcionesFlujo([this](const QString &text) {
        qDebug().noquote() << kPersistTag << "the save stopped:" << servicioFriendlyErrorText(text);
        m_error = text;
    });
    std::function<QCoro::Task<void>()> work = [this, omiteDescripcionCargaPreliminarRemitente] {
        return escribirGeneral(omiteDescripcionCargaPreliminarRemitente);
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

QCoro::Task<void> ServicioSheet::escribirGeneral(bool omiteDescripcionCargaPreliminarRemitente)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    const bool nuevo = !m_idServicio;
    QJsonObject base = basePayload(nuevo, omiteDescripcionCargaPreliminarRemitente);
    const QString numeroRem = m_numeroGuiaRemisionCtrl->text().trimmed();
    const QString numeroTra = m_numeroGuiaTransportistaCtrl->text().trimmed();
    const QString modoRem =
        m_modoRemitente == QLatin1String("virtual") ? QStringLiteral("virtual") : QStringLiteral("automatico");
    const QString modoTra = m_modoTransportista == QLatin1String("virtual") ? QStringLiteral("virtual")
                                                                            : QStringLiteral("automatico");
    if (nuevo) {
        QCoro::Task<qint64> creating = servicios->createServicio(base);
        const qint64 id = co_await std::move(creating);
        if (!alive)
            co_return;
        // Kept after a later failure: the next save takes the stored-service path.
        m_idServicio = id;

        QJsonObject rem{{QStringLiteral("modo_remitente"), modoRem}};
        if (!numeroRem.isEmpty())
            rem.insert(QStringLiteral("numero_guia_remision"), numeroRem);
        if (m_fechaGuiaRemision)
            rem.insert(QStringLiteral("fecha_guia_remision"), servicioFechaPayload(*m_fechaGuiaRemision));
        QCoro::Task<void> patchingRem = servicios->patchRemitente(id, rem);
        co_await std::move(patchingRem);
        if (!alive)
            co_return;

        QJsonObject tra;
        if (!numeroTra.isEmpty()) {
            tra.insert(QStringLiteral("numero_guia_transportista"), numeroTra);
            tra.insert(QStringLiteral("modo_transportista"), modoTra);
        }
        if (m_fechaGuiaTransportista)
            tra.insert(QStringLiteral("fecha_guia_transportista"), servicioFechaPayload(*m_fechaGuiaTransportista));
        if (!tra.isEmpty()) {
            QCoro::Task<void> patchingTra = servicios->patchTransportista(id, tra);
            co_await std::move(patchingTra);
            if (!alive)
                co_return;
        }
    } else {
        const qint64 id = *m_idServicio;
        const QString guardadoRem = m_servicio ? trimmedOf(m_servicio->numeroGuiaRemision) : QString();
        const QString guardadoTra = m_servicio ? trimmedOf(m_servicio->numeroGuiaTransportista) : QString();
        const bool tieneGuiaRem = !(guardadoRem.isEmpty() ? numeroRem : guardadoRem).isEmpty();
        if (tieneGuiaRem) {
            // The route and the cargo travel with the shipper's stage then.
            base.remove(QStringLiteral("origen"));
            base.remove(QStringLiteral("destino"));
            base.remove(QStringLiteral("descripcion_carga"));
        }
        QCoro::Task<void> updating = servicios->updateServicio(id, base);
        co_await std::move(updating);
        if (!alive)
            co_return;

        if (tieneGuiaRem) {
            QJsonObject ruta{{QStringLiteral("origen"), textOrNull(m_origenCtrl->text())},
                             {QStringLiteral("destino"), textOrNull(m_destinoCtrl->text())}};
            if (!omiteDescripcionCargaPreliminarRemitente)
                ruta.insert(QStringLiteral("descripcion_carga"), textOrNull(m_descripcionCargaCtrl->text()));
            QCoro::Task<void> patching = servicios->patchRemitente(id, ruta);
            co_await std::move(patching);
            if (!alive)
                co_return;
        }

        const QString estadoRem = (m_servicio ? m_servicio->estadoRemitente : m_estadoRemitente).trimmed().toLower();
        if (estadoRem == QLatin1String("pendiente") && guardadoRem.isEmpty() && m_fechaGuiaRemision) {
            const QJsonObject espera{{QStringLiteral("fecha_guia_remision"), servicioFechaPayload(*m_fechaGuiaRemision)},
                                     {QStringLiteral("modo_remitente"), modoRem}};
            QCoro::Task<void> patching = servicios->patchRemitente(id, espera);
            co_await std::move(patching);
            if (!alive)
                co_return;
        }

        QJsonObject difRem;
        if (!numeroRem.isEmpty() && numeroRem != guardadoRem)
            difRem.insert(QStringLiteral("numero_guia_remision"), numeroRem);
        if (m_fechaGuiaRemision
            && otroDia(m_servicio ? m_servicio->fechaGuiaRemision : std::nullopt, *m_fechaGuiaRemision))
            difRem.insert(QStringLiteral("fecha_guia_remision"), servicioFechaPayload(*m_fechaGuiaRemision));
        if (!difRem.isEmpty()) {
            QCoro::Task<void> patching = servicios->patchRemitente(id, difRem);
            co_await std::move(patching);
            if (!alive)
                co_return;
        }

        QJsonObject difTra;
        if (!numeroTra.isEmpty() && numeroTra != guardadoTra) {
            difTra.insert(QStringLiteral("numero_guia_transportista"), numeroTra);
            difTra.insert(QStringLiteral("modo_transportista"), modoTra);
        }
        if (m_fechaGuiaTransportista
            && otroDia(m_servicio ? m_servicio->fechaGuiaTransportista : std::nullopt, *m_fechaGuiaTransportista))
            difTra.insert(QStringLiteral("fecha_guia_transportista"),
                          servicioFechaPayload(*m_fechaGuiaTransportista));
        if (!difTra.isEmpty()) {
            QCoro::Task<void> patching = servicios->patchTransportista(id, difTra);
            co_await std::move(patching);
            if (!alive)
                co_return;
        }

        if (const std::optional<QJsonObject> ticket = ticketPesoPatchFromOperacionForm()) {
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
        if (copia) {
            syncOperacionFormDesdeServicio(*copia);
            rebuild();
        }
    }
    // Asked before the mark lowers, so nothing else starts between the save and the close.
    emit closeRequested(ServicioSheetOutcome::saved);
}

std::optional<QJsonObject> ServicioSheet::ticketPesoPatchFromOperacionForm() const
{
    const bool pesaje = servicioTicketRequierePesajeBal();
    const bool bolsas = servicioTicketRequiereCantidadBolsas();
    if (!pesaje && !bolsas)
        return std::nullopt;
    const Servicio *base = m_servicio ? &*m_servicio : (m_ticketServicio ? &*m_ticketServicio : nullptr);
    QJsonObject patch;
    if (bolsas) {
        const std::optional<double> n = servicio_peso::parseDecimalPlano(m_cantidadBolsasCtrl->text());
        if (n && *n > 0
            && (!base || !base->cantidadBolsasTicket || std::abs(*base->cantidadBolsasTicket - *n) > 1e-9))
            patch.insert(QStringLiteral("cantidad_bolsas_ticket"), *n);
    }
    if (!pesaje)
        return patch.isEmpty() ? std::nullopt : std::optional<QJsonObject>(patch);

    const QString numero = m_numeroTicketCtrl->text().trimmed();
    // A registered ticket number is never replaced from here.
    if (!numero.isEmpty() && (!base || isBlank(base->numeroTicketPeso)))
        patch.insert(QStringLiteral("numero_ticket_peso"), numero);
    // The fields are in the ticket's unit; the `_kg` keys take kilograms.
    const QString unidad = m_unidadTicket.trimmed().toUpper();
    if (const std::optional<double> neto = servicio_peso::parsePesoKgField(m_pesoTicketCtrl->text())) {
        patch.insert(QStringLiteral("peso_ticket"), *neto);
        patch.insert(QStringLiteral("peso_neto_kg"), servicio_peso::pesoTicketAKg(*neto, unidad));
    }
    if (const std::optional<double> bruto = servicio_peso::parsePesoKgField(m_pesoBrutoCtrl->text()))
        patch.insert(QStringLiteral("peso_bruto_kg"), servicio_peso::pesoTicketAKg(*bruto, unidad));
    if (const std::optional<double> tara = servicio_peso::parsePesoKgField(m_pesoTaraCtrl->text()))
        patch.insert(QStringLiteral("peso_tara_kg"), servicio_peso::pesoTicketAKg(*tara, unidad));
    if (m_fechaTicket && otroDia(base ? base->fechaTicketPeso : std::nullopt, *m_fechaTicket))
        patch.insert(QStringLiteral("fecha_ticket_peso"), servicioFechaPayload(*m_fechaTicket));
    const QString unidadBase = base && base->unidadTicket && !base->unidadTicket->trimmed().isEmpty()
                                   ? base->unidadTicket->trimmed().toUpper()
                                   : QStringLiteral("TN");
    if (unidad != unidadBase)
        patch.insert(QStringLiteral("unidad_ticket"), unidad);
    return patch.isEmpty() ? std::nullopt : std::optional<QJsonObject>(patch);
}

void ServicioSheet::syncOperacionFormDesdeServicio(const Servicio &s)
{
    m_servicio = s;
    m_ticketServicio = s;
    m_codigoCtrl->setText(trimmedOf(s.codigo));
    m_origenCtrl->setText(trimmedOf(s.origen));
    m_destinoCtrl->setText(trimmedOf(s.destino));
    m_descripcionCargaCtrl->setText(trimmedOf(s.descripcionCarga));
    m_observacionesCtrl->setText(trimmedOf(s.observaciones));
    takeFechaYVinculos(s);
    applyTicketFromServicio(s);
}

QCoro::Task<std::optional<qint64>> ServicioSheet::askThenStartSaving(std::function<QCoro::Task<bool>()> ask)
{
    if (!m_idServicio || m_guardando)
        co_return std::nullopt;
    const qint64 id = *m_idServicio;
    const AliveGuard alive(this);
    QCoro::Task<bool> asking = ask();
    const bool yes = co_await std::move(asking);
    // Another operation may have begun while the question was open.
    if (!alive || !yes || m_guardando)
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
    QCoro::Task<Servicio> reading = servicios->getById(id);
    const Servicio confirmado = co_await std::move(reading);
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
    QCoro::Task<void> binning = m_servicios.setActive(id);
    co_await std::move(binning);
    // Asked before the mark lowers, as a save's close is.
    if (alive)
        emit closeRequested(ServicioSheetOutcome::deleted);
}
