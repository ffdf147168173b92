#pragma once

#include "features/modules/planillas/models/planillas_modelos.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The payroll screens' own figures and texts as pure functions: the service
// computes every payroll amount; these only pick, sum and word them.
namespace planilla_reglas {

// "YYYYMM" to "YYYY-MM"; none for a text not six characters long.
std::optional<QString> periodoAMes(const QString &periodo);
// "YYYY-MM" to "YYYYMM" (the month padded); none unless the month is 1 to 12.
std::optional<QString> mesAPeriodo(const QString &mes);
// "Marzo 2025"; a text not six long unchanged; an unknown month keeps its two characters.
QString etiquetaPeriodo(const QString &periodo);

// A line's family: its `familia` trimmed and lower-cased when not blank,
// else the family of its modality.
QString familiaDeLinea(const MovimientoPlanilla &m);
// "RH / 4ta", "Locación", "PLAME".
QString etiquetaFamiliaCorta(const QString &familia);

// The amounts of one row of the movement table.
struct ValoresFila
{
    QString familia;
    Decimal base;
    Decimal adicionales;
    Decimal ingresos;
    Decimal descuentos;
    Decimal aporteTrabajador;
    Decimal neto;
    Decimal aporteEmpleador;
    Decimal costoTotal;
    // The family's columns; the others show "—".
    bool muestraAdicionales = false;
    bool muestraAporteTrabajador = false;
    bool muestraAporteEmpleador = false;
};
ValoresFila valoresFila(const MovimientoPlanilla &m);

// The lines by the family of their modality (plame, rh, then the rest),
// then by name in lower case, code by code.
QList<MovimientoPlanilla> ordenarLineas(QList<MovimientoPlanilla> lineas);
// The search narrowed by name or document (trimmed, any case); blank keeps all.
QList<MovimientoPlanilla> filtrarLineas(const QList<MovimientoPlanilla> &lineas, const QString &busqueda);

// The month's discounts: every line's `descuentos`, plus its worker
// contribution on plame lines.
Decimal descuentosDelMes(const QList<MovimientoPlanilla> &lineas);
// The summary's company cost when above 0, else income plus employer contributions.
Decimal costoLaboralTotal(const ResumenPeriodo &resumen);
// No run to show: no lines, or a summary of 0 workers.
bool liquidacionVacia(const std::optional<ResumenPeriodo> &resumen, const QList<MovimientoPlanilla> &lineas);

// The toast of a generation: the answer's `trabajadores_procesados` when a
// number above 0; `lineas` (the month's lines) when the run was found by the
// look-up and the answer never came.
QString textoGeneracion(const std::optional<QJsonObject> &respuesta, qsizetype lineas);

// The worker's family allowance in the period detail (`trabajador` →
// `asignacion_familiar`); false unless it is the literal true.
bool asignacionFamiliarActual(const std::optional<QJsonObject> &detalle);

// One row of the payslip: a label and an amount or a text.
struct FilaBoleta
{
    QString etiqueta;
    Decimal monto;
    // Shown as "- " and the amount.
    bool deduccion = false;
    // Shown with its sign (the rounding row).
    bool conSigno = false;
    // Shown in place of an amount ("No aplica").
    QString texto;
    bool destacada = false;
    bool divisorDespues = false;
    // A divider alone, with no row.
    bool soloDivisor = false;
};

// The payslip of one line: amounts from the period detail (else the line),
// concept sums from the technical detail.
struct Boleta
{
    QString familia; // "plame", "rh" or "locacion"
    Decimal costoEmpresa;
    Decimal ingresos;
    Decimal aporteEmpleador;
    QList<FilaBoleta> filas;
};
Boleta boleta(const MovimientoPlanilla &linea, const std::optional<QJsonObject> &detalle,
              const std::optional<DetalleTecnicoPlanilla> &tecnico);
// "boleta_<period>_<document letters and digits>.pdf".
QString nombreArchivoBoleta(const QString &periodo, const std::optional<QString> &documento);

} // namespace planilla_reglas
