/*
 * Declares a page widget that holds a DeclaracionesWizard and the widgets that show it. The class
 * inherits its period handling from MonthListPage and overrides two of its hooks, one for a chosen
 * period and one for a width change. Two operations, opening the portal and confirming the
 * presentation, are coroutines, so they can suspend while the event loop goes on. Some child
 * widgets are held through QPointer and others through plain pointers, and the two kinds behave
 * differently once a widget is destroyed.
 */
#pragma once

#include "core/ui/external_url.h"
#include "features/modules/declaraciones/controllers/declaraciones_wizard.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QPointer>

#include <memory>

class CircularProgressIndicator;
class ContabilidadRepository;
class GuiaLlenadoSunat;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ShellVariantNotifier;
class SirePresentacionPanel;
class StepperDeclaracionFv621;
class WizardSwipePager;

// The monthly declaration (form 621) of one period: the due date, IGV,
// income-tax advance and total, then the five steps on a stepper and a
// swipeable pager. It draws DeclaracionesWizard; the SIRE steps are its
// SirePresentacionPanel pages; SOL opens in the browser.
class DeclaracionesScreen : public MonthListPage
{
    Q_OBJECT
public:
    DeclaracionesScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos, ShellVariantNotifier *shellVariant,
                        QWidget *parent = nullptr, SirePresentacionPlazos plazos = {});
    ~DeclaracionesScreen() override;

    // Dereferences the pointer without a check, so m_wizard must already be set. The reference is
    // not owned by the caller and must not outlive this screen.
    DeclaracionesWizard &wizard() const { return *m_wizard; }
    // Opens SOL; the browser by default, tests record it.
    void setUrlOpener(ExternalUrlOpener opener) { m_opener = std::move(opener); }
    static QString solUrl();

    QWidget *tarjetaMetrica(int i) const;
    StepperDeclaracionFv621 *stepper() const { return m_stepper; }
    WizardSwipePager *pager() const { return m_pager; }
    QToolButton *botonAtras() const { return m_atras; }
    QToolButton *botonAdelante() const { return m_adelante; }
    QCheckBox *omitir() const { return m_omitir; }
    // Comes from a QPointer, so the result is null before the button is assigned and again after
    // it is destroyed; callers must check it.
    QPushButton *botonConfirmar() const { return m_confirmar; }
    QPushButton *botonSol() const { return m_sol; }

protected:
    void periodoElegido(const MesesSeleccion &meses) override;
    void widthChanged() override;

private:
    void construir(ShellVariantNotifier *shellVariant);
    void reflejar();
    void reflejarMetricas();
    void reflejarConciliar();
    void reflejarPresentacion();
    void nuevoPager();
    QWidget *pagina(int i);
    QWidget *paginaConciliar();
    QWidget *paginaCasillas();
    QWidget *paginaPortal();
    QCoro::Task<void> abrirPortalSunat();
    QCoro::Task<void> confirmarPresentacion();

    // Members are destroyed before the QWidget base deletes its remaining children, so a child
    // that is still alive then must not reach for the wizard in its own teardown.
    std::unique_ptr<DeclaracionesWizard> m_wizard;
    ExternalUrlOpener m_opener;
    PeriodoFiltroButton *m_periodoBoton = nullptr;
    QStackedWidget *m_estados = nullptr;
    QLabel *m_errorTexto = nullptr;
    QWidget *m_metricas = nullptr;
    QVBoxLayout *m_metricasCol = nullptr;
    QString m_huellaMetricas;
    StepperDeclaracionFv621 *m_stepper = nullptr;
    QToolButton *m_atras = nullptr;
    QToolButton *m_adelante = nullptr;
    QHBoxLayout *m_puntos = nullptr;
    QVBoxLayout *m_pagerCol = nullptr;
    WizardSwipePager *m_pager = nullptr;
    QString m_pagerPeriodo;
    // A QPointer turns null by itself when its widget is deleted, so it can be tested before use
    // after a page is replaced.
    QPointer<QWidget> m_conciliar;
    // Plain pointers in a list are not cleared when their labels die; the list has to be emptied
    // or refilled whenever those labels are rebuilt.
    QList<QLabel *> m_filasMarca;
    QList<QLabel *> m_filasEstado;
    QLabel *m_errorSire = nullptr;
    QCheckBox *m_omitir = nullptr;
    QPointer<SirePresentacionPanel> m_panelCompletar;
    QPointer<SirePresentacionPanel> m_panelGenerar;
    QPointer<GuiaLlenadoSunat> m_guia;
    QPointer<QPushButton> m_sol;
    QPointer<QWidget> m_portal;
    QLabel *m_portalTitulo = nullptr;
    QLabel *m_portalIcono = nullptr;
    QLabel *m_portalNota = nullptr;
    QList<QLabel *> m_montos;
    QPointer<QPushButton> m_confirmar;
};
