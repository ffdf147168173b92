#pragma once

#include "features/modules/caja_bancos_estado/domain/estado_cuenta_movimientos.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <functional>

class CajaBancosController;
class EconomicosRepository;
class ExpandableSearchToolbar;
class EstadoCuentaListaAngosta;
class EstadoCuentaTabla;
class ModulesProviders;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class ShellVariantNotifier;

// "Caja y Bancos": for the chosen account and months the four figures and the
// account statement (a table from 600 px, a narrow list below), the account
// and month filters, the search and the transfer between two accounts. F5
// reloads the statement.
class CajaBancosScreen : public MonthListPage
{
    Q_OBJECT
public:
    static inline const QString moduleId = QStringLiteral("fina_caja_bancos");
    static constexpr int anchoAngosto = 600;
    static constexpr int anchoBarraCompacta = 720;
    // What "Transferir" opens, over the screen.
    using TransferenciaOpener = std::function<void(QWidget *context, CajaBancosController &controller)>;

    CajaBancosScreen(CajaBancosController &controller, FinanzasPeriodoStore &periodo, EconomicosRepository *economicos,
                     ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);
    CajaBancosScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);

    void setTransferenciaOpener(TransferenciaOpener opener);

    QLineEdit *buscar() const { return m_buscar; }
    ExpandableSearchToolbar *barraBusqueda() const { return m_barraBusqueda; }
    QComboBox *cuentas() const { return m_cuentas; }
    QPushButton *transferir() const { return m_transferir; }
    QLabel *banner() const { return m_banner; }
    QStackedWidget *cuerpo() const { return m_cuerpo; }
    QStackedWidget *estado() const { return m_estado; }
    EstadoCuentaTabla *tabla() const { return m_tabla; }
    EstadoCuentaListaAngosta *lista() const { return m_lista; }
    QList<QWidget *> tarjetas() const { return m_tarjetas; }
    // The page of the statement's message (a failed load, no match) and its text.
    QWidget *paginaMensaje() const { return m_paginaMensaje; }
    QLabel *mensajeEstado() const { return m_mensajeEstado; }
    QLabel *avisoCorte() const { return m_avisoCorte; }

protected:
    void widthChanged() override;

private:
    void build(ShellVariantNotifier *shellVariant);
    // The statement rows again: once per controller change, never per keystroke.
    void controladorCambiado();
    void reconstruir();
    void mostrarEstado();
    void llenarCuentas();
    void colocarBarra();
    void llenarTarjetas();

    CajaBancosController &m_controller;
    EconomicosRepository *m_economicos;
    TransferenciaOpener m_abrirTransferencia;
    estado_cuenta::Busqueda m_busqueda;
    bool m_angosto = false;

    ExpandableSearchToolbar *m_barraBusqueda = nullptr;
    QWidget *m_filtros = nullptr;
    PeriodoFiltroButton *m_periodo = nullptr;
    QWidget *m_bannerPanel = nullptr;
    QLabel *m_banner = nullptr;
    QLineEdit *m_buscar = nullptr;
    QComboBox *m_cuentas = nullptr;
    QStackedWidget *m_cuerpo = nullptr;
    QWidget *m_sinCuentas = nullptr;
    QWidget *m_sinSeleccion = nullptr;
    QWidget *m_contenido = nullptr;
    QGridLayout *m_tarjetasLayout = nullptr;
    QList<QWidget *> m_tarjetas;
    QPushButton *m_transferir = nullptr;
    QLabel *m_avisoCorte = nullptr;
    QStackedWidget *m_estado = nullptr;
    QWidget *m_cargando = nullptr;
    QWidget *m_paginaMensaje = nullptr;
    QWidget *m_iconoSinCoincidencias = nullptr;
    QWidget *m_iconoFallo = nullptr;
    QLabel *m_mensajeEstado = nullptr;
    EstadoCuentaTabla *m_tabla = nullptr;
    EstadoCuentaListaAngosta *m_lista = nullptr;
};
