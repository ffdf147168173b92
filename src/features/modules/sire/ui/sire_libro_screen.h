/*
 * Declares a register page on top of the month-list base, plus two thin subclasses, one for each
 * book. One class serves both registers, and the compras flag given at construction tells it which
 * one it shows. The page owns its controller and keeps plain pointers to the widgets it has to
 * reach again after building them. Width and month changes come in through the base class's
 * virtual hooks, while the private methods split the work into building parts, placing them and
 * copying controller state into them.
 */
#pragma once

#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/sire/controllers/sire_libro_controller.h"

#include <QPointer>

class BusyIconButton;
class ContabilidadRepository;
class KorvanFlowLayout;
class QBoxLayout;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ShellVariantNotifier;
class SirePeriodoRuedas;
class SireRegistrosTabla;

// The SIRE register screen of purchases (RCE) or sales (RVIE): the saved
// book's toolbar (search, rows, the month button), the card where the user
// brings SIRE's proposal in "Desde SIRE" or "Desde Archivo", the processing
// summary with its filters and the saved book. It draws SireLibroController
// and shows its notices; it decodes and classifies nothing.
class SireLibroScreen : public MonthListPage
{
    Q_OBJECT
public:
    // The repository comes by reference, so it must exist before the screen does. The dependencies
    // default to an empty set, so a caller that wants the platform's dialogs has to pass them in.
    SireLibroScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos, ShellVariantNotifier *shellVariant,
                    bool compras, SireLibroDependencias deps = {}, QWidget *parent = nullptr);
    ~SireLibroScreen() override;

    // Hands out a mutable controller even from a const screen. The reference is valid only while
    // the screen lives, because the screen owns the object.
    SireLibroController &controller() const { return *m_ctrl; }
    // The platform's dialogs, for the screens the shell builds.
    static SireLibroDependencias dependenciasReales(QWidget *owner);

    // Parts the tests and snapshots reach.
    QPushButton *chipSire() const { return m_chipSire; }
    QPushButton *chipArchivo() const { return m_chipArchivo; }
    QPushButton *botonToken() const { return m_token; }
    BusyIconButton *botonDescargar() const { return m_descargar; }
    BusyIconButton *botonGuardar() const { return m_guardar; }
    QPushButton *botonFilas() const { return m_filas; }
    QLineEdit *busqueda() const { return m_busqueda; }
    QLineEdit *ticket() const { return m_ticket; }
    QLineEdit *busquedaCompacta() const { return m_busquedaCompacta; }
    QToolButton *cerrarBusqueda() const { return m_cerrarBusqueda; }
    bool busquedaExpandida() const { return m_busquedaExpandida; }
    QFrame *resumen() const { return m_resumen; }
    QPushButton *botonGuardarZip() const { return m_guardarZip; }
    // Returns a copy of the list, but the pointers in it are the screen's own buttons. Changing
    // the list leaves the screen alone; changing a button does not.
    QList<QPushButton *> chipsMetricas() const { return m_metricas; }
    SireRegistrosTabla *tablaResumen() const { return m_tablaResumen; }
    SireRegistrosTabla *tablaLibro() const { return m_tablaLibro; }
    QLabel *mostrando() const { return m_mostrando; }
    SirePeriodoRuedas *ruedas() const { return m_ruedas; }

protected:
    enum class FormaMetricas { ninguna, desliza, botonDebajo, enFila };
    void colocarMetricas(FormaMetricas forma);
    void widthChanged() override;
    void periodoElegido(const MesesSeleccion &meses) override;
    // Qt calls this only for objects on which the screen was installed as a filter. Returning true
    // stops the event from reaching the watched object.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void construir(ShellVariantNotifier *shellVariant);
    QFrame *construirBarra();
    void colocarBarra();
    void refrescarPeriodo();
    void expandirBusqueda(bool expandir);
    QFrame *construirFlujo();
    QFrame *construirResumen();
    void ponerRuedas();
    void reflejar();
    void reflejarResumen();
    void reflejarLibro();
    void abrirMenuFilas();

    // Members are destroyed before the QWidget base deletes its remaining children. A child widget
    // can therefore outlive the controller for a moment, and its handlers must not use it during
    // teardown.
    std::unique_ptr<SireLibroController> m_ctrl;
    bool m_compacto = false;
    QScrollArea *m_scroll = nullptr;
    QGridLayout *m_barra = nullptr;
    PeriodoFiltroButton *m_periodoBoton = nullptr;
    QLineEdit *m_busqueda = nullptr;
    QFrame *m_busquedaCapa = nullptr;
    QLineEdit *m_busquedaCompacta = nullptr;
    QToolButton *m_cerrarBusqueda = nullptr;
    bool m_busquedaExpandida = false;
    QPushButton *m_filas = nullptr;
    QPushButton *m_chipSire = nullptr;
    QPushButton *m_chipArchivo = nullptr;
    QFrame *m_divisor = nullptr;
    QWidget *m_cuerpoSire = nullptr;
    QWidget *m_cuerpoZip = nullptr;
    QVBoxLayout *m_ruedasHost = nullptr;
    SirePeriodoRuedas *m_ruedas = nullptr;
    // Held as a QBoxLayout, whose direction can change at run time, so a row can become a column
    // without being rebuilt.
    QBoxLayout *m_filaToken = nullptr;
    QPushButton *m_token = nullptr;
    QLineEdit *m_ticket = nullptr;
    BusyIconButton *m_descargar = nullptr;
    QLabel *m_notaDescarga = nullptr;
    BusyIconButton *m_cargarZip = nullptr;
    QFrame *m_resumen = nullptr;
    QBoxLayout *m_filaMetricas = nullptr;
    QScrollArea *m_deslizaMetricas = nullptr;
    QWidget *m_chipsFlujo = nullptr;
    KorvanFlowLayout *m_flujoMetricas = nullptr;
    QHBoxLayout *m_filaDesliza = nullptr;
    // Starts at ninguna, which differs from the three real arrangements, so the first one asked
    // for counts as a change.
    FormaMetricas m_formaMetricas = FormaMetricas::ninguna;
    QList<QPushButton *> m_metricas;
    QPushButton *m_guardarZip = nullptr;
    QLabel *m_subtitulo = nullptr;
    SireRegistrosTabla *m_tablaResumen = nullptr;
    QLabel *m_notaGuardar = nullptr;
    BusyIconButton *m_guardar = nullptr;
    QLabel *m_sinRegistros = nullptr;
    QLabel *m_errorFlujo = nullptr;
    QWidget *m_areaLibro = nullptr;
    QLabel *m_errorLibro = nullptr;
    QLabel *m_mostrando = nullptr;
    SireRegistrosTabla *m_tablaLibro = nullptr;
};

// The purchase register (RCE), module "stag_sire_compras".
class SireComprasScreen : public SireLibroScreen
{
    Q_OBJECT
public:
    // Takes no dependencies argument, unlike the base constructor. Code that needs to supply its
    // own has to build the base class with the compras flag.
    SireComprasScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos, ShellVariantNotifier *shellVariant,
                      QWidget *parent = nullptr);
};

// The sales register (RVIE), module "stag_sire_ventas".
class SireVentasScreen : public SireLibroScreen
{
    Q_OBJECT
public:
    SireVentasScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos, ShellVariantNotifier *shellVariant,
                     QWidget *parent = nullptr);
};
