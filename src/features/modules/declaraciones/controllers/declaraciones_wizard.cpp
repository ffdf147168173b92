/*
 * Loads a month's form-621 summary, works out the due date from it, hands month and figures to the
 * SIRE controller and awaits that load before choosing the step to open. Every load takes a number
 * from m_cargas and goes on after a wait only while its number is the newest. The step rules live
 * in Fv621Flujo: flujo() fills a fresh one from the controller and the flags, a move is tried on
 * that copy, and just the step and the reviewed mark are copied back. iniciar() sets the month
 * without loading it.
 */
#include "features/modules/declaraciones/controllers/declaraciones_wizard.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "core/time/fecha_lima.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/contabilidad/services/sunat_vencimientos_service.h"
#include "features/modules/declaraciones/controllers/sire_presentacion_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/sire/domain/sire_libro_reglas.h"

DeclaracionesWizard::DeclaracionesWizard(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos,
                                         SirePresentacionPlazos plazos, QObject *parent)
    : QObject(parent), m_repo(repo), m_periodos(periodos), m_plazos(plazos)
{
    // The month comes from the date in Lima, so a computer set to another time zone opens the same
    // period.
    const QDate hoy = fechaHoyLima();
    m_anio = hoy.year();
    m_mes = hoy.month();
    m_periodo = sirePeriodo(m_anio, m_mes);
}

DeclaracionesWizard::~DeclaracionesWizard() = default;

void DeclaracionesWizard::iniciar()
{
    if (m_iniciado)
        return;
    m_iniciado = true;
    // Without a store, or with an unreadable month in it, the current month set by the constructor
    // stays.
    if (m_periodos)
        aplicarPeriodo(m_periodos->mesYyyyMmRequeridoPara(kScope));
}

bool DeclaracionesWizard::aplicarPeriodo(const QString &mes)
{
    const std::optional<std::pair<int, int>> leido = sireLeerMesYyyyMm(mes);
    if (!leido)
        return false;
    m_anio = leido->first;
    m_mes = leido->second;
    m_periodo = sirePeriodo(m_anio, m_mes);
    return true;
}

void DeclaracionesWizard::elegirPeriodo(const QString &mes)
{
    // "YYYY-MM" has seven characters. The store is written after the text was read, so an
    // unreadable month is not kept for the module.
    if (mes.size() < 7 || !aplicarPeriodo(mes))
        return;
    if (m_periodos)
        m_periodos->setMesPara(kScope, mes);
    startDetached(cargar(), QStringLiteral("declaraciones.cargar"));
}

QString DeclaracionesWizard::periodoLabel() const
{
    return sirePeriodoEtiqueta(m_anio, m_mes);
}

SirePresentacionController &DeclaracionesWizard::sire()
{
    // The period given here counts for the first load; later ones move the controller with
    // setPeriodo().
    if (!m_sire) {
        m_sire = std::make_unique<SirePresentacionController>(m_repo, m_periodo, m_plazos);
        connect(m_sire.get(), &SirePresentacionController::changed, this, &DeclaracionesWizard::changed);
    }
    return *m_sire;
}

QCoro::Task<void> DeclaracionesWizard::cargar()
{
    const AliveGuard alive(this);
    const quint64 carga = ++m_cargas;
    // Month and period are copied before the first wait, because elegirPeriodo() may change the
    // members while the request is out.
    const QString periodo = m_periodo;
    const int anio = m_anio;
    const int mes = m_mes;
    m_cargando = true;
    m_error.reset();
    m_flujo.pasoActual = 0;
    m_flujo.registradoEnSol = false;
    m_omitir = false;
    m_omitirTocado = false;
    emit changed();
    QJsonObject fv621;
    std::exception_ptr fallo;
    try {
        QCoro::Task<QJsonObject> leyendo = m_repo.getFv621Resumen(periodo);
        fv621 = co_await std::move(leyendo);
    } catch (...) {
        // The failure is kept, not handled here, so the check for a newer load comes first and an
        // outdated load shows no error.
        fallo = std::current_exception();
    }
    // A newer load (another month, "Reintentar") owns the state now.
    if (!alive || carga != m_cargas)
        co_return;
    std::optional<QDate> limite;
    if (!fallo) {
        // A failure while working out the due date ends the load just as a failed request does.
        try {
            if (const std::optional<int> digito = digitoRucDeclaracion(fv621))
                limite = SunatVencimientosService::getFechaVencimiento(anio, mes, *digito);
        } catch (...) {
            fallo = std::current_exception();
        }
    }
    if (fallo) {
        // Rethrown only to tell the kinds apart: a cancellation leaves the coroutine, anything
        // else goes on to become the error text.
        try {
            std::rethrow_exception(fallo);
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
        }
        m_cargando = false;
        m_error = textoFalloSire(fallo);
        emit changed();
        co_return;
    }
    // Must be set before setVistaDeclaracion() below, since casillas() and resumenIgvView() read
    // it.
    m_fv621 = fv621;
    m_fechaLimite = limite;
    m_cargando = false;
    m_presentado = fv621.value(QStringLiteral("cierre")).isObject();
    SirePresentacionController &ctrl = sire();
    // The period goes first: a change of month empties the controller's books, which cargar() then
    // fills again.
    ctrl.setPeriodo(periodo);
    ctrl.setVistaDeclaracion(casillas(), resumenIgvView());
    emit changed();
    QCoro::Task<void> cargandoSire = ctrl.cargar();
    co_await std::move(cargandoSire);
    if (!alive || carga != m_cargas)
        co_return;
    // The switch follows the loaded state unless the user moved it during this load.
    if (!m_omitirTocado)
        m_omitir = flujo().generadoListo || m_presentado;
    irAlPasoPendiente();
    emit changed();
}

