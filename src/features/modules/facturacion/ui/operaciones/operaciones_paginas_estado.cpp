/*
 * Keeps a loading page and an error page in a stack that the caller owns, and raises one of them
 * on request. mostrarError compares the new text with m_mostrado to choose between keeping the
 * panel and building another.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_paginas_estado.h"

#include "widgets/circular_progress_indicator.h"

#include <QStackedWidget>
#include <QVBoxLayout>

OperacionesPaginasEstado::OperacionesPaginasEstado(QStackedWidget *paginas) : m_paginas(paginas)
{
    m_carga = new QWidget(paginas);
    auto *carga = new QVBoxLayout(m_carga);
    carga->addStretch();
    carga->addWidget(new CircularProgressIndicator(36, 4.0, m_carga), 0, Qt::AlignHCenter);
    carga->addStretch();
    paginas->addWidget(m_carga);

    m_error = new QWidget(paginas);
    m_errorLayout = new QVBoxLayout(m_error);
    m_errorLayout->setContentsMargins(0, 0, 0, 0);
    paginas->addWidget(m_error);
}

void OperacionesPaginasEstado::mostrarCarga()
{
    m_paginas->setCurrentWidget(m_carga);
}

void OperacionesPaginasEstado::mostrarError(const QString &error, FacturacionListadoEstadoPanel::Campos campos)
{
    // While m_mostrado is unset any text counts as new, even an empty one. For a repeated text
    // campos is dropped, so another title or retry takes effect only with a new text or after
    // olvidarError.
    if (m_mostrado != error) {
        m_mostrado = error;
        // Deleted after the event: the retry that led here may be inside it.
        if (m_panel)
            m_panel->deleteLater();
        campos.tipo = FacturacionListadoEstadoPanel::tipoDeError(error);
        campos.errorDetalle = error;
        m_panel = new FacturacionListadoEstadoPanel(std::move(campos), m_error);
        m_errorLayout->addWidget(m_panel);
    }
    m_paginas->setCurrentWidget(m_error);
}
