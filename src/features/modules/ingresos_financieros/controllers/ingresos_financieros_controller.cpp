#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"

IngresosFinancierosController::IngresosFinancierosController(CobrosRepository &cobros, CuentasEmpresaSource &cuentas,
                                                             FinanzasPeriodoStore &periodo, QObject *parent)
    : QObject(parent)
    , m_cobros(cobros)
    , m_cuentasEmpresa(cuentas)
    , m_periodo(periodo)
    , m_lastPeriodoKey(periodoFiltroStoreKey(mesesFiltro()))
{
    connect(&m_periodo, &FinanzasPeriodoStore::changed, this, &IngresosFinancierosController::onPeriodoChanged);
}

std::optional<CuentaBancaria> IngresosFinancierosController::cuentaSeleccionada() const
{
    if (!m_idCuentaSeleccionada)
        return std::nullopt;
    for (const CuentaBancaria &c : m_cuentas)
        if (c.idCuenta == *m_idCuentaSeleccionada)
            return c;
    return std::nullopt;
}

void IngresosFinancierosController::setCuenta(std::optional<qint64> id)
{
    if (id == m_idCuentaSeleccionada)
        return;
    m_idCuentaSeleccionada = id;
    emit changed();
}

MesesSeleccion IngresosFinancierosController::mesesFiltro() const
{
    return m_periodo.mesesMultiYyyyMmPara(kModulo);
}

void IngresosFinancierosController::onPeriodoChanged()
{
    const QString key = periodoFiltroStoreKey(mesesFiltro());
    if (key == m_lastPeriodoKey)
        return;
    m_lastPeriodoKey = key;
    emit changed();
    startDetached(loadIngresos(), QStringLiteral("[IngresosFinancierosController]"));
}

QString IngresosFinancierosController::sinPrefijo(const QString &text)
{
    QString out = text;
    const int at = out.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        out.remove(at, 11);
    return out;
}

QCoro::Task<void> IngresosFinancierosController::loadCuentas()
{
    const AliveGuard alive(this);
    const quint64 generation = ++m_cuentasGeneration;
    ++m_loadsRunning;
    m_error.reset();
    emit changed();
    bool ok = false;
    try {
        QCoro::Task<QList<CuentaBancaria>> reading = m_cuentasEmpresa.listCuentas();
        const QList<CuentaBancaria> todas = co_await std::move(reading);
        if (!alive)
            co_return;
        if (generation == m_cuentasGeneration) {
            m_cuentas = FinanzasCuentaFilters::cuentasOperativas(todas);
            if (m_cuentas.size() == 1 && !m_idCuentaSeleccionada)
                m_idCuentaSeleccionada = m_cuentas.first().idCuenta;
        }
        ok = true;
    } catch (const CancelledException &) {
        // Own catch: a count of loads running, not a busy mark; what was loaded stays.
        if (alive) {
            --m_loadsRunning;
            emit changed();
        }
        co_return;
    } catch (...) {
        if (!alive)
            co_return;
        if (generation == m_cuentasGeneration)
            m_error = sinPrefijo(describeException(std::current_exception()));
    }
    if (ok) {
        QCoro::Task<void> ingresos = loadIngresos();
        co_await std::move(ingresos);
        if (!alive)
            co_return;
    }
    --m_loadsRunning;
    emit changed();
}

QCoro::Task<void> IngresosFinancierosController::loadIngresos()
{
    const AliveGuard alive(this);
    const quint64 generation = ++m_ingresosGeneration;
    ++m_loadsRunning;
    m_error.reset();
    emit changed();
    CobrosListQuery query;
    if (const std::optional<CuentaBancaria> c = cuentaSeleccionada())
        query.idInstrumentoLibro = FinanzasCuentaFilters::idInstrumentoLibro(*c);
    if (!query.idInstrumentoLibro)
        query.idCuentaEmpresa = m_idCuentaSeleccionada;
    const MesesSeleccion meses = mesesFiltro();
    query.mes = mesApiUnicoDesdeMeses(meses).value_or(QString());
    query.soloFinanciero = true;
    try {
        QCoro::Task<QList<Cobro>> reading = m_cobros.listCobros(query);
        const QList<Cobro> lista = co_await std::move(reading);
        if (!alive)
            co_return;
        if (generation == m_ingresosGeneration) {
            QList<Cobro> kept;
            for (const Cobro &c : lista)
                if (!meses || meses->size() <= 1 || (c.fechaCobro && fechaEnMesesSeleccionados(*c.fechaCobro, *meses)))
                    kept << c;
            m_ingresos = kept;
        }
    } catch (const CancelledException &) {
        // Own catch: a count of loads running, not a busy mark; what was loaded stays.
        if (alive) {
            --m_loadsRunning;
            emit changed();
        }
        co_return;
    } catch (...) {
        if (!alive)
            co_return;
        if (generation == m_ingresosGeneration) {
            m_error = sinPrefijo(describeException(std::current_exception()));
            m_ingresos.clear();
        }
    }
    --m_loadsRunning;
    emit changed();
}

QCoro::Task<Cobro> IngresosFinancierosController::registrarIngresoFinanciero(IngresoFinancieroNuevo ingreso)
{
    const AliveGuard alive(this);
    CobroNuevo cobro;
    cobro.fechaCobro = ingreso.fechaCobro;
    cobro.monto = ingreso.monto;
    cobro.moneda = ingreso.moneda;
    cobro.metodo = ingreso.metodo;
    cobro.idBilletera = ingreso.idBilletera;
    cobro.idInstrumentoLibro = ingreso.idInstrumentoLibro;
    cobro.tipoCobro = QStringLiteral("otros");
    cobro.origenCobro = QStringLiteral("financiero");
    cobro.referencia = ingreso.referencia;
    cobro.conceptoFinanciero = ingreso.conceptoFinanciero;
    cobro.subtipoFinanciero = ingreso.subtipoFinanciero;
    cobro.confirmarMontoAlto = ingreso.confirmarMontoAlto;
    cobro.idEconomico = ingreso.idEconomico;
    QCoro::Task<Cobro> writing = m_cobros.crearCobro(cobro);
    const Cobro creado = co_await std::move(writing);
    if (!alive)
        throw CancelledException();
    QCoro::Task<void> reload = loadIngresos();
    co_await std::move(reload);
    if (!alive)
        throw CancelledException();
    co_return creado;
}
