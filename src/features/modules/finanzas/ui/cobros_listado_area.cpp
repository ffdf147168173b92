/*
 * Shows one listing either as a wide table or as cards, choosing by width and by view. setListado,
 * setBarra and a resize across the threshold all lead to aplicar, which places the toolbar block,
 * fills the chosen view and brings it to the front. The rows and groups are kept here so that a
 * resize can fill the other view without asking the host again.
 */
#include "features/modules/finanzas/ui/cobros_listado_area.h"

#include "features/modules/finanzas/ui/cobros_tabla_view.h"
#include "features/modules/finanzas/ui/cobros_tarjetas_view.h"
#include "features/modules/finanzas/ui/cobros_vista_host.h"

#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

CobrosListadoArea::CobrosListadoArea(CobrosVistaHost *host, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
{
    setObjectName(QStringLiteral("cobrosListadoArea"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_arriba = new QVBoxLayout;
    m_arriba->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_arriba);
    m_pila = new QStackedLayout;
    layout->addLayout(m_pila, 1);
    m_tabla = new CobrosTablaView(host, this);
    m_tarjetas = new CobrosTarjetasView(host, this);
    m_pila->addWidget(m_tabla);
    m_pila->addWidget(m_tarjetas);
}

// Handing over the same block again does nothing; a different one deletes the former. Clearing
// m_ancha makes aplicar place the new block even though the width has not changed.
void CobrosListadoArea::setBarra(QWidget *barra)
{
    if (m_barra == barra)
        return;
    delete m_barra;
    m_barra = barra;
    m_ancha.reset();
    aplicar();
}

void CobrosListadoArea::setListado(CobrosVista vista, bool porServicio, QList<CobrosListadoItem> items,
                                   QList<CobrosGrupoExpediente> grupos)
{
    m_vista = vista;
    m_porServicio = porServicio;
    m_items = std::move(items);
    m_grupos = std::move(grupos);
    aplicar();
}

bool CobrosListadoArea::usaTabla() const
{
    return m_pila->currentWidget() == m_tabla;
}

// Just the view in front is rebuilt, since aplicar fills the other one when it is switched to.
void CobrosListadoArea::reconstruir()
{
    if (usaTabla())
        m_tabla->reconstruir();
    else
        m_tarjetas->reconstruir();
}

void CobrosListadoArea::refrescarPorUsuario()
{
    if (usaTabla())
        m_host->refreshAll();
    else
        m_tarjetas->refrescarPorUsuario();
}

void CobrosListadoArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // An empty m_ancha differs from both true and false, so the first resize applies the layout.
    // Later, going from 799 to 800 does so, while 900 to 1000 does not.
    if (m_ancha != (width() >= anchoTablaDesde))
        aplicar();
}

void CobrosListadoArea::aplicar()
{
    const bool ancha = width() >= anchoTablaDesde;
    // Cobrado by service has no table form, so the cards view draws it at any width. At 1000 px
    // the toolbar is then on top, yet usaTabla() is false.
    const bool grilla = m_vista == CobrosVista::cobrado && m_porServicio;
    // The toolbar block sits on top when wide, as the cards' first entry when narrow.
    if (m_barra && m_ancha != ancha) {
        if (ancha) {
            // The cards' header is cleared before the block moves here. show() is needed because
            // setParent hides a widget.
            m_tarjetas->setEncabezado(nullptr);
            m_barra->setParent(this);
            m_arriba->addWidget(m_barra);
            m_barra->show();
        } else {
            m_arriba->removeWidget(m_barra);
            m_tarjetas->setEncabezado(m_barra);
        }
    }
    m_ancha = ancha;
    if (ancha && !grilla) {
        if (m_vista == CobrosVista::porCobrar)
            m_tabla->setPorCobrar(m_items);
        else
            m_tabla->setCobrado(m_grupos);
        m_pila->setCurrentWidget(m_tabla);
        return;
    }
    if (grilla)
        m_tarjetas->setPorServicio(m_grupos);
    else if (m_vista == CobrosVista::cobrado)
        m_tarjetas->setCobradoPlano(m_grupos);
    else
        m_tarjetas->setPorCobrar(m_items);
    m_pila->setCurrentWidget(m_tarjetas);
}
