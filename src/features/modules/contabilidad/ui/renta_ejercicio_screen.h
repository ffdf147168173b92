#pragma once

#include "features/modules/contabilidad/controllers/renta_ejercicio_state.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QJsonObject>
#include <QPointer>

#include <optional>
#include <tuple>

#include <memory>

class CircularProgressIndicator;
class ContabilidadRepository;
class PersonalRepository;
class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class RentaFlujoAnual;
class RentaMesHeroCard;
class RentaSectionLabel;
class RentaValidacionesBlock;
class ShellVariantNotifier;

// The annual income-tax module ("stag_renta_ejercicio"): the service's
// computation of one fiscal year up to a month, read-only. It draws
// RentaEjercicioState and sends nothing but the classification dialog's save.
class RentaEjercicioScreen : public MonthListPage
{
    Q_OBJECT
public:
    RentaEjercicioScreen(ContabilidadRepository &contabilidad, PersonalRepository &personal, FinanzasPeriodoStore *periodos,
                         ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);
    ~RentaEjercicioScreen() override;

    RentaEjercicioState &state() const { return *m_state; }
    // Loads the generics and opens the classification dialog; reloads after a save.
    QCoro::Task<void> abrirClasificarGenericas();

    // Parts the tests and snapshots reach.
    QWidget *errorBanner() const { return m_errorCaja; }
    QLabel *errorTexto() const { return m_error; }
    CircularProgressIndicator *spinner() const { return m_spinner; }
    QWidget *vacio() const { return m_vacio; }
    QLabel *vacioTexto() const { return m_vacioTexto; }
    QWidget *contenido() const { return m_contenido; }
    QProgressBar *barra() const { return m_barra; }
    RentaSectionLabel *seccionMes() const { return m_seccionMes; }
    RentaMesHeroCard *hero() const { return m_hero; }
    RentaSectionLabel *seccionFlujo() const { return m_seccionFlujo; }
    RentaFlujoAnual *flujo() const { return m_flujo; }
    RentaValidacionesBlock *validaciones() const { return m_validaciones; }
    QWidget *personal() const { return m_personal; }
    QPushButton *clasificarButton() const { return m_clasificar; }

protected:
    bool guardarPeriodo(const MesesSeleccion &meses) override;
    void widthChanged() override;

private:
    void construir(ShellVariantNotifier *shellVariant);
    void reflejar();

    std::unique_ptr<RentaEjercicioState> m_state;
    QScrollArea *m_scroll = nullptr;
    QBoxLayout *m_cabecera = nullptr;
    QWidget *m_controles = nullptr;
    PeriodoFiltroButton *m_periodoBoton = nullptr;
    QPushButton *m_clasificar = nullptr;
    QWidget *m_errorCaja = nullptr;
    QLabel *m_error = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QWidget *m_vacio = nullptr;
    QLabel *m_vacioTexto = nullptr;
    QWidget *m_contenido = nullptr;
    QProgressBar *m_barra = nullptr;
    RentaSectionLabel *m_seccionMes = nullptr;
    RentaMesHeroCard *m_hero = nullptr;
    RentaSectionLabel *m_seccionFlujo = nullptr;
    RentaFlujoAnual *m_flujo = nullptr;
    // What the flow was last built from: a notification that changes none of
    // it (a reload starting) leaves the steps as the user opened them.
    std::optional<std::tuple<QJsonObject, QString, bool>> m_flujoDe;
    RentaValidacionesBlock *m_validaciones = nullptr;
    QWidget *m_personal = nullptr;
    QLabel *m_planilla = nullptr;
    QLabel *m_deducible = nullptr;
    QLabel *m_impacto = nullptr;
    bool m_compacto = false;
};
