#include "core/api/write_outcome.h"
// The dashboard, voiding communications, daily summaries and voids tab of the operations controller.
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"

#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "core/time/poll.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/facturacion/base/services/facturacion_poll.h"
#include "core/api/api_client.h"

#include <QPointer>

namespace {

QString claveEnvio(OperacionesController::Comunicacion tipo, qint64 id)
{
    return (tipo == OperacionesController::Comunicacion::ra ? QStringLiteral("ra:") : QStringLiteral("rc:")) + QString::number(id);
}

const QString kEtiquetaOperacionesDatos = QStringLiteral("[OperacionesController]");

std::optional<QString> limpioOperaciones(const std::optional<QString> &t)
{
    if (!t)
        return std::nullopt;
    const QString limpio = t->trimmed();
    return limpio.isEmpty() ? std::nullopt : std::optional<QString>(limpio);
}

QString claveDetalleDashboard(const std::optional<QString> &mes, const std::optional<QString> &referencia)
{
    return mes.value_or(QString()) + QLatin1Char('|') + referencia.value_or(QString());
}

bool estadoFinalOperacion(const QString &estado)
{
    const QString clave = claveEstadoSunat(estado);
    return clave == QLatin1String("aceptado") || clave == QLatin1String("rechazado")
           || clave == QLatin1String("anulado") || clave == QLatin1String("baja");
}

QList<OperacionResumen> soloAnulaciones(const QList<OperacionResumen> &resumenes)
{
    QList<OperacionResumen> out;
    for (const OperacionResumen &r : resumenes)
        if (r.tipo == ResumenRcTipo::anulacion)
            out << r;
    return out;
}

OperationOptions opcionesDatosOperaciones()
{
    OperationOptions options;
    options.words = &OperacionesController::fmtError;
    return options;
}

} // namespace

// ---- dashboard ----

QCoro::Task<void> OperacionesController::refreshDashboard(bool force, std::optional<QString> mes,
                                                          std::optional<QString> mesReferencia)
{
    const PeriodoDashboard periodo{limpioOperaciones(mes), limpioOperaciones(mesReferencia)};
    if (m_refrescandoDashboard) {
        if (!(periodo == m_dashboardRefrescando) || force)
            m_dashboardRerun = RerunDashboard{force, periodo};
        co_return;
    }
    if (!force && m_dashboardLoaded && periodoCargado() == periodo) {
        startDetached(completarDashboardEnBackground(periodo), kEtiquetaOperacionesDatos);
        co_return;
    }
    if (force) {
        m_repository.clearPanelCache();
        m_detalleDashboardClave.reset();
    }
    const AliveGuard alive(this);
    m_refrescandoDashboard = true;
    m_dashboardRefrescando = periodo;
    QCoro::Task<void> refrescando = refreshDashboardImpl(force, periodo);
    co_await std::move(refrescando);
    if (!alive)
        co_return;
    m_refrescandoDashboard = false;
    if (m_dashboardRerun) {
        const RerunDashboard rerun = *m_dashboardRerun;
        m_dashboardRerun.reset();
        QCoro::Task<void> otra = refreshDashboard(rerun.force, rerun.periodo.mes, rerun.periodo.mesReferencia);
        co_await std::move(otra);
    }
}

QCoro::Task<void> OperacionesController::refreshDashboardImpl(bool force, PeriodoDashboard periodo)
{
    const AliveGuard alive(this);
    if (!force) {
        if (auto hit = m_repository.tryPanelCache(periodo.mesReferencia, periodo.mes)) {
            const bool cambio = !(periodoCargado() == periodo);
            m_kpis = hit->first;
            m_panelDashboard = hit->second;
            m_dashboardLoaded = true;
            m_dashboardMes = periodo.mes;
            m_dashboardMesReferencia = periodo.mesReferencia;
            if (cambio)
                m_detalleDashboardClave.reset();
            m_loadingDashboard = false;
            m_errorDashboard.reset();
            emit changed();
            startDetached(completarDashboardEnBackground(periodo), kEtiquetaOperacionesDatos);
            co_return;
        }
    }
    m_loadingDashboard = true;
    m_errorDashboard.reset();
    m_kpis.reset();
    m_panelDashboard.reset();
    m_detalleDashboardClave.reset();
    m_tiposDetalleFallidos.clear();
    m_tiposDetalleCortados.clear();
    emit changed();
    OperacionesRepository *repository = &m_repository;
    std::function<QCoro::Task<OperacionesPanelKpis>()> work = [repository, force, periodo] {
        return repository->obtenerKpisConPanel(!force, periodo.mesReferencia, periodo.mes);
    };
    const OperationOptions options = opcionesDatosOperaciones();
    QCoro::Task<OperationOutcome<OperacionesPanelKpis>> running =
        runOperation<OperacionesPanelKpis>(alive, options, work);
    const OperationOutcome<OperacionesPanelKpis> outcome = co_await std::move(running);
    if (!alive)
        co_return;
    if (outcome.done()) {
        m_kpis = outcome.value->kpis;
        m_panelDashboard = outcome.value->panelRaw;
        m_dashboardLoaded = true;
        m_dashboardMes = periodo.mes;
        m_dashboardMesReferencia = periodo.mesReferencia;
    } else if (outcome.failed()) {
        m_errorDashboard = outcome.error;
    }
    m_loadingDashboard = false;
    emit changed();
    if (m_kpis && !m_errorDashboard)
        startDetached(completarDashboardEnBackground(periodo), kEtiquetaOperacionesDatos);
}

QCoro::Task<void> OperacionesController::completarDashboardEnBackground(PeriodoDashboard periodo)
{
    if (m_completandoDashboard) {
        if (!(periodo == m_dashboardCompletando))
            m_completarRerun = periodo;
        co_return;
    }
    const AliveGuard alive(this);
    m_completandoDashboard = true;
    m_dashboardCompletando = periodo;
    if (m_panelDashboard) {
        try {
            QCoro::Task<OperacionesKpis> combinando =
                m_repository.combinarEstadoSunat(periodo.mesReferencia, periodo.mes, *m_panelDashboard);
            const OperacionesKpis kpis = co_await std::move(combinando);
            if (!alive)
                co_return;
            if (periodoCargado() == periodo) {
                m_kpis = kpis.copyWithDocumentosPeriodo(m_kpis ? m_kpis->documentosPeriodo
                                                               : QMap<QString, QList<OperacionesComprobanteFila>>());
                emit changed();
            }
        } catch (...) {
            // The figures stay light.
        }
        if (!alive)
            co_return;
    }
    QCoro::Task<void> contando = refreshPendientesReenvioCount();
    co_await std::move(contando);
    if (!alive)
        co_return;
    m_completandoDashboard = false;
    if (m_completarRerun) {
        const PeriodoDashboard otro = *m_completarRerun;
        m_completarRerun.reset();
        if (periodoCargado() == otro) {
            QCoro::Task<void> completando = completarDashboardEnBackground(otro);
            co_await std::move(completando);
        }
    }
}

