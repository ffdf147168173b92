#pragma once

#include "core/async/async.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/empresa/api/empresa_api.h"
#include "features/modules/empresa/services/modo_produccion_cache.h"

#include <QHash>

#include <memory>

// The one entry to the company's data for every module. It forwards each call
// to the client unchanged and keeps, for this login, the branch and series
// answers that billing and guide forms ask for again and again: one request
// shared by every caller while it runs, its answer kept until a branch change
// succeeds. A failure is never kept.
class EmpresaRepository : public CuentasEmpresaSource
{
public:
    explicit EmpresaRepository(std::unique_ptr<EmpresaApi> api);

    QCoro::Task<EmpresaDatos> getDatos() { return m_api->getDatos(); }
    QCoro::Task<EmpresaDatos> putDatos(EmpresaApi::DatosCambios cambios) { return m_api->putDatos(std::move(cambios)); }

    QCoro::Task<QList<CuentaBancaria>> listCuentas() override { return m_api->listCuentas(); }
    QCoro::Task<CuentaBancaria> createCuenta(EmpresaApi::CuentaNueva cuenta) { return m_api->createCuenta(std::move(cuenta)); }
    QCoro::Task<CuentaBancaria> updateCuenta(qint64 idCuenta, std::optional<QString> numeroCuenta,
                                             std::optional<Decimal> saldoInicial)
    {
        return m_api->updateCuenta(idCuenta, std::move(numeroCuenta), saldoInicial);
    }
    QCoro::Task<void> deleteCuenta(qint64 idCuenta) { return m_api->deleteCuenta(idCuenta); }

    // Every instrument of the organisation, active or not.
    QCoro::Task<QList<InstrumentoFinanciero>> listInstrumentosFinancieros() { return m_api->listInstrumentosFinancieros(); }
    // The active instruments of those types, each once, sorted by type and alias.
    QCoro::Task<QList<InstrumentoFinanciero>> getInstrumentosPorTipo(QStringList tipos) override
    {
        return m_api->listInstrumentosPorTipos(std::move(tipos));
    }
    QCoro::Task<InstrumentoDetalle> getInstrumentoDetalle(qint64 id) { return m_api->getInstrumentoDetalle(id); }
    QCoro::Task<InstrumentoFinanciero> createInstrumentoFinanciero(QString alias, std::optional<QString> banco,
                                                                   QJsonObject meta, QString moneda, QString tipo)
    {
        return m_api->createInstrumentoFinanciero(std::move(alias), std::move(banco), std::move(meta),
                                                  std::move(moneda), std::move(tipo));
    }
    QCoro::Task<InstrumentoFinanciero> createInstrumentoFinancieroOrdenado(QString alias, std::optional<QString> banco,
                                                                          OrderedJsonObject meta, QString moneda,
                                                                          QString tipo)
    {
        return m_api->createInstrumentoFinancieroOrdenado(std::move(alias), std::move(banco), std::move(meta),
                                                  std::move(moneda), std::move(tipo));
    }
    QCoro::Task<void> deleteInstrumentoFinanciero(qint64 id) { return m_api->deleteInstrumentoFinanciero(id); }

    QCoro::Task<QList<BilleteraDigital>> listBilleterasInstrumentos() override
    {
        return m_api->listBilleterasInstrumentos();
    }
    QCoro::Task<BilleteraDigital> createBilleteraInstrumento(std::optional<QString> alias, qint64 idCuentaBancaria,
                                                             QString plataforma)
    {
        return m_api->createBilleteraInstrumento(std::move(alias), idCuentaBancaria, std::move(plataforma));
    }
    QCoro::Task<void> deleteBilleteraInstrumento(qint64 id) { return m_api->deleteBilleteraInstrumento(id); }

    QCoro::Task<QJsonObject> getBrandingLogo() { return m_api->getBrandingLogo(); }
    QCoro::Task<QJsonObject> uploadBrandingLogo(QByteArray bytes, QString fileName)
    {
        return m_api->uploadBrandingLogo(std::move(bytes), std::move(fileName));
    }
    QCoro::Task<std::optional<QByteArray>> fetchBrandingLogoImageBytes() { return m_api->fetchBrandingLogoImageBytes(); }
    QCoro::Task<QByteArray> fetchComprobantePdfPreview(QJsonObject request)
    {
        return m_api->fetchComprobantePdfPreview(std::move(request));
    }
    QCoro::Task<QByteArray> fetchComprobantePdfPreviewBody(OrderedJsonObject request)
    {
        return m_api->fetchComprobantePdfPreviewBody(std::move(request));
    }

