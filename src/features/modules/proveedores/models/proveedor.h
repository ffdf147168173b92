#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One supplier. Texts are kept as the service sent them (never trimmed).
struct Proveedor
{
    qint64 idProveedor = 0;
    QString rucProveedor;
    std::optional<QString> razonSocial;
    std::optional<QString> nombreComercial;
    std::optional<QString> direccion;
    std::optional<QString> telefono;
    std::optional<QString> email;
    bool esActivo = false;
    // Known only from the purchase book: no record in the register. Never sent.
    bool esSinteticoLibro = false;

    // Throws DecodeException when `id_proveedor` is a text that is not an integer.
    static Proveedor fromJson(const QJsonObject &json);
    // What a paged list tells records apart by.
    qint64 recordId() const { return idProveedor; }
    // A register supplier the service proposes (id 1 or more).
    static Proveedor desdeCandidatoResuelto(qint64 idProveedor, const QString &ruc, const QString &nombre);
    // A purchase-book supplier: its id is the RUC's synthetic id.
    static Proveedor desdeLibroSoloRuc(const QString &ruc, const QString &nombre);
    // Always negative, so never a register id; the same RUC gives the same id.
    static qint64 idSinteticoLibro(const QString &trimmedRuc);

    // Razón social, else nombre comercial, else "Proveedor del libro" for a
    // purchase-book supplier, else "Proveedor <id>".
    QString displayName() const;
    // The same supplier for a picker: id, RUC and purchase-book flag all equal.
    bool denotesSameAs(const Proveedor &other) const;

    bool operator==(const Proveedor &) const = default;
};

// The values a create or update sends, in the service's key order.
struct ProveedorInput
{
    QString ruc;
    std::optional<QString> razonSocial;
    std::optional<QString> nombreComercial;
    std::optional<QString> direccion;
    std::optional<QString> telefono;
    std::optional<QString> email;
};

// A bank account to add to a supplier.
struct CuentaProveedorInput
{
    QString banco;
    QString tipoCuenta = QStringLiteral("corriente");
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> numeroCuenta;
    std::optional<QString> cci;

    bool operator==(const CuentaProveedorInput &) const = default;
};
