#include "features/modules/servicios/ui/servicio_sheet.h"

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

// Inside a catch: logs why saving the choices failed and tells the user while the panel is open.
void cgFalloAlGuardar(const QString &logPrefix, bool avisar)
{
    const QString text = describeException(std::current_exception());
    qDebug().noquote() << logPrefix + text;
    if (avisar)
        MirethFeedback::error(QStringLiteral("Error al guardar selección: ") + text);
}

QString cgPayloadText(const QJsonObject &payload)
{
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

QString cgTrimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

void cgPutId(QJsonObject &payload, const char *key, const std::optional<qint64> &id)
{
    if (id)
        payload.insert(QLatin1String(key), *id);
}

// The date text of a stage call: the given text, else the guide's date in the short form.
std::optional<QString> cgFechaGuia(const std::optional<QString> &dada, const std::optional<QDate> &fechaGuia,
                                   const std::optional<QDate> &otra = std::nullopt)
{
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

QCoro::Task<std::optional<qint64>> InlineConfirmShared::guardarServicio(ServicioSheet *sheet, QJsonObject payload,
                                                                        bool actualizar, QString tag)
{
    const AliveGuard alive(sheet);
    if (!sheet->m_idServicio) {
        const qint64 id = co_await sheet->m_servicios.createServicio(payload);
        if (!alive)
            co_return std::nullopt;
        // Adopted at once: a retry after a later failure updates this service.
        sheet->m_idServicio = id;
        qDebug().noquote() << tag + QStringLiteral(" createServicio OK: id=") + QString::number(id)
                                  + QStringLiteral(" payload=") + cgPayloadText(payload);
        co_return id;
    }
    const qint64 id = *sheet->m_idServicio;
    if (actualizar) {
        co_await sheet->m_servicios.updateServicio(id, payload);
        if (!alive)
            co_return std::nullopt;
        qDebug().noquote() << tag + QStringLiteral(" updateServicio OK: id=") + QString::number(id)
                                  + QStringLiteral(" payload=") + cgPayloadText(payload);
    }
    co_return id;
}

QCoro::Task<std::optional<Servicio>> InlineConfirmShared::leerServicio(ServicioSheet *sheet, qint64 id, QString tag)
{
    const AliveGuard alive(sheet);
    try {
        Servicio s = co_await sheet->m_servicios.getById(id);
        if (!alive)
            co_return std::nullopt;
        qDebug().noquote() << tag + QStringLiteral(" getById OK");
        co_return s;
    } catch (...) {
        if (!alive)
            co_return std::nullopt;
        qDebug().noquote() << tag + QStringLiteral(" getById ERROR: ") + describeException(std::current_exception());
    }
    co_return std::nullopt;
}

void InlineConfirmShared::adoptarServicioLeido(ServicioSheet &sheet, const std::optional<Servicio> &leido,
                                               std::optional<qint64> idEjecutora, const QList<Ejecutora> &activas)
{
    if (leido) {
        sheet.m_servicio = *leido;
        sheet.m_idCliente = leido->idCliente;
        sheet.m_idFlete = leido->idFlete;
        sheet.m_idEjecutora = leido->idEjecutora;
        sheet.m_idConductor = leido->idConductor;
        sheet.m_idVehiculo = leido->idVehiculo;
        sheet.m_idVehiculoSecundario = leido->idVehiculoSecundario;
    } else if (idEjecutora) {
        for (const Ejecutora &e : activas)
            if (e.idEjecutora == *idEjecutora)
                sheet.applyEjecutoraSelection(e);
    }
}

void InlineConfirmShared::soltarGuiaPendiente(ServicioSheet &sheet, InlineConfirmMode mode)
{
    switch (mode) {
    case InlineConfirmMode::remitente:
        sheet.m_remitenteArchivoBytes.reset();
        sheet.m_remitenteArchivoNombre.reset();
        sheet.m_remitenteExtraido.reset();
        break;
    case InlineConfirmMode::transportista:
        sheet.m_transportistaArchivoBytes.reset();
        sheet.m_transportistaArchivoNombre.reset();
        sheet.m_transportistaExtraido.reset();
        break;
    case InlineConfirmMode::ticket:
        break;
    }
}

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

QCoro::Task<void> ServicioSheet::confirmRemitente(InlineConfirmPanel *panelPtr, std::optional<QString> fechaGuiaTexto,
                                                  std::optional<QString> numeroGuiaTexto,
                                                  std::optional<qint64> idCliente, std::optional<qint64> idEjecutora,
                                                  std::optional<qint64> idFlete)
{
    const QPointer<InlineConfirmPanel> panel(panelPtr);
    const AliveGuard alive(this);
    qDebug().noquote() << cgRemitenteTag + QStringLiteral(" ids seleccionados: ")
                              + cgIdsText(idCliente, idFlete, idEjecutora);

    QJsonObject payload;
    if (m_fechaServicio)
        payload.insert(QStringLiteral("fecha_servicio"), inline_confirm::fmtDateLong(*m_fechaServicio));
    cgPutId(payload, "id_cliente", idCliente);
    cgPutId(payload, "id_flete", idFlete);
    cgPutId(payload, "id_ejecutora", idEjecutora);
    if (m_remitenteSoloAdjunto) {
        const QString carga = m_descripcionCargaCtrl->text().trimmed();
        if (!carga.isEmpty())
            payload.insert(QStringLiteral("descripcion_carga"), carga);
    }

    qint64 id = 0;
    try {
        const std::optional<qint64> guardado =
            co_await InlineConfirmShared::guardarServicio(this, payload, true, cgRemitenteTag);
        if (!alive)
            co_return;
        id = *guardado;
    } catch (...) {
        cgFalloAlGuardar(cgRemitenteTag + QStringLiteral(" updateServicio ERROR: "), panel);
        throw;
    }
    if (!panel)
        co_return;

    if (m_remitenteArchivoBytes && m_remitenteArchivoNombre) {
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
            try {
                co_await m_servicios.autoConfirmRemitente(*m_remitenteArchivoBytes, *m_remitenteArchivoNombre, id,
                                                          values);
                if (!alive)
                    co_return;
                qDebug().noquote() << cgRemitenteTag + QStringLiteral(" autoConfirmRemitente OK");
                InlineConfirmShared::soltarGuiaPendiente(*this, InlineConfirmMode::remitente);
                m_remitenteSoloAdjunto = false;
            } catch (...) {
                const QString text = describeException(std::current_exception());
                qDebug().noquote() << cgRemitenteTag + QStringLiteral(" autoConfirmRemitente ERROR: ") + text;
                if (!alive)
                    throw;
                // The service holds the choices now; the file stays for another try.
                m_idCliente = idCliente;
                m_idFlete = idFlete;
                m_idEjecutora = idEjecutora;
                if (panel)
                    MirethFeedback::error(QStringLiteral("No se pudo guardar la guía remitente: ")
                                          + servicioFriendlyErrorText(text));
                throw;
            }
        }
    }

    if (!panel)
        co_return;
    const std::optional<Servicio> leido = co_await InlineConfirmShared::leerServicio(this, id, cgRemitenteTag);
    if (!alive || !panel)
        co_return;

    const QList<Ejecutora> activas = InlineConfirmShared::ejecutorasActivas(*this);
    m_idServicio = id;
    m_idCliente = idCliente;
    m_idFlete = idFlete;
    m_idEjecutora = idEjecutora;
    InlineConfirmShared::adoptarServicioLeido(*this, leido, idEjecutora, activas);
    if (leido) {
        if (!cgTrimmed(leido->origen).isEmpty())
            m_origenCtrl->setText(*leido->origen);
        if (!cgTrimmed(leido->destino).isEmpty())
            m_destinoCtrl->setText(*leido->destino);
        if (!cgTrimmed(leido->descripcionCarga).isEmpty())
            m_descripcionCargaCtrl->setText(*leido->descripcionCarga);
        if (!cgTrimmed(leido->numeroGuiaRemision).isEmpty()) {
            m_numeroGuiaRemisionCtrl->setText(*leido->numeroGuiaRemision);
            m_estadoRemitente = leido->estadoRemitente;
            m_modoRemitente = ServicioSheetCodigo::normModoForUi(leido->modoRemitente);
            m_fechaGuiaRemision = leido->fechaGuiaRemision;
        }
        m_mostrarGuiaPreliminarRemitente = false;
    }
    // The guide is now among the service's attachments.
    invalidarAdjuntos();
}

QCoro::Task<void> ServicioSheet::confirmTransportista(InlineConfirmPanel *panelPtr, std::optional<QDate> fechaGuia,
                                                      std::optional<QString> fechaGuiaTexto,
                                                      std::optional<QString> numeroGuiaTexto,
                                                      std::optional<qint64> idCliente,
                                                      std::optional<qint64> idEjecutora, std::optional<qint64> idFlete)
{
    const QPointer<InlineConfirmPanel> panel(panelPtr);
    const AliveGuard alive(this);
    qDebug().noquote() << cgTransportistaTag + QStringLiteral(" ids: ") + cgIdsText(idCliente, idFlete, idEjecutora);
    qint64 id = 0;
    try {
        if ((!m_idCliente && !idCliente) || (!m_idFlete && !idFlete) || (!m_idEjecutora && !idEjecutora))
            throw AppException(QStringLiteral("Faltan campos requeridos"));
        const bool faltaba = !m_idCliente || !m_idFlete || !m_idEjecutora;
        QJsonObject payload;
        const std::optional<QDate> fecha = fechaGuia && fechaGuia->isValid() ? fechaGuia : m_fechaServicio;
        if (fecha)
            payload.insert(QStringLiteral("fecha_servicio"), inline_confirm::fmtDateLong(*fecha));
        cgPutId(payload, "id_cliente", idCliente ? idCliente : m_idCliente);
        cgPutId(payload, "id_flete", idFlete ? idFlete : m_idFlete);
        cgPutId(payload, "id_ejecutora", idEjecutora ? idEjecutora : m_idEjecutora);
        const std::optional<qint64> guardado =
            co_await InlineConfirmShared::guardarServicio(this, payload, faltaba, cgTransportistaTag);
        if (!alive)
            co_return;
        id = *guardado;
    } catch (...) {
        cgFalloAlGuardar(cgTransportistaTag + QStringLiteral(" ERROR: "), panel);
        throw;
    }
    if (!panel)
        co_return;

    if (m_transportistaArchivoBytes && m_transportistaArchivoNombre && m_transportistaExtraido) {
        QString numero = cgTrimmed(numeroGuiaTexto);
        if (numero.isEmpty())
            numero = cgTrimmed(m_transportistaExtraido->numeroGuiaTransportista);
        if (!numero.isEmpty()) {
            const std::optional<QString> fecha = cgFechaGuia(fechaGuiaTexto, m_transportistaExtraido->fecha, fechaGuia);
            try {
                co_await m_servicios.autoConfirmTransportista(*m_transportistaArchivoBytes,
                                                              *m_transportistaArchivoNombre, id, numero, fecha);
                if (!alive)
                    co_return;
                qDebug().noquote() << cgTransportistaTag + QStringLiteral(" autoConfirmTransportista OK");
                InlineConfirmShared::soltarGuiaPendiente(*this, InlineConfirmMode::transportista);
                m_transportistaSoloAdjunto = false;
            } catch (...) {
                const QString text = describeException(std::current_exception());
                qDebug().noquote() << cgTransportistaTag + QStringLiteral(" autoConfirmTransportista ERROR: ") + text;
                if (!alive)
                    throw;
                // The service holds the choices now; the file stays for another try.
                if (idCliente)
                    m_idCliente = idCliente;
                if (idFlete)
                    m_idFlete = idFlete;
                if (idEjecutora)
                    m_idEjecutora = idEjecutora;
                if (panel)
                    MirethFeedback::error(QStringLiteral("No se pudo guardar la guía transportista: ")
                                          + servicioFriendlyErrorText(text));
                throw;
            }
        }
    }

    const std::optional<Servicio> leido = co_await InlineConfirmShared::leerServicio(this, id, cgTransportistaTag);
    if (!alive || !panel)
        co_return;

    const QList<Ejecutora> activas = InlineConfirmShared::ejecutorasActivas(*this);
    m_idServicio = id;
    if (idCliente)
        m_idCliente = idCliente;
    if (idFlete)
        m_idFlete = idFlete;
    if (idEjecutora)
        m_idEjecutora = idEjecutora;
    InlineConfirmShared::adoptarServicioLeido(*this, leido, idEjecutora, activas);
    if (leido && !cgTrimmed(leido->numeroGuiaTransportista).isEmpty()) {
        m_numeroGuiaTransportistaCtrl->setText(*leido->numeroGuiaTransportista);
        m_estadoTransportista = leido->estadoTransportista;
        m_modoTransportista = ServicioSheetCodigo::normModoForUi(leido->modoTransportista);
        m_fechaGuiaTransportista = leido->fechaGuiaTransportista;
    }
    invalidarAdjuntos();
}

QCoro::Task<void> ServicioSheet::confirmPendingRemitenteYTransportistaIfNeeded(qint64 idServicio)
{
    const AliveGuard alive(this);
    QStringList fallidas;
    if (m_remitenteArchivoBytes && m_remitenteArchivoNombre && m_remitenteExtraido
        && !cgTrimmed(m_remitenteExtraido->numeroGuiaRemision).isEmpty()) {
        RemitenteConfirmado values;
        values.numeroGuiaRemision = cgTrimmed(m_remitenteExtraido->numeroGuiaRemision);
        values.fechaGuiaRemision = cgFechaGuia(std::nullopt, m_remitenteExtraido->fecha);
        values.idCliente = m_idCliente;
        values.idEjecutora = m_idEjecutora;
        values.idFlete = m_idFlete;
        values.idConductor = m_idConductor;
        values.idVehiculo = m_idVehiculo;
        values.idVehiculoSecundario = m_idVehiculoSecundario;
        try {
            co_await m_servicios.autoConfirmRemitente(*m_remitenteArchivoBytes, *m_remitenteArchivoNombre, idServicio,
                                                      values);
            if (!alive)
                co_return;
            InlineConfirmShared::soltarGuiaPendiente(*this, InlineConfirmMode::remitente);
        } catch (...) {
            if (!alive)
                co_return;
            qDebug().noquote() << cgTicketTag + QStringLiteral(" pendiente remitente: ")
                                      + describeException(std::current_exception());
            fallidas.append(QStringLiteral("remitente"));
        }
    }
    if (m_transportistaArchivoBytes && m_transportistaArchivoNombre && m_transportistaExtraido
        && !cgTrimmed(m_transportistaExtraido->numeroGuiaTransportista).isEmpty()) {
        const QString numero = cgTrimmed(m_transportistaExtraido->numeroGuiaTransportista);
        const std::optional<QString> fecha = cgFechaGuia(std::nullopt, m_transportistaExtraido->fecha);
        try {
            co_await m_servicios.autoConfirmTransportista(*m_transportistaArchivoBytes, *m_transportistaArchivoNombre,
                                                          idServicio, numero, fecha);
            if (!alive)
                co_return;
            InlineConfirmShared::soltarGuiaPendiente(*this, InlineConfirmMode::transportista);
        } catch (...) {
            if (!alive)
                co_return;
            qDebug().noquote() << cgTicketTag + QStringLiteral(" pendiente transportista: ")
                                      + describeException(std::current_exception());
            fallidas.append(QStringLiteral("transportista"));
        }
    }
    if (!fallidas.isEmpty())
        MirethFeedback::error(QStringLiteral("Ticket guardado. No se pudo confirmar: ") + fallidas.join(QStringLiteral(", "))
                              + QLatin1Char('.'));
}
