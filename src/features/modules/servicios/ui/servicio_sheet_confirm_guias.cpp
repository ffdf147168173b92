/*
 * Stores a guide in steps: the service is created or updated with the chosen ids, the pending file
 * is sent to be confirmed, and the service is read back into the form. The pending file, its name
 * and its reading live in the sheet's members from setGuiaPendiente until soltarGuiaPendiente,
 * which runs only after a successful confirmation, so a failed one can be tried again. The panel
 * and the sheet can both go away during an await, so their guards are checked before either is
 * used again. Guides still pending when a ticket is saved go through a quieter path that collects
 * failures instead of throwing them.
 */
#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_shared.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_persist.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"

#include <QDebug>
#include <QJsonDocument>

// Confirmation of the shipper's and carrier's guides from the inline panel.

namespace {

const QString cgRemitenteTag = QStringLiteral("[preview_remitente]");
const QString cgTransportistaTag = QStringLiteral("[preview_transportista]");
const QString cgTicketTag = QStringLiteral("[preview_ticket]");

QString cgIdText(const std::optional<qint64> &id)
{
    return id ? QString::number(*id) : QStringLiteral("null");
}

QString cgIdsText(const std::optional<qint64> &idCliente, const std::optional<qint64> &idFlete,
                  const std::optional<qint64> &idEjecutora)
{
    return QStringLiteral("cliente=") + cgIdText(idCliente) + QStringLiteral(" flete=") + cgIdText(idFlete)
           + QStringLiteral(" ejecutora=") + cgIdText(idEjecutora);
}

// One step of a confirmation as an operation (the panel's "Continuar" is its
// busy mark): silent once the login ends or the sheet goes; a failure is
// logged after `logPrefix` and handed to `mostrar` while the sheet lives.
template<typename T>
QCoro::Task<OperationOutcome<T>> cgPaso(ServicioSheet *sheet, std::function<QCoro::Task<T>()> work, QString logPrefix,
                                        std::function<void(const QString &)> mostrar = {})
{
    OperationOptions options;
    options.words = [](const std::exception_ptr &error) { return describeException(error); };
    // The log line is written even when no `mostrar` was given, so a silent step still leaves a
    // trace.
    options.showFailure = [logPrefix, mostrar](const QString &text) {
        qDebug().noquote() << logPrefix + text;
        if (mostrar)
            mostrar(text);
    };
    QCoro::Task<OperationOutcome<T>> running = runOperation<T>(AliveGuard(sheet), options, work);
    co_return co_await std::move(running);
}

// A step of the panel's confirmation: its value, none once stopped; a failure,
// once shown, is rethrown so the panel stays open for another try.
template<typename T>
QCoro::Task<std::optional<T>> cgPasoDelPanel(ServicioSheet *sheet, std::function<QCoro::Task<T>()> work,
                                             QString logPrefix, std::function<void(const QString &)> mostrar)
{
    QCoro::Task<OperationOutcome<T>> running = cgPaso(sheet, std::move(work), std::move(logPrefix), std::move(mostrar));
    OperationOutcome<T> outcome = co_await std::move(running);
    // A stopped step is not a failure and does not throw. Callers therefore meet three cases: a
    // value, an empty optional that tells them to leave quietly, or an exception that passes
    // through them to the panel.
    if (outcome.failed())
        std::rethrow_exception(outcome.exception);
    co_return outcome.value;
}

// Saving the panel's choices failed: said while the panel is open.
std::function<void(const QString &)> cgAvisoSeleccion(QPointer<InlineConfirmPanel> panel)
{
    // The QPointer is captured by value and tested at the time of the failure, so a panel closed
    // during the request gets no message.
    return [panel](const QString &text) {
        if (panel)
            MirethFeedback::error(QStringLiteral("Error al guardar selección: ") + text);
    };
}

// What the choices write on the service, as the data layer sends them in an update.
QString cgSeleccionText(const ServicioSeleccionGuia &seleccion)
{
    return QString::fromUtf8(QJsonDocument(servicioSeleccionGuiaJson(seleccion)).toJson(QJsonDocument::Compact));
}

QString cgTrimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// The date text of a stage call: the given text, else the guide's date in the short form.
std::optional<QString> cgFechaGuia(const std::optional<QString> &dada, const std::optional<QDate> &fechaGuia,
                                   const std::optional<QDate> &otra = std::nullopt)
{
    // Blank text counts as not given, and an invalid date is passed over like a missing one. With
    // "  " as text, no guide date and a valid `otra`, the result is `otra` in short form; with
    // nothing usable it is none, not an empty string.
    const QString t = cgTrimmed(dada);
    if (!t.isEmpty())
        return t;
    if (fechaGuia && fechaGuia->isValid())
        return inline_confirm::fmtDateShort(*fechaGuia);
    if (otra && otra->isValid())
        return inline_confirm::fmtDateShort(*otra);
    return std::nullopt;
}

} // namespace

