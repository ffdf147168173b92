#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// One concept of the organisation's economic catalogue, as the service sent
// it: texts untrimmed (blanks included), only the area normalised.
struct Economico
{
    qint64 idEconomico = 0;
    std::optional<QString> transaccion;
    std::optional<QString> grupo;
    std::optional<QString> generica;
    std::optional<QString> especifica;
    // Always exactly "administrativo" or "operativo".
    QString ambito = QStringLiteral("operativo");
    bool esActivo = true;
    std::optional<QString> frecuencia;
    std::optional<double> montoProgramado;
    std::optional<QString> detalleAuxiliar;
    bool permitePagoCuentaDetracciones = false;

    // Throws DecodeException when `id_economico` is no integer.
    static Economico fromJson(const QJsonObject &json);
    // What a paged list tells records apart by.
    qint64 recordId() const { return idEconomico; }
    // Refuses a reply whose `id_economico` is written with a fraction (12.0),
    // which Qt's reader cannot tell from 12.
    static void checkReplyText(const QByteArray &reply);

    // Generic · specific, else the group, else the transaction, else "Económico <id>".
    QString displayName() const;
    // The same text as displayName(), for narrow layouts.
    QString displayNameNarrow() const;
    // Transaction › frequency › group › generic › specific, blanks left out; "—" when none.
    QString displayPath() const;

    bool operator==(const Economico &) const = default;
};

namespace economico_json {
// `id_economico`: an integer or a text holding one; absent or null is 0.
qint64 idEconomico(const QJsonObject &json);
// Active unless false, 0 or the texts false, 0, no, f (any case, blanks around).
bool activeFlag(const QJsonValue &value);
// True for true, a non-zero number or the texts true, 1, yes, si, sí.
bool yesFlag(const QJsonValue &value);
} // namespace economico_json