QCoro::Task<void> OperacionesController::cargarDetalleComprobantesDashboard(bool force)
{
    if (!m_kpis)
        co_return;
    const QString clave = claveDetalleDashboard(m_dashboardMes, m_dashboardMesReferencia);
    if (!force) {
        if (m_detalleDashboardClave == clave)
            co_return;
        for (const QList<OperacionesComprobanteFila> &filas : m_kpis->documentosPeriodo) {
            if (!filas.isEmpty()) {
                m_detalleDashboardClave = clave;
                co_return;
            }
        }
    }
    // A second caller while the rows load finds the flag and leaves.
    if (m_loadingDetalleDashboard)
        co_return;
    const AliveGuard alive(this);
    const OperacionesKpis kpis = *m_kpis;
    const PeriodoDashboard periodo = periodoCargado();
    m_loadingDetalleDashboard = true;
    emit changed();
    std::optional<OperacionesDocumentosPeriodo> filas;
    try {
        QCoro::Task<OperacionesDocumentosPeriodo> cargando =
            m_repository.cargarDocumentosPeriodoDashboard(kpis, periodo.mesReferencia, periodo.mes);
        filas = co_await std::move(cargando);
    } catch (...) {
    }
    if (!alive)
        co_return;
    // Rows of a period the screen left are dropped.
    if (filas && m_kpis && periodoCargado() == periodo) {
        m_kpis = m_kpis->copyWithDocumentosPeriodo(filas->filas);
        m_tiposDetalleFallidos = filas->fallidos;
        m_tiposDetalleCortados = filas->cortados;
    }
    if (periodoCargado() == periodo)
        m_detalleDashboardClave = clave;
    m_loadingDetalleDashboard = false;
    emit changed();
}

void OperacionesController::warmDashboard(std::optional<QString> mes, std::optional<QString> mesReferencia)
{
    if (m_dashboardLoaded || m_loadingDashboard || m_refrescandoDashboard)
        return;
    const QString actual = fechaHoyLima().toString(QStringLiteral("yyyy-MM"));
    const std::optional<QString> m = limpioOperaciones(mes);
    const std::optional<QString> r = limpioOperaciones(mesReferencia ? mesReferencia : mes);
    startDetached(refreshDashboard(false, m.value_or(actual), r.value_or(actual)), kEtiquetaOperacionesDatos);
}

// ---- voiding communications (RA) ----

QList<OperacionAnulacionItem> OperacionesController::anulacionesUnificadas() const
{
    return OperacionAnulacionItem::combinar(m_bajas, m_rcAnulaciones);
}

QCoro::Task<OperacionBaja> OperacionesController::obtenerDetalleBaja(qint64 id)
{
    std::optional<OperacionBaja> listada;
    for (const OperacionBaja &b : m_bajas)
        if (b.id == id)
            listada = b;
    try {
        QCoro::Task<OperacionBaja> pidiendo = m_repository.obtenerBaja(id);
        const OperacionBaja detalle = co_await std::move(pidiendo);
        co_return listada ? OperacionBaja::mergeListadoConDetalle(*listada, detalle) : detalle;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        if (!listada)
            throw;
    }
    co_return *listada;
}

QCoro::Task<OperacionBaja> OperacionesController::consultarEstadoBaja(qint64 id)
{
    const AliveGuard alive(this);
    QCoro::Task<OperacionBaja> pidiendo = m_repository.obtenerEstadoBaja(id);
    const OperacionBaja respuesta = co_await std::move(pidiendo);
    if (!alive)
        throw CancelledException();
    // The service said where it stands: the send is known again.
    m_enviosInciertos.remove(claveEnvio(Comunicacion::ra, id));
    QList<OperacionBaja> nuevas;
    bool listada = false;
    for (const OperacionBaja &b : m_bajas) {
        if (b.id == id) {
            nuevas << OperacionBaja::mergeListadoConDetalle(b, respuesta);
            listada = true;
        } else {
            nuevas << b;
        }
    }
    if (!listada)
        nuevas.prepend(respuesta);
    m_bajas = nuevas;
    m_indiceBajasRa = OperacionesBajaRaIndice(m_bajas);
    emit changed();
    co_return respuesta;
}

QCoro::Task<std::optional<OperacionBaja>> OperacionesController::esperarEstadoFinalBaja(
    qint64 id, std::function<void(const QString &)> onEstado)
{
    const AliveGuard alive(this);
    PollRules<OperacionBaja> rules;
    rules.ask = [this, alive, id, onEstado]() -> QCoro::Task<OperacionBaja> {
        if (!alive)
            throw CancelledException();
        QCoro::Task<OperacionBaja> pidiendo = consultarEstadoBaja(id);
        OperacionBaja respuesta = co_await std::move(pidiendo);
        if (onEstado)
            onEstado(respuesta.estado);
        co_return respuesta;
    };
    rules.isFinal = [](const OperacionBaja &b) { return estadoFinalOperacion(b.estado); };
    rules.schedule = programaEsperaEstadoFinal();
    rules.deadline = m_plazoEstadoFinal;
    rules.rateLimited = &esErrorRateLimitFacturacion;
    QCoro::Task<PollResult<OperacionBaja>> polling = pollUntilFinal(this, std::move(rules));
    const PollResult<OperacionBaja> result = co_await std::move(polling);
    co_return result.answer;
}

// ---- daily summaries (RC) ----

QCoro::Task<void> OperacionesController::refreshResumenes()
{
    if (m_loadingResumenes)
        co_return;
    const AliveGuard alive(this);
    m_loadingResumenes = true;
    m_errorResumenes.reset();
    emit changed();
    try {
        QCoro::Task<OperacionesLista<OperacionResumen>> listando = m_repository.listarResumenes(resumenesMesYyyyMm());
        const OperacionesLista<OperacionResumen> lista = co_await std::move(listando);
        if (!alive)
            co_return;
        m_resumenes = lista.items;
        m_resumenesCortados = lista.cortada;
        m_resumenesLoaded = true;
        QCoro::Task<void> contando = refreshBoletasPendientesResumenCount();
        co_await std::move(contando);
        if (!alive)
            co_return;
        m_resumenRcCola = construirResumenRcCola(m_boletasPendientesResumenCount, m_resumenes);
    } catch (...) {
        if (!alive)
            co_return;
        m_errorResumenes = fmtError(std::current_exception());
        m_resumenes.clear();
        m_resumenRcCola = ResumenRcColaResumen();
    }
    m_loadingResumenes = false;
    emit changed();
}

