#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/pagos/domain/pagos_claves_expandidas.h"
#include "features/modules/pagos/domain/pagos_compacta.h"

#include "theme/korvan_theme_data.h"

#include <QFont>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// One row of the compact list: a slot of the index, or the progress row that
// ends the list while a dossier's detail is computed.
struct PagosCompactaFila
{
    // The rows of the paid list grouped by payment: a payment's header, or
    // one of its lines under it.
    enum class Pagada { no, cabecera, hijo };

    PagosCompactaSlot slot;
    QString clave;
    bool pendiente = false;
    Pagada pagada = Pagada::no;
    PagosGrupoPagoListado grupo;
    bool operator==(const PagosCompactaFila &) const = default;
};

// What the rows read of the screen: the lists, the listing state, the
// expansion sets and the selection rules. The screen fills the callbacks;
// without them a line is not selectable and taps open nothing.
struct PagosCompactaContexto
{
    std::shared_ptr<const PagosCtrlLookup> ctrl;
    PagosListadoVista vista = PagosListadoVista::porPagar;
    bool pagadosPorOperacion = false;
    QPointer<PagosClavesExpandidas> expandidos;
    QPointer<PagosClavesExpandidas> colapsados;
    // The paid list's expanded payment groups.
    QPointer<PagosClavesExpandidas> gruposPagado;
    std::function<bool(const GastoPendiente &, const Pago *)> permiteSeleccion;
    std::function<bool(const GastoPendiente &)> estaSeleccionada;
    std::function<void(const GastoPendiente &, bool)> alternarSeleccion;
    std::function<bool(const GastoPendiente &, const Pago *)> esSoloLectura;
    std::function<void(const GastoPendiente &, const Pago *)> abrirSoloLectura;
    std::function<void(const GastoPendiente &)> verVoucher;
    std::function<void(const QList<GastoPendiente> &)> abrirVouchersGrupo;
};

// The rows of the compact list, kept in step by their row keys.
class PagosCompactaListModel : public RecordSnapshotListModel<PagosCompactaFila>
{
public:
    explicit PagosCompactaListModel(QObject *parent = nullptr);

    // The slots (keys read from the collapsed set), then the progress row when pending.
    void setIndice(const PagosCompactaScrollIndex &indice, const QSet<QString> &colapsados, bool pendiente);
    // The paid list: each payment's header and, expanded, its lines; lines
    // without payment as top-level cards.
    void setGruposPagado(const QList<PagosGrupoPagoListado> &grupos, const QSet<QString> &expandidos);
    // The flat list: every expense a top-level card, in the order given.
    void setPlano(const QList<GastoPendiente> &gastos);
    const PagosCompactaFila &fila(int row) const { return recordAt(row); }

protected:
    QVariant cellData(const PagosCompactaFila &fila, int column, int role) const override;
};

// Paints the compact list's rows from their slots: dossier headers, payment
// subgroups (header alone, or with their lines), expense cards and the tree
// connectors. No widget per row.
class PagosCompactaDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // A part of a row that reacts to a tap.
    struct Parte
    {
        enum Tipo { cabeceraExpediente, cabeceraPago, cabeceraPagado, tarjeta, avatar, check } tipo;
        QRectF rect;
        int linea = -1; // the line of an expanded subgroup; -1 for the row's own expense
    };

    PagosCompactaDelegate(QWidget *context, const PagosCompactaContexto *ctx, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The tooltip of the part under `pos`, empty elsewhere.
    QString tooltipEn(const QRect &row, const PagosCompactaFila &fila, const QPointF &pos) const;

    // The parts under a row drawn in `row`, the innermost last.
    QList<Parte> partes(const QRect &row, const PagosCompactaFila &fila) const;
    // The progress row's turn: the list moves it while a detail is computed.
    void setGiro(int grados) { m_giro = grados; }
    // The theme changed: the text heights are measured again.
    void olvidarMedidas() { m_medidas.reset(); }

private:
    struct Medidas
    {
        int titulo = 0;
        int tituloCompacto = 0;
        int sub = 0;
        int meta = 0;
        int grande = 0;
        KorvanThemeData theme;
        QColor pendiente;
        QFont fCabecera, fMonto, fTitulo, fTituloCompacto, fGrande, fSub, fSubFuerte, fMeta, fMetaFuerte;
    };
    const Medidas &medidas() const;
    int alturaTarjeta(const GastoPendiente &g) const;
    int alturaCabecera() const;
    bool subgrupoExpandido(const PagosCompactaSlot &slot) const;
    const Pago *operacionDe(const GastoPendiente &g) const;
    void pintarTarjeta(QPainter *p, const QRectF &area, const GastoPendiente &g, bool hijo,
                       const std::optional<QString> &expedienteHijo,
                       const std::optional<QString> &tituloOverride = std::nullopt) const;
    void pintarCabecera(QPainter *p, const QRectF &card, const QString &icono, const std::optional<QColor> &anillo,
                        const QString &titulo, int cuenta, const QString &subtitulo, const QString &monto,
                        bool expandido) const;
    QRectF tarjetaEn(const QRect &row, const PagosCompactaSlot &slot, QList<QRectF> *lineas) const;
    QRectF tarjetaPagadaEn(const QRect &row, const PagosCompactaFila &fila) const;
    void pintarPagada(QPainter *p, const QRectF &row, const PagosCompactaFila &fila) const;

    QPointer<QWidget> m_context;
    const PagosCompactaContexto *m_ctx;
    int m_giro = 0;
    mutable std::optional<Medidas> m_medidas;
};

