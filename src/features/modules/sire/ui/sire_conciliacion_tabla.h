#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/sire/controllers/sire_conciliacion_state.h"

#include "theme/korvan_theme.h"

#include <QFont>
#include <QFrame>
#include <QStyledItemDelegate>

class QLabel;
class QTableView;

// What every cell of a results table reads of the theme, worked out once per
// theme rather than once per cell (the theme's lookup walks the widget's parents).
class SireTablaTema
{
public:
    explicit SireTablaTema(const QWidget *context) : m_context(context) {}
    struct Valores
    {
        KorvanThemeData tema;
        QColor texto;
        QFont normal;
        QFont negrita;
    };
    const Valores &valores() const;
    // The theme changed: read again on the next cell.
    void olvidar() { m_valores.reset(); }

private:
    const QWidget *m_context;
    mutable std::optional<Valores> m_valores;
};

// The reconciliation results: one row per item, book side against SIRE side.
class SireConciliacionModelo : public RecordSnapshotListModel<SireConciliacionFila>
{
public:
    enum Columna {
        origen, sugerencia, tipo, serie, numero, fecha, contraparte, razon,
        baseLocal, baseSunat, igvLocal, igvSunat, totalLocal, totalSunat, motivo, columnas
    };
    // A marked amount cell (its two sides differ).
    static constexpr int marcadoRole = Qt::UserRole + 50;
    // The amount is not on this side: "—".
    static constexpr int guionRole = Qt::UserRole + 51;
    // Origin icons: "link", or "smartphone" and/or "cloud" joined by ",".
    static constexpr int iconosRole = Qt::UserRole + 52;

    SireConciliacionModelo(const QWidget *context, QObject *parent = nullptr);

    // The purchases flag of the action: the book's mode on the purchases tab, false on sales.
    void setLibro(bool compras, bool interna);
    void temaCambiado() { m_tema.olvidar(); }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }
    QVariant cell(int row, int column, int role) const { return cellData(recordAt(row), column, role); }

protected:
    QVariant cellData(const SireConciliacionFila &fila, int column, int role) const override;

private:
    const QWidget *m_context;
    SireTablaTema m_tema;
    bool m_comprasConInterna = true;
    bool m_interna = true;
};

// A bancarización row: its place in the rows over the threshold and the row.
struct SireBancarizacionFila
{
    qint64 id = 0;
    QJsonObject row;
};

class SireBancarizacionModelo : public RecordSnapshotListModel<SireBancarizacionFila>
{
public:
    enum Columna { origen, fecha, comprobante, proveedor, total, medioPago, estado, columnas };
    static constexpr int nubeRole = Qt::UserRole + 52;

    SireBancarizacionModelo(const QWidget *context, QObject *parent = nullptr);
    void temaCambiado() { m_tema.olvidar(); }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }
    QVariant cell(int row, int column, int role) const { return cellData(recordAt(row), column, role); }

protected:
    QVariant cellData(const SireBancarizacionFila &fila, int column, int role) const override;

private:
    const QWidget *m_context;
    SireTablaTema m_tema;
};

// Paints the origin icons of both tables and the amount cells: "—" in
// italics, a marked amount bold on a faint error-container patch.
class SireConciliacionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A results table in its rounded frame: at least 1,560 wide, scrolled
// sideways inside the frame with its own scroll position.
class SireConciliacionTabla : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kAnchoMinimo = 1560;
    static constexpr int kAltoFila = 40;

    // `bancarizacion`: the seven columns of the bancarización review.
    SireConciliacionTabla(bool bancarizacion, QWidget *parent = nullptr);

    void setFilas(const QList<SireConciliacionFila> &filas, bool compras, bool interna);
    void setFilas(const QList<QJsonObject> &sobreUmbral, const QList<QJsonObject> &filtradas);

    SireConciliacionModelo *modelo() const { return m_modelo; }
    SireBancarizacionModelo *modeloBancarizacion() const { return m_modeloBanc; }
    QTableView *vista() const { return m_tabla; }

private:
    void ajustarAlto();

    SireConciliacionModelo *m_modelo = nullptr;
    SireBancarizacionModelo *m_modeloBanc = nullptr;
    QTableView *m_tabla = nullptr;
};