// Returns the id of the service that holds the choices, creating it when the sheet has none yet.
// With `actualizar` false an existing service is not written and its id comes back without a
// request. A request that fails throws, and so does a sheet that went away meanwhile, so a
// returned id means the caller may go on.
QCoro::Task<qint64> InlineConfirmShared::guardarServicio(ServicioSheet *sheet, ServicioSeleccionGuia seleccion,
                                                         bool actualizar, QString tag)
{
    // Taken before the first await: afterwards `sheet` may dangle, and only the guard can tell.
    const AliveGuard alive(sheet);
    if (!sheet->idServicio()) {
        QCoro::Task<qint64> creating = sheet->servicios().createServicio(seleccion);
        const qint64 id = co_await std::move(creating);
        // Must stand before the id is adopted, because the form belongs to a sheet that may be
        // gone by now.
        if (!alive)
            throw CancelledException();
        // Adopted at once: a retry after a later failure updates this service.
        sheet->form().setIdServicio(id);
        qDebug().noquote() << tag + QStringLiteral(" createServicio OK: id=") + QString::number(id)
                                  + QStringLiteral(" payload=") + cgSeleccionText(seleccion);
        co_return id;
    }
    // Copied out before the await, so the log and the result below do not read the sheet again.
    const qint64 id = *sheet->idServicio();
    if (actualizar) {
        QCoro::Task<void> updating = sheet->servicios().updateServicio(id, seleccion);
        co_await std::move(updating);
        if (!alive)
            throw CancelledException();
        qDebug().noquote() << tag + QStringLiteral(" updateServicio OK: id=") + QString::number(id)
                                  + QStringLiteral(" payload=") + cgSeleccionText(seleccion);
    }
    co_return id;
}

// Reads the service back after a save. A failure is logged and returned as none instead of thrown,
// because the save itself has succeeded and must not look failed. None also stands for a sheet
// that is gone, so callers have to check their own guard before touching members.
QCoro::Task<std::optional<Servicio>> InlineConfirmShared::leerServicio(ServicioSheet *sheet, qint64 id, QString tag)
{
    const AliveGuard alive(sheet);
    try {
        Servicio s = co_await sheet->servicios().getById(id);
        if (!alive)
            co_return std::nullopt;
        qDebug().noquote() << tag + QStringLiteral(" getById OK");
        co_return s;
    } catch (...) {
        // A late error for a closed sheet is dropped without a log line.
        if (!alive)
            co_return std::nullopt;
        qDebug().noquote() << tag + QStringLiteral(" getById ERROR: ") + describeException(std::current_exception());
    }
    co_return std::nullopt;
}

// The service as read takes precedence. Without it, the chosen ejecutora is looked up by id among
// `activas` and applied from there; an id that is not in the list, or no id, changes nothing here.
void ServicioSheet::adoptarServicioLeido(const std::optional<Servicio> &leido, std::optional<qint64> idEjecutora,
                                         const QList<Ejecutora> &activas)
{
    if (leido) {
        adoptServicioYVinculos(*leido);
    } else if (idEjecutora) {
        for (const Ejecutora &e : activas)
            if (e.idEjecutora == *idEjecutora)
                applyEjecutoraSelection(e);
    }
}

