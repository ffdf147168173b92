#pragma once

#include "features/modules/clientes/models/cliente.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ClientesController;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;
class QStackedWidget;

// The content of the clone dialog: the active clients of the register,
// searched by name or RUC, one chosen with a radio row. The choice starts
// at the template's own client and survives the search.
class ClonarModeloClienteDialog : public QWidget
{
    Q_OBJECT
public:
    ClonarModeloClienteDialog(ClientesController &clientes, qint64 idOrigen, const QString &nombreModelo,
                              QWidget *parent = nullptr);

    QLineEdit *busqueda() const { return m_busqueda; }
    QListView *lista() const { return m_lista; }
    QLabel *vacio() const { return m_vacio; }
    QPushButton *cancelar() const { return m_cancelar; }
    QPushButton *continuar() const { return m_continuar; }
    qint64 seleccionado() const { return m_seleccionado; }
    // The clients listed now, in order.
    const QList<Cliente> &listados() const { return m_listados; }
    void seleccionar(qint64 idCliente);

    // The chosen client when it is listed; none keeps the dialog open.
    std::optional<Cliente> elegido() const;

signals:
    void cancelado();
    void elegidoCliente();

private:
    void filtrar();

    ClientesController &m_clientes;
    qint64 m_idOrigen;
    qint64 m_seleccionado;
    QList<Cliente> m_listados;
    QLineEdit *m_busqueda;
    QStackedWidget *m_area;
    QListView *m_lista;
    QStandardItemModel *m_modelo;
    QLabel *m_vacio;
    QPushButton *m_cancelar;
    QPushButton *m_continuar;
};

// Asks for the client that receives a copy of a template; none when the
// dialog is cancelled or dismissed. Awaited, never exec()ed.
QCoro::Task<std::optional<Cliente>> showSeleccionarClienteParaClonarModelo(QWidget *context, qint64 idOrigen,
                                                                          ClientesController &clientes,
                                                                          QString nombreModelo);
