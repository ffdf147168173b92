#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/sire/domain/sire_libro_guardado.h"

#include <QFrame>
#include <QStyledItemDelegate>

class QLabel;
class QTableView;

// The register table's rows: the processed rows of a run or the saved book,
// named by their place in the list handed over.
class SireRegistrosModel : public RecordSnapshotListModel<SireFila>
{
public:
    enum Columna { origen, estado, tipoSerie, fecha, documento, razon, base, igv, total, moneda, columnas };
    static constexpr int enLibroRole = Qt::UserRole + 40;
    static constexpr int enAppRole = Qt::UserRole + 41;

    SireRegistrosModel(const QWidget *context, bool compras, QObject *parent = nullptr);

    // Saved mode: every row counts as in the book.
    void setLibroGuardado(bool guardado) { m_guardado = guardado; }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }

protected:
    QVariant cellData(const SireFila &fila, int column, int role) const override;

private:
    const QWidget *m_context;
    bool m_compras;
    bool m_guardado = false;
};

// The origin cell: a book or cloud symbol with a small billed / not billed badge.
class SireOrigenDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// One table for both uses: the summary's new rows (the first 30, with the
// full count below when there are more) and the saved book (every row it is
// given). At least 1,560 px wide, scrolled sideways inside its frame.
class SireRegistrosTabla : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kFilasResumen = 30;
    static constexpr int kAnchoMinimo = 1560;
    static constexpr int kAltoFila = 40;

    SireRegistrosTabla(bool compras, bool libroGuardado, QWidget *parent = nullptr);

    // `vacio`: the empty-list text (the mode's own when empty).
    void setFilas(const QList<QJsonObject> &filas, const QString &vacio = {});
    void setFilas(QList<SireFila> filas, const QString &vacio = {});

    SireRegistrosModel *modelo() const { return m_modelo; }
    QTableView *vista() const { return m_tabla; }
    QLabel *nota() const { return m_nota; }
    QLabel *vacio() const { return m_vacio; }

private:
    void ajustarAlto();

    bool m_guardado;
    SireRegistrosModel *m_modelo;
    QFrame *m_marco;
    QTableView *m_tabla;
    QLabel *m_vacio;
    QLabel *m_nota;
};
