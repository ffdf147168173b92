#pragma once

#include "core/errors/app_exception.h"
#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One freight rate: the price agreed with a customer for one route and rate
// type, per unit of that type, in its currency.
struct Flete
{
    qint64 idFlete = 0;
    std::optional<qint64> idCliente;
    std::optional<QString> clienteRazonSocial;
    std::optional<qint64> idUbigeoOrigen;
    std::optional<qint64> idUbigeoDestino;
    std::optional<QString> origenDepartamento;
    std::optional<QString> origenProvincia;
    std::optional<QString> origenDistrito;
    std::optional<QString> destinoDepartamento;
    std::optional<QString> destinoProvincia;
    std::optional<QString> destinoDistrito;
    std::optional<QString> lugarOrigenDetalle;
    std::optional<QString> lugarDestinoDetalle;
    // Place texts the service may add; screens prefer them to the two above.
    std::optional<QString> origenLugar;
    std::optional<QString> destinoLugar;
    std::optional<QString> descripcionRuta;
    QString tipoTarifa = QStringLiteral("viaje");
    Decimal montoBase;
    QString moneda = QStringLiteral("PEN");
    bool esActivo = false;

    // Throws DecodeException for an id that is not an integer text or an
    // amount that is not a decimal number.
    static Flete fromJson(const QJsonObject &json);
    // What a paged list tells records apart by.
    qint64 recordId() const { return idFlete; }

    // The route's description, else "ORIGEN → DESTINO" with " - " between the
    // parts, else "Flete <id>".
    QString displayName() const;
    QString tipoTarifaDisplay() const;
    // "viaje Por viaje Viaje": the code, its label and its search word.
    QString tipoTarifaSearchText() const;
    // The rate's own customer name, else "Sin cliente asignado".
    QString clienteDisplay() const;
    // Every route and place text the rate holds, joined by one blank.
    QString routeSearchText() const;

    bool operator==(const Flete &) const = default;
};

namespace flete_tarifas {
// The five rate types the service accepts, in the order forms offer them.
const QStringList &codes();
bool isKnown(const QString &code);
// "Por viaje", …; an unknown code is shown as it is.
QString display(const QString &code);
// "Viaje", …; anything unknown searches as "Otro".
QString searchWord(const QString &code);
} // namespace flete_tarifas

// A create refused because an active rate already exists for the customer,
// route and rate type; it carries that rate's id.
class FleteDuplicadoException : public AppException
{
public:
    FleteDuplicadoException(QString message, qint64 idFleteExistente)
        : AppException(std::move(message))
        , m_idFleteExistente(idFleteExistente)
    {
    }
    qint64 idFleteExistente() const { return m_idFleteExistente; }

private:
    qint64 m_idFleteExistente;
};

// What a new rate is made of, as the controller sends it.
struct FleteNuevo
{
    std::optional<qint64> idCliente;
    std::optional<qint64> idUbigeoOrigen;
    std::optional<qint64> idUbigeoDestino;
    std::optional<QString> lugarOrigenDetalle;
    std::optional<QString> lugarDestinoDetalle;
    QString tipoTarifa;
    Decimal montoBase;
    QString moneda;
};