QCoro::Task<void> OperacionesController::refreshBoletasPendientesResumenCount()
{
    const AliveGuard alive(this);
    try {
        QCoro::Task<OperacionesLista<SunatDocumento>> listando = m_repository.listarBoletasPendientesRc();
        const OperacionesLista<SunatDocumento> boletas = co_await std::move(listando);
        if (!alive)
            co_return;
        // The boletas found in the window, never the total of every type.
        m_boletasPendientesResumenCount = int(boletas.items.size());
        m_boletasPendientesRc = boletas.items;
        m_boletasPendientesCortadas = boletas.cortada;
    } catch (...) {
        co_return;
    }
    if (m_resumenesLoaded)
        m_resumenRcCola = construirResumenRcCola(m_boletasPendientesResumenCount, m_resumenes);
    emit changed();
}

QCoro::Task<void> OperacionesController::crearResumen(QString fechaResumen, bool enviarAutomatico)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> creando = m_repository.crearResumen(fechaResumen, enviarAutomatico);
    co_await std::move(creando);
    if (!alive)
        co_return;
    m_resumenesLoaded = false;
    QCoro::Task<void> recargando = refreshResumenes();
    co_await std::move(recargando);
    if (!alive)
        co_return;
    QCoro::Task<void> contando = refreshBoletasPendientesResumenCount();
    co_await std::move(contando);
}

QCoro::Task<ResumenRcDetalle> OperacionesController::consultarEstadoResumen(qint64 id)
{
    const AliveGuard alive(this);
    QCoro::Task<ResumenRcDetalle> pidiendo = m_repository.obtenerEstadoResumen(id);
    const ResumenRcDetalle respuesta = co_await std::move(pidiendo);
    if (!alive)
        throw CancelledException();
    m_enviosInciertos.remove(claveEnvio(Comunicacion::rc, id));
    qsizetype pos = -1;
    for (qsizetype i = 0; i < m_resumenes.size(); ++i)
        if (m_resumenes.at(i).id == id)
            pos = i;
    OperacionResumen fila =
        pos < 0 ? respuesta.resumen : OperacionResumen::mergeListadoConDetalle(m_resumenes.at(pos), respuesta.resumen);
    if (!respuesta.documentos.isEmpty())
        fila = fila.copyWith(respuesta.documentos.size());
    if (pos >= 0) {
        QList<OperacionResumen> nuevos = m_resumenes;
        nuevos[pos] = fila;
        m_resumenes = nuevos;
        m_resumenRcCola = construirResumenRcCola(m_boletasPendientesResumenCount, m_resumenes);
        emit changed();
    }
    co_return ResumenRcDetalle{fila, respuesta.documentos};
}

QCoro::Task<ResumenRcDetalle> OperacionesController::obtenerDetalleResumen(qint64 id)
{
    return m_repository.obtenerEstadoResumen(id);
}

QCoro::Task<std::optional<OperacionResumen>> OperacionesController::esperarEstadoFinalResumen(
    qint64 id, std::function<void(const QString &)> onEstado)
{
    const AliveGuard alive(this);
    PollRules<OperacionResumen> rules;
    rules.ask = [this, alive, id, onEstado]() -> QCoro::Task<OperacionResumen> {
        if (!alive)
            throw CancelledException();
        QCoro::Task<ResumenRcDetalle> pidiendo = consultarEstadoResumen(id);
        const ResumenRcDetalle respuesta = co_await std::move(pidiendo);
        if (onEstado)
            onEstado(respuesta.resumen.estado);
        co_return respuesta.resumen;
    };
    rules.isFinal = [](const OperacionResumen &r) { return estadoFinalOperacion(r.estado); };
    rules.schedule = programaEsperaEstadoFinal();
    rules.deadline = m_plazoEstadoFinal;
    rules.rateLimited = &esErrorRateLimitFacturacion;
    QCoro::Task<PollResult<OperacionResumen>> polling = pollUntilFinal(this, std::move(rules));
    const PollResult<OperacionResumen> result = co_await std::move(polling);
    co_return result.answer;
}

// ---- voids tab ----

QCoro::Task<void> OperacionesController::refreshBajas(bool force, bool silent)
{
    if (operaciones_bajas_refresco::omitirBajas(m_loadingBajas, m_bajasLoaded, force, m_loadingComprobantesBajas))
        co_return;
    const AliveGuard alive(this);
    const quint64 generacion = ++m_generacionBajas;
    const bool visible = operaciones_bajas_refresco::esVisible(silent, m_bajasLoaded);
    if (visible) {
        m_loadingBajas = true;
        m_errorBajas.reset();
        m_errorComprobantesBajas.reset();
        emit changed();
    }
    const QString mes = bajasMesYyyyMm();
    // Both go out at once; each is awaited.
    QCoro::Task<OperacionesLista<OperacionBaja>> bajasTask = m_repository.listarBajas(mes);
    QCoro::Task<OperacionesLista<OperacionResumen>> resumenesTask = m_repository.listarResumenes(mes);
    std::exception_ptr fallo;
    OperacionesLista<OperacionBaja> bajas;
    OperacionesLista<OperacionResumen> resumenes;
    try {
        bajas = co_await std::move(bajasTask);
    } catch (...) {
        fallo = std::current_exception();
    }
    try {
        resumenes = co_await std::move(resumenesTask);
    } catch (...) {
        if (!fallo)
            fallo = std::current_exception();
    }
    if (!alive)
        co_return;
    if (generacion != m_generacionBajas) {
        // A newer refresh writes the lists.
        if (visible)
            m_loadingBajas = false;
        emit changed();
        co_return;
    }
    if (!fallo) {
        m_bajas = bajas.items;
        m_indiceBajasRa = OperacionesBajaRaIndice(m_bajas);
        m_rcAnulaciones = soloAnulaciones(resumenes.items);
        m_comunicacionesBajasCortadas = bajas.cortada || resumenes.cortada;
        m_bajasLoaded = true;
        m_errorBajas.reset();
        m_loadingBajas = false;
        emit changed();
        QCoro::Task<void> comprobantes = refreshComprobantesBajas(force, silent, ++m_generacionComprobantes);
        co_await std::move(comprobantes);
        co_return;
    }
    if (visible) {
        m_errorBajas = fmtError(fallo);
        m_bajas.clear();
        m_indiceBajasRa = OperacionesBajaRaIndice(m_bajas);
        m_rcAnulaciones.clear();
        m_comprobantesBajas.clear();
    }
    m_loadingBajas = false;
    emit changed();
}

QCoro::Task<void> OperacionesController::refreshComprobantesBajas(bool force)
{
    if (m_loadingComprobantesBajas)
        co_return;
    QCoro::Task<void> recargando = refreshComprobantesBajas(force, false, ++m_generacionComprobantes);
    co_await std::move(recargando);
}

