#pragma once

#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"

#include <QString>

#include <optional>

class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The loading and error pages an operations tab keeps in its stack. The
// error panel is made again only when its text changes, so a rebuild with
// the same failure keeps the panel (and its focus) in place.
class OperacionesPaginasEstado
{
public:
    // Adds both pages to `paginas`, loading first.
    explicit OperacionesPaginasEstado(QStackedWidget *paginas);

    QWidget *carga() const { return m_carga; }
    FacturacionListadoEstadoPanel *panel() const { return m_panel; }

    void mostrarCarga();
    // Shows the error page for `error`; `campos` gives the rest (title,
    // retry, module), its kind and detail come from the text.
    void mostrarError(const QString &error, FacturacionListadoEstadoPanel::Campos campos);
    // The next error shows anew even with the same text.
    void olvidarError() { m_mostrado.reset(); }

private:
    QStackedWidget *m_paginas;
    QWidget *m_carga;
    QWidget *m_error;
    QVBoxLayout *m_errorLayout;
    FacturacionListadoEstadoPanel *m_panel = nullptr;
    std::optional<QString> m_mostrado;
};
