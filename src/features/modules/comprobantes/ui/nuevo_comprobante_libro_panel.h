#pragma once

#include "features/general/record_list_model.h"

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QStyledItemDelegate>
#include <QWidget>

class NuevoComprobanteOrigen;
class NuevoComprobanteSheetState;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ModuleMasterSheetSaveButton;

// The amber-to-green of a match score (plain green from 90).
QColor colorMatchScoreLibro(double score, bool oscuro);

// The register rows the panel lists, synced by row id so a keystroke keeps
// the rows that stay.
class ComprasLibroModel : public RecordSnapshotListModel<QJsonObject>
{
public:
    explicit ComprasLibroModel(QObject *parent = nullptr);
    static qint64 idDe(const QJsonObject &fila);
    // Whether a row is the chosen one (the delegate's highlight).
    std::function<bool(const QJsonObject &)> esSeleccionada;

protected:
    QVariant cellData(const QJsonObject &fila, int column, int role) const override;
};

// One register row as a tile: mark, serie-número, supplier and date, total
// and score ("Ya rendido" and "—" for a justified row).
class ComprasLibroDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// One end of the window: its label, the date between the previous-day and
// next-day arrows; tapping the date opens the picker.
class LibroFechaCampo : public QWidget
{
    Q_OBJECT
public:
    LibroFechaCampo(const QString &etiqueta, QWidget *parent = nullptr);
    void setFecha(const QDate &fecha, const QDate &minima, const QDate &maxima);
    QToolButton *anterior() const { return m_anterior; }
    QToolButton *siguiente() const { return m_siguiente; }
    QPushButton *fecha() const { return m_fecha; }

signals:
    void mover(int dias);
    void elegir();

private:
    QToolButton *m_anterior;
    QPushButton *m_fecha;
    QToolButton *m_siguiente;
};

// The purchase-register panel of the first step: the date window, the
// search and "Consultar libro de compras", the suggestions or matches, and
// the notice when a read found nothing.
class NuevoComprobanteLibroPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NuevoComprobanteLibroPanel(NuevoComprobanteSheetState &state, QWidget *parent = nullptr);

    LibroFechaCampo *desde() const { return m_desde; }
    LibroFechaCampo *hasta() const { return m_hasta; }
    QLineEdit *busqueda() const { return m_busqueda; }
    QPushButton *consultar() const { return m_consultar; }
    QWidget *resultados() const { return m_resultados; }
    QLabel *encabezado() const { return m_encabezado; }
    QLabel *contador() const { return m_contador; }
    QLabel *mensaje() const { return m_mensaje; }
    QLabel *aviso() const { return m_aviso; }
    QListView *lista() const { return m_lista; }
    ComprasLibroModel *modelo() const { return m_modelo; }

    void refrescar();

private:
    void elegirFecha(bool desde);

    NuevoComprobanteSheetState &m_state;
    NuevoComprobanteOrigen &m_origen;
    LibroFechaCampo *m_desde;
    LibroFechaCampo *m_hasta;
    QWidget *m_buscador;
    QLabel *m_pista;
    QLineEdit *m_busqueda;
    QPushButton *m_consultar;
    QWidget *m_resultados;
    QLabel *m_encabezado;
    QLabel *m_contador;
    QStackedWidget *m_cuerpo;
    QListView *m_lista;
    ComprasLibroModel *m_modelo;
    QLabel *m_mensaje;
    QLabel *m_aviso;
};