    QCoro::Task<QJsonObject> getCredencialesFiscora() { return m_api->getCredencialesFiscora(); }
    QCoro::Task<QJsonObject> saveCredencialesFiscora(qint64 fiscoraBranchId, qint64 fiscoraCompanyId, QString baseUrl,
                                                     QString email, std::optional<bool> modoProduccion, QString password)
    {
        return m_api->saveCredencialesFiscora(fiscoraBranchId, fiscoraCompanyId, std::move(baseUrl), std::move(email),
                                              modoProduccion, std::move(password));
    }
    QCoro::Task<QJsonObject> probarCredencialesFiscora() { return m_api->probarCredencialesFiscora(); }
    // The e-invoicing environment last read by the issuing screens (300 s).
    ModoProduccionCache &modoProduccionCache() { return *m_modoProduccion; }
    std::shared_ptr<ModoProduccionCache> modoProduccionCacheShared() const { return m_modoProduccion; }
    QCoro::Task<QJsonObject> setModoProduccionFiscora(bool modoProduccion, QString confirmPassword)
    {
        return m_api->setModoProduccionFiscora(modoProduccion, std::move(confirmPassword));
    }
    QCoro::Task<QJsonObject> getCredencialesSire() { return m_api->getCredencialesSire(); }
    QCoro::Task<void> saveCredencialesSire(QString claveSol, QString clientId, QString clientSecret, QString usuarioSol)
    {
        return m_api->saveCredencialesSire(std::move(claveSol), std::move(clientId), std::move(clientSecret),
                                           std::move(usuarioSol));
    }
    QCoro::Task<QJsonObject> probarCredencialesSire() { return m_api->probarCredencialesSire(); }
    QCoro::Task<QJsonObject> getFiscalElectronicaEstado() { return m_api->getFiscalElectronicaEstado(); }
    // An accepted certificate is marked as uploaded for the organisation here,
    // so the mark is kept even when the screen that asked has gone.
    QCoro::Task<QJsonObject> uploadCertificadoFacturacion(QString password, QByteArray bytes, QString fileName);

    // Cached for the login, shared while running.
    QCoro::Task<QJsonObject> listLaravelBranches();
    QCoro::Task<QJsonObject> listSeriesGuiaRemision();
    QCoro::Task<QJsonObject> listSeriesGuiaTransportista();
    // `ensureDefaults` and `force` each send a request of their own; a success
    // is kept under the type. Without either flag (no caller today) the kept
    // answer or the running forced lookup of the type is shared.
    QCoro::Task<QJsonObject> listSeriesComprobantes(QString tipo, bool ensureDefaults = false, bool force = false);

    // The branch changes: a success drops every kept answer (not the running lookups).
    QCoro::Task<QJsonObject> importarSunatEstablecimientos();
    QCoro::Task<QJsonObject> upsertLaravelPrincipalBranch(EmpresaApi::SucursalPrincipal sucursal);
    QCoro::Task<QJsonObject> createLaravelBranch(EmpresaApi::SucursalNueva sucursal);

private:
    // Shared with running lookups, so one that ends after the repository has
    // gone writes into state that still exists.
    struct Lookup
    {
        std::optional<QJsonObject> last;
        SharedTask<QJsonObject> running;
    };
    struct Cache
    {
        Lookup branches;
        Lookup guiaRemision;
        Lookup guiaTransportista;
        QHash<QString, QJsonObject> seriesPorTipo;
        QHash<QString, SharedTask<QJsonObject>> seriesRunning;
    };

    template<typename Start>
    QCoro::Task<QJsonObject> cached(Lookup Cache::*slot, Start start);
    static QCoro::Task<QJsonObject> storing(QCoro::Task<QJsonObject> call, std::shared_ptr<Cache> cache,
                                            Lookup Cache::*slot);
    static QCoro::Task<QJsonObject> storingSeries(QCoro::Task<QJsonObject> call, std::shared_ptr<Cache> cache,
                                                  QString tipo);
    static QCoro::Task<QJsonObject> dropping(QCoro::Task<QJsonObject> change, std::shared_ptr<Cache> cache);

    std::unique_ptr<EmpresaApi> m_api;
    std::shared_ptr<Cache> m_cache = std::make_shared<Cache>();
    std::shared_ptr<ModoProduccionCache> m_modoProduccion = std::make_shared<ModoProduccionCache>();
};
