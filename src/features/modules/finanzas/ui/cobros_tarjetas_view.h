#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/cobros/ui/tesoreria_list_card.h"
#include "features/modules/finanzas/cobros_listado.h"

#include <QFont>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

class CobrosVistaHost;
class QLabel;

// One entry of the collections card lists: a pending-service card, a
// collection card, a compact group header or one of its collections, a row
// of the Por servicio grid, the toolbar block on top or the free space at
// the end. What the screen decides of an entry is taken when it is made, so
// an entry that did not change compares equal and is left alone.
struct CobrosTarjetaFila
{
    enum class Tipo { encabezado, pendiente, cobro, cabeceraGrupo, hijoGrupo, grillaGrupos, pie };
    struct EstadoHijo
    {
        bool confirmable = false;
        bool seleccionado = false;
        bool operator==(const EstadoHijo &) const = default;
    };

    Tipo tipo = Tipo::pendiente;
    QString clave;
    CobrosListadoItem item;
    // A compact header's group, or the grid row's groups.
    QList<CobrosGrupoExpediente> grupos;
    // Per group of a grid row, per child.
    QList<QList<EstadoHijo>> hijos;
    int columnas = 1;
    bool expandido = false;
    bool ultimo = false;
    bool seleccionado = false;
    bool paraCobro = false;
    bool paraConfirmar = false;
    bool desactivadoPagoTotal = false;

    bool operator==(const CobrosTarjetaFila &otra) const;
};

class CobrosTarjetasModel : public RecordSnapshotListModel<CobrosTarjetaFila>
{
public:
    explicit CobrosTarjetasModel(QObject *parent = nullptr);
    void setFilas(QList<CobrosTarjetaFila> filas);
    const CobrosTarjetaFila &fila(int row) const { return recordAt(row); }

protected:
    QVariant cellData(const CobrosTarjetaFila &fila, int column, int role) const override;

private:
    QHash<QString, qint64> m_ids;
    qint64 m_siguienteId = 1;
};

// Paints every entry from its row: cards, chips, avatars, amounts, the
// group connector and the voucher thumbnails. No widget per entry.
class CobrosTarjetasDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // A part of an entry that reacts to a tap, with its tooltip.
    struct Parte
    {
        enum Tipo { tarjeta, avatar, casilla, chevron, cabecera, miniatura, filaHijo, chip } tipo;
        QRectF rect;
        // The group of a grid row, and the child within it (-1 for the group itself).
        int grupo = -1;
        int hijo = -1;
        QString tooltip;
    };

    CobrosTarjetasDelegate(QListView *view, CobrosVistaHost *host);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The parts of an entry drawn in `row`, the innermost last.
    QList<Parte> partes(const QRect &row, const CobrosTarjetaFila &fila) const;
    int altura(const CobrosTarjetaFila &fila, int ancho) const;
    // The label of a pending card's amounts line at that text width ("Pendiente" or "Pend.").
    QString etiquetaPendiente(const CobrosListadoItem &item, double ancho) const;
    void olvidarMedidas() { m_medidas.reset(); m_alturas.clear(); }
    // The entry under the pointer gets the card's hover ink.
    void setFilaActiva(int fila) { m_filaActiva = fila; }
    int filaActiva() const { return m_filaActiva; }

