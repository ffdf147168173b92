#pragma once

#include "features/modules/proveedores/models/proveedor.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AnchoredOptionList;
class QLabel;
class QLineEdit;
class QStandardItemModel;

// The supplier of an expense paid without a fiscal voucher: "Varios" (none)
// or one supplier, typed to filter the suggestions first and then the
// catalogue, picked from a list under the field.
class ProveedorAutocompleteVarios : public QWidget
{
    Q_OBJECT
public:
    struct Estado
    {
        std::optional<Proveedor> elegido;
        QList<Proveedor> sugeridos;
        QList<Proveedor> catalogo;
        bool cargandoCatalogo = false;
        bool cargandoSugeridos = false;
        bool deshabilitado = false;
    };

    ProveedorAutocompleteVarios(std::function<void(const std::optional<Proveedor> &)> onChanged,
                                QWidget *parent = nullptr);
    ~ProveedorAutocompleteVarios() override;

    void setEstado(Estado estado);
    QLineEdit *edit() const { return m_edit; }
    QLabel *cabecera() const { return m_cabecera; }
    AnchoredOptionList *lista() const { return m_lista; }
    // The options the list offers for the text now.
    QList<Proveedor> opcionesVisibles() const { return m_visibles; }
    void elegir(int fila);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refrescarLista();

    std::function<void(const std::optional<Proveedor> &)> m_onChanged;
    Estado m_estado;
    QLabel *m_cabecera;
    QLineEdit *m_edit;
    QStandardItemModel *m_modelo;
    AnchoredOptionList *m_lista = nullptr;
    QList<Proveedor> m_visibles;
};
