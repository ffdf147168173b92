#pragma once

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

