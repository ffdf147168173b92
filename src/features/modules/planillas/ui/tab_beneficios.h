#pragma once

#include "core/api/issue_once.h"
#include "features/modules/planillas/controllers/planillas_controller.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class CircularProgressIndicator;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The "Beneficios" tab: the statutory benefit runs of the selected kind, a
// run created and generated for the tab's month ("Generar" reuses the open
// run of that kind and month), a run opened or closed, and the totals of
// the run last opened. Each action runs on runOperation under one busy mark;
// "Generar" stays closed while a create's outcome is unknown.
class TabBeneficios : public QWidget
{
    Q_OBJECT
public:
    explicit TabBeneficios(PlanillasController &controller, QWidget *parent = nullptr);

    void setPeriodo(const QString &periodo);
    const QString &periodo() const { return m_periodo; }
    const QString &tipo() const { return m_tipo; }
    void setTipo(const QString &tipo);
    bool ocupado() const { return m_ocupado; }

    QPushButton *botonGenerar() const { return m_generar; }
    QPushButton *botonComprobar() const { return m_comprobar; }
    QPushButton *segmento(int i) const { return m_segmentos[i]; }
    QLabel *aviso() const { return m_aviso; }
    QLabel *vacio() const { return m_vacio; }
    QLabel *avisoCortado() const { return m_cortado; }
    QWidget *barraTotales() const { return m_totales; }
    QLabel *textoTotales() const { return m_totalesTexto; }
    QList<QWidget *> filas() const { return m_filas; }

    QCoro::Task<void> crearYGenerar();
    QCoro::Task<void> comprobar();
    QCoro::Task<void> verDetalle(qint64 idProceso);
    QCoro::Task<void> cerrar(qint64 idProceso);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reflejar();
    void reflejarFilas();
    QWidget *fila(const BeneficioProceso &p, bool actual);
    void setOcupado(bool on);
    QCoro::Task<void> tomarGeneracion(std::function<QCoro::Task<BeneficioGenerado>()> work);
    void mostrarEmision(const IssueResult<BeneficioProceso> &emision, const std::optional<BeneficioDetalle> &detalle);

    PlanillasController &m_controller;
    QString m_periodo;
    QString m_tipo = QStringLiteral("gratificacion");
    bool m_ocupado = false;
    bool m_mostrada = false;
    std::optional<IssueResult<BeneficioProceso>> m_pendiente;
    QPushButton *m_segmentos[2] = {};
    QLabel *m_mes = nullptr;
    QPushButton *m_generar = nullptr;
    CircularProgressIndicator *m_girando = nullptr;
    QPushButton *m_comprobar = nullptr;
    QLabel *m_aviso = nullptr;
    QWidget *m_totales = nullptr;
    QLabel *m_totalesMonto = nullptr;
    QLabel *m_totalesTexto = nullptr;
    QLabel *m_cortado = nullptr;
    CircularProgressIndicator *m_cargando = nullptr;
    QLabel *m_vacio = nullptr;
    QVBoxLayout *m_lista = nullptr;
    QList<QWidget *> m_filas;
};