private:
    struct Medidas
    {
        qint64 clave = -1;
        bool dark = false;
        QColor onSurface, onSurfaceVariant, primary, outline, outlineVariant, pendiente, montoColor;
        QFont titulo, sub, subFuerte, meta, metaFuerte, chip, tituloChico, etiquetaFuerte, contador;
        int hTitulo = 0, hSub = 0, hMeta = 0, hTituloChico = 0;
    };
    const Medidas &medidas() const;

    // Each lays one card out from `card`'s top: it paints when given a
    // painter, collects its parts when given a list, and returns its height;
    // the size, the painting and the hit test share it.
    struct Opciones
    {
        std::optional<QString> titulo;
        bool ocultarContexto = false;
    };
    double trazarPendiente(QPainter *p, const QRectF &card, const CobrosTarjetaFila &fila, QList<Parte> *partes) const;
    double trazarCobro(QPainter *p, const QRectF &card, const CobrosTarjetaFila &fila, const Opciones &opciones,
                       QList<Parte> *partes) const;
    double trazarCabecera(QPainter *p, const QRectF &card, const CobrosTarjetaFila &fila, QList<Parte> *partes) const;
    double trazarGrupo(QPainter *p, const QRectF &card, const CobrosGrupoExpediente &grupo,
                       const QList<CobrosTarjetaFila::EstadoHijo> &hijos, int indice, QList<Parte> *partes) const;
    double trazarChips(QPainter *p, const QRectF &linea, const QList<TesoreriaChipAspecto> &chips,
                       QList<Parte> *partes) const;
    // Lays the entry out in `row`: its height, and with a painter or a list, its look or parts.
    double trazar(QPainter *p, const QRect &row, const CobrosTarjetaFila &fila, QList<Parte> *partes) const;

    QPointer<QListView> m_view;
    CobrosVistaHost *m_host;
    mutable std::optional<Medidas> m_medidas;
    // By entry id: the entry as measured, at which width, and its height. A
    // list without uniform sizes asks every entry's size on any change; an
    // entry equal to the one measured keeps its height.
    struct Altura
    {
        int ancho = 0;
        int alto = 0;
        CobrosTarjetaFila fila;
    };
    mutable QHash<qint64, Altura> m_alturas;
    int m_filaActiva = -1;
};

// The narrow card lists and the Por servicio grid of the collections
// listing: Por cobrar cards, the flat Cobrado list with its compact groups,
// and the group cards (1 column below 800 px, 2 from 800, 3 from 1100).
// Taps go to the host; vouchers open in the documents dialog.
class CobrosTarjetasView : public QListView
{
    Q_OBJECT
public:
    enum class Forma { porCobrar, cobradoPlano, porServicio };
    static constexpr int espacioFinal = 80;
    static int columnasGrilla(int ancho);

    explicit CobrosTarjetasView(CobrosVistaHost *host, QWidget *parent = nullptr);

    // The toolbar block shown as the list's first entry (none: no entry).
    void setEncabezado(QWidget *encabezado);
    void setPorCobrar(QList<CobrosListadoItem> items);
    void setCobradoPlano(QList<CobrosGrupoExpediente> grupos);
    void setPorServicio(QList<CobrosGrupoExpediente> grupos);
    // The selection or the expanded groups changed: the entries are made again.
    void reconstruir();
    // Pull-to-refresh: the Por servicio layout forgets its thumbnails first.
    void refrescarPorUsuario();

    Forma forma() const { return m_forma; }
    CobrosTarjetasModel *modelo() const { return m_model; }
    CobrosTarjetasDelegate *delegado() const { return m_delegate; }
    QLabel *vacio() const { return m_vacio; }
    // Where a part of an entry stands in the viewport.
    std::optional<QRectF> parteEn(int fila, CobrosTarjetasDelegate::Parte::Tipo tipo, int grupo = -1,
                                  int hijo = -1) const;
    // Runs the tap of a part (as a click on it does).
    void pulsar(int fila, const CobrosTarjetasDelegate::Parte &parte);
    // How far a compact header's arrow has turned: 0 collapsed, 1 expanded (220 ms between).
    double giro(const QString &clave, bool expandido) const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<CobrosTarjetaFila> filas() const;
    CobrosTarjetaFila filaItem(CobrosTarjetaFila::Tipo tipo, const CobrosListadoItem &item) const;
    void colocarEncabezado();
    void pedirMiniaturas();

    CobrosVistaHost *m_host;
    Forma m_forma = Forma::porCobrar;
    QList<CobrosListadoItem> m_items;
    QList<CobrosGrupoExpediente> m_grupos;
    QPointer<QWidget> m_encabezado;
    // The entry's own widget holding the toolbar block: the list deletes it
    // with its entry, never the block.
    QPointer<QWidget> m_soporte;
    CobrosTarjetasModel *m_model;
    CobrosTarjetasDelegate *m_delegate;
    QLabel *m_vacio;
    int m_columnas = 1;
    QHash<QString, double> m_giros;
};