QCoro::Task<void> OperacionesController::refreshComprobantesBajas(bool force, bool silent, quint64 generacion)
{
    if (operaciones_bajas_refresco::omitirComprobantes(m_loadingComprobantesBajas, force, !m_comprobantesBajas.isEmpty(),
                                                       m_errorComprobantesBajas.has_value()))
        co_return;
    const AliveGuard alive(this);
    const bool visible = operaciones_bajas_refresco::esVisible(silent, !m_comprobantesBajas.isEmpty());
    if (visible) {
        m_loadingComprobantesBajas = true;
        m_errorComprobantesBajas.reset();
        emit changed();
    }
    std::optional<OperacionesComprobantesPeriodo> leido;
    std::exception_ptr fallo;
    try {
        QCoro::Task<OperacionesComprobantesPeriodo> leyendo = m_repository.listarComprobantesBajasPeriodo(bajasMesYyyyMm());
        leido = co_await std::move(leyendo);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!alive)
        co_return;
    if (generacion == m_generacionComprobantes) {
        if (leido) {
            m_comprobantesBajas = OperacionesBajaComprobante::desdeDocumentos(leido->documentos, appClock().nowUtc());
            m_comprobantesBajasCortados = leido->cortada;
            if (leido->tiposFallidos.isEmpty())
                m_errorComprobantesBajas.reset();
            else
                m_errorComprobantesBajas =
                    QStringLiteral("No se pudieron cargar: ") + leido->tiposFallidos.join(QStringLiteral(", ")) + QLatin1Char('.');
            alertarObservacionesSunatBajas(m_comprobantesBajas);
        } else if (visible) {
            m_errorComprobantesBajas = fmtError(fallo);
            m_comprobantesBajas.clear();
        }
    }
    if (visible)
        m_loadingComprobantesBajas = false;
    emit changed();
}

QCoro::Task<void> OperacionesController::refreshBajasMeses(QStringList meses)
{
    QStringList validos;
    for (const QString &m : meses)
        if (m.trimmed().size() >= 7)
            validos << m.trimmed();
    if (validos.size() <= 1) {
        if (validos.size() == 1) {
            const QStringList partes = validos.first().split(QLatin1Char('-'));
            bool okA = false, okM = false;
            const int anio = partes.value(0).toInt(&okA);
            const int mes = partes.value(1).toInt(&okM);
            if (okA && okM)
                setBajasPeriodo(anio, mes);
        }
        QCoro::Task<void> recargando = refreshBajas(true);
        co_await std::move(recargando);
        co_return;
    }
    if (m_loadingBajas)
        co_return;
    const AliveGuard alive(this);
    const quint64 generacion = ++m_generacionBajas;
    ++m_generacionComprobantes;
    m_loadingBajas = true;
    m_loadingComprobantesBajas = true;
    m_errorBajas.reset();
    m_errorComprobantesBajas.reset();
    emit changed();
    QList<OperacionBaja> bajas;
    QList<OperacionResumen> resumenes;
    QList<SunatDocumento> documentos;
    QStringList tiposFallidos;
    bool comunicacionesCortadas = false;
    bool comprobantesCortados = false;
    std::exception_ptr fallo;
    for (const QString &mes : validos) {
        QCoro::Task<OperacionesLista<OperacionBaja>> bajasTask = m_repository.listarBajas(mes);
        QCoro::Task<OperacionesLista<OperacionResumen>> resumenesTask = m_repository.listarResumenes(mes);
        QCoro::Task<OperacionesComprobantesPeriodo> docsTask = m_repository.listarComprobantesBajasPeriodo(mes);
        try {
            const OperacionesLista<OperacionBaja> b = co_await std::move(bajasTask);
            bajas << b.items;
            comunicacionesCortadas = comunicacionesCortadas || b.cortada;
        } catch (...) {
            fallo = std::current_exception();
        }
        try {
            const OperacionesLista<OperacionResumen> r = co_await std::move(resumenesTask);
            resumenes << soloAnulaciones(r.items);
            comunicacionesCortadas = comunicacionesCortadas || r.cortada;
        } catch (...) {
            if (!fallo)
                fallo = std::current_exception();
        }
        try {
            const OperacionesComprobantesPeriodo d = co_await std::move(docsTask);
            documentos << d.documentos;
            comprobantesCortados = comprobantesCortados || d.cortada;
            for (const QString &t : d.tiposFallidos)
                if (!tiposFallidos.contains(t))
                    tiposFallidos << t;
        } catch (...) {
            if (!fallo)
                fallo = std::current_exception();
        }
        if (!alive)
            co_return;
        if (fallo)
            break;
    }
    if (generacion == m_generacionBajas) {
        if (!fallo) {
            const QStringList partes = validos.last().split(QLatin1Char('-'));
            bool okA = false, okM = false;
            const int anio = partes.value(0).toInt(&okA);
            const int mes = partes.value(1).toInt(&okM);
            if (okA && okM) {
                m_bajasAnio = anio;
                m_bajasMes = mes;
            }
            m_bajas = bajas;
            m_indiceBajasRa = OperacionesBajaRaIndice(m_bajas);
            m_rcAnulaciones = resumenes;
            m_comprobantesBajas = OperacionesBajaComprobante::desdeDocumentos(documentos, appClock().nowUtc());
            m_comunicacionesBajasCortadas = comunicacionesCortadas;
            m_comprobantesBajasCortados = comprobantesCortados;
            if (!tiposFallidos.isEmpty())
                m_errorComprobantesBajas =
                    QStringLiteral("No se pudieron cargar: ") + tiposFallidos.join(QStringLiteral(", ")) + QLatin1Char('.');
            m_bajasLoaded = true;
            alertarObservacionesSunatBajas(m_comprobantesBajas);
        } else {
            // All months or none: those already read are dropped.
            m_errorBajas = fmtError(fallo);
            m_errorComprobantesBajas = m_errorBajas;
            m_bajas.clear();
            m_indiceBajasRa = OperacionesBajaRaIndice(m_bajas);
            m_rcAnulaciones.clear();
            m_comprobantesBajas.clear();
        }
    }
    m_loadingBajas = false;
    m_loadingComprobantesBajas = false;
    emit changed();
}

namespace {

QCoro::Task<void> enviarAlertasBajas(OperacionesFacturacionApi *api, QList<OperacionesBajaComprobante> filas,
                                     std::shared_ptr<QSet<QString>> enviadas, std::chrono::milliseconds limite)
{
    for (const OperacionesBajaComprobante &fila : filas) {
        const QString tipo = fila.aviso->tipo();
        const QString clave = OperacionesBajaReglas::claveAviso(fila.documento) + u'|' + tipo;
        const QString titulo = tipo == QLatin1String("cpe_huerfano")
                                   ? QStringLiteral("Atención: comprobante huérfano / duplicado")
                               : tipo == QLatin1String("cpe_duplicado")
                                   ? QStringLiteral("Atención: comprobante duplicado")
                                   : QStringLiteral("Atención: comprobante con observación SUNAT");
        const QString numero = fila.documento.numeroCompleto;
        const QString cuerpo = numero + QStringLiteral(": ") + fila.aviso->texto() + QStringLiteral(". Revisá Gestión › Bajas.");
        const QString externalId = QString::number(fila.documento.id);
        const std::optional<qint64> idServicio = fila.documento.idServicio;
        try {
            const auto enviar = [api, tipo, cuerpo, externalId, idServicio, numero, titulo] {
                return api->crearAlertaAtencionEmision(tipo, cuerpo, externalId, idServicio, numero, titulo);
            };
            QCoro::Task<void> enviando = withTimeout(enviar, limite, QString());
            co_await std::move(enviando);
        } catch (const CancelledException &) {
            // Own catch: a stop ends the remaining alerts of this load.
            co_return;
        } catch (...) {
            // An alert never fails the load; one that did not reach the
            // service may be posted by a later load.
            enviadas->remove(clave);
        }
    }
}

} // namespace