Fv621Flujo DeclaracionesWizard::flujo() const
{
    Fv621Flujo f;
    f.pasoActual = m_flujo.pasoActual;
    f.registradoEnSol = m_flujo.registradoEnSol;
    f.presentado = m_presentado;
    f.omitir = m_omitir;
    if (m_sire) {
        const QList<bool> libros = m_sire->librosSeleccionados();
        // All chosen books must have reached a phase for its flag to stand; with no book chosen,
        // both flags start out false.
        bool preliminar = !libros.isEmpty();
        bool generado = !libros.isEmpty();
        for (bool b : libros) {
            const QString fase = m_sire->faseSireEn(b);
            preliminar = preliminar && sireFaseYaPresentada(fase);
            generado = generado && sireFlujoTerminado(fase);
        }
        // seleccionCuadra() is true over no books, hence the separate test for an empty choice.
        f.conciliado = !libros.isEmpty() && m_sire->seleccionCuadra();
        f.preliminarListo = preliminar;
        f.generadoListo = generado;
    }
    return f;
}

void DeclaracionesWizard::irAlPasoPendiente()
{
    m_flujo.pasoActual = flujo().pasoMaximo();
}

void DeclaracionesWizard::irAPaso(int destino)
{
    Fv621Flujo f = flujo();
    if (!f.irAPaso(destino))
        return;
    m_flujo.pasoActual = f.pasoActual;
    m_flujo.registradoEnSol = f.registradoEnSol;
    emit changed();
}

void DeclaracionesWizard::alCambiarPagina(int pagina)
{
    Fv621Flujo f = flujo();
    f.alCambiarPagina(pagina);
    if (f.pasoActual == m_flujo.pasoActual && f.registradoEnSol == m_flujo.registradoEnSol)
        return;
    m_flujo.pasoActual = f.pasoActual;
    m_flujo.registradoEnSol = f.registradoEnSol;
    emit changed();
}

void DeclaracionesWizard::setOmitirConciliacion(bool omitir)
{
    m_omitirTocado = true;
    m_omitir = omitir;
    // Read after the switch has changed, so turning it off pulls the user back from a step that is
    // no longer open.
    const int maximo = pasoMaximo();
    if (m_flujo.pasoActual > maximo)
        m_flujo.pasoActual = maximo;
    emit changed();
}

void DeclaracionesWizard::confirmarPresentacion()
{
    if (m_presentado)
        return;
    m_presentado = true;
    emit changed();
}

QJsonObject DeclaracionesWizard::resumenIgvView() const
{
    return resumenIgvVista(m_fv621.value_or(QJsonObject()));
}

QJsonArray DeclaracionesWizard::casillas() const
{
    return casillasDeclaracion(m_fv621.value_or(QJsonObject()));
}

CifrasDeclaracion DeclaracionesWizard::cifras() const
{
    return cifrasDeclaracion(m_fv621.value_or(QJsonObject()));
}

TonoVencimiento DeclaracionesWizard::tonoFechaLimite() const
{
    return tonoVencimiento(m_fechaLimite, fechaHoyLima());
}

std::optional<QJsonObject> DeclaracionesWizard::datosPanel() const
{
    if (!m_fv621)
        return std::nullopt;
    // The insertions go into a copy; m_fv621 keeps the summary as the service sent it.
    QJsonObject d = *m_fv621;
    d.insert(QStringLiteral("casillas"), casillas());
    d.insert(QStringLiteral("resumen_igv"), resumenIgvView());
    return d;
}

QJsonObject DeclaracionesWizard::datosGuia() const
{
    QJsonObject d = m_fv621.value_or(QJsonObject());
    d.insert(QStringLiteral("resumen_igv"), resumenIgvView());
    return d;
}
