#pragma once

#include "features/finance/models/pago_con_gastos_grupo.h"
#include "features/finance/ui/finanzas_fab_menu_panel.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ModalPanelRoute;
class QPushButton;

// One payment of the menu: its icon by state, label and date with amount.
class PagosBorradorFabMenuFila : public FinanzasFabMenuFila
{
    Q_OBJECT
public:
    PagosBorradorFabMenuFila(const PagoConGastosGrupo &grupo, QWidget *parent = nullptr);

    const PagoConGastosGrupo &grupo() const { return m_grupo; }

private:
    PagoConGastosGrupo m_grupo;
};

// The "Pagos registrados" panel of the register button: the payments related
// to the selection and, when they apply, "Aplicar excepción" and "Nuevo pago".
// It sits over the screen above the button and follows it.
class PagosBorradorFabMenu : public QWidget
{
    Q_OBJECT
public:
    struct Campos
    {
        QList<PagoConGastosGrupo> pagos;
        bool mostrarNuevoPago = false;
        bool mostrarExcepcion = false;
        // Shown but inactive without the right to close by exception.
        bool excepcionHabilitada = true;
        std::function<void()> onCerrar;
        std::function<void()> onExcepcion;
        std::function<void(const PagoConGastosGrupo &)> onElegirPago;
        std::function<void()> onNuevoPago;
    };

    // What the user chose; `cerrar` for a tap outside (or the window going).
    struct Eleccion
    {
        enum class Tipo { cerrar, excepcion, elegirPago, nuevoPago };
        Tipo tipo = Tipo::cerrar;
        std::optional<PagoConGastosGrupo> pago;
    };

    PagosBorradorFabMenu(QWidget *link, Campos campos, QWidget *parent = nullptr);

    const QList<PagosBorradorFabMenuFila *> &filas() const { return m_filas; }
    QPushButton *excepcionButton() const { return m_excepcion; }
    QPushButton *nuevoPagoButton() const { return m_nuevo; }

    // The panel's place: its bottom-right corner 16 px right of and 10 px
    // above the button's top-right corner, kept inside the window.
    static QRect colocacion(const QWidget *link, const QSize &panel, const QSize &ventana);

    // Shows the menu over the link's window and waits for the choice; the
    // menu is closed when it comes.
    static QCoro::Task<Eleccion> elegir(QWidget *link, QList<PagoConGastosGrupo> pagos, bool mostrarNuevoPago,
                                        bool mostrarExcepcion, bool excepcionHabilitada = true);
    // The route of the last menu shown (tests and snapshots).
    static ModalPanelRoute *rutaAbierta();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_link;
    Campos m_campos;
    QList<PagosBorradorFabMenuFila *> m_filas;
    QPushButton *m_excepcion = nullptr;
    QPushButton *m_nuevo = nullptr;
};

// The filled "Nuevo pago" button of the menu.
QPushButton *botonNuevoPagoMenuPagos(QWidget *parent, std::function<void()> onPressed);