void OperacionesController::alertarObservacionesSunatBajas(const QList<OperacionesBajaComprobante> &comprobantes)
{
    // Once per voucher and kind in this login: reloads, pulls and month
    // changes would otherwise post the same alert to colleagues each time.
    QList<OperacionesBajaComprobante> nuevas;
    for (const OperacionesBajaComprobante &c : comprobantes) {
        if (!debeNotificarAvisoBajas(c.aviso))
            continue;
        const QString clave = OperacionesBajaReglas::claveAviso(c.documento) + u'|' + c.aviso->tipo();
        if (m_alertasBajasEnviadas->contains(clave))
            continue;
        m_alertasBajasEnviadas->insert(clave);
        nuevas.append(c);
    }
    if (nuevas.isEmpty())
        return;
    // Under the client's lifetime: a logout stops the remaining alerts.
    startDetached(enviarAlertasBajas(&m_repository.api(), nuevas, m_alertasBajasEnviadas, OperacionesRepository::kTimeout),
                  kEtiquetaOperacionesDatos);
}

// ---- void and summary actions ----

QCoro::Task<void> OperacionesController::recargarBajasTrasRespuestaPerdida(std::exception_ptr error)
{
    // Only an answer that never came: the service may have acted on the request.
    if (isCancellation(error) || writeOutcome(error) != WriteOutcome::unknown)
        co_return;
    const AliveGuard alive(this);
    m_bajasLoaded = false;
    // A visible load may be running: the forced one must still run.
    if (m_loadingBajas) {
        m_loadingBajas = false;
        ++m_generacionBajas;
    }
    QCoro::Task<void> recargando = refreshBajas(true);
    co_await std::move(recargando);
}

QCoro::Task<QJsonObject> OperacionesController::crearAnulacion(QCoro::Task<QJsonObject> creando)
{
    const AliveGuard alive(this);
    std::optional<QJsonObject> respuesta;
    std::exception_ptr fallo;
    try {
        respuesta = co_await std::move(creando);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo) {
        if (alive) {
            QCoro::Task<void> recargando = recargarBajasTrasRespuestaPerdida(fallo);
            co_await std::move(recargando);
        }
        std::rethrow_exception(fallo);
    }
    co_return std::move(*respuesta);
}

namespace {

// The new record first, any older copy of it dropped.
template<typename Registro>
QList<Registro> anulacionesConNuevaPrimero(const QList<Registro> &lista, const Registro &nueva)
{
    QList<Registro> out;
    out.append(nueva);
    for (const Registro &r : lista)
        if (r.id != nueva.id)
            out << r;
    return out;
}

} // namespace

QCoro::Task<void> OperacionesController::enviarBaja(qint64 id)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> enviando = m_repository.enviarBaja(id);
    co_await std::move(enviando);
    if (!alive)
        co_return;
    m_bajasLoaded = false;
    QCoro::Task<void> recargando = refreshBajas(true);
    co_await std::move(recargando);
}

QCoro::Task<OperacionBaja> OperacionesController::crearBajaRaComprobante(OperacionesBajaComprobante comprobante,
                                                                          QString motivo)
{
    return enviarBajaRaUnaVez(std::move(comprobante), std::move(motivo), true);
}

QCoro::Task<OperacionBaja> OperacionesController::enviarBajaRaUnaVez(OperacionesBajaComprobante comprobante,
                                                                      QString motivo, bool recargar)
{
    const SunatDocumento &doc = comprobante.documento;
    const std::optional<QString> fecha = OperacionesBajaReglas::fechaEmisionIso(doc);
    if (!fecha)
        throw AppException(doc.numeroCompleto + QStringLiteral(": sin fecha de emisión."));
    if (const std::optional<QString> rechazo = OperacionesBajaReglas::rechazoLineaBaja(doc))
        throw AppException(*rechazo);
    QList<SunatDocumento> docs;
    docs.append(doc);
    const QList<BajaDetalle> detalles = OperacionesBajaReglas::detallesDesdeDocs(docs, motivo);
    if (detalles.isEmpty())
        throw AppException(doc.numeroCompleto + QStringLiteral(": tipo de documento no válido."));
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> creando =
        recargar ? crearAnulacion(m_repository.crearBaja(detalles, *fecha)) : m_repository.crearBaja(detalles, *fecha);
    const QJsonObject respuesta = co_await std::move(creando);
    const OperacionBaja nueva = OperacionBaja::fromJson(respuesta);
    if (!recargar && !nueva.id && !nueva.identifier)
        throw DecodeException(QStringLiteral("La respuesta no trae la comunicación creada."));
    if (alive && nueva.id) {
        m_bajas = anulacionesConNuevaPrimero(m_bajas, nueva);
        m_indiceBajasRa = OperacionesBajaRaIndice(m_bajas);
        emit changed();
    }
    co_return nueva;
}

QCoro::Task<void> OperacionesController::enviarResumen(qint64 id)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> enviando = m_repository.enviarResumen(id);
    co_await std::move(enviando);
    if (!alive)
        co_return;
    m_resumenesLoaded = false;
    m_bajasLoaded = false;
    QCoro::Task<void> resumenes = refreshResumenes();
    co_await std::move(resumenes);
    if (!alive)
        co_return;
    QCoro::Task<void> bajas = refreshBajas(true);
    co_await std::move(bajas);
}

QCoro::Task<OperacionResumen> OperacionesController::crearRcAnulacionComprobante(OperacionesBajaComprobante comprobante,
                                                                                  QString motivo)
{
    return enviarRcAnulacionUnaVez(std::move(comprobante), std::move(motivo), true);
}

