#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/comprobantes/controllers/comprobantes_agrupacion.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"

#include <QList>
#include <QString>

#include <optional>

// One entry of the listing as the table and the cards show it, with the id
// the views keep it by across rebuilds. Besides the listed rows there is the
// filter bar (always the first entry; only the cards show it) and the
// headers of groups and payment sub-groups.
struct ComprobantesFila
{
    enum class Tipo { barra, dato, grupo };
    Tipo tipo = Tipo::dato;
    // The listed row; for a header, its group's first row.
    ComprobantesListadoItem item = ComprobantesListadoItem::deComprobante({});
    qint64 id = 0;

    // A row drawn inside a group, and whether it closes the group.
    bool hijo = false;
    bool ultimo = false;
    // Shown in the expediente column of a nested row ("Pago-7", "Sin pago").
    std::optional<QString> textoExpediente;
    // Held here so a tick repaints the ticked rows alone.
    bool marcada = false;

    // A header: its group key, expansion key and rows.
    QString clave;
    QString expansionKey;
    bool expandida = false;
    bool porExpediente = false;
    // A payment sub-group under an expediente (indented like a child).
    bool subgrupo = false;
    std::optional<QString> titulo;
    QList<ComprobantesListadoItem> filasGrupo;
    // Cards in two or three columns: the whole group is one entry, its open
    // sub-group headers and rows under its header.
    bool bloque = false;
    QList<ComprobantesFila> contenido;

    bool esDato() const { return tipo == Tipo::dato; }
    bool esGrupo() const { return tipo == Tipo::grupo; }
    bool operator==(const ComprobantesFila &o) const;
};

// The rows of the vouchers table and cards, in one list: the filter bar, then
// the listing flat or cut into groups with the rows of the expanded ones.
// Synced by row id, so the current row, the selection and the scroll stay
// over a reload, and a reload with nothing changed touches no row.
class ComprobantesFilasModel : public RecordSnapshotListModel<ComprobantesFila>
{
public:
    enum Columna {
        seleccion,
        expediente,
        fecha,
        area,
        tipo,
        ejecutora,
        proveedor,
        generica,
        especifica,
        numero,
        refGastos,
        refPagos,
        pagado,
        rendido,
        porRendir,
        adjunto,
        estado,
        columnas
    };
    // Which form the rows are cut for: the table always groups in mode 1,
    // the cards only where some payment has two rows.
    enum class Forma { tabla, tarjetas };

    explicit ComprobantesFilasModel(const ComprobantesListadoModel &listado, QObject *parent = nullptr);

    // The columns a state tab shows, in order.
    static QList<Columna> columnasDeEstado(int estadoKpi);
    static bool esNumerica(int columna) { return columna == pagado || columna == rendido || columna == porRendir; }

    // Builds the entries of `filas` for the form; the groups are cut once per listing.
    // `columnas`: the cards' columns for the window's width (1, 2 or 3); with
    // more than one, the groups are blocks side by side.
    void mostrar(const QList<ComprobantesListadoItem> &filas, Forma forma, int columnas = 1);
    Forma forma() const { return m_forma; }
    int columnasTarjetas() const { return m_columnas; }
    // The cards' columns for a window width: 1 below 800, 2 below 1100, else 3.
    static int columnasParaAncho(int anchoVentana) { return anchoVentana < 800 ? 1 : anchoVentana < 1100 ? 2 : 3; }
    // Whether the entries are grouped, and by expediente.
    bool agrupada() const { return m_agrupada; }
    bool porExpediente() const { return m_porExpediente; }
    // Listed rows shown (headers and the filter bar not counted).
    int filasDeDatos() const { return m_datos; }
    // The row of the first listed entry that holds `pred`, or -1.
    int filaDe(const std::function<bool(const ComprobantesListadoItem &)> &pred) const;
    const ComprobantesAgrupacion &agrupacion() const { return m_agrupacion; }

    // The id of each listed row, kept across reloads while its voucher,
    // line or expense is listed; `claves` gets the keys they come from.
    static QList<qint64> idsDeFilas(const QList<ComprobantesListadoItem> &items, QList<QString> *claves = nullptr);
    static qint64 idBarra();

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool muestraCheckbox(const ComprobantesListadoItem &item) const;
    // A listed row's tick box, asked when it is drawn.
    bool conCheckbox(const ComprobantesFila &f) const { return f.esDato() && muestraCheckbox(f.item); }
    bool marcada(const ComprobantesListadoItem &item) const;

    // The text of a cell, for a listed row or a header.
    QString texto(const ComprobantesFila &f, int columna) const;
    QString textoDato(const ComprobantesListadoItem &item, int columna, const std::optional<QString> &expediente = {}) const;
    QString textoGrupo(const ComprobantesFila &f, int columna) const;
    // Tooltips of a header's cells.
    QString ayudaGrupo(const ComprobantesFila &f, int columna) const;
    // Whether a row or a group has a document to open.
    bool tieneDocumento(const ComprobantesListadoItem &item) const;
    bool grupoTieneDocumentos(const QList<ComprobantesListadoItem> &filas) const;
    // The header card's texts.
    comprobantes_agrupacion::CabeceraGrupo cabecera(const ComprobantesFila &f) const;

    QString textoFecha(const ComprobantesListadoItem &item) const;
    QString textoProveedor(const ComprobantesListadoItem &item) const;
    QString textoEstado(const ComprobantesListadoItem &item) const;
    QString textoImporte(const ComprobantesListadoItem &item, int columna) const;
    QString textoEjecutora(const ComprobantesListadoItem &item) const;
    std::optional<qint64> idPagoReferencia(const ComprobantesListadoItem &item) const;

    const ComprobantesListadoModel &listado() const { return m_listado; }

protected:
    QVariant cellData(const ComprobantesFila &f, int column, int role) const override;

private:
    ComprobantesFila dato(const ComprobantesListadoItem &item, qint64 id, bool hijo, bool ultimo,
                          std::optional<QString> textoExpediente = std::nullopt) const;
    ComprobantesFila grupo(const ComprobantesListadoItem &primero, const QString &clave,
                           const QList<ComprobantesListadoItem> &filas, bool porExpediente,
                           const std::optional<QString> &expansionKey = std::nullopt,
                           const std::optional<QString> &titulo = std::nullopt) const;

    const ComprobantesListadoModel &m_listado;
    ComprobantesAgrupacion m_agrupacion;
    Forma m_forma = Forma::tabla;
    int m_columnas = 1;
    bool m_agrupada = false;
    bool m_porExpediente = false;
    int m_datos = 0;
};
