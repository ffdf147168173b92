#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/reportes/domain/reportes_servicios_vista.h"
#include "features/modules/reportes/ui/reportes_pintura.h"
#include "theme/korvan_theme_data.h"

#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>

class OneShotTimer;
class QVariantAnimation;

// The services of the report, one row each, kept by service id: a reload
// with the same report keeps the rows, the current row and the scroll.
class ServiciosJerarquiaModel : public RecordSnapshotListModel<ServicioTrazabilidad>
{
public:
    explicit ServiciosJerarquiaModel(QObject *parent = nullptr);

protected:
    QVariant cellData(const ServicioTrazabilidad &s, int column, int role) const override;
};

class ServiciosJerarquiaView;

// Paints one service (table row with its open panel, or card) from the
// view's layouts; sizes come from the same layouts.
class ServiciosJerarquiaDelegate : public QStyledItemDelegate
{
public:
    explicit ServiciosJerarquiaDelegate(ServiciosJerarquiaView &vista);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A tap toggles the key of the target under it.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    ServiciosJerarquiaView &m_vista;
};

// The body of the services traceability report: a flat table, a
// hierarchical table whose services open (expenses with their first payment,
// then the purchase vouchers line by line) or cards, on one model. It only
// displays: what is open is its set of open keys, which survives new data
// and lasts until reiniciar().
class ServiciosJerarquiaView : public QWidget
{
    Q_OBJECT
public:
    enum class Modo { tarjetas, plana, jerarquica };

    explicit ServiciosJerarquiaView(QWidget *parent = nullptr);
    ~ServiciosJerarquiaView() override;

    // New services and inputs; open keys stay, those of rows filtered out included.
    void setDatos(QList<ServicioTrazabilidad> servicios, ServiciosJerarquiaEntrada entrada);
    void reiniciar();

    Modo modo() const;
    const ServiciosJerarquiaEntrada &entrada() const { return m_entrada; }
    const QSet<QString> &expandidos() const { return m_expandidos; }
    bool expandido(const QString &clave) const { return m_expandidos.contains(clave); }
    // Opens or closes a key (and what depends on it) after the current event;
    // dropped when the view is gone by then.
    void toggle(const QString &clave);

    ServiciosJerarquiaModel *model() const { return m_model; }
    QListView *lista() const { return m_lista; }
    QWidget *cabecera() const { return m_cabecera; }
    const ReportesCampos &columnasServicio() const { return m_columnas; }
    // How far the flat table stands in from the left to be centred.
    int margenPlano() const;
    int anchoBloque() const { return m_anchoBloque; }

    // The layout a row is painted from, at `ancho` (cards follow the width).
    const ReportesFilaLayout &layoutDe(int fila, int ancho) const;
    // Where a tap toggles `clave`, in the list's viewport; none when not in view.
    std::optional<QPoint> puntoDe(const QString &clave) const;
    // The key a tap at `local` (the row's own coordinates) toggles, if any.
    std::optional<QString> claveEn(int fila, const QPointF &local) const;
    // Every text a row paints, in order (for tests and the tooltips).
    QStringList textosDe(qint64 idServicio) const;

    // Height animations in ms (180–220 as the levels say); 0 makes every change instant.
    static void setEscalaAnimaciones(double escala);
    static double escalaAnimaciones();

    const KorvanThemeData &tema() const { return m_tema; }
    const ReportesColoresEstado &colores() const { return m_colores; }
    // The row height shown now, animated while a row opens or closes.
    int altoMostrado(int fila, int ancho) const;
    // The height of a row that is closed and still (none: measure its layout).
    std::optional<int> altoCerrado(int fila) const;
    // The layout that is leaving while its row shrinks, if any.
    const ReportesFilaLayout *layoutSaliente(qint64 idServicio) const;
    // How far the running animation of a row has come (0..1), and its key.
    std::optional<std::pair<QString, double>> animacionDe(qint64 idServicio) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Animacion
    {
        QPointer<QVariantAnimation> anim;
        QString clave;
        int desde = 0;
        int hasta = 0;
        double progreso = 1;
        std::optional<ReportesFilaLayout> saliente;
    };

    void aplicarToggle(const QString &clave);
    void reconstruirModo();
    void invalidar();
    void invalidarServicio(qint64 id);
    void pintarCabecera(QPainter &p);
    void alMover(const QPoint &pos);
    ReportesFilaLayout construir(const ServicioTrazabilidad &s, int ancho) const;
    qint64 servicioQueContiene(const QString &clave) const;

    ServiciosJerarquiaModel *m_model;
    QListView *m_lista;
    QWidget *m_cabecera;
    ServiciosJerarquiaEntrada m_entrada;
    QSet<QString> m_expandidos;
    ReportesCampos m_columnas;
    int m_anchoBloque = 0;
    Modo m_modo = Modo::plana;
    KorvanThemeData m_tema;
    ReportesColoresEstado m_colores;
    // Layouts by service id and width; only rows that were painted or measured.
    mutable QHash<qint64, std::pair<int, ReportesFilaLayout>> m_layouts;
    QHash<qint64, Animacion> m_animaciones;
    std::unique_ptr<OneShotTimer> m_tooltip;
    QPoint m_hoverPos;
    QString m_tooltipTexto;
    friend class ServiciosJerarquiaDelegate;
};