// The listing's empty result: a filter-off icon in a tinted circle, the
// state's title and its explanation.
class PagosSinResultadosView : public QWidget
{
    Q_OBJECT
public:
    explicit PagosSinResultadosView(QWidget *parent = nullptr);
    void setVista(PagosListadoVista vista);
    QString titulo() const;
    QString mensaje() const;

private:
    class QLabel *m_icono;
    class QLabel *m_titulo;
    class QLabel *m_mensaje;
};

// The compact grouped list of the payables listing: dossier headers, their
// payment subgroups and loose expenses from one flat slot index, the details
// computed one dossier per turn of the event loop.
class PagosCompactaListaAgrupada : public QListView
{
    Q_OBJECT
public:
    explicit PagosCompactaListaAgrupada(PagosListadoCaches *caches, QWidget *parent = nullptr);
    ~PagosCompactaListaAgrupada() override;

    // The screen's inputs; synchronises when the filtered list's fingerprint moved.
    void setDatos(PagosCompactaContexto contexto, QList<GastoPendiente> gastos, bool vistaAgrupada);
    // The paid list grouped by payment, or the flat list, of the filtered expenses.
    void setDatosForma(PagosCompactaContexto contexto, QList<GastoPendiente> gastos, PagosFormaCompacta forma);
    PagosFormaCompacta forma() const { return m_forma; }
    // Pull-to-refresh (F5): awaited, then the groups and index again.
    void setOnRefresh(std::function<QCoro::Task<void>()> onRefresh) { m_onRefresh = std::move(onRefresh); }

    const PagosCompactaScrollIndex &indice() const { return m_indice; }
    const std::optional<QString> &expedienteCalculando() const { return m_calculando; }
    PagosCompactaListModel *modelo() const { return m_model; }
    PagosCompactaDelegate *delegado() const { return m_delegate; }
    const QList<PagosGrupoExpediente> &grupos() const { return m_grupos; }

    // The row key of each row, in order.
    QStringList clavesFilas() const;
    // Where a part of a row stands in the viewport, if the row has it.
    std::optional<QRectF> parteEn(int fila, PagosCompactaDelegate::Parte::Tipo tipo, int linea = -1) const;
    QCoro::Task<void> refrescar();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void sincronizarGruposYIndice();
    void onExpandidoChanged();
    void reconstruirIndice();
    void reconstruirForma();
    QCoro::Task<void> calcularDetalleExpedientes(QStringList claves);
    QSet<QString> expandidosActuales() const;
    QSet<QString> colapsadosActuales() const;

    PagosListadoCaches *m_caches;
    PagosCompactaContexto m_ctx;
    QList<GastoPendiente> m_gastos;
    bool m_vistaAgrupada = true;
    PagosFormaCompacta m_forma = PagosFormaCompacta::agrupada;
    QMetaObject::Connection m_gruposPagadoConexion;
    PagosCompactaListModel *m_model;
    PagosCompactaDelegate *m_delegate;
    QTimer *m_giro;
    int m_grados = 0;
    std::function<QCoro::Task<void>()> m_onRefresh;

    PagosCompactaScrollIndex m_indice;
    std::optional<quint64> m_fingerprint;
    QList<PagosGrupoExpediente> m_grupos;
    QHash<QString, QList<PagosCompactaSlot>> m_detalle;
    QSet<QString> m_expandidosConocidos;
    std::optional<QString> m_calculando;
    // Bumped by each synchronisation; computations of an older one stop.
    quint64 m_generacion = 0;
    int m_computos = 0;
    QMetaObject::Connection m_expandidosConexion;
    QMetaObject::Connection m_colapsadosConexion;
};
