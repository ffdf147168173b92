#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the deposit data sheet shows for one detraction, read from the
// service's map: every value as the service sends it (codes never remapped).
namespace detraccion_deposito {

// The label without its leading code and dash ("1001 - Servicio" → "Servicio");
// with no code, without leading digits and a dash. None when nothing is left.
std::optional<QString> textoSinCodigo(const QString &label, const QString &code);

struct CodigoYTexto
{
    std::optional<QString> codigo;
    std::optional<QString> texto;
};
// A "code - description" label split in two; the code parameter fills in
// when the label carries none.
CodigoYTexto partirCodigoYTexto(const QString &label, const QString &code);

// The correlative of a document number (after its last "-") as the 8 digits
// a deposit form takes: left-padded with zeros, or its last 8.
std::optional<QString> numeroComprobante8(const QString &numero);

// The key's value as trimmed text; "" when missing or null.
QString texto(const QJsonObject &datos, const QString &key);
// "monto_deposito" formatted in soles; 0 when missing or unreadable.
QString montoDepositoTexto(const QJsonObject &datos);

struct FilaDato
{
    QString label;
    QString value;
    std::optional<QString> code;
    bool copiable = false;
    bool emphasised = false;

    bool visible() const;
    // The value, or the code when the value is empty.
    QString textoACopiar() const;
};

struct GrupoDatos
{
    QString icon;
    QString title;
    QList<FilaDato> filas;
};

// The four groups of the sheet, each with every row (visible or not) in order.
QList<GrupoDatos> gruposDeposito(const QJsonObject &datos);

} // namespace detraccion_deposito
