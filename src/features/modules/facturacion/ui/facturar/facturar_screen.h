#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/facturacion/comprobantes/domain/facturar_vistas.h"
#include "features/modules/facturacion/comprobantes/forms/vincular_comprobante_form.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class EmitidosListSection;
class FacturacionListadoEstadoPanel;
class FacturacionPendientesList;
class FinanzasPeriodoStore;
class ModuleCreateFab;
class ModulesProviders;
class ModuloAlDiaBanner;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class RegistradosExternosListSection;

// What the Facturar screen opens; the real sheets unless a test sets its own.
// Each answer comes to its callback (none: the sheet was closed without one).
struct FacturarAperturas
{
    std::function<void(QWidget *, const FacturacionPendiente &, std::function<void(std::optional<bool>)>)> emision;
    std::function<void(QWidget *, qint64 idSucursal, qint64 idEmpresa, std::function<void(std::optional<bool>)>)>
        emisionDirecta;
    std::function<void(QWidget *, const FacturacionPendiente &,
                       std::function<void(std::optional<VincularComprobanteResult>)>)>
        vincular;
    std::function<void(QWidget *, const FacturacionEmitido &, std::function<void(std::optional<bool>)>)> detalleRegistrado;
    std::function<void(QWidget *, const SunatDocumento &)> detalleEmitido;
    std::function<void(QWidget *anchor, const MesesSeleccion &, std::function<void(const MesesSeleccion &)>)> periodo;
};

// The "Facturar" module screen: the services pending their voucher, the
// issued documents and the vouchers registered outside the app, one view at
// a time, under one search field with the module's months and a KPI strip
// whose cards count and filter. Issuing waits for the company's fiscal
// set-up; every sheet gets the billing objects the screen took once from the
// login's providers.
class FacturarScreen : public MonthListPage
{
    Q_OBJECT
public:
    static inline const QString moduleId = QStringLiteral("fact_facturar");

