/*
 * Gathers what the issue wizard needs before it opens, one request after another, into a single
 * value. The steps treat failure differently: one while reading the series leaves the function,
 * one in the descriptions becomes a text beside the rest, and one in the account becomes an empty
 * text. Cancellation passes through all three.
 */
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_catalogos.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/errors/app_exception.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"

namespace {

facturacion_series::CargaSeries cargaDe(FactDocumentType tipo)
{
    // A type other than boleta gets the factura settings. Type, branch field and default series
    // must change together, or one type would be offered the other's series.
    const bool boleta = tipo == FactDocumentType::boleta;
    facturacion_series::CargaSeries carga;
    carga.tipo = boleta ? QStringLiteral("boleta") : QStringLiteral("factura");
    carga.campoSucursal = boleta ? QStringLiteral("series_boleta") : QStringLiteral("series_factura");
    carga.modo = SeriesDeSucursales::primeraConSeries;
    carga.serieDefault = boleta ? QStringLiteral("B001") : QStringLiteral("F001");
    return carga;
}

QCoro::Task<QString> cuentaDetracciones(EmpresaRepository &empresa)
{
    try {
        const QList<CuentaBancaria> cuentas = co_await empresa.listCuentas();
        co_return FinanzasCuentaFilters::numeroCuentaDetraccionesBn(cuentas);
    } catch (const CancelledException &) {
        // Must stand before the catch-all, or a logout would look like a company without an
        // account.
        throw;
    } catch (...) {
        co_return QString();
    }
}

} // namespace

QCoro::Task<EmitirComprobanteCatalogos> cargarCatalogosEmision(EmpresaRepository &empresa,
                                                               FacturacionRepository &facturacion,
                                                               FactDocumentType tipo)
{
    // The repositories belong to the login: a logout aborts these requests
    // with CancelledException, which the caller's guard stops on.
    EmitirComprobanteCatalogos out;
    const facturacion_series::CargaSeries carga = cargaDe(tipo);
    // Nothing is caught here, so an exception from this step ends the load before the other two
    // requests start.
    out.registro = co_await facturacion_series::cargarSeries(empresa, carga);
    try {
        out.descripciones = co_await facturacion.listarDescripcionesHistoricas();
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // Shown on the first step: the user's sentence, never the failure's own text.
        out.errorDescripciones = mensajeErrorAmigable(std::current_exception());
    }
    out.cuentaBn = co_await cuentaDetracciones(empresa);
    co_return out;
}
