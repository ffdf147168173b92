#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the service proposes for a queued document.
class ReenvioAccion
{
public:
    enum Value { reenviar, corregir };

    constexpr ReenvioAccion(Value value = reenviar) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // "corregir" or "reenviar" (trimmed, any case); none for anything else.
    static std::optional<ReenvioAccion> fromApi(const std::optional<QString> &texto);
    // "ReenvioAccion.reenviar" / "ReenvioAccion.corregir".
    QString toString() const;

private:
    Value m_value;
};

// The digest of the resend queue; the zero digest wherever none is known.
struct ReenvioColaResumen
{
    qint64 total = 0;
    qint64 aceptados = 0;
    qint64 rechazados = 0;
    qint64 aceptadosConObservacion = 0;
    qint64 totalAccionables = 0;
    std::optional<QString> mensaje;

    static ReenvioColaResumen fromJson(const QJsonObject &json);
    // The service's words for an empty queue, else the fixed text.
    QString cuerpoVacio() const;

    friend bool operator==(const ReenvioColaResumen &, const ReenvioColaResumen &) = default;
};

// One document waiting for a resend or a correction.
struct OperacionReenvioPendiente
{
    std::optional<qint64> id;
    QString tipoCodigo;
    std::optional<QString> tipoRecurso;
    QString numeroCompleto = QStringLiteral("—");
    QString cliente = QStringLiteral("—");
    QString fechaEmision = QStringLiteral("—");
    QString sunatStatus = QStringLiteral("Pendiente");
    std::optional<QString> sunatDescripcion;
    std::optional<QString> sunatCode;
    std::optional<Decimal> total; // > 0 when set
    std::optional<QString> moneda;
    std::optional<QString> documentoModificadoRef;
    ReenvioAccion accion;

    static OperacionReenvioPendiente fromJson(const QJsonObject &json);
    // "F", "B", "NC", … of the type code; the code itself when it names no
    // type, "—" when it is empty.
    QString tipoLabel() const;
    // For the paging routine: the id, 0 when none.
    qint64 recordId() const { return id.value_or(0); }

    friend bool operator==(const OperacionReenvioPendiente &, const OperacionReenvioPendiente &) = default;
};

// One page of the queue as the client reads it.
struct ReenvioPendientesRespuesta
{
    QList<QJsonObject> items;
    ReenvioColaResumen resumen;
    // The service's count of the whole queue; the page's rows when it gives none.
    qint64 total = 0;
    // The reply carried a count of its own.
    bool totalInformado = false;
};

// The queue as the resend service gives it.
struct ReenvioColaPagina
{
    QList<OperacionReenvioPendiente> items;
    ReenvioColaResumen resumen;
    qint64 total = 0;
};