// Clears file, name and reading together, so a later confirmation cannot pair an old reading with
// a new file. The attach-only flag is not touched here; the panel confirmations reset it
// themselves. The ticket stage has no members of this kind.
void ServicioSheet::soltarGuiaPendiente(InlineConfirmMode mode)
{
    switch (mode) {
    case InlineConfirmMode::remitente:
        m_remitenteArchivoBytes.reset();
        m_remitenteArchivoNombre.reset();
        m_remitenteExtraido.reset();
        break;
    case InlineConfirmMode::transportista:
        m_transportistaArchivoBytes.reset();
        m_transportistaArchivoNombre.reset();
        m_transportistaExtraido.reset();
        break;
    case InlineConfirmMode::ticket:
        break;
    }
}

// Replaces whatever was pending for that stage, all four values at once. `guia` may be none, as
// with an attach-only file. For the ticket stage the arguments are discarded.
void ServicioSheet::setGuiaPendiente(InlineConfirmMode mode, QByteArray bytes, QString nombre,
                                     std::optional<GuiaExtracted> guia, bool soloAdjunto)
{
    switch (mode) {
    case InlineConfirmMode::remitente:
        m_remitenteArchivoBytes = std::move(bytes);
        m_remitenteArchivoNombre = std::move(nombre);
        m_remitenteExtraido = std::move(guia);
        m_remitenteSoloAdjunto = soloAdjunto;
        break;
    case InlineConfirmMode::transportista:
        m_transportistaArchivoBytes = std::move(bytes);
        m_transportistaArchivoNombre = std::move(nombre);
        m_transportistaExtraido = std::move(guia);
        m_transportistaSoloAdjunto = soloAdjunto;
        break;
    case InlineConfirmMode::ticket:
        break;
    }
}

// The bytes alone decide: a file without a reading or a guide number still counts as pending.
bool ServicioSheet::guiaPendiente(InlineConfirmMode mode) const
{
    switch (mode) {
    case InlineConfirmMode::remitente:
        return m_remitenteArchivoBytes.has_value();
    case InlineConfirmMode::transportista:
        return m_transportistaArchivoBytes.has_value();
    case InlineConfirmMode::ticket:
        break;
    }
    return false;
}

