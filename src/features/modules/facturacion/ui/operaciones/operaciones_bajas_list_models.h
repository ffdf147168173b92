#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <functional>

// The voids communications (RA and voiding RC) shown, for the table and the
// cards alike, kept by kind and id.
class OperacionesBajasListModel : public RecordSnapshotListModel<OperacionAnulacionItem>
{
public:
    enum Column { Abrir, Identificador, Referencia, Tipo, Docs, Estado, Codigo, Observacion, TableColumns, Card = TableColumns };
    // The SUNAT state ("pendiente" when none), for the state cells and cards.
    static constexpr int EstadoRole = Qt::UserRole + 40;
    // "baja-com-", the id, "-" and the title.
    static constexpr int ClaveRole = Qt::UserRole + 41;

    // The boxes of the table's columns, in order.
    static const QList<int> &cajas();

    explicit OperacionesBajasListModel(QWidget *context, QObject *parent = nullptr);

    void setItems(QList<OperacionAnulacionItem> items) { setRecords(std::move(items)); }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return data(index(row, column), Qt::DisplayRole).toString(); }

    static QString estado(const OperacionAnulacionItem &item);
    static QString fecha(const OperacionAnulacionItem &item);
    static qint64 cantidad(const OperacionAnulacionItem &item);
    static std::optional<QString> codigoSunat(const OperacionAnulacionItem &item);
    static std::optional<QString> descripcionSunat(const OperacionAnulacionItem &item);
    static std::optional<qint64> id(const OperacionAnulacionItem &item);

protected:
    QVariant cellData(const OperacionAnulacionItem &item, int column, int role) const override;

private:
    QVariant cardData(const OperacionAnulacionItem &item, int role) const;

    QPointer<QWidget> m_context;
};

// The voucher rows of the voids tab, for the table and the cards alike, kept
// by voucher key. Whether a row can be continued is asked once per row when
// the rows are set, so painting never runs the pending-RA search.
class OperacionesBajasComprobantesModel : public RecordSnapshotListModel<OperacionesBajaComprobante>
{
public:
    enum Column { Abrir, Numero, Tipo, Cliente, Emision, Total, Estado, Elegibilidad, TableColumns, Card = TableColumns };
    static constexpr int EstadoRole = Qt::UserRole + 40;
    // "baja-cpe-" and the voucher key.
    static constexpr int ClaveRole = Qt::UserRole + 41;
    // Whether tapping the row does something.
    static constexpr int PuedeContinuarRole = Qt::UserRole + 42;

    static const QList<int> &cajas();

    using PuedeContinuar = std::function<bool(const OperacionesBajaComprobante &)>;
    explicit OperacionesBajasComprobantesModel(QWidget *context, QObject *parent = nullptr);

    void setFilas(QList<OperacionesBajaComprobante> filas, const PuedeContinuar &puedeContinuar);
    bool puedeContinuar(int row) const;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return data(index(row, column), Qt::DisplayRole).toString(); }

    // The client as the table shows it: commercial name, business name,
    // document number, else "—".
    static QString clienteTabla(const SunatDocumento &documento);
    // The leading icon of a card by document type.
    static QString iconoTipo(const std::optional<FactDocumentType> &tipo);
    // Whether a card shows the row's reason: not eligible, no void caption,
    // neither being voided nor voided, and a reason to show.
    static bool mostrarMotivoNoElegible(const OperacionesBajaComprobante &fila);

protected:
    QVariant cellData(const OperacionesBajaComprobante &fila, int column, int role) const override;

private:
    QVariant cardData(const OperacionesBajaComprobante &fila, int role) const;

    QPointer<QWidget> m_context;
    QSet<qint64> m_continuables;
};


