#pragma once

#include "features/modules/reportes/domain/reportes_eventuales_reporte.h"
#include "features/modules/reportes/ui/reportes_screen_frame.h"

#include <optional>

class EventualesJerarquiaView;

// "Trazabilidad de eventuales": every eventual expense of the chosen months
// with its payments and purchase vouchers, optionally of one scope (which the
// service applies), filtered on the screen by a search, the type and the
// category donuts. The stored level selection is read before every load.
class ReportesEventualesTrazabilidadScreen : public ReportesScreenFrame
{
    Q_OBJECT
public:
    static inline const QString kModuleId = QStringLiteral("reportes_eventuales");

    ReportesEventualesTrazabilidadScreen(ReportesApi &api, FinanzasPeriodoStore *store,
                                         const ShellVariantNotifier *shellVariant = nullptr, QWidget *parent = nullptr);
    ~ReportesEventualesTrazabilidadScreen() override;

    const std::optional<TrazabilidadEventualesResponse> &reporte() const { return m_reporte; }
    const reportes_eventuales_reporte::FiltrosKpi &filtros() const { return m_filtros; }
    // The category and type filters only redraw; a new scope reloads.
    void setFiltros(reportes_eventuales_reporte::FiltrosKpi filtros);
    void elegirAmbito(const std::optional<QString> &ambito);
    const QList<GastoTrazabilidad> &gastosParaVista() const { return m_paraVista; }
    qsizetype filtrados() const { return m_filtrados.size(); }
    EventualesJerarquiaView *vista() const { return m_vista; }
    QString claveJerarquia() const { return QStringLiteral("ev-jerarquia-") + claveVista(); }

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
    EmptyState emptyState(bool searching) const override;
    void resetKpiFilters() override;
    void kpiFiltersCleared() override;

private:
    std::optional<TrazabilidadEventualesResponse> m_reporte;
    reportes_eventuales_reporte::IndiceGastos m_indice;
    reportes_eventuales_reporte::FiltrosKpi m_filtros;
    reportes_eventuales_reporte::Gastos m_trasBusqueda;
    reportes_eventuales_reporte::Gastos m_filtrados;
    QList<GastoTrazabilidad> m_paraVista;
    bool m_recargarTrasLimpiar = false;
    QWidget *m_sinTipo = nullptr;
    EventualesJerarquiaView *m_vista = nullptr;
};