QCoro::Task<OperacionResumen> OperacionesController::enviarRcAnulacionUnaVez(OperacionesBajaComprobante comprobante,
                                                                              QString motivo, bool recargar)
{
    const SunatDocumento &doc = comprobante.documento;
    const std::optional<QString> fecha = OperacionesBajaReglas::fechaEmisionIso(doc);
    if (!fecha)
        throw AppException(doc.numeroCompleto + QStringLiteral(": sin fecha de emisión."));
    const AliveGuard alive(this);
    ResumenAnulacionBoleta boleta;
    boleta.id = doc.id;
    boleta.motivo = motivo;
    QList<ResumenAnulacionBoleta> boletas;
    boletas.append(boleta);
    QCoro::Task<QJsonObject> creando = recargar ? crearAnulacion(m_repository.crearResumenAnulacionBoletas(boletas, *fecha))
                                                : m_repository.crearResumenAnulacionBoletas(boletas, *fecha);
    const QJsonObject respuesta = co_await std::move(creando);
    const OperacionResumen nueva = OperacionResumen::fromJson(respuesta);
    if (!recargar && !nueva.id && !nueva.identifier)
        throw DecodeException(QStringLiteral("La respuesta no trae el resumen creado."));
    if (alive && nueva.id) {
        m_rcAnulaciones = anulacionesConNuevaPrimero(m_rcAnulaciones, nueva);
        emit changed();
    }
    co_return nueva;
}

// ---- creates sent once ----

namespace {

QString diaDe(const std::optional<QString> &fecha)
{
    return fecha.value_or(QString()).trimmed().left(10);
}

// The communications of the day (or without a date: they cannot be left out).
QList<OperacionBaja> bajasDelDia(const QList<OperacionBaja> &bajas, const QString &dia)
{
    QList<OperacionBaja> out;
    for (const OperacionBaja &b : bajas) {
        const QString d = diaDe(b.fechaGeneracion ? b.fechaGeneracion : std::optional<QString>(b.fecha));
        if (d.isEmpty() || d == dia)
            out << b;
    }
    return out;
}

template<typename Registro>
bool listadoAntes(const QList<Registro> &antes, const Registro &r)
{
    for (const Registro &a : antes) {
        if (r.id && a.id == r.id)
            return true;
        if (!r.id && r.identifier && a.identifier == r.identifier)
            return true;
    }
    return false;
}

bool lineaDelComprobante(const OperacionBajaDetalleLinea &l, const BajaDetalle &d)
{
    return l.tipoDocumento.trimmed() == d.tipoDocumento
           && OperacionesBajaReglas::serieNormalizada(l.serie) == OperacionesBajaReglas::serieNormalizada(d.serie)
           && OperacionesBajaReglas::correlativoNormalizado(l.correlativo)
                  == OperacionesBajaReglas::correlativoNormalizado(d.correlativo);
}

IssueMatch<OperacionBaja> bajaNueva(const BajaDetalle &linea, const QList<OperacionBaja> &antes,
                                    const QList<OperacionBaja> &ahora)
{
    std::optional<OperacionBaja> hallada;
    bool dudosa = false;
    for (const OperacionBaja &b : ahora) {
        if ((!b.id && !b.identifier) || listadoAntes(antes, b))
            continue;
        if (b.detalles.isEmpty()) {
            // A new one of the day whose lines are not listed may be this send's.
            dudosa = true;
            continue;
        }
        bool nombra = false;
        for (const OperacionBajaDetalleLinea &l : b.detalles)
            nombra = nombra || lineaDelComprobante(l, linea);
        if (!nombra)
            continue;
        if (hallada)
            return IssueMatch<OperacionBaja>::cannotTell();
        hallada = b;
    }
    if (hallada)
        return IssueMatch<OperacionBaja>::foundRecord(*hallada);
    return dudosa ? IssueMatch<OperacionBaja>::cannotTell() : IssueMatch<OperacionBaja>::nothingNew();
}

// The voiding summaries of a day and, for those read after the snapshot,
// the boletas they hold.
struct RcDelDia
{
    QList<OperacionResumen> resumenes;
    QHash<qint64, QList<ResumenRcDocumento>> documentos;
};

bool resumenDelDia(const OperacionResumen &r, const QString &dia, bool anulacion)
{
    if ((r.tipo == ResumenRcTipo::anulacion) != anulacion)
        return false;
    const QString d = r.fechaReferencia.trimmed().left(10);
    return d.isEmpty() || d == dia;
}

QCoro::Task<QList<OperacionResumen>> leerResumenesDelDia(OperacionesRepository *repo, QString dia, bool anulacion)
{
    QCoro::Task<OperacionesLista<OperacionResumen>> listando = repo->listarResumenes(dia.left(7));
    const OperacionesLista<OperacionResumen> lista = co_await std::move(listando);
    QList<OperacionResumen> out;
    for (const OperacionResumen &r : lista.items)
        if (resumenDelDia(r, dia, anulacion))
            out << r;
    co_return out;
}

// `conocidos` holds the ids of the snapshot (filled by the first read): only
// the summaries after it have their documents read.
QCoro::Task<RcDelDia> leerRcDelDia(OperacionesRepository *repo, QString dia, std::shared_ptr<std::optional<QSet<qint64>>> conocidos)
{
    RcDelDia out;
    QCoro::Task<QList<OperacionResumen>> leyendo = leerResumenesDelDia(repo, dia, true);
    out.resumenes = co_await std::move(leyendo);
    if (!*conocidos) {
        QSet<qint64> ids;
        for (const OperacionResumen &r : out.resumenes)
            if (r.id)
                ids.insert(*r.id);
        *conocidos = ids;
        co_return out;
    }
    for (const OperacionResumen &r : out.resumenes) {
        if (!r.id || (*conocidos)->contains(*r.id))
            continue;
        QCoro::Task<ResumenRcDetalle> pidiendo = repo->obtenerEstadoResumen(*r.id);
        const ResumenRcDetalle detalle = co_await std::move(pidiendo);
        out.documentos.insert(*r.id, detalle.documentos);
    }
    co_return out;
}

bool boletaEnDocumentos(const QList<ResumenRcDocumento> &documentos, const SunatDocumento &boleta)
{
    for (const ResumenRcDocumento &d : documentos)
        if ((d.id != 0 && d.id == boleta.id) || OperacionesBajaReglas::coincideNumeroCpe(d.numero, boleta))
            return true;
    return false;
}

IssueMatch<OperacionResumen> rcAnulacionNueva(const SunatDocumento &boleta, const RcDelDia &antes, const RcDelDia &ahora)
{
    std::optional<OperacionResumen> hallado;
    bool dudoso = false;
    for (const OperacionResumen &r : ahora.resumenes) {
        if (!r.id || listadoAntes(antes.resumenes, r))
            continue;
        const QList<ResumenRcDocumento> documentos = ahora.documentos.value(*r.id);
        if (documentos.isEmpty()) {
            dudoso = true;
            continue;
        }
        if (!boletaEnDocumentos(documentos, boleta))
            continue;
        if (hallado)
            return IssueMatch<OperacionResumen>::cannotTell();
        hallado = r;
    }
    if (hallado)
        return IssueMatch<OperacionResumen>::foundRecord(*hallado);
    return dudoso ? IssueMatch<OperacionResumen>::cannotTell() : IssueMatch<OperacionResumen>::nothingNew();
}

IssueMatch<OperacionResumen> resumenDiarioNuevo(const QList<OperacionResumen> &antes, const QList<OperacionResumen> &ahora)
{
    std::optional<OperacionResumen> hallado;
    for (const OperacionResumen &r : ahora) {
        if ((!r.id && !r.identifier) || listadoAntes(antes, r))
            continue;
        // Two new summaries of the day: one may be another user's.
        if (hallado)
            return IssueMatch<OperacionResumen>::cannotTell();
        hallado = r;
    }
    return hallado ? IssueMatch<OperacionResumen>::foundRecord(*hallado) : IssueMatch<OperacionResumen>::nothingNew();
}

IssueWords palabrasBaja()
{
    IssueWords w;
    w.subject = QStringLiteral("la baja");
    w.place = QStringLiteral("Comunicaciones");
    w.verb = QStringLiteral("enviar");
    w.feminine = true;
    return w;
}

IssueWords palabrasResumen()
{
    IssueWords w;
    w.subject = QStringLiteral("el resumen");
    w.place = QStringLiteral("los resúmenes RC del mes");
    w.verb = QStringLiteral("crear");
    return w;
}

} // namespace

