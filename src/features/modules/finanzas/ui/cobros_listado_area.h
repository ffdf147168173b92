#pragma once

#include "features/modules/finanzas/cobros_listado.h"

#include <QPointer>
#include <QWidget>

class CobrosTablaView;
class CobrosTarjetasView;
class CobrosVistaHost;
class QStackedLayout;
class QVBoxLayout;

// The collections listing area: from 800 px of width the toolbar block on
// top over the wide table (Por cobrar, or Cobrado as a flat list) or the
// Por servicio grid; narrower, one scrolling card list whose first entry is
// the toolbar block. The screen hands it the rows and groups of each rebuild.
class CobrosListadoArea : public QWidget
{
    Q_OBJECT
public:
    static constexpr int anchoTablaDesde = 800;

    explicit CobrosListadoArea(CobrosVistaHost *host, QWidget *parent = nullptr);

    // The toolbar block (search, filters, KPI cards); the area owns it.
    void setBarra(QWidget *barra);
    // The listing of a rebuild: the rows shown, and the Cobrado view's groups.
    void setListado(CobrosVista vista, bool porServicio, QList<CobrosListadoItem> items,
                    QList<CobrosGrupoExpediente> grupos);
    // The selection or the expanded groups changed.
    void reconstruir();
    // Pull-to-refresh: a full reload; the Por servicio layouts forget their thumbnails first.
    void refrescarPorUsuario();

    bool usaTabla() const;
    CobrosTablaView *tabla() const { return m_tabla; }
    CobrosTarjetasView *tarjetas() const { return m_tarjetas; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void aplicar();

    CobrosVistaHost *m_host;
    CobrosVista m_vista = CobrosVista::porCobrar;
    bool m_porServicio = false;
    QList<CobrosListadoItem> m_items;
    QList<CobrosGrupoExpediente> m_grupos;
    QPointer<QWidget> m_barra;
    QVBoxLayout *m_arriba;
    QStackedLayout *m_pila;
    CobrosTablaView *m_tabla;
    CobrosTarjetasView *m_tarjetas;
    std::optional<bool> m_ancha;
};
