#pragma once

#include "features/modules/facturacion/ui/operaciones/operaciones_paginas_estado.h"
#include "features/general/record_list_model.h"
#include "features/modules/facturacion/operaciones/domain/bancarizacion_filtros.h"
#include "features/modules/facturacion/operaciones/models/bancarizacion.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CircularProgressIndicator;
class FacturacionListadoEstadoPanel;
class OperacionesController;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

// A voucher without payment means as the table holds it: its place in the
// controller's list is its id, so a filter change keeps every row it shows.
struct BancarizacionFila
{
    qint64 posicion = 0;
    DocumentoSinBancarizacion documento;
    friend bool operator==(const BancarizacionFila &, const BancarizacionFila &) = default;
};

class BancarizacionListModel : public RecordSnapshotListModel<BancarizacionFila>
{
public:
    enum Columna { fecha, comprobante, cliente, monto, estado, columnas };
    explicit BancarizacionListModel(const QWidget *context, QObject *parent = nullptr);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    QVariant cellData(const BancarizacionFila &fila, int column, int role) const override;

private:
    const QWidget *m_context;
};

// The bancarización tab of "Gestión" (stack index 4): the month, its load,
// the result revealed in a second step (compliance, counters, the vouchers
// without payment means with their filters) and SUNAT's payment means. The
// data are the operations controller's; the screen keeps only view state.
class BancarizacionScreen : public QWidget, public MonthListChrome
{
    Q_OBJECT
public:
    enum class Seccion { error, invitacion, cargando, sinSujetos, listo, resultado };

    explicit BancarizacionScreen(OperacionesController &controller, QWidget *parent = nullptr);

    // What the period button opens; the shared single-month picker unless a test sets its own.
    using PeriodoPicker = std::function<void(QWidget *anchor, const QString &mes,
                                             std::function<void(const std::optional<QString> &)>)>;
    void setPeriodoPicker(PeriodoPicker picker) { m_picker = std::move(picker); }

    Seccion seccion() const { return m_seccion; }
    bool resultadoVisible() const { return m_resultadoVisible; }
    bool requisitosVisibles() const { return m_requisitosVisibles; }
    const BancarizacionFiltros &filtros() const { return m_filtros; }
    QList<DocumentoSinBancarizacion> filtrados() const;

    QPushButton *periodoButton() const { return m_periodo; }
    QPushButton *verResultadoButton() const { return m_verResultado; }
    QLineEdit *buscador() const { return m_buscar; }
    QTableView *tabla() const { return m_tabla; }
    BancarizacionListModel *modelo() const { return m_modelo; }
    QLabel *placeholder() const { return m_placeholderTexto; }
    QLabel *avisoLista() const { return m_avisoLista; }
    QLabel *filasCaption() const { return m_filas; }
    QWidget *cumplimiento() const { return m_cumplimiento; }
    QWidget *mediosPago() const { return m_medios; }
    FacturacionListadoEstadoPanel *panelError() const { return m_estado->panel(); }
    QToolButton *filtroButton(int i) const { return m_menus.value(i); }
    // The day menu's entries for the selected month.
    int diasEnMenu() const;

    QCoro::Task<void> cargarDatosPeriodo();
    bool puedeVerResultado() const;
    void mostrarResultado();
    // What a picker answer does.
    void aplicarPeriodo(const std::optional<QString> &valor);
    void setRequisitosVisibles(bool visibles);
    void setFiltroEstado(const std::optional<QString> &estado);
    void setFiltroTipo(const QString &tipo);
    void setFiltroDia(std::optional<int> dia);
    void setLimite(int limite);
    void setMediosExpandido(bool expandido);
    bool mediosExpandido() const { return m_mediosExpandido; }

protected:
    // One month, the controller's, not the months store's.
    MesesSeleccion mesesFiltro() const override;
    bool guardarPeriodo(const MesesSeleccion &meses) override;
    QWidget *periodoAnchor() const override { return m_periodo; }

private:
    void reconstruir();
    void reconstruirResultado();
    void reconstruirCumplimiento(const BancarizacionEstadisticas &e);
    void reconstruirResumen(const BancarizacionEstadisticas &e);
    void reconstruirMedios();
    void actualizarBotones();
    void mostrarError(const QString &error);
    void mostrarPlaceholder(const QString &icono, const QString &texto);
    void abrirMenu(int cual);
    bool ancho(int desde) const;

    OperacionesController &m_ctrl;
    PeriodoPicker m_picker;
    Seccion m_seccion = Seccion::invitacion;
    bool m_resultadoVisible = false;
    bool m_requisitosVisibles = false;
    bool m_mediosExpandido = false;
    BancarizacionFiltros m_filtros;

    QStackedWidget *m_paginas;
    std::unique_ptr<OperacionesPaginasEstado> m_estado;
    QWidget *m_paginaContenido;
    QWidget *m_bloquePeriodo;
    QPushButton *m_periodo;
    QPushButton *m_verResultado;
    CircularProgressIndicator *m_anillo;
    QWidget *m_placeholder;
    QLabel *m_placeholderIcono;
    QLabel *m_placeholderTexto;
    QWidget *m_resultado;
    QLabel *m_tituloResultado;
    QToolButton *m_info;
    QVBoxLayout *m_cumplimientoHost;
    QWidget *m_cumplimiento = nullptr;
    QVBoxLayout *m_resumenHost;
    QWidget *m_resumen = nullptr;
    QString m_firmaResumen;
    QWidget *m_toolbar;
    QLineEdit *m_buscar;
    QList<QToolButton *> m_menus;
    QLabel *m_avisoLista;
    QLabel *m_filas;
    QWidget *m_tablaMarco;
    QTableView *m_tabla;
    BancarizacionListModel *m_modelo;
    QVBoxLayout *m_mediosHost;
    QWidget *m_medios = nullptr;
    QString m_firmaMedios;
};

// Puts the bancarización and webhooks tabs in the operations screen's stack.
void registrarBancarizacionTab();