QString OperacionesController::textoUsuario(const std::exception_ptr &error)
{
    return clientRefusalText(error);
}

void OperacionesController::recargarTrasEmision(bool bajas, bool resumenes)
{
    if (bajas) {
        m_bajasLoaded = false;
        // A visible load may be running: the forced one must still run.
        if (m_loadingBajas) {
            m_loadingBajas = false;
            ++m_generacionBajas;
        }
        startDetached(refreshBajas(true), kEtiquetaOperacionesDatos);
    }
    if (resumenes) {
        m_resumenesLoaded = false;
        startDetached(refreshResumenes(), kEtiquetaOperacionesDatos);
    }
}

QCoro::Task<IssueResult<OperacionBaja>> OperacionesController::emitirBajaRa(const QObject *dueno,
                                                                            OperacionesBajaComprobante comprobante,
                                                                            QString motivo,
                                                                            std::function<void(const QString &)> comprobando)
{
    const SunatDocumento &doc = comprobante.documento;
    const std::optional<QString> fecha = OperacionesBajaReglas::fechaEmisionIso(doc);
    if (!fecha)
        throw AppException(doc.numeroCompleto + QStringLiteral(": sin fecha de emisión."));
    if (const std::optional<QString> rechazo = OperacionesBajaReglas::rechazoLineaBaja(doc))
        throw AppException(*rechazo);
    const QList<BajaDetalle> detalles = OperacionesBajaReglas::detallesDesdeDocs(QList<SunatDocumento>{doc}, motivo);
    if (detalles.isEmpty())
        throw AppException(doc.numeroCompleto + QStringLiteral(": tipo de documento no válido."));
    const AliveGuard alive(this);
    OperacionesRepository *repo = &m_repository;
    const QString dia = *fecha;
    const BajaDetalle linea = detalles.constFirst();
    IssueOnceRules<OperacionBaja, QList<OperacionBaja>> reglas;
    reglas.read = [repo, dia]() -> QCoro::Task<QList<OperacionBaja>> {
        QCoro::Task<OperacionesLista<OperacionBaja>> listando = repo->listarBajas(dia.left(7));
        const OperacionesLista<OperacionBaja> lista = co_await std::move(listando);
        co_return bajasDelDia(lista.items, dia);
    };
    reglas.send = [this, comprobante, motivo] { return enviarBajaRaUnaVez(comprobante, motivo, false); };
    reglas.match = [linea](const QList<OperacionBaja> &antes, const QList<OperacionBaja> &ahora) {
        return bajaNueva(linea, antes, ahora);
    };
    reglas.words = palabrasBaja();
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<OperacionBaja>> emitiendo = issueOnce(dueno, std::move(reglas));
    IssueResult<OperacionBaja> r = co_await std::move(emitiendo);
    if (alive && !r.answered && r.end != IssueEnd::refused)
        recargarTrasEmision(true, false);
    co_return r;
}

QCoro::Task<IssueResult<OperacionResumen>> OperacionesController::emitirRcAnulacion(
    const QObject *dueno, OperacionesBajaComprobante comprobante, QString motivo,
    std::function<void(const QString &)> comprobando)
{
    const SunatDocumento doc = comprobante.documento;
    const std::optional<QString> fecha = OperacionesBajaReglas::fechaEmisionIso(doc);
    if (!fecha)
        throw AppException(doc.numeroCompleto + QStringLiteral(": sin fecha de emisión."));
    const AliveGuard alive(this);
    OperacionesRepository *repo = &m_repository;
    const QString dia = *fecha;
    auto conocidos = std::make_shared<std::optional<QSet<qint64>>>();
    IssueOnceRules<OperacionResumen, RcDelDia> reglas;
    reglas.read = [repo, dia, conocidos] { return leerRcDelDia(repo, dia, conocidos); };
    reglas.send = [this, comprobante, motivo] { return enviarRcAnulacionUnaVez(comprobante, motivo, false); };
    reglas.match = [doc](const RcDelDia &antes, const RcDelDia &ahora) { return rcAnulacionNueva(doc, antes, ahora); };
    IssueWords w = palabrasBaja();
    w.subject = QStringLiteral("la anulación");
    reglas.words = w;
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<OperacionResumen>> emitiendo = issueOnce(dueno, std::move(reglas));
    IssueResult<OperacionResumen> r = co_await std::move(emitiendo);
    if (alive && !r.answered && r.end != IssueEnd::refused)
        recargarTrasEmision(true, false);
    co_return r;
}

QCoro::Task<IssueResult<OperacionResumen>> OperacionesController::emitirResumenDiario(
    const QObject *dueno, QString dia, bool enviarAutomatico, std::function<void(const QString &)> comprobando)
{
    const AliveGuard alive(this);
    OperacionesRepository *repo = &m_repository;
    IssueOnceRules<OperacionResumen, QList<OperacionResumen>> reglas;
    reglas.read = [repo, dia] { return leerResumenesDelDia(repo, dia, false); };
    reglas.send = [repo, dia, enviarAutomatico]() -> QCoro::Task<OperacionResumen> {
        QCoro::Task<QJsonObject> creando = repo->crearResumen(dia, enviarAutomatico);
        const QJsonObject respuesta = co_await std::move(creando);
        const OperacionResumen nuevo = OperacionResumen::fromJson(respuesta);
        if (!nuevo.id && !nuevo.identifier)
            throw DecodeException(QStringLiteral("La respuesta no trae el resumen creado."));
        co_return nuevo;
    };
    reglas.match = &resumenDiarioNuevo;
    reglas.words = palabrasResumen();
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<OperacionResumen>> emitiendo = issueOnce(dueno, std::move(reglas));
    IssueResult<OperacionResumen> r = co_await std::move(emitiendo);
    if (alive && r.end != IssueEnd::refused) {
        recargarTrasEmision(false, true);
        startDetached(refreshBoletasPendientesResumenCount(), kEtiquetaOperacionesDatos);
    }
    co_return r;
}

