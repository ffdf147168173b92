#pragma once

#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/planillas/controllers/planilla_detalle_linea.h"
#include "features/modules/planillas/controllers/planillas_acciones_periodo.h"

#include <QPointer>

class CircularProgressIndicator;
class DeclaracionPeriodoPanel;
class ModuleCreateFab;
class PersonalRepository;
class TabBeneficios;
class TabConciliacion;
class TabTrabajadores;
class ExpandableSearchToolbar;
class ModuleSlidingPillSelector;
class PanelDetalleTecnicoCard;
class PlanillaMovimientoTable;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ShellVariantNotifier;

// The "Liquidación" tab's content: the month's figures, the per-person table
// with the open line's card, and the period actions.
class PlanillaDetallePeriodo : public QWidget
{
    Q_OBJECT
public:
    PlanillaDetallePeriodo(PlanillasController &controller, PlanillasAccionesPeriodo &acciones, QWidget *parent = nullptr);

    void setBusqueda(const QString &texto);
    PlanillaDetalleLinea &detalle() const { return *m_detalle; }
    PlanillaMovimientoTable *tabla() const { return m_tabla; }
    PanelDetalleTecnicoCard *card() const { return m_card; }
    QLabel *mensajeVacio() const { return m_vacio; }
    QLabel *avisoAccion() const { return m_aviso; }
    QPushButton *botonGenerar() const { return m_generarVacio; }
    QPushButton *botonRecalcular() const { return m_recalcular; }
    QPushButton *botonCerrar() const { return m_cerrar; }
    QPushButton *botonComprobar() const { return m_comprobar; }
    QWidget *bannerCerrado() const { return m_banner; }
    QWidget *metricas() const { return m_metricas; }

    void generar();
    void cerrar();
    void comprobar();
    // The window's width changed: short labels and the actions' row follow it.
    void seguirAncho() { reflejar(); }

private:
    void reflejar();
    void reflejarCard();
    void mostrarExito(const std::optional<QString> &texto);

    PlanillasController &m_controller;
    PlanillasAccionesPeriodo &m_acciones;
    PlanillaDetalleLinea *m_detalle = nullptr;
    QString m_busqueda;
    CircularProgressIndicator *m_progreso = nullptr;
    QWidget *m_contenido = nullptr;
    QWidget *m_bloqueVacio = nullptr;
    QLabel *m_vacio = nullptr;
    QPushButton *m_generarVacio = nullptr;
    QWidget *m_metricas = nullptr;
    QList<QWidget *> m_cards;
    QWidget *m_bloqueLista = nullptr;
    QLabel *m_sinResultados = nullptr;
    PlanillaMovimientoTable *m_tabla = nullptr;
    PanelDetalleTecnicoCard *m_card = nullptr;
    QWidget *m_accionesCaja = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_candado = nullptr;
    QPushButton *m_recalcular = nullptr;
    QPushButton *m_cerrar = nullptr;
    QLabel *m_aviso = nullptr;
    QPushButton *m_comprobar = nullptr;
    bool m_preguntando = false;
};

// The payroll module ("stag_planillas"): five tabs over one month. This
// screen holds the tab bar, the period header and the "Liquidación" tab; the
// other tabs keep their places in the stack.
class PlanillasScreen : public MonthListPage
{
    Q_OBJECT
public:
    static QString scope() { return QStringLiteral("stag_planillas"); }

    // Without the staff-compensation repository the reconciliation tab stays empty.
    PlanillasScreen(PlanillasController &controller, FinanzasPeriodoStore *periodos, ShellVariantNotifier *shellVariant,
                    PersonalRepository *personal = nullptr, QWidget *parent = nullptr);
    ~PlanillasScreen() override;

    int tab() const { return m_tab; }
    void seleccionarTab(int index);
    // The month "YYYYMM": the store's month of this module, never empty.
    QString periodoRequerido() const;
    // Keeps the month, reads its lines, then its declaration.
    void aplicarPeriodo(const QString &periodo);
    PlanillaDetallePeriodo *detallePeriodo() const { return m_detallePeriodo; }
    PlanillasAccionesPeriodo &acciones() const { return *m_acciones; }
    ModuleSlidingPillSelector *tabBar() const { return m_tabBar; }
    QStackedWidget *stack() const { return m_stack; }
    TabTrabajadores *tabTrabajadores() const { return m_tabTrabajadores; }
    DeclaracionPeriodoPanel *declaracionPanel() const { return m_declaracion; }
    TabConciliacion *tabConciliacion() const { return m_conciliacion; }
    TabBeneficios *tabBeneficios() const { return m_beneficios; }
    ModuleCreateFab *botonNuevaPersona() const { return m_nuevaPersona; }
    // The worker form for a worker (none: a new one); the toast and reload after a save.
    QCoro::Task<void> abrirTrabajador(std::optional<TrabajadorPlanilla> trabajador);

protected:
    bool guardarPeriodo(const MesesSeleccion &meses) override;
    void widthChanged() override;

private:
    void construir(ShellVariantNotifier *shellVariant, PersonalRepository *personal);
    // The month the reconciliation and benefits tabs work on.
    QString periodoDeTabs() const;
    void reflejar();
    // Tells the help assistant which tab is open.
    void syncSubpantalla();

    PlanillasController &m_controller;
    std::unique_ptr<PlanillasAccionesPeriodo> m_acciones;
    int m_tab = 0;
    ModuleSlidingPillSelector *m_tabBar = nullptr;
    QWidget *m_cabecera = nullptr;
    ExpandableSearchToolbar *m_busqueda = nullptr;
    PeriodoFiltroButton *m_periodoBoton = nullptr;
    QStackedWidget *m_stack = nullptr;
    PlanillaDetallePeriodo *m_detallePeriodo = nullptr;
    TabTrabajadores *m_tabTrabajadores = nullptr;
    DeclaracionPeriodoPanel *m_declaracion = nullptr;
    TabConciliacion *m_conciliacion = nullptr;
    TabBeneficios *m_beneficios = nullptr;
    ModuleCreateFab *m_nuevaPersona = nullptr;
    KorvanExpertContext::Registration m_subpantalla = 0;
};
