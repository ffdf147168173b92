#pragma once

#include "features/general/periodo_filtro_utils.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class FacturacionListadoEstadoPanel;
class QLineEdit;
class QVBoxLayout;

// The page an operations tab shows in place of its rows when its load
// fails: the error panel with its retry. The panel is made again only for
// another error, so a rebuild keeps the one shown.
class OperacionesPaginaError : public QWidget
{
    Q_OBJECT
public:
    explicit OperacionesPaginaError(QWidget *parent = nullptr);

    void mostrar(const QString &titulo, const QString &error, std::function<void()> reintentar);
    // The next error makes a new panel even when its text is the same.
    void olvidar() { m_mostrado.reset(); }
    FacturacionListadoEstadoPanel *panel() const { return m_panel; }

private:
    QVBoxLayout *m_layout;
    FacturacionListadoEstadoPanel *m_panel = nullptr;
    std::optional<QString> m_mostrado;
};

// How a tab asks for months; the callback gets the choice.
using OperacionesAperturaPeriodo =
    std::function<void(QWidget *anchor, const MesesSeleccion &, std::function<void(const MesesSeleccion &)>)>;

// The "Estado" and "Tipo" filters that an operations tab's strip (or its
// owner) sets; each choice rebuilds the tab.
class OperacionesFiltrosEstadoTipo
{
public:
    const std::optional<QString> &filtroEstado() const { return m_filtroEstado; }
    const std::optional<QString> &filtroTipo() const { return m_filtroTipo; }
    void setFiltroEstado(const std::optional<QString> &filtro)
    {
        m_filtroEstado = filtro;
        filtrosCambiados();
    }
    void setFiltroTipo(const std::optional<QString> &filtro)
    {
        m_filtroTipo = filtro;
        filtrosCambiados();
    }

protected:
    ~OperacionesFiltrosEstadoTipo() = default;
    virtual void filtrosCambiados() = 0;

    std::optional<QString> m_filtroEstado;
    std::optional<QString> m_filtroTipo;
};
