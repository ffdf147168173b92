#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/pagos/domain/pagos_compacta.h"
#include "features/modules/pagos/domain/pagos_tabla_celdas.h"
#include "features/modules/pagos/domain/pagos_tabla_filas.h"

#include "theme/korvan_color_scheme.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ModuleWideDataTableShell;
class PagosClavesExpandidas;
class QLabel;
class QTableView;

// The two colours of a hierarchy level: the row's fill and the bar before a child's dossier text.
struct PagosTablaJerarquiaPaleta
{
    QColor fondo;
    QColor acento;
};
PagosTablaJerarquiaPaleta paletaJerarquiaTablaPagos(const QWidget *context, PagosTablaNivel nivel);
// The fill of a row at `nivel` (none for a top group), tinted while hovered or pressed.
std::optional<QColor> colorFilaTablaJerarquia(const QWidget *context, std::optional<PagosTablaNivel> nivel, bool activa);
QColor colorTonoEstado(const QWidget *context, PagosTonoEstado tono);

// The rows of the payables wide table: one record per row, each column a
// cell the delegate paints from the roles below.
class PagosTablaModel : public RecordSnapshotListModel<PagosTablaFila>
{
public:
    enum Role {
        ColumnaRole = Qt::UserRole + 60,
        NivelRole,     // int, -1 without level
        TipoFilaRole,  // PagosTablaFila::Tipo as int
        TonoRole,      // PagosTonoEstado as int, status cells
        IconoRole,     // Material icon name of a status cell or chip
        ChipColorRole, // QColor of a chip cell
        LeadingRole,   // Leading
        ContadorRole,  // count pill, -1 none
        PesoRole,      // font weight
        LineasRole,    // most lines of text
        VoucherRole,   // PagosCeldaVoucher as int, -1 none
        SangriaRole,   // left inset of the first cell's content
    };
    enum class Leading { nada, casilla, casillaMarcada, colapsado, expandido, consulta };

    explicit PagosTablaModel(QList<PagosTablaColumnaDef> columnas, QObject *parent = nullptr);

    const QList<PagosTablaColumnaDef> &columnas() const { return m_columnas; }
    // What the cells read besides their row.
    void setContexto(std::shared_ptr<const PagosCtrlLookup> ctrl, PagosListadoVista vista, bool pagadosPorOperacion,
                     std::function<bool(const GastoPendiente &)> marcada);
    // The rows shown; a row keeps its id while its key does.
    void setFilas(QList<PagosTablaFila> filas);
    // The selection changed: the tick boxes are painted again.
    void marcasCambiadas();

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    struct Celda
    {
        QString texto;
        QString tooltip;
        int lineas = 1;
        int peso = 400;
        int contador = -1;
        int sangria = 0;
        std::optional<PagosCeldaEstado> estado;
        QString chipIcono;
        QColor chipColor;
        int voucher = -1;
        Leading leading = Leading::nada;
    };
    Celda celda(const PagosTablaFila &fila, PagosTablaColumna columna) const;

protected:
    QVariant cellData(const PagosTablaFila &fila, int column, int role) const override;

private:
    Celda celdaLinea(const PagosTablaFila &fila, PagosTablaColumna columna) const;
    Celda celdaGrupo(const PagosTablaFila &fila, PagosTablaColumna columna) const;

    QList<PagosTablaColumnaDef> m_columnas;
    std::shared_ptr<const PagosCtrlLookup> m_ctrl;
    PagosListadoVista m_vista = PagosListadoVista::porPagar;
    bool m_porOperacion = false;
    std::function<bool(const GastoPendiente &)> m_marcada;
    QHash<QString, qint64> m_ids;
    qint64 m_siguienteId = 1;
    mutable QHash<quint64, Celda> m_celdas;
};