    // `enEmitidos`: opened on the issued view ("fact_emitidos").
    FacturarScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, bool enEmitidos,
                   QWidget *parent = nullptr);
    ~FacturarScreen() override;

    void setAperturasForTests(FacturarAperturas aperturas) { m_aperturas = std::move(aperturas); }

    FacturarVista vista() const { return m_vista; }
    const FacturarFiltros &filtros() const { return m_filtros; }
    const FacturarContextoEmision &contextoEmision() const { return m_contexto; }
    bool verificandoContexto() const { return m_verificando; }
    const QSet<qint64> &vinculacionesDescartadas() const { return m_descartados; }
    const FacturarKpi &kpi() const { return m_kpi; }
    // The rows the pending and registered views show now.
    const QList<FacturacionPendiente> &pendientesMostrados() const { return m_pendientesMostrados; }
    const QList<FacturacionEmitido> &registradosMostrados() const { return m_registradosMostrados; }

    QLineEdit *buscador() const { return m_buscar; }
    QWidget *barra() const { return m_barra; }
    FacturacionKpiToolbar *kpiToolbar() const { return m_kpiToolbar; }
    QStackedWidget *cuerpo() const { return m_cuerpo; }
    // The set-up panel, none while it is not shown.
    FacturacionListadoEstadoPanel *panelConfiguracion() const;
    // The pending view's error panel, none while it is not shown.
    FacturacionListadoEstadoPanel *panelErrorPendientes() const;
    // The empty pending view's banner, none while it is not shown.
    ModuloAlDiaBanner *bannerPendientes() const;
    FacturacionPendientesList *listaPendientes() const { return m_listaPendientes; }
    EmitidosListSection *seccionEmitidos() const { return m_seccionEmitidos; }
    RegistradosExternosListSection *seccionRegistrados() const { return m_seccionRegistrados; }
    ModuleCreateFab *botonEmitir() const { return m_fab; }
    QLabel *avisoLimitePendientes() const { return m_limitePendientes; }
    // The detail line of a metric card of the strip ("Comprobantes", ...).
    QString detalleMetrica(const QString &titulo) const;

    // The user's actions.
    void cambiarVista(FacturarVista vista);
    void onKpiTipoChanged(const std::optional<FactDocumentType> &tipo);
    void onKpiSunatStatusChanged(const std::optional<QString> &estado);
    void onClienteKpiChanged(const std::optional<QString> &cliente);
    void abrirEmision(const FacturacionPendiente &pendiente);
    void abrirRegistroExterno(const FacturacionPendiente &pendiente);
    void abrirRegistradoExterno(const FacturacionEmitido &emitido);
    void mostrarSelectorEmisionDirecta();
    bool puedeEmitirFiscora(const FacturacionPendiente &pendiente) const;
    QCoro::Task<void> refresh();
    QCoro::Task<void> cargarContextoEmision();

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
    QCoro::Task<void> inicializar();
    QCoro::Task<void> precargarDatosKpi();
    QCoro::Task<void> cargarEmitidos();
    QCoro::Task<void> trasEmisionExitosa();
    QCoro::Task<void> trasVincular(qint64 idServicio, VincularComprobanteResult resultado);
    void onSearchLocalChanged(const QString &texto);
    void aplicarPeriodoEmitidos(const MesesSeleccion &meses);
    void actualizarFiltrosEmitidos(const DocumentoFiltros::Cambios &cambios);
    void syncNombresComercialesTabla();
    void syncKorvanExpertSubpantalla();
    QHash<QString, QString> nombresComerciales() const;
    void reconstruirBarra(const MesesSeleccion &meses);
    void reconstruirKpi();
    void reconstruirPendientes();
    void mostrarConfiguracion();

    ModulesProviders &m_providers;
    std::unique_ptr<ShellVariantNotifier> m_variantPropio;
    FacturacionSheetScopeBag m_bag;
    FacturarAperturas m_aperturas;

    FacturarVista m_vista = FacturarVista::porFacturar;
    FacturarFiltros m_filtros;
    bool m_verificando = true;
    FacturarContextoEmision m_contexto;
    QSet<qint64> m_descartados;
    std::optional<QString> m_periodoAplicado;
    quint64 m_huellaNombres = 0;
    KorvanExpertContext::Registration m_subpantalla = 0;
    bool m_silenciarBusqueda = false;

    FacturarBandejas m_bandejas;
    FacturarKpi m_kpi;
    QList<FacturacionPendiente> m_pendientesMostrados;
    QList<FacturacionEmitido> m_registradosMostrados;
    FacturacionKpiMedidas m_medidas;

    QWidget *m_cabecera = nullptr;
    QVBoxLayout *m_barraLayout = nullptr;
    QWidget *m_barra = nullptr;
    QString m_firmaBarra;
    QLineEdit *m_buscar = nullptr;
    QVBoxLayout *m_kpiLayout = nullptr;
    FacturacionKpiToolbar *m_kpiToolbar = nullptr;
    QString m_firmaKpi;
    QStackedWidget *m_cuerpo = nullptr;
    QWidget *m_paginaConfig = nullptr;
    FacturacionListadoEstadoPanel *m_panelConfig = nullptr;
    std::optional<QString> m_configMostrada;
    QWidget *m_paginaPendientes = nullptr;
    QStackedWidget *m_pendientesPaginas = nullptr;
    QWidget *m_cargandoPendientes = nullptr;
    QWidget *m_errorPendientesHolder = nullptr;
    FacturacionListadoEstadoPanel *m_errorPendientes = nullptr;
    std::optional<QString> m_errorPendientesMostrado;
    FacturacionPendientesList *m_listaPendientes = nullptr;
    QWidget *m_vacioPendientes = nullptr;
    ModuloAlDiaBanner *m_banner = nullptr;
    FacturarAvisoSinPendientes m_avisoMostrado;
    QLabel *m_limitePendientes = nullptr;
    EmitidosListSection *m_seccionEmitidos = nullptr;
    RegistradosExternosListSection *m_seccionRegistrados = nullptr;
    ModuleCreateFab *m_fab = nullptr;
};
