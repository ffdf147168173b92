#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One confirmed movement the service may return to draft.
struct MovimientoConfirmado
{
    QString modulo;
    qint64 id = 0;
    QString titulo;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> fecha;
    std::optional<QString> subtitulo;
    std::optional<QString> aviso;
    std::optional<QString> agrupa;
    std::optional<int> nGastos;

    static MovimientoConfirmado fromJson(const QJsonObject &row);

    // A service dossier whose confirmed recurring expenses go back together.
    bool esGrupoServicio() const;
    qint64 recordId() const { return id; }
};

namespace desconfirmacion {

// The amount with its currency: "S/ " for PEN, "$ " for USD, else the code
// and a blank; then "#,##0.00" with "," grouping and "." decimals, whatever
// the region settings say.
QString montoLabel(const MovimientoConfirmado &m);

// The question's title and text before returning the movement to draft.
QString tituloPregunta(const MovimientoConfirmado &m);
QString textoPregunta(const MovimientoConfirmado &m);
// The toast once it is back in draft.
QString textoExito(const MovimientoConfirmado &m);
// The detail column: subtitle and warning joined by " · ", or "—".
QString detalle(const MovimientoConfirmado &m);

// What the empty list names for a module and expense type.
QString textoVacio(const QString &modulo, const QString &tipoGasto);

} // namespace desconfirmacion
