#pragma once

#include <QList>
#include <QString>

#include <optional>

// The seven labour modalities, each in one family that decides how the
// worker is paid and declared: "plame" (payroll declared in PLAME), "rh"
// (fees receipts) or "locacion" (service lease).
struct ModalidadLaboral
{
    QString key;
    QString label;
    QString labelCorto;
    QString familia;
};

// The table in its fixed order.
const QList<ModalidadLaboral> &modalidadesLaborales();

// "planilla" when absent; trimmed and lower-cased; "rh", "locacion", else "plame".
QString familiaDeModalidad(const std::optional<QString> &modalidad);
bool esFamiliaPlame(const std::optional<QString> &modalidad);
bool esFamiliaRh(const std::optional<QString> &modalidad);
bool esFamiliaLocacion(const std::optional<QString> &modalidad);
// The name of the base-amount field by family.
QString labelMontoBase(const std::optional<QString> &modalidad);
// The long label; a text outside the table comes back normalised; "" gives the planilla label.
QString labelModalidadLaboral(const QString &modalidad);
// The short label; absent counts as "planilla".
QString labelModalidadLaboralCorto(const std::optional<QString> &modalidad);
