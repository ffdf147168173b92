#pragma once

#include "core/async/async.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The invoicing screen's two inboxes: the services pending their voucher
// and the vouchers registered outside the app. A load that is running is
// shared with the callers that come during it. Both reload when the sales
// book changes (the navigation bus's sales-book listener, held from
// construction to disposal).
class FacturacionController : public QObject
{
    Q_OBJECT
public:
    explicit FacturacionController(FacturacionRepository &repository, QObject *parent = nullptr);
    ~FacturacionController() override;

    FacturacionRepository &repository() const { return m_repository; }

    const QList<FacturacionPendiente> &pendientes() const { return m_pendientes; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    // The list came back with as many rows as were asked for: it may be cut
    // ("primeros 200").
    bool pendientesEnLimite() const { return m_pendientes.size() >= ComprobantesFacturacionApi::kLimitePendientes; }

    const QList<FacturacionEmitido> &registradosExternos() const { return m_registradosExternos; }
    // True once a load succeeded; a failure leaves it as it was, so the next call retries.
    bool registradosExternosCargados() const { return m_registradosExternosCargados; }
    // The last load's failure; the previous list stays.
    const std::optional<QString> &registradosExternosError() const { return m_registradosExternosError; }
    bool registradosExternosEnLimite() const
    {
        return m_registradosExternos.size() >= ComprobantesFacturacionApi::kLimiteRegistradosExternos;
    }

    // Joins the load running, or starts one.
    QCoro::Task<void> refreshPendientes();
    // Without `force`, nothing when a load already succeeded.
    QCoro::Task<void> refreshRegistradosExternos(bool force = false);
    // Both lists at once, forced; waits for both.
    QCoro::Task<void> refreshFacturarBandejas();

    // Lets go of the sales-book listener (only while it is still this one's).
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<void> refreshPendientesImpl();
    QCoro::Task<void> refreshRegistradosExternosImpl();
    void onLibroVentasActualizado();

    FacturacionRepository &m_repository;
    QList<FacturacionPendiente> m_pendientes;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<FacturacionEmitido> m_registradosExternos;
    bool m_registradosExternosCargados = false;
    std::optional<QString> m_registradosExternosError;
    SharedTask<void> m_cargaPendientes;
    SharedTask<void> m_cargaRegistrados;
    std::optional<ModuleNavigationBus::Registration> m_libroVentas;
};
