#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_sections.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;

// The pending boletas of the last 7 days, for the table and the cards, with
// their ticks; kept by boleta id.
class OperacionesResumenesBoletasModel : public RecordSnapshotListModel<SunatDocumento>
{
public:
    enum Column { Marca, Numero, Referencia, Cliente, Total, Estado, TableColumns, Card = TableColumns };
    static constexpr int EstadoRole = Qt::UserRole + 40;
    static const QList<int> &cajas();

    explicit OperacionesResumenesBoletasModel(QWidget *context, QObject *parent = nullptr);

    void setDatos(QList<SunatDocumento> boletas, QSet<qint64> marcadas);
    // Without ticks (a preview): a card opens nothing, so it ends in no chevron.
    void setConMarcas(bool conMarcas) { m_conMarcas = conMarcas; }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return data(index(row, column), Qt::DisplayRole).toString(); }

protected:
    QVariant cellData(const SunatDocumento &boleta, int column, int role) const override;

private:
    QPointer<QWidget> m_context;
    QSet<qint64> m_marcadas;
    bool m_conMarcas = true;
};

// The month's daily summaries, for the table and the cards, with their
// ticks; only a summary that can be sent can be ticked.
class OperacionesResumenesRcModel : public RecordSnapshotListModel<OperacionResumen>
{
public:
    enum Column { Marca, Abrir, Identificador, Referencia, Tipo, Docs, Estado, Detalle, TableColumns, Card = TableColumns };
    static constexpr int EstadoRole = Qt::UserRole + 40;
    static const QList<int> &cajas();

    explicit OperacionesResumenesRcModel(QWidget *context, QObject *parent = nullptr);

    void setDatos(QList<OperacionResumen> resumenes, QSet<qint64> marcados);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QString cellText(int row, int column) const { return data(index(row, column), Qt::DisplayRole).toString(); }

protected:
    QVariant cellData(const OperacionResumen &resumen, int column, int role) const override;

private:
    QPointer<QWidget> m_context;
    QSet<qint64> m_marcados;
};

// What a cut read of pending boletas says under them: `n` is what came.
QString avisoCorteBoletasPendientes(qsizetype n);

// The body of the daily summaries tab: the pending boletas or the month's
// summaries, as tables from 800 px and as cards below. The lists, the ticks
// and every action come from the tab.
class OperacionesResumenesListSection : public QWidget
{
    Q_OBJECT
public:
    struct Datos
    {
        QList<SunatDocumento> boletas;
        QList<OperacionResumen> resumenes;
        QSet<qint64> boletasSeleccionadas;
        QSet<qint64> resumenesSeleccionados;
        bool mostrarBoletas = true;
        bool mostrarResumenes = false;
        bool hayFiltrosKpi = false;
    };
    struct Acciones
    {
        std::function<void(const SunatDocumento &)> onToggleBoleta;
        std::function<void(const OperacionResumen &)> onToggleResumen;
        std::function<void()> onRefresh;
        std::function<void(const OperacionResumen &)> onAbrirDetalle;
    };
    OperacionesResumenesListSection(Acciones acciones, QWidget *parent = nullptr);

    void setDatos(Datos datos);

    OperacionesBajasSeccion *seccionBoletas() const { return m_boletas; }
    OperacionesBajasSeccion *seccionResumenes() const { return m_resumenes; }
    OperacionesBajasSeccion *seccionVisible() const;
    OperacionesResumenesBoletasModel *boletasModel() const { return m_boletasModel; }
    OperacionesResumenesRcModel *resumenesModel() const { return m_resumenesModel; }

private:
    Acciones m_acciones;
    Datos m_datos;
    QStackedWidget *m_stack;
    OperacionesBajasSeccion *m_boletas;
    OperacionesBajasSeccion *m_resumenes;
    OperacionesResumenesBoletasModel *m_boletasModel;
    OperacionesResumenesRcModel *m_resumenesModel;
};