// Runs save, confirm and read-back in that order, as the confirmation needs the id that the save
// returns. An exception from either of the first two leaves the coroutine at once, with the
// pending file still in place. A failed read-back does not: the form then takes the chosen ids
// without the server's values.
QCoro::Task<void> ServicioSheet::confirmRemitente(InlineConfirmPanel *panelPtr, std::optional<QString> fechaGuiaTexto,
                                                  std::optional<QString> numeroGuiaTexto,
                                                  std::optional<qint64> idCliente, std::optional<qint64> idEjecutora,
                                                  std::optional<qint64> idFlete)
{
    // The coroutine outlives the click that started it, so the panel is held weakly and tested
    // again after the awaits.
    const QPointer<InlineConfirmPanel> panel(panelPtr);
    const AliveGuard alive(this);
    qDebug().noquote() << cgRemitenteTag + QStringLiteral(" ids seleccionados: ")
                              + cgIdsText(idCliente, idFlete, idEjecutora);

    ServicioSeleccionGuia seleccion;
    seleccion.fechaServicio = m_form->fechaServicio();
    seleccion.idCliente = idCliente;
    seleccion.idFlete = idFlete;
    seleccion.idEjecutora = idEjecutora;
    // An attach-only guide has no reading: the cargo comes from the form.
    if (m_remitenteSoloAdjunto)
        seleccion.descripcionCarga = m_form->descripcionCarga().text();

    // `seleccion` is captured by value, so later edits in the form do not alter what is being
    // saved. The `true` makes an existing service take the choices as well.
    std::function<QCoro::Task<qint64>()> guardar = [this, seleccion] {
        return InlineConfirmShared::guardarServicio(this, seleccion, true, cgRemitenteTag);
    };
    QCoro::Task<std::optional<qint64>> saving = cgPasoDelPanel(
        this, guardar, cgRemitenteTag + QStringLiteral(" updateServicio ERROR: "), cgAvisoSeleccion(panel));
    const std::optional<qint64> guardado = co_await std::move(saving);
    // No value means the step was stopped and the sheet may be gone, so this test comes before the
    // members below are read.
    if (!guardado || !panel)
        co_return;
    const qint64 id = *guardado;

    // The reading is not required here: an attach-only guide can still be confirmed with the
    // number typed in the panel.
    if (m_remitenteArchivoBytes && m_remitenteArchivoNombre) {
        // The number typed in the panel wins over the one read from the file. If both are blank
        // nothing is sent, and the file stays pending while the rest of the method goes on.
        QString numero = cgTrimmed(numeroGuiaTexto);
        if (numero.isEmpty() && m_remitenteExtraido)
            numero = cgTrimmed(m_remitenteExtraido->numeroGuiaRemision);
        if (!numero.isEmpty()) {
            RemitenteConfirmado values;
            values.numeroGuiaRemision = numero;
            values.fechaGuiaRemision =
                cgFechaGuia(fechaGuiaTexto, m_remitenteExtraido ? m_remitenteExtraido->fecha : std::nullopt);
            values.idCliente = idCliente;
            values.idEjecutora = idEjecutora;
            values.idFlete = idFlete;
            ServiciosController *servicios = &m_servicios;
            // File and name are copied into the lambda, so the request does not depend on the
            // sheet's members, which can be replaced or cleared while it runs.
            std::function<QCoro::Task<qint64>()> confirmar = [servicios, bytes = *m_remitenteArchivoBytes,
                                                              nombre = *m_remitenteArchivoNombre, id, values] {
                return servicios->autoConfirmRemitente(bytes, nombre, id, values);
            };
            // Runs before the exception is rethrown, and only while the sheet lives, which is what
            // makes the use of `this` valid. The form is brought up to date even if the panel has
            // closed; only the message depends on the panel.
            const auto fallo = [this, panel, idCliente, idFlete, idEjecutora](const QString &text) {
                // The service holds the choices now; the file stays for another try.
                m_form->setIdCliente(idCliente);
                m_form->setIdFlete(idFlete);
                m_form->setIdEjecutora(idEjecutora);
                if (panel)
                    MirethFeedback::error(QStringLiteral("No se pudo guardar la guía remitente: ")
                                          + servicioFriendlyErrorText(text));
            };
            QCoro::Task<std::optional<qint64>> confirming = cgPasoDelPanel(
                this, confirmar, cgRemitenteTag + QStringLiteral(" autoConfirmRemitente ERROR: "), fallo);
            const std::optional<qint64> confirmado = co_await std::move(confirming);
            if (!confirmado)
                co_return;
            qDebug().noquote() << cgRemitenteTag + QStringLiteral(" autoConfirmRemitente OK");
            // Reached only after success. Dropping the guide here also keeps
            // confirmPendingRemitenteYTransportistaIfNeeded from sending it a second time when a
            // ticket is saved.
            soltarGuiaPendiente(InlineConfirmMode::remitente);
            m_remitenteSoloAdjunto = false;
        }
    }

    if (!panel)
        co_return;
    const std::optional<Servicio> leido = co_await InlineConfirmShared::leerServicio(this, id, cgRemitenteTag);
    // leerServicio gives none both for a failed read and for a closed sheet, so the guard has to
    // tell them apart. A failed read goes on; a closed sheet must stop here.
    if (!alive || !panel)
        co_return;

    const QList<Ejecutora> activas = InlineConfirmShared::ejecutorasActivas(*this);
    // Set whether or not the read worked, since the save has already stored these ids. They go in
    // before the read service is adopted, so that it is applied on top of them.
    m_form->setIdServicio(id);
    m_form->setIdCliente(idCliente);
    m_form->setIdFlete(idFlete);
    m_form->setIdEjecutora(idEjecutora);
    adoptarServicioLeido(leido, idEjecutora, activas);
    // Blank values from the service do not overwrite the form, so text the user already has there
    // survives.
    if (leido) {
        if (!cgTrimmed(leido->origen).isEmpty())
            m_form->origen().setText(*leido->origen);
        if (!cgTrimmed(leido->destino).isEmpty())
            m_form->destino().setText(*leido->destino);
        if (!cgTrimmed(leido->descripcionCarga).isEmpty())
            m_form->descripcionCarga().setText(*leido->descripcionCarga);
        // The stored number is the sign that the guide is registered. Without it the stage's
        // state, mode and date in the form stay as they were.
        if (!cgTrimmed(leido->numeroGuiaRemision).isEmpty()) {
            m_form->numeroGuiaRemision().setText(*leido->numeroGuiaRemision);
            m_form->tomarEstado(ServicioEtapa::remitente, leido->estadoRemitente);
            m_modoRemitente = ServicioSheetCodigo::normModoForUi(leido->modoRemitente);
            m_form->setFechaGuiaRemision(leido->fechaGuiaRemision);
        }
        m_mostrarGuiaPreliminarRemitente = false;
    }
    // The guide is now among the service's attachments.
    invalidarAdjuntos();
}

