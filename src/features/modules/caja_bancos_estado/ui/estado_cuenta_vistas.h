#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/caja_bancos_estado/domain/estado_cuenta_movimientos.h"

#include <QColor>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class EconomicosRepository;
class QAbstractItemView;
class QLabel;
class QScrollArea;
class QTableView;

// The period's figures under a statement; none is shown as "—" (a failed
// load has no figures, which is not zero).
struct EstadoCuentaTotales
{
    QString moneda = QStringLiteral("PEN");
    std::optional<Decimal> ingresos;
    std::optional<Decimal> salidas;
    std::optional<Decimal> itf;
    std::optional<Decimal> saldo;
};

// The ledger's colours, shared by the statement views and the screen's cards.
namespace estado_cuenta_colores {
QColor positivo(const QWidget *ctx);
QColor saldoPositivo(const QWidget *ctx);
QColor negativo(const QWidget *ctx);
QColor transferencia(const QWidget *ctx);
QColor itf(const QWidget *ctx);
QColor saldo(const QWidget *ctx, Decimal valor);
QColor ambito(const QWidget *ctx, const QString &ambito);
} // namespace estado_cuenta_colores

// A row's kind marker: a circle of 28 with a line icon, round caps and joins.
void pintarTipoMovimiento(QPainter *p, const QPointF &centro, TipoMovimiento tipo, const QWidget *ctx);
// "04/03/2025" from the date's own fields; empty for none.
QString fechaEstadoCuenta(const std::optional<QDate> &fecha);

// The statement rows, one a row; a row keeps its id while its record does.
class EstadoCuentaModel : public RecordSnapshotListModel<MovimientoItem>
{
public:
    enum Columna { marcador, fecha, descripcion, ingresos, salidas, itf, saldo, columnas };
    enum Role { TipoRole = Qt::UserRole + 80, DetalleRole, AmbitoRole, ColorRole };

    explicit EstadoCuentaModel(QObject *parent = nullptr);
    void setAmbitos(const AmbitosEconomicos *ambitos) { m_ambitos = ambitos; }
    // The text a cell shows, as the views paint it.
    static QString texto(const MovimientoItem &fila, int columna);
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    QVariant cellData(const MovimientoItem &fila, int column, int role) const override;

private:
    const AmbitosEconomicos *m_ambitos = nullptr;
};

// Paints the table's cells and the narrow list's entries.
class EstadoCuentaDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Forma { tabla, lista };
    EstadoCuentaDelegate(Forma forma, QAbstractItemView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void pintarCelda(QPainter *p, const QStyleOptionViewItem &option, const MovimientoItem &fila, int columna,
                     const std::optional<QString> &ambito) const;
    void pintarEntrada(QPainter *p, const QStyleOptionViewItem &option, const MovimientoItem &fila,
                       const std::optional<QString> &ambito) const;

    Forma m_forma;
    QPointer<QAbstractItemView> m_view;
};

// What the two statement views share: the model over the rows, the totals and
// their own area look-up.
class EstadoCuentaVistaBase : public QWidget
{
    Q_OBJECT
public:
    void setEconomicos(EconomicosRepository *economicos) { m_economicos = economicos; }
    // The rows after the search, with their figures.
    void setDatos(QList<MovimientoItem> filas, EstadoCuentaTotales totales);
    EstadoCuentaModel *model() const { return m_model; }
    const EstadoCuentaTotales &totales() const { return m_totales; }
    const AmbitosEconomicos &ambitos() const { return m_ambitos; }

protected:
    EstadoCuentaVistaBase(bool nombresDeTransferencias, QWidget *parent);
    virtual void totalesCambiados() = 0;
    EstadoCuentaModel *m_model;
    EstadoCuentaTotales m_totales;

private:
    void buscarAmbitos();

    AmbitosEconomicos m_ambitos;
    EconomicosRepository *m_economicos = nullptr;
    bool m_nombresDeTransferencias;
};

// The statement as a table: marker, date, description, inflows, outflows, ITF
// and balance, a total row below; at least 970 wide, scrolling sideways in
// narrower room.
class EstadoCuentaTabla : public EstadoCuentaVistaBase
{
    Q_OBJECT
public:
    static constexpr int anchoMinimo = 970;
    explicit EstadoCuentaTabla(QWidget *parent = nullptr);
    QTableView *table() const { return m_table; }
    QScrollArea *scroll() const { return m_scroll; }
    QWidget *filaTotal() const { return m_total; }

protected:
    void totalesCambiados() override;

private:
    QScrollArea *m_scroll;
    QTableView *m_table;
    QWidget *m_total;
};

// A list whose footer widget stands after its last entry and scrolls with
// the entries (the rows stay lazily painted).
class EstadoCuentaListaConPie : public QListView
{
    Q_OBJECT
public:
    explicit EstadoCuentaListaConPie(QWidget *parent = nullptr);
    // Taken into the viewport.
    void setPie(QWidget *pie);
    QWidget *pie() const { return m_pie; }
    // The entries' height, where the footer starts (before scrolling).
    int altoEntradas() const;
    void updateGeometries() override;
    // New rows: the bar may go again if they fit.
    void filasNuevas();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void colocarPie();

    QPointer<QWidget> m_pie;
};

// The statement as a narrow list of entries, the totals panel after the last one.
class EstadoCuentaListaAngosta : public EstadoCuentaVistaBase
{
    Q_OBJECT
public:
    explicit EstadoCuentaListaAngosta(QWidget *parent = nullptr);
    EstadoCuentaListaConPie *list() const { return m_list; }
    QWidget *panelTotales() const { return m_panel; }

protected:
    void totalesCambiados() override;

private:
    EstadoCuentaListaConPie *m_list;
    QWidget *m_panel;
};
