#pragma once

#include "theme/material_icon_cache.h"

#include "features/general/record_list_model.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/ui/shared/facturacion_comprobante_columnas.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QWidget>

// The issued documents shown, for the table and the cards alike: rows are
// kept by document id, so the 4 s refresh of rows in transit touches only
// the rows whose document changed and the current row stays where it is.
class EmitidosListModel : public RecordSnapshotListModel<SunatDocumento>, public FacturacionComprobanteColumnas
{
public:
    enum Column {
        Detraccion = Propias,
        Total,
        Estado,
        Pdf,
        Xml,
        TableColumns,
        Card = TableColumns,
    };
    // The raw SUNAT state (Estado column and cards).
    static constexpr int EstadoRole = Qt::UserRole + 40;
    // File cells: whether the file can be fetched, and whether it is being fetched.
    static constexpr int ArchivoDisponibleRole = Qt::UserRole + 41;
    static constexpr int ArchivoOcupadoRole = Qt::UserRole + 42;

    explicit EmitidosListModel(QWidget *context, QObject *parent = nullptr);

    void setDocumentos(QList<SunatDocumento> documentos) { setRecords(std::move(documentos)); }
    // The one file being fetched ("<id>-pdf", "<id>-xml"), or empty.
    void setArchivoOcupado(const QString &clave);
    const QString &archivoOcupado() const { return m_archivoOcupado; }
    static QString claveArchivo(qint64 id, const QString &formato);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }

protected:
    QVariant cellData(const SunatDocumento &d, int column, int role) const override;

private:
    QVariant cardData(const SunatDocumento &d, int role) const;
    QIcon markIcon(const QString &name, const QColor &color) const;
    bool conDetraccion(const SunatDocumento &d) const;

    QPointer<QWidget> m_context;
    QString m_archivoOcupado;
    MaterialIconCache m_icons;
};