QCoro::Task<OperacionesController::EnvioComunicacion>
OperacionesController::enviarComunicacion(std::function<QCoro::Task<void>()> envio,
                                          std::function<QCoro::Task<QString>()> estado)
{
    EnvioComunicacion out;
    std::exception_ptr fallo;
    try {
        QCoro::Task<void> enviando = envio();
        co_await std::move(enviando);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo && writeOutcome(fallo) != WriteOutcome::unknown) {
        out.rehusada = true;
        out.aviso = textoUsuario(fallo);
        co_return out;
    }
    out.respondio = !fallo;
    // Sent, or maybe sent: only the state read after it may offer sending again.
    try {
        QCoro::Task<QString> preguntando = estado();
        out.estado = co_await std::move(preguntando);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        out.aviso = out.respondio ? textoUsuario(std::current_exception()) : QString();
    }
    if (!out.estado && !out.respondio)
        out.aviso = textoEnvioIncierto();
    co_return out;
}

bool OperacionesController::envioIncierto(Comunicacion tipo, qint64 id) const
{
    return m_enviosInciertos.contains(claveEnvio(tipo, id));
}

QCoro::Task<OperacionesController::EnvioComunicacion>
OperacionesController::enviarComunicacion(Comunicacion tipo, qint64 id, std::function<QCoro::Task<QString>()> estado)
{
    const AliveGuard alive(this);
    const QPointer<OperacionesController> self(this);
    std::function<QCoro::Task<void>()> envio = [self, tipo, id]() -> QCoro::Task<void> {
        if (!self)
            throw CancelledException();
        return tipo == Comunicacion::ra ? self->enviarBaja(id) : self->enviarResumen(id);
    };
    QCoro::Task<EnvioComunicacion> enviando = enviarComunicacion(std::move(envio), std::move(estado));
    EnvioComunicacion e = co_await std::move(enviando);
    if (!alive)
        throw CancelledException();
    e.tipo = tipo;
    if (e.sinConfirmar())
        m_enviosInciertos.insert(claveEnvio(tipo, id));
    else
        m_enviosInciertos.remove(claveEnvio(tipo, id));
    co_return e;
}

OperacionesController::EnvioComunicacion::Fin OperacionesController::EnvioComunicacion::fin() const
{
    if (rehusada)
        return Fin::rehusada;
    if (!estado)
        return Fin::sinConfirmar;
    if (operacionSunatAceptada(*estado))
        return Fin::aceptada;
    if (operacionSunatRechazada(*estado))
        return Fin::rechazada;
    return Fin::pendiente;
}

QString OperacionesController::EnvioComunicacion::textoFinal(const std::optional<QString> &descripcionSunat) const
{
    const bool ra = tipo == Comunicacion::ra;
    switch (fin()) {
    case Fin::sinConfirmar:
    case Fin::rehusada:
        return aviso;
    case Fin::aceptada:
        return ra ? QStringLiteral("Comunicación aceptada por SUNAT.") : QStringLiteral("Resumen aceptado por SUNAT.");
    case Fin::rechazada:
        if (descripcionSunat && !descripcionSunat->trimmed().isEmpty())
            return descripcionSunat->trimmed();
        return ra ? QStringLiteral("Comunicación rechazada por SUNAT.") : QStringLiteral("Resumen rechazado por SUNAT.");
    case Fin::pendiente:
        break;
    }
    return QStringLiteral("Enviado a SUNAT. Usá «Consultar estado» si sigue pendiente.");
}

QString OperacionesController::textoEnvioIncierto()
{
    return QStringLiteral("No se sabe si el envío llegó a SUNAT. Consultá el estado antes de enviar de nuevo.");
}

QCoro::Task<int> OperacionesController::enviarResumenesUnaVez(QList<qint64> ids)
{
    const AliveGuard alive(this);
    if (m_releerResumenesAntesDeEnviar) {
        QCoro::Task<void> releyendo = refreshResumenes();
        co_await std::move(releyendo);
        if (!alive)
            throw CancelledException();
        if (m_errorResumenes || !m_resumenesLoaded)
            throw AppException(QStringLiteral("No se pudo confirmar el estado de los resúmenes. Recargá antes de enviar de nuevo."));
        m_releerResumenesAntesDeEnviar = false;
    }
    // Summaries no longer sendable (dispatched, accepted, rejected) are
    // dropped: a retry never sends one twice.
    QSet<qint64> enviables;
    for (const OperacionResumen &r : m_resumenes)
        if (r.id && r.puedeEnviar())
            enviables.insert(*r.id);
    int enviados = 0;
    for (qint64 id : ids) {
        if (!enviables.contains(id))
            continue;
        std::exception_ptr fallo;
        try {
            QCoro::Task<void> enviando = enviarResumen(id);
            co_await std::move(enviando);
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            fallo = std::current_exception();
        }
        if (!alive)
            throw CancelledException();
        if (!fallo) {
            ++enviados;
            continue;
        }
        if (writeOutcome(fallo) == WriteOutcome::unknown) {
            m_releerResumenesAntesDeEnviar = true;
            m_resumenesLoaded = false;
            QCoro::Task<void> releyendo = refreshResumenes();
            co_await std::move(releyendo);
            if (!alive)
                throw CancelledException();
            if (!m_errorResumenes && m_resumenesLoaded)
                m_releerResumenesAntesDeEnviar = false;
        }
        std::rethrow_exception(fallo);
    }
    co_return enviados;
}

QCoro::Task<IssueResult<OperacionBaja>> OperacionesController::comprobarBajaRa(const QObject *dueno,
                                                                               IssueResult<OperacionBaja> previo)
{
    const AliveGuard alive(this);
    if (!previo.checkAgain)
        co_return previo;
    QCoro::Task<IssueResult<OperacionBaja>> mirando = previo.checkAgain(dueno);
    IssueResult<OperacionBaja> r = co_await std::move(mirando);
    if (alive)
        recargarTrasEmision(true, false);
    co_return r;
}

QCoro::Task<IssueResult<OperacionResumen>> OperacionesController::comprobarResumen(const QObject *dueno,
                                                                                   IssueResult<OperacionResumen> previo,
                                                                                   bool anulacion)
{
    const AliveGuard alive(this);
    if (!previo.checkAgain)
        co_return previo;
    QCoro::Task<IssueResult<OperacionResumen>> mirando = previo.checkAgain(dueno);
    IssueResult<OperacionResumen> r = co_await std::move(mirando);
    if (alive)
        recargarTrasEmision(anulacion, !anulacion);
    co_return r;
}
