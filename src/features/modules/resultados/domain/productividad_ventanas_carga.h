#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/modules/resultados/models/productividad_ventana.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class ResultadosRepository;

// What the productivity screen shows for one choice of months and unit,
// decided apart from the screen so the rule is the same wherever it is read.

// "all" or the months sorted and joined with ","; "|"; the unit id or "all".
// Two loads with equal keys are the same load.
QString ventanasRequestKey(const MesesSeleccion &meses, std::optional<qint64> ejecutora);

// Midnight (Lima) of day 1 of a "YYYY-MM" text; none for any other text.
std::optional<QDateTime> dia1DeMes(const QString &mes);

// One window per service over the months' answers taken in ascending month
// order: a later month's window replaces the earlier one in its place.
QList<ProductividadVentana> fusionarVentanasDeMeses(const QList<VentanasProductividadResponse> &respuestasPorMes);

struct ProductividadCargaResultado
{
    QList<ProductividadVentana> ventanas;
    std::optional<QDateTime> rangoDesde;
    std::optional<QDateTime> rangoHasta;
    // The windows were computed here: no month was chosen or a month failed.
    bool local = false;
};

// The windows of the months (every month's request at once, all awaited) or,
// with no month or any month failing, the windows computed from `servicios`
// (those of the chosen months only). Never throws; a failure is the local
// computation, as the screen shows no message for it. `servicios` must already
// be the user's permitted services; `ejecutoras` goes to the service as given.
QCoro::Task<ProductividadCargaResultado> cargarVentanasProductividad(ResultadosRepository &repository,
                                                                     MesesSeleccion meses,
                                                                     std::optional<QList<qint64>> ejecutoras,
                                                                     QList<Servicio> servicios);

// The three KPIs of the visible services: complete is the operational state
// "completo" or "confirmado" (trimmed) or the service's own closed rule.
struct ProductividadStats
{
    int total = 0;
    int completos = 0;
    double tasa = 0.0;
};
ProductividadStats productividadStats(const QList<Servicio> &servicios);