// Follows the same steps as confirmRemitente, but an id the panel leaves out is filled from the
// form, and all three ids are required. Ids left out are also not written back, so they never
// clear what the form holds.
QCoro::Task<void> ServicioSheet::confirmTransportista(InlineConfirmPanel *panelPtr, std::optional<QDate> fechaGuia,
                                                      std::optional<QString> fechaGuiaTexto,
                                                      std::optional<QString> numeroGuiaTexto,
                                                      std::optional<qint64> idCliente,
                                                      std::optional<qint64> idEjecutora, std::optional<qint64> idFlete)
{
    const QPointer<InlineConfirmPanel> panel(panelPtr);
    const AliveGuard alive(this);
    qDebug().noquote() << cgTransportistaTag + QStringLiteral(" ids: ") + cgIdsText(idCliente, idFlete, idEjecutora);
    // An id is missing only when neither side has it. With client 4 and ejecutora 9 in the form
    // and rate 12 from the panel, nothing is missing; without that 12 the rate would be, and the
    // save would be refused.
    const bool faltan = (!m_form->idCliente() && !idCliente) || (!m_form->idFlete() && !idFlete) || (!m_form->idEjecutora() && !idEjecutora);
    const bool faltaba = !m_form->idCliente() || !m_form->idFlete() || !m_form->idEjecutora();
    ServicioSeleccionGuia seleccion;
    // A valid date from the panel becomes the service's date; otherwise the form's is used.
    seleccion.fechaServicio = fechaGuia && fechaGuia->isValid() ? fechaGuia : m_form->fechaServicio();
    seleccion.idCliente = idCliente ? idCliente : m_form->idCliente();
    seleccion.idFlete = idFlete ? idFlete : m_form->idFlete();
    seleccion.idEjecutora = idEjecutora ? idEjecutora : m_form->idEjecutora();
    // The check throws inside the step, not before it, so that missing fields take the same route
    // as a failed request: logged, shown to the user and rethrown to keep the panel open.
    std::function<QCoro::Task<qint64>()> guardar = [this, faltan, seleccion, faltaba] {
        if (faltan)
            throw AppException(QStringLiteral("Faltan campos requeridos"));
        return InlineConfirmShared::guardarServicio(this, seleccion, faltaba, cgTransportistaTag);
    };
    QCoro::Task<std::optional<qint64>> saving =
        cgPasoDelPanel(this, guardar, cgTransportistaTag + QStringLiteral(" ERROR: "), cgAvisoSeleccion(panel));
    const std::optional<qint64> guardado = co_await std::move(saving);
    if (!guardado || !panel)
        co_return;
    const qint64 id = *guardado;

    if (m_transportistaArchivoBytes && m_transportistaArchivoNombre && m_transportistaExtraido) {
        QString numero = cgTrimmed(numeroGuiaTexto);
        if (numero.isEmpty())
            numero = cgTrimmed(m_transportistaExtraido->numeroGuiaTransportista);
        if (!numero.isEmpty()) {
            // The panel's text comes first, then the date read from the guide, and the panel's
            // QDate only when both of those are missing.
            const std::optional<QString> fecha = cgFechaGuia(fechaGuiaTexto, m_transportistaExtraido->fecha, fechaGuia);
            ServiciosController *servicios = &m_servicios;
            std::function<QCoro::Task<qint64>()> confirmar = [servicios, bytes = *m_transportistaArchivoBytes,
                                                              nombre = *m_transportistaArchivoNombre, id, numero,
                                                              fecha] {
                return servicios->autoConfirmTransportista(bytes, nombre, id, numero, fecha);
            };
            // Only ids the panel supplied are copied; the others came from the form in the first
            // place.
            const auto fallo = [this, panel, idCliente, idFlete, idEjecutora](const QString &text) {
                // The service holds the choices now; the file stays for another try.
                if (idCliente)
                    m_form->setIdCliente(idCliente);
                if (idFlete)
                    m_form->setIdFlete(idFlete);
                if (idEjecutora)
                    m_form->setIdEjecutora(idEjecutora);
                if (panel)
                    MirethFeedback::error(QStringLiteral("No se pudo guardar la guía transportista: ")
                                          + servicioFriendlyErrorText(text));
            };
            QCoro::Task<std::optional<qint64>> confirming = cgPasoDelPanel(
                this, confirmar, cgTransportistaTag + QStringLiteral(" autoConfirmTransportista ERROR: "), fallo);
            const std::optional<qint64> confirmado = co_await std::move(confirming);
            if (!confirmado)
                co_return;
            qDebug().noquote() << cgTransportistaTag + QStringLiteral(" autoConfirmTransportista OK");
            soltarGuiaPendiente(InlineConfirmMode::transportista);
            m_transportistaSoloAdjunto = false;
        }
    }

    const std::optional<Servicio> leido = co_await InlineConfirmShared::leerServicio(this, id, cgTransportistaTag);
    // Checked before the form is used, as the read returns normally even when the sheet has closed
    // in the meantime.
    if (!alive || !panel)
        co_return;

    const QList<Ejecutora> activas = InlineConfirmShared::ejecutorasActivas(*this);
    m_form->setIdServicio(id);
    if (idCliente)
        m_form->setIdCliente(idCliente);
    if (idFlete)
        m_form->setIdFlete(idFlete);
    if (idEjecutora)
        m_form->setIdEjecutora(idEjecutora);
    adoptarServicioLeido(leido, idEjecutora, activas);
    // As for the shipper's guide, the stage is refreshed only when the service came back with a
    // number for it.
    if (leido && !cgTrimmed(leido->numeroGuiaTransportista).isEmpty()) {
        m_form->numeroGuiaTransportista().setText(*leido->numeroGuiaTransportista);
        m_form->tomarEstado(ServicioEtapa::transportista, leido->estadoTransportista);
        m_modoTransportista = ServicioSheetCodigo::normModoForUi(leido->modoTransportista);
        m_form->setFechaGuiaTransportista(leido->fechaGuiaTransportista);
    }
    invalidarAdjuntos();
}

