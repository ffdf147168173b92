#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/reportes/domain/reportes_devolucion_isc_vista.h"
#include "features/modules/reportes/ui/reportes_pintura.h"

#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QListView;
class QScrollArea;

// One listed purchase line and its place in the filtered list (the row key
// carries the place, so a line that moves shows closed).
struct ReportesLineaFila
{
    SubsidioDieselLinea linea;
    int posicion = 0;
    QString clave;
};

class ReportesLineasModel : public RecordSnapshotListModel<ReportesLineaFila>
{
public:
    explicit ReportesLineasModel(QObject *parent = nullptr);

protected:
    QVariant cellData(const ReportesLineaFila &fila, int column, int role) const override;
};

class ReportesLineasView;

class ReportesLineasDelegate : public QStyledItemDelegate
{
public:
    explicit ReportesLineasDelegate(ReportesLineasView &vista);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    ReportesLineasView &m_vista;
};

// The purchase lines as the wide table or the card list: one painted list
// on one model. Its column tables and cell rules come in as LineasReglas, so
// the refund and the subsidy screens share it. It only displays: the open
// keys live as long as the view; the voucher PDF opens through `abrirPdf`
// (the table's PDF cell; a tap there never opens the row).
class ReportesLineasView : public QWidget
{
    Q_OBJECT
public:
    enum class Modo { tabla, tarjetas };
    using AbrirPdf = std::function<void(const SubsidioDieselLinea &)>;

    ReportesLineasView(Modo modo, devolucion_isc_vista::LineasReglas reglas, AbrirPdf abrirPdf,
                       QWidget *parent = nullptr);

    Modo modo() const { return m_modo; }
    void setLineas(const QList<SubsidioDieselLinea> &lineas);
    const QList<ReportesLineaFila> &filas() const;
    const devolucion_isc_vista::LineasReglas &reglas() const { return m_reglas; }

    bool expandido(const QString &clave) const { return m_expandidos.contains(clave); }
    const QSet<QString> &expandidos() const { return m_expandidos; }
    // After the current event, when the view still exists.
    void toggle(const QString &clave);

    ReportesLineasModel *model() const { return m_model; }
    QListView *lista() const { return m_lista; }
    QScrollArea *scrollHorizontal() const { return m_scroll; }
    QWidget *cabecera() const { return m_cabecera; }

    // The layout of one row (table row with its panel, or card) at `ancho`.
    ReportesFilaLayout layoutDe(const ReportesLineaFila &fila, int ancho) const;
    // What a tap at `pos` (row coordinates) does: the key toggled, or the PDF.
    void tocar(const ReportesLineaFila &fila, const QPointF &pos, int ancho);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void colocar();

    Modo m_modo;
    devolucion_isc_vista::LineasReglas m_reglas;
    AbrirPdf m_abrirPdf;
    QSet<QString> m_expandidos;
    ReportesLineasModel *m_model;
    QListView *m_lista;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_interior = nullptr;
    QWidget *m_cabecera = nullptr;
};
