#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/reportes/domain/reportes_eventuales_vista.h"
#include "features/modules/reportes/ui/reportes_pintura.h"
#include "theme/korvan_theme_data.h"

#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

// The eventual expenses, one row each, kept by expense id.
class EventualesJerarquiaModel : public RecordSnapshotListModel<GastoTrazabilidad>
{
public:
    explicit EventualesJerarquiaModel(QObject *parent = nullptr);

protected:
    QVariant cellData(const GastoTrazabilidad &g, int column, int role) const override;
};

class EventualesJerarquiaView;

class EventualesJerarquiaDelegate : public QStyledItemDelegate
{
public:
    explicit EventualesJerarquiaDelegate(EventualesJerarquiaView &vista);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    EventualesJerarquiaView &m_vista;
};

// The body of the eventual-expenses report: a wide table (one row per
// expense with its first payment, opening into its vouchers line by line)
// or cards (details, payments and vouchers in sections). It only displays:
// what is open is its set of keys, kept until reiniciar().
class EventualesJerarquiaView : public QWidget
{
    Q_OBJECT
public:
    explicit EventualesJerarquiaView(QWidget *parent = nullptr);

    void setDatos(QList<GastoTrazabilidad> gastos, EventualesJerarquiaEntrada entrada);
    void reiniciar();

    const EventualesJerarquiaEntrada &entrada() const { return m_entrada; }
    const QSet<QString> &expandidos() const { return m_expandidos; }
    // Opens or closes a key (and those under it) after the current event.
    void toggle(const QString &clave);

    EventualesJerarquiaModel *model() const { return m_model; }
    QListView *lista() const { return m_lista; }
    QWidget *cabecera() const { return m_cabecera; }
    int anchoTabla() const;

    const ReportesFilaLayout &layoutDe(int fila, int ancho) const;
    std::optional<QString> claveEn(int fila, const QPointF &local) const;
    // Every text a row paints, in order (for tests).
    QStringList textosDe(qint64 idGasto) const;

    const KorvanThemeData &tema() const { return m_tema; }
    const ReportesColoresEstado &colores() const { return m_colores; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void invalidar();
    ReportesFilaLayout construir(const GastoTrazabilidad &g, int ancho) const;
    ReportesFilaLayout filaTabla(const GastoTrazabilidad &g) const;
    ReportesFilaLayout tarjeta(const GastoTrazabilidad &g, int ancho) const;
    void pintarCabecera(QPainter &p);

    EventualesJerarquiaModel *m_model;
    QListView *m_lista;
    QWidget *m_cabecera;
    EventualesJerarquiaEntrada m_entrada;
    QSet<QString> m_expandidos;
    KorvanThemeData m_tema;
    ReportesColoresEstado m_colores;
    mutable QHash<qint64, std::pair<int, ReportesFilaLayout>> m_layouts;
    friend class EventualesJerarquiaDelegate;
};