// Sends the guides that are still pending once the service of a ticket has an id. The stages are
// independent: a failed shipper's guide is noted and the carrier's is still tried. Failures are
// not thrown, because the ticket is already saved, and a guide that failed stays pending.
QCoro::Task<void> ServicioSheet::confirmPendingRemitenteYTransportistaIfNeeded(qint64 idServicio)
{
    ServiciosController *servicios = &m_servicios;
    QStringList fallidas;
    // There is no panel here to type a number in, so only a guide whose reading holds one can be
    // sent. An attach-only file is passed over and stays pending.
    if (m_remitenteArchivoBytes && m_remitenteArchivoNombre && m_remitenteExtraido
        && !cgTrimmed(m_remitenteExtraido->numeroGuiaRemision).isEmpty()) {
        RemitenteConfirmado values;
        values.numeroGuiaRemision = cgTrimmed(m_remitenteExtraido->numeroGuiaRemision);
        values.fechaGuiaRemision = cgFechaGuia(std::nullopt, m_remitenteExtraido->fecha);
        // The ids come from the form, along with driver and vehicles, which confirmRemitente does
        // not fill in.
        values.idCliente = m_form->idCliente();
        values.idEjecutora = m_form->idEjecutora();
        values.idFlete = m_form->idFlete();
        values.idConductor = m_form->idConductor();
        values.idVehiculo = m_form->idVehiculo();
        values.idVehiculoSecundario = m_form->idVehiculoSecundario();
        std::function<QCoro::Task<qint64>()> confirmar = [servicios, bytes = *m_remitenteArchivoBytes,
                                                          nombre = *m_remitenteArchivoNombre, idServicio, values] {
            return servicios->autoConfirmRemitente(bytes, nombre, idServicio, values);
        };
        QCoro::Task<OperationOutcome<qint64>> confirming =
            cgPaso(this, confirmar, cgTicketTag + QStringLiteral(" pendiente remitente: "));
        const OperationOutcome<qint64> confirmado = co_await std::move(confirming);
        // Stopped means the login ended or the sheet went away, so the method leaves without
        // trying the other guide or reading further members.
        if (confirmado.stopped())
            co_return;
        if (confirmado.done())
            soltarGuiaPendiente(InlineConfirmMode::remitente);
        else
            fallidas.append(QStringLiteral("remitente"));
    }
    // Evaluated after the first await has finished, so it sees the carrier's guide as it is now,
    // not as it was on entry.
    if (m_transportistaArchivoBytes && m_transportistaArchivoNombre && m_transportistaExtraido
        && !cgTrimmed(m_transportistaExtraido->numeroGuiaTransportista).isEmpty()) {
        const QString numero = cgTrimmed(m_transportistaExtraido->numeroGuiaTransportista);
        const std::optional<QString> fecha = cgFechaGuia(std::nullopt, m_transportistaExtraido->fecha);
        std::function<QCoro::Task<qint64>()> confirmar = [servicios, bytes = *m_transportistaArchivoBytes,
                                                          nombre = *m_transportistaArchivoNombre, idServicio, numero,
                                                          fecha] {
            return servicios->autoConfirmTransportista(bytes, nombre, idServicio, numero, fecha);
        };
        QCoro::Task<OperationOutcome<qint64>> confirming =
            cgPaso(this, confirmar, cgTicketTag + QStringLiteral(" pendiente transportista: "));
        const OperationOutcome<qint64> confirmado = co_await std::move(confirming);
        if (confirmado.stopped())
            co_return;
        if (confirmado.done())
            soltarGuiaPendiente(InlineConfirmMode::transportista);
        else
            fallidas.append(QStringLiteral("transportista"));
    }
    // One message covers both stages, for example "remitente, transportista." after the colon, and
    // it says first that the ticket was saved so the user does not enter it again.
    if (!fallidas.isEmpty())
        MirethFeedback::error(QStringLiteral("Ticket guardado. No se pudo confirmar: ") + fallidas.join(QStringLiteral(", "))
                              + QLatin1Char('.'));
}
