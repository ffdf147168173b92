#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/facturacion/guias/domain/guias_hub.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_screen.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QJsonObject>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FinanzasPeriodoStore;
class GuiasEmitidasListSection;
class GuiasRegistradasExternasListSection;
class ModuleCreateFab;
class ModulesProviders;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class ShellVariantNotifier;

// What the guides screen opens; the real sheets unless a test sets its own.
// Each completes through its callback.
struct GuiasAperturas
{
    std::function<void(QWidget *, const QJsonObject &, std::function<void()>)> detalle;
    // The correction of a rejected guide; the callback gets whether it was saved.
    std::function<void(QWidget *, const QJsonObject &, std::function<void(std::optional<bool>)>)> correccion;
    std::function<void(QWidget *, std::function<void(std::optional<bool>)>)> nuevaGuia;
    std::function<void(QWidget *anchor, const MesesSeleccion &, std::function<void(const MesesSeleccion &)>)> periodo;
    // The carrier-guide form the pending view opens for a trip; none: the app's.
    GuiaTransportistaScreen::AbrirEmision emisionPendiente;
};

// The "Guías" module screen: the issued guides, the trips pending a
// carrier's guide and the carrier's guides registered outside the app, one
// view at a time, under one search field with the module's months and a KPI
// strip whose cards count all three views, switch the view and filter.
class GuiasScreen : public MonthListPage
{
    Q_OBJECT
public:
    static inline const QString moduleId = QStringLiteral("fact_guias");

    GuiasScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);
    ~GuiasScreen() override;

    void setAperturasForTests(GuiasAperturas aperturas) { m_aperturas = std::move(aperturas); }

    GuiasVista vista() const { return m_vista; }
    const std::optional<QString> &clienteKpi() const { return m_clienteKpiDoc; }
    const GuiasKpi &kpi() const { return m_kpi; }
    bool conteoPendientesSincronizado() const { return m_conteoSincronizado; }
    const QList<QJsonObject> &emitidasMostradas() const { return m_emitidasMostradas; }
    const QList<GuiaRegistradaExterna> &registradasMostradas() const { return m_registradasMostradas; }
    QLineEdit *buscador() const { return m_buscar; }
    QWidget *barra() const { return m_barra; }
    FacturacionKpiToolbar *kpiToolbar() const { return m_kpiToolbar; }
    QStackedWidget *cuerpo() const { return m_cuerpo; }
    GuiasEmitidasListSection *seccionEmitidas() const { return m_seccionEmitidas; }
    GuiasRegistradasExternasListSection *seccionRegistradas() const { return m_seccionRegistradas; }
    // The pending view, made the first time view 0 shows.
    GuiaTransportistaScreen *seccionPendientes() const { return m_pendientes; }
    // The panel the issued view shows in place of rows (error or empty), none otherwise.
    FacturacionListadoEstadoPanel *panelEmitidas() const;
    ModuleCreateFab *botonNuevaGuia() const { return m_fab; }
    // A metric card's value text ("Comprobantes", "Aceptadas", "Pendientes").
    QString valorMetrica(const QString &titulo) const;

    // The user's actions.
    void cambiarVista(GuiasVista vista);
    void onKpiTipoChanged(const std::optional<QString> &tipo);
    void onKpiEstadoChanged(const std::optional<QString> &estado);
    void onClienteKpiChanged(const std::optional<QString> &cliente);
    void nuevaGuia();
    void mostrarDetalle(const QJsonObject &guia);
    QCoro::Task<void> refresh();
    QCoro::Task<void> cargarConteoPendientes();

    // Brings the screen in line with its controllers and its own state.
    void reconstruir();

protected:
    QWidget *periodoAnchor() const override;
    // Stored as applied first, so the store's notification does not apply it again.
    void periodoPorGuardar(const MesesSeleccion &meses) override;
    void periodoElegido(const MesesSeleccion &meses) override;
    void resetKpiFilters() override;
    void kpiFiltersCleared() override { reconstruir(); }
    // Card sizes follow the window width.
    void widthChanged() override;

private:
    void build(ShellVariantNotifier &shellVariant);
    void aplicarPeriodo(const MesesSeleccion &meses);
    QCoro::Task<void> precargarDatosKpi();
    void onGuiasControllerChanged();
    void onBandejaServiciosChanged();
    void onSearchLocalChanged();
    void irAEmitidasParaFiltro(const std::function<void()> &accion);
    void syncKorvanExpertSubpantalla();
    void reconstruirBarra(const MesesSeleccion &meses);
    void reconstruirKpi();
    void reconstruirEmitidas(const MesesSeleccion &meses);
    void reconstruirPendientes(const MesesSeleccion &meses);
    void mostrarPanelEmitidas(FacturacionListadoEstadoPanel::Campos campos, const QString &firma);
    QCoro::Task<void> trasNuevaGuia();

    ModulesProviders &m_providers;
    std::unique_ptr<ShellVariantNotifier> m_variantPropio;
    FacturacionSheetScopeBag m_bag;
    GuiasAperturas m_aperturas;

    GuiasVista m_vista = GuiasVista::emitidas;
    std::optional<QString> m_clienteKpiDoc;
    QList<Servicio> m_pendientesGrt;
    bool m_conteoSincronizado = false;
    // Pending-count loads may overlap: only the newest one's answer counts.
    quint64 m_generacionPendientes = 0;
    std::optional<QString> m_periodoKey;
    bool m_silenciarBusqueda = false;
    KorvanExpertContext::Registration m_subpantalla = 0;

    GuiasBandejas m_bandejas;
    GuiasKpi m_kpi;
    QList<QJsonObject> m_emitidasMostradas;
    QList<GuiaRegistradaExterna> m_registradasMostradas;
    FacturacionKpiMedidas m_medidas;

    QVBoxLayout *m_barraLayout = nullptr;
    QWidget *m_barra = nullptr;
    QString m_firmaBarra;
    QLineEdit *m_buscar = nullptr;
    QVBoxLayout *m_kpiLayout = nullptr;
    FacturacionKpiToolbar *m_kpiToolbar = nullptr;
    QString m_firmaKpi;
    QStackedWidget *m_cuerpo = nullptr;
    QWidget *m_cargando = nullptr;
    QWidget *m_panelHolder = nullptr;
    FacturacionListadoEstadoPanel *m_panel = nullptr;
    QString m_firmaPanel;
    GuiasEmitidasListSection *m_seccionEmitidas = nullptr;
    GuiasRegistradasExternasListSection *m_seccionRegistradas = nullptr;
    QWidget *m_paginaPendientes = nullptr;
    GuiaTransportistaScreen *m_pendientes = nullptr;
    ModuleCreateFab *m_fab = nullptr;
};
