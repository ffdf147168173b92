#pragma once

#include "features/modules/reportes/domain/reportes_servicios_reporte.h"
#include "features/modules/reportes/ui/reportes_screen_frame.h"

#include <optional>

class ServiciosJerarquiaView;

// "Trazabilidad de servicios": every service of the chosen months with its
// sale voucher, collections, recurring expenses, payments, purchase vouchers
// and event path, filtered on the screen by a search and the KPI donuts.
// The stored level selection is read only until the first report arrives.
class ReportesServiciosTrazabilidadScreen : public ReportesScreenFrame
{
    Q_OBJECT
public:
    static inline const QString kModuleId = QStringLiteral("reportes_servicios");

    ReportesServiciosTrazabilidadScreen(ReportesApi &api, FinanzasPeriodoStore *store,
                                        const ShellVariantNotifier *shellVariant = nullptr, QWidget *parent = nullptr);
    ~ReportesServiciosTrazabilidadScreen() override;

    const std::optional<TrazabilidadServiciosResponse> &reporte() const { return m_reporte; }
    const reportes_servicios_reporte::FiltrosKpi &filtros() const { return m_filtros; }
    void setFiltros(reportes_servicios_reporte::FiltrosKpi filtros);
    const QList<ServicioTrazabilidad> &serviciosParaVista() const { return m_paraVista; }
    const QList<EventoRecorrido> &filasRecorrido() const { return m_filas; }
    ServiciosJerarquiaView *vista() const { return m_vista; }
    // "sv-jerarquia-" + load generation + "-t" or "-c".
    QString claveJerarquia() const { return QStringLiteral("sv-jerarquia-") + claveVista(); }

protected:
    QCoro::Task<std::function<void()>> pedirReporte() override;
    bool hayReporte() const override { return m_reporte.has_value(); }
    int filasVisibles() const override { return int(m_paraVista.size()); }
    void actualizarDatos() override;
    QList<QWidget *> tarjetasKpi(QWidget *parent, const FinancialKpiCardSizes &sizes) override;
    bool hayFiltrosKpi() const override { return m_filtros.hay(); }
    QCoro::Task<QByteArray> contenidoExport(ExportFormatoReporte formato) override;
    QCoro::Task<std::optional<QStringList>> dialogoConfiguracion(QStringList seleccion) override;
    QCoro::Task<QStringList> guardarSeleccion(QStringList seleccion) override;
    void vistaReiniciada() override;
    void resetKpiFilters() override { m_filtros = {}; }

private:
    std::optional<TrazabilidadServiciosResponse> m_reporte;
    reportes_servicios_reporte::IndiceServicios m_indice;
    reportes_servicios_reporte::FiltrosKpi m_filtros;
    reportes_servicios_reporte::Servicios m_trasBusqueda;
    reportes_servicios_reporte::Servicios m_filtrados;
    QList<ServicioTrazabilidad> m_paraVista;
    QList<EventoRecorrido> m_filasBase;
    QList<EventoRecorrido> m_filas;
    ServiciosJerarquiaView *m_vista = nullptr;
};
