#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/cobros/ui/tesoreria_list_card.h"
#include "features/modules/finanzas/cobros_listado.h"

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class CobrosVistaHost;
class ModuleWideDataTableShell;
class QTableView;

enum class CobrosTablaColumna {
    leading,
    expediente,
    fecha,
    cliente,
    ejecutora,
    ruta,
    total,
    cobrado,
    pendiente,
    detraccion,
    metodo,
    resolucion,
    voucher,
    estado,
    operacion,
};

// The columns of the collections table: the Por cobrar form has 14 (leading
// and 13 data columns), the Cobrado form 15 (with "Operación").
QList<CobrosTablaColumna> columnasTablaCobros(bool agrupada);
QString tituloColumnaTablaCobros(CobrosTablaColumna columna);

// One row of the collections table. What the screen decides of the row
// (selection, tick box, read-only opening) is taken when the row is made, so
// a row that did not change compares equal and is left alone.
struct CobrosTablaFila
{
    enum class Tipo { item, cabecera, hijo, huerfano };

    Tipo tipo = Tipo::item;
    // "s:<service>", "c:<collection>", "g:<group key>".
    QString clave;
    // The row's item; for a group header, the service row.
    CobrosListadoItem item;
    // A child's service row.
    std::optional<CobrosListadoItem> padre;
    // What is left of the service after the child's collection.
    std::optional<Decimal> pendienteAcumulativo;
    // A group header's collections, newest first.
    QList<CobrosListadoItem> hijos;
    QString claveGrupo;
    bool expandido = false;
    bool seleccionado = false;
    bool paraCobro = false;
    bool paraConfirmar = false;
    bool desactivadoPagoTotal = false;
    bool consulta = false;

    bool seleccionable() const { return paraCobro || paraConfirmar; }
    bool operator==(const CobrosTablaFila &otra) const;
};

// Two rows read the same records (by value, not by the rebuild's copies).
bool mismoItemCobros(const CobrosListadoItem &a, const CobrosListadoItem &b);

class CobrosTablaModel : public RecordSnapshotListModel<CobrosTablaFila>
{
public:
    enum Role {
        ColumnaRole = Qt::UserRole + 60,
    };
    enum class Leading { nada, casilla, casillaMarcada, casillaDesactivada, colapsado, expandido, consulta };
    enum class Voucher { nada, boton, sinVoucher };

    struct Celda
    {
        QString texto;
        QString tooltip;
        int lineas = 1;
        int peso = 400;
        int contador = -1;
        int sangria = 0;
        bool barraHijo = false;
        std::optional<TesoreriaChipAspecto> estado;
        Voucher voucher = Voucher::nada;
        Leading leading = Leading::nada;
    };

    CobrosTablaModel(QList<CobrosTablaColumna> columnas, QWidget *context, QObject *parent = nullptr);

    const QList<CobrosTablaColumna> &columnas() const { return m_columnas; }
    // The rows shown; a row keeps its id while its key does.
    void setFilas(QList<CobrosTablaFila> filas);
    const CobrosTablaFila &fila(int row) const { return recordAt(row); }
    Celda celda(const CobrosTablaFila &fila, CobrosTablaColumna columna) const;
    Celda celda(const QModelIndex &index) const;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    QVariant cellData(const CobrosTablaFila &fila, int column, int role) const override;

private:
    Celda celdaItem(const CobrosTablaFila &fila, CobrosTablaColumna columna) const;
    Celda celdaCabecera(const CobrosTablaFila &fila, CobrosTablaColumna columna) const;
    Celda celdaHijo(const CobrosTablaFila &fila, CobrosTablaColumna columna) const;
    Celda celdaComun(const CobrosListadoItem &item, CobrosTablaColumna columna) const;
    Celda leading(const CobrosTablaFila &fila) const;

    QList<CobrosTablaColumna> m_columnas;
    QPointer<QWidget> m_context;
    QHash<QString, qint64> m_ids;
    qint64 m_siguienteId = 1;
};

// Paints the table's cells: the child fill and hover tint, the leading
// controls, the dossier with its bar or count pill, status cells, the
// voucher mark and texts of up to two lines. No widget per row.
class CobrosTablaDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CobrosTablaDelegate(QTableView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setFilaActiva(int fila) { m_filaActiva = fila; }

private:
    struct Aspecto
    {
        qint64 clave = -1;
        QFont cuerpo;
        QFont pesos[3];
        QFont contador;
        QColor onSurface;
        QColor onSurfaceVariant;
        QColor primary;
        QColor tertiary;
        QColor filaActiva;
        QColor fondoHijo;
        QColor fondoHijoActivo;
        QColor acento;
    };
    const Aspecto &aspecto(const QWidget *ctx) const;

    QPointer<QTableView> m_view;
    int m_filaActiva = -1;
    mutable Aspecto m_aspecto;
};

// The collections listing as one wide table: the Por cobrar rows, or the
// Cobrado service groups with their collections under the expanded ones.
// Taps go to the host: ticks, the read-only opening, the group toggle; the
// voucher button opens the documents dialog.
class CobrosTablaView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int altoFila = 56;
    static int anchoColumna(CobrosTablaColumna columna, bool agrupada);

    explicit CobrosTablaView(CobrosVistaHost *host, QWidget *parent = nullptr);

    // The Por cobrar form over the listing's rows.
    void setPorCobrar(QList<CobrosListadoItem> items);
    // The Cobrado form over the listing's groups.
    void setCobrado(QList<CobrosGrupoExpediente> grupos);
    // The selection or the expanded groups changed: the rows are made again.
    void reconstruir();

    bool agrupada() const { return m_agrupada; }
    QTableView *table() const { return m_table; }
    CobrosTablaModel *model() const { return m_model; }
    // Where a row's cell stands in the table's viewport.
    QRect rectCelda(int fila, CobrosTablaColumna columna) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<CobrosTablaFila> filas() const;
    CobrosTablaFila filaItem(CobrosTablaFila::Tipo tipo, const CobrosListadoItem &item) const;
    void usarForma(bool agrupada);
    void alPulsar(const QModelIndex &index);

    CobrosVistaHost *m_host;
    bool m_agrupada = false;
    QList<CobrosListadoItem> m_items;
    QList<CobrosGrupoExpediente> m_grupos;
    CobrosTablaModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    CobrosTablaDelegate *m_delegate = nullptr;
    ModuleWideDataTableShell *m_shell = nullptr;
    int m_filaActiva = -1;
};
