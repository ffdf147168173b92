#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QList>
#include <QString>

#include <optional>

// A quoted line as the editor sends it.
struct CotizacionFormularioLinea
{
    QString codigo;      // trimmed, possibly empty
    QString descripcion; // trimmed
    QString unidad;
    Decimal cantidad = Decimal::fromInteger(1);
    // The value without IGV: the typed price, or on a line typed with IGV that
    // price over the IGV factor (`divisorIgv`), which the service takes unrounded.
    Decimal precio;
    std::optional<Decimal> divisorIgv;
    QString tipAfeIgv = QStringLiteral("10");
    Decimal porcentajeIgv = Decimal::fromInteger(18);

    OrderedJsonValue valorUnitario() const;
    double valorUnitarioNumero() const;
    // The line as a row of CotizacionFormulario::toJson.
    OrderedJsonObject toJson() const;
};

struct CotizacionFormularioCliente
{
    QString tipoDocumento = QStringLiteral("6");
    QString numeroDocumento;
    QString razonSocial;
    std::optional<QString> direccion;
    std::optional<QString> email;
    std::optional<QString> telefono;
};

// The single instalment a credit quote carries.
struct CotizacionFormularioCuota
{
    QString moneda;
    Decimal monto;
    QString fechaPago; // "yyyy-MM-dd"
};

// The quote editor's values as saved: texts trimmed, blanks left out, hidden
// optional texts absent. The quotes client writes the upstream body from it.
struct CotizacionFormulario
{
    // A new quote only.
    std::optional<qint64> companyId;
    std::optional<qint64> branchId;
    std::optional<QString> tipoOperacion;

    QString serie;
    QString fechaEmision;
    qint64 diasValidez = 15;
    QString moneda = QStringLiteral("PEN");
    QString formaPago = QStringLiteral("Contado");
    std::optional<CotizacionFormularioCuota> cuota;
    CotizacionFormularioCliente cliente;
    std::optional<QString> contactoNombre;
    std::optional<QString> contactoTelefono;
    std::optional<QString> contactoEmail;
    // Described lines only.
    QList<CotizacionFormularioLinea> detalles;
    std::optional<QString> condiciones;
    std::optional<QString> notas;
    std::optional<QString> observaciones;

    // The values as a form map, keys in the editor's order; the map form
    // of mapCotizacionBodyToQuotationApi reads the same upstream body from it.
    OrderedJsonObject toJson() const;
};
