#pragma once

#include "features/modules/personal/models/personal_compensacion.h"
#include "features/modules/planillas/models/planillas_modelos.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The rules of the workers, declaration, reconciliation and benefits tabs:
// what they list, label and enable, as pure functions over the service's
// records (the figures themselves are the service's).
namespace planilla_reglas {

// --- Workers

// The fund's display text: "—" unless the regime is exactly "AFP" and the
// fund is not blank; the four funds by their names (upper-cased, untrimmed),
// anything else as stored.
QString afpLabel(const std::optional<QString> &afp, const QString &regimen);

// --- Declaration

// A map kept by the search: its name or document (any case) holds the
// trimmed query; a blank query keeps every map.
bool coincideItem(const QJsonObject &item, const QString &busqueda);
QList<QJsonObject> filtrarItems(const QList<QJsonObject> &items, const QString &busqueda);
// The declaration with its item lists narrowed; counts and totals as they are.
DeclaracionPeriodo declaracionFiltrada(DeclaracionPeriodo declaracion, const QString &busqueda);
// A `totales` amount: a number, else 0.
Decimal montoTotales(const QJsonObject &totales, const QString &clave);

struct CasillaItem
{
    QString codigo;
    QString etiqueta;
    Decimal monto;
    bool destacada = false;
    bool operator==(const CasillaItem &) const = default;
};
struct GrupoCasillas
{
    QString titulo;
    QList<CasillaItem> filas;
};
// The label of a PLAME box: the known ones by name, else "Casilla " + code.
QString etiquetaCasilla(const QString &codigo);
// The PLAME boxes by group (known groups in their fixed order, then
// "OTRAS CASILLAS" in the answer's order); groups without rows left out.
QList<GrupoCasillas> gruposCasillas(const TotalesCasillas &casillas);

// One export of the declaration: its button, what it downloads and under what name.
struct ExportDeclaracion
{
    enum class Tipo { familia, banco };
    Tipo tipo = Tipo::familia;
    QString boton;
    // "plame", "rh" or "locacion" for a family export.
    QString familia;
    QString tituloDialogo;
    bool habilitado = false;
    // The suggested name for a period.
    QString nombreArchivo(const QString &periodo) const;
    QString prefijo;
};
// The four buttons of the export bar, in order, with their enable rules.
QList<ExportDeclaracion> exportsDeclaracion(const DeclaracionPeriodo &declaracion);
// prefix_period.txt for plame, .csv for the others.
QString nombreExportFamilia(const QString &prefijo, const QString &periodo, const QString &familia);

// --- Reconciliation

// The compensations by family (none = all) and by the trimmed, lower-cased
// search on name, document or concept; the service's order.
QList<CompensacionPeriodoItem> compensacionesFiltradas(const QList<CompensacionPeriodoItem> &items,
                                                       const std::optional<QString> &familia, const QString &busqueda);
// A row's title: the trimmed name, else the document, else "Sin titular".
QString tituloCompensacion(const CompensacionPeriodoItem &item);
// "RH", "Locación", else "PLAME".
QString palabraFamiliaCompensacion(const QString &modalidad);
// The success toast of a history sync; an absent counter is 0.
QString textoHistoricoSincronizado(const QJsonObject &respuesta);

// --- Benefits

// "CTS", "Cese", else "Gratificación".
QString etiquetaTipoBeneficio(const QString &tipo);
QList<BeneficioProceso> procesosDeTipo(const QList<BeneficioProceso> &procesos, const QString &tipo);
// The open run of a kind and month (the first one listed), if any.
std::optional<BeneficioProceso> procesoAbierto(const QList<BeneficioProceso> &procesos, const QString &tipo,
                                               const QString &periodoRef);
QString textoSinProcesos(const QString &tipo);

struct TotalesBeneficio
{
    Decimal total;
    Decimal essalud;
    qint64 trabajadores = 0;
    qint64 lineas = 0;
};
TotalesBeneficio totalesBeneficio(const BeneficioDetalle &detalle);
// "<kind> generada · N trabajadores · " and the formatted total.
QString textoBeneficioGenerado(const QString &tipo, const BeneficioDetalle &detalle, const QString &totalFormateado);

} // namespace planilla_reglas
