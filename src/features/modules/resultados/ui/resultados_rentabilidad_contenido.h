#pragma once

#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"
#include "features/modules/resultados/ui/resultados_eventuales_desglose.h"
#include "features/modules/resultados/ui/resultados_impuestos_desglose.h"
#include "features/modules/resultados/ui/resultados_operativa_acordeon.h"

#include <QHash>
#include <QJsonObject>
#include <QListView>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;
class ResultadosUtilidadChart;
class OperativaTablaModel;
class OperativaTablaDelegate;

// The content's figures, computed on every build.
struct RentabilidadContenidoFiguras
{
    Decimal flete;
    // The snapshot, when it is aligned to the freight in view.
    std::optional<RentabilidadPeriodoSnapshot> snapshot;
    CargasFiscalesVista cargas;
    // Gross profit less the charges shown (not the aggregate's own field).
    Decimal utilidadNeta;
    double margen = 0;
};

RentabilidadContenidoFiguras figurasContenido(const QList<RentabilidadViajeResult> &itemsVista,
                                              const RentabilidadViajeResult &resumen,
                                              const std::optional<RentabilidadPeriodoSnapshot> &snapshot);
// Most recent service first; equal dates by id, highest first; undated last.
QList<RentabilidadViajeResult> itemsRecientesPrimero(QList<RentabilidadViajeResult> items);
// The unit's name trimmed, else "Ejecutora " and the id; none without a unit.
std::optional<QString> nombreEjecutoraDe(const Servicio &servicio, const QHash<qint64, QString> &nombres);
// Rows by generic and specific concept, largest first; rows of 0 or less left out.
QList<EventualesGrupoTotales> agruparEventualesPorGenerica(const QList<QJsonObject> &rows);
ResultadosEventualesDesgloseDatos datosEventualesBlock(const std::optional<RentabilidadPeriodoSnapshot> &snapshot);
// None when there is nothing of taxes or labour to show (the block then says so).
std::optional<ResultadosImpuestosDesgloseDatos> datosImpuestosBlock(
    const QList<RentabilidadViajeResult> &itemsVista, const std::optional<RentabilidadPeriodoSnapshot> &snapshot);

// The operative table: one painted row per service (model/view), any number
// open at once by position, each open row's breakdown laid below its header.
// Sized to its rows: the page scrolls, not the table.
class TablaOperativa : public QListView
{
    Q_OBJECT
public:
    explicit TablaOperativa(OperativaLineasFuentes fuentes, QWidget *parent = nullptr);
    ~TablaOperativa() override;

    void setItems(const QList<RentabilidadViajeResult> &items, const QHash<qint64, QString> &nombres);
    const QList<RentabilidadViajeResult> &items() const;
    const QSet<int> &expandidos() const { return m_expandidos; }
    void toggle(int posicion);
    // Every row closed: the table left the page.
    void cerrarTodo();
    QRect cabecera(int posicion) const;
    OperativaDesgloseUnico *cuerpo(int posicion) const;
    ResultadosOperativaAcordeonRow fila(int posicion) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Enter or Space opens and closes the current row.
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class OperativaTablaDelegate;
    void ajustarCuerpos();
    void ajustarAlto();
    // Once, after the current event: several bodies may grow in one turn.
    void ajustarAltoDiferido();
    bool eventFilter(QObject *watched, QEvent *event) override;

    OperativaLineasFuentes m_fuentes;
    OperativaTablaModel *m_model;
    OperativaTablaDelegate *m_delegate;
    QHash<qint64, QString> m_nombres;
    QSet<int> m_expandidos;
    bool m_ajustePendiente = false;
};

// The table's totals: "Resultado" with freight, costs and the operating profit.
QWidget *operativaTotalCard(const RentabilidadViajeResult &resumen, QWidget *parent);

// The six sections of the content, made once and filled again on each build.
class RentabilidadContenido : public QWidget
{
    Q_OBJECT
public:
    RentabilidadContenido(OperativaLineasFuentes fuentes, QWidget *parent = nullptr);

    void mostrar(const QList<RentabilidadViajeResult> &itemsVista, const RentabilidadViajeResult &resumen,
                 const std::optional<RentabilidadPeriodoSnapshot> &snapshot, const QStringList &meses,
                 const QHash<qint64, QString> &nombres);

    const RentabilidadContenidoFiguras &figuras() const { return m_figuras; }
    QWidget *hero() const { return m_hero; }
    ResultadosUtilidadChart *chart() const { return m_chart; }
    QWidget *waterfall() const { return m_waterfall; }
    TablaOperativa *tabla() const { return m_tabla; }
    QWidget *totalCard() const { return m_total; }
    ResultadosEventualesDesglose *eventuales() const { return m_eventuales; }
    ResultadosImpuestosDesglose *impuestos() const { return m_impuestos; }
    QWidget *sinImpuestos() const { return m_sinImpuestos; }

private:
    QVBoxLayout *m_columna;
    RentabilidadContenidoFiguras m_figuras;
    QWidget *m_hero = nullptr;
    ResultadosUtilidadChart *m_chart = nullptr;
    QWidget *m_waterfall = nullptr;
    TablaOperativa *m_tabla = nullptr;
    QVBoxLayout *m_tablaColumna = nullptr;
    QWidget *m_total = nullptr;
    ResultadosEventualesDesglose *m_eventuales = nullptr;
    ResultadosImpuestosDesglose *m_impuestos = nullptr;
    QWidget *m_sinImpuestos = nullptr;
};
