#pragma once

#include <QList>
#include <QString>

#include <optional>

// One of the four kinds of administrative income the user can register.
struct OpcionTipoIngresoAdministrativo
{
    QString id;
    // Shown on two lines.
    QString etiquetaLinea1;
    QString etiquetaLinea2;
    // A rounded Material icon name.
    QString icono;
    QString conceptoFinanciero;
    QString subtipoFinanciero;

    QString etiqueta() const { return etiquetaLinea1 + QLatin1Char('\n') + etiquetaLinea2; }

    bool operator==(const OpcionTipoIngresoAdministrativo &) const = default;
};

// The labels of stored administrative-income concept and subtype codes.
namespace ConceptoFinancieroAdministrativo {

// The four options, in the order the form shows them.
const QList<OpcionTipoIngresoAdministrativo> &opciones();
std::optional<OpcionTipoIngresoAdministrativo> opcionPorId(const QString &id);
// The label of a stored concept and subtype; "—" when both are missing.
QString labelForDisplay(const std::optional<QString> &concepto, const std::optional<QString> &subtipo);
std::optional<OpcionTipoIngresoAdministrativo> opcionPorConceptoYSubtipo(const std::optional<QString> &concepto,
                                                                         const std::optional<QString> &subtipo);
// labelForDisplay(origen, subtipo) for a financial origin; "—" otherwise.
QString etiquetaSubtipoEnTabla(const std::optional<QString> &origen, const std::optional<QString> &subtipo);

} // namespace ConceptoFinancieroAdministrativo
