/*
 * Fills a marginless layout with a single panel that reports a failed load and offers a retry, and
 * swaps that panel when a different error arrives.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_tab_partes.h"

#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

OperacionesPaginaError::OperacionesPaginaError(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void OperacionesPaginaError::mostrar(const QString &titulo, const QString &error, std::function<void()> reintentar)
{
    // A repeat of the same error text keeps the panel with the title and retry callback of the
    // call that made it.
    if (m_panel && m_mostrado == error)
        return;
    m_mostrado = error;
    delete m_panel;
    FacturacionListadoEstadoPanel::Campos c;
    c.tipo = FacturacionListadoEstadoPanel::tipoDeError(error);
    c.titulo = titulo;
    c.errorDetalle = error;
    c.onReintentar = std::move(reintentar);
    c.moduloId = QStringLiteral("fact_operaciones");
    m_panel = new FacturacionListadoEstadoPanel(std::move(c), this);
    m_layout->addWidget(m_panel);
}