// Paints every cell of the payables table: the row's level fill and hover
// tint, leading controls, the dossier cell with its bar or count pill,
// status cells, chips, the voucher mark and texts of up to two lines.
class PagosTablaDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PagosTablaDelegate(QTableView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void setFilaActiva(int fila) { m_filaActiva = fila; }

private:
    // The theme's colours and font as the cells use them, made again when the palette changes.
    struct Aspecto
    {
        qint64 clave = -1;
        KorvanColorScheme scheme;
        QFont cuerpo;
        // The body font at the weights the cells use (400, 600, 700), the
        // chips' and the count pill's: one font object each, so the painter
        // finds its font engine at once.
        std::array<QFont, 3> pesos;
        QFont chip;
        QFont contador;
        QColor filaActiva;
        QColor textoChip;
        std::array<QColor, 4> fondo;
        std::array<QColor, 4> fondoActivo;
        std::array<QColor, 4> acento;
        std::array<QColor, 5> tonos;
    };
    const Aspecto &aspecto(const QWidget *ctx) const;
    const QFont &fuente(int peso) const;
    // The lines a cell's text is cut into for its width, kept per cell while
    // its text, width and weight hold (measuring is most of a text's paint).
    struct Corte
    {
        QString texto;
        double ancho = -1;
        int peso = 0;
        int lineas = 1;
        bool unaLinea = true;
        QStringList partes;
    };
    const Corte &corte(const QModelIndex &index, const QString &texto, double ancho, int peso, int lineas) const;
    void dibujarTexto(QPainter *p, const QRectF &rect, const Corte &corte) const;

    QPointer<QTableView> m_view;
    int m_filaActiva = -1;
    mutable Aspecto m_aspecto;
    mutable QHash<quint64, Corte> m_cortes;
};

// The payables listing as one wide table: the rows of the listing state's
// layout, the expansion of dossiers, payment subgroups and paid groups, and
// the taps that tick, open read-only or open vouchers. The screen's F5
// (the record list base's) reloads; the table adds no shortcut of its own.
class PagosTablaView : public QWidget
{
    Q_OBJECT
public:
    // Fixed widths of the columns the layout leaves free.
    static int anchoColumna(const PagosTablaColumnaDef &c);
    static constexpr int altoFila = 56;
    // From this window width a fiscal voucher alone shows as a check circle.
    static constexpr int ventanaAnchaDesde = 800;

    explicit PagosTablaView(QWidget *parent = nullptr);

    // The three holders of the screen; the table follows them.
    void setExpansion(PagosClavesExpandidas *expedientes, PagosClavesExpandidas *subgruposColapsados,
                      PagosClavesExpandidas *pagadosExpandidos);
    // The filtered listing with what its rows read. `entrada`'s sets are taken from the holders.
    void setDatos(std::shared_ptr<const PagosCtrlLookup> ctrl, PagosTablaEntrada entrada, QList<GastoPendiente> lineas,
                  std::function<bool(const GastoPendiente &)> marcada);
    // The screen's listing caches, whose dossier splits the table shares (by
    // default the table keeps its own, emptied when the lookup changes).
    void setCaches(PagosListadoCaches *caches);
    // The empty-result view shown in place of an empty table.
    void setVistaSinResultados(QWidget *vista);
    void marcasCambiadas();

    QTableView *table() const { return m_table; }
    // The listing shown, as handed over.
    const QList<GastoPendiente> &lineas() const { return m_lineas; }
    PagosTablaModel *model() const { return m_model; }

signals:
    void seleccionPedida(const GastoPendiente &linea, bool marcar);
    void consultaPedida(const GastoPendiente &linea, const std::optional<Pago> &pago);
    // A group row's vouchers, all of them; a line's own voucher.
    void vouchersPedidos(const QList<GastoPendiente> &lineas);
    void voucherPedido(const GastoPendiente &linea);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reconstruir();
    void alPulsar(const QModelIndex &index);
    void usarModelo(PagosTablaModel *model);

    std::shared_ptr<const PagosCtrlLookup> m_ctrl;
    PagosTablaEntrada m_entrada;
    QList<GastoPendiente> m_lineas;
    // The flat order and dossier groups of m_lineas, kept while the screen hands over the same list.
    PagosTablaReuso m_reuso;
    PagosListadoCaches m_cachesPropias;
    std::function<bool(const GastoPendiente &)> m_marcada;
    QPointer<PagosClavesExpandidas> m_expedientes;
    QPointer<PagosClavesExpandidas> m_subgrupos;
    QPointer<PagosClavesExpandidas> m_pagados;
    PagosTablaModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    PagosTablaDelegate *m_delegate = nullptr;
    ModuleWideDataTableShell *m_shell = nullptr;
    QWidget *m_vacio = nullptr;
    QWidget *m_cajaVacio = nullptr;
    int m_filaActiva = -1;
};
