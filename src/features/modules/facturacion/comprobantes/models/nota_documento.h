#pragma once

#include "core/api/ordered_json.h"
#include "core/errors/app_exception.h"
#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/documento_item.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A note that cannot be built; nothing was sent.
class NotaDocumentoInvalidaException : public AppException
{
public:
    using AppException::AppException;
};

// One line of a credit or debit note.
struct NotaItemDraft
{
    QString codigo;
    QString descripcion;
    QString unidad;
    Decimal cantidad;
    // Kept to put `cantidad` back.
    Decimal cantidadOriginal;
    // With IGV when tipAfeIgv is "10".
    Decimal precioUnitario;
    QString tipAfeIgv;
    bool incluido = true;
    Decimal montoAjuste;

    // The origin line: quantity 1 when it has none, and a price taken from
    // the total over the quantity, else the value plus IGV, when it has none.
    static NotaItemDraft fromDocumentoItem(const DocumentoItem &item);

    struct Cambios
    {
        std::optional<Decimal> cantidad;
        std::optional<QString> descripcion;
        std::optional<bool> incluido;
        std::optional<Decimal> montoAjuste;
    };
    NotaItemDraft copyWith(const Cambios &cambios) const;

    // Price × quantity, without IGV for a taxed line.
    Decimal subtotalLinea() const;
    OrderedJsonObject toApiPayload() const;

    friend bool operator==(const NotaItemDraft &, const NotaItemDraft &) = default;
};

struct NotaDocumentoPayload
{
    // The note's request body, keys in the service's order. Fails with
    // NotaDocumentoInvalidaException when no line is kept, the series has not
    // 4 characters or the motive is blank, checked in that order.
    static OrderedJsonObject build(const QString &codigoMotivo, const QString &descripcionMotivo,
                                   const QString &fechaEmision, const QList<NotaItemDraft> &lineas,
                                   const std::optional<QString> &observacion, const SunatDocumento &origen,
                                   const QString &serie);
};

// A SUNAT motive of a credit (catalogue 09) or debit (catalogue 10) note.
struct NotaMotivoCatalogo
{
    QString codigo;
    QString descripcion;

    static NotaMotivoCatalogo fromJson(const QJsonObject &json);
    // The built-in lists, used whenever the service's cannot be read.
    static QList<NotaMotivoCatalogo> motivosCredito();
    static QList<NotaMotivoCatalogo> motivosDebito();

    friend bool operator==(const NotaMotivoCatalogo &, const NotaMotivoCatalogo &) = default;
};
