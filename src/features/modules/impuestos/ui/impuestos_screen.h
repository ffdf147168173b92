#pragma once

#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/impuestos/controllers/impuestos_controller.h"

#include <QPointer>

#include <memory>

class CircularProgressIndicator;
class ContabilidadRepository;
class ExecutiveHeroCard;
class FacturacionRepository;
class FiscalHealthCards;
class FlippableTaxCard;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class ShellVariantNotifier;

// The IGV module ("stag_igv"): one month's IGV position as the service
// computes it from the SIRE books, with the projection of the services still
// to invoice. It draws ImpuestosController and sends nothing.
class ImpuestosScreen : public MonthListPage
{
    Q_OBJECT
public:
    ImpuestosScreen(ContabilidadRepository &contabilidad, FacturacionRepository &facturacion,
                    FinanzasPeriodoStore *periodos, ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);
    ~ImpuestosScreen() override;

    ImpuestosController &controller() const { return *m_ctrl; }
    // Opens the projection sheet on the loaded services; the screen follows
    // every change made there.
    void openPendientesSheet();

    // Parts the tests and snapshots reach.
    QLabel *errorBox() const { return m_error; }
    QWidget *errorCaja() const { return m_errorCaja; }
    QLabel *sinDatos() const { return m_sinDatos; }
    CircularProgressIndicator *progreso() const { return m_progreso; }
    QWidget *tarjetas() const { return m_tarjetas; }
    ExecutiveHeroCard *hero() const { return m_hero; }
    FlippableTaxCard *flipCard() const { return m_flip; }
    FiscalHealthCards *insights() const { return m_insights; }
    QScrollArea *scroll() const { return m_scroll; }

protected:
    bool guardarPeriodo(const MesesSeleccion &meses) override;
    void widthChanged() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void construir(ShellVariantNotifier *shellVariant);
    void reflejar();
    void crearFlipCard();

    std::unique_ptr<ImpuestosController> m_ctrl;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_columna = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    PeriodoFiltroButton *m_periodoBoton = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_errorCaja = nullptr;
    CircularProgressIndicator *m_progreso = nullptr;
    QLabel *m_sinDatos = nullptr;
    QWidget *m_estado = nullptr;
    QWidget *m_tarjetas = nullptr;
    ExecutiveHeroCard *m_hero = nullptr;
    FlippableTaxCard *m_flip = nullptr;
    FiscalHealthCards *m_insights = nullptr;
    bool m_angosto = false;
};
