/*
 * Reads the filling stations of the subsidy: those recorded and those still pending, with two line
 * counts, all gathered by SubsidioGrifosPendientesResponse::fromJson. Texts accept other kinds of
 * value, but the integers are strict, so one wrong kind inside a pending element fails the whole
 * answer.
 */
#include "features/modules/reportes/models/subsidio_grifo.h"

#include "features/modules/reportes/models/reportes_lectura.h"

using namespace reportes_lectura;

SubsidioGrifo SubsidioGrifo::fromJson(const QJsonObject &o)
{
    // id_grifo and id_ubigeo (numbers or digit texts) are not kept, and a
    // value that is no integer is ignored.
    SubsidioGrifo r;
    r.ruc_grifo = textoO(o, QStringLiteral("ruc_grifo"));
    r.codigo_grifo = textoO(o, QStringLiteral("codigo_grifo"));
    r.direccion = textoO(o, QStringLiteral("direccion"));
    return r;
}

SubsidioGrifoPendiente SubsidioGrifoPendiente::fromJson(const QJsonObject &o)
{
    // Read for its kind only; the count is not kept.
    entero(o, QStringLiteral("lineas"));
    SubsidioGrifoPendiente r;
    r.ruc_grifo = textoO(o, QStringLiteral("ruc_grifo"));
    r.sugerencia_direccion = comoTexto(o.value(QStringLiteral("sugerencia_direccion")));
    // Stays none when null or absent, so a missing suggestion is not mistaken for id 0.
    r.sugerencia_id_ubigeo = entero(o, QStringLiteral("sugerencia_id_ubigeo"));
    return r;
}

SubsidioGrifosPendientesResponse SubsidioGrifosPendientesResponse::fromJson(const QJsonObject &o)
{
    SubsidioGrifosPendientesResponse r;
    r.lineas_listas = enteroO(o, QStringLiteral("lineas_listas"));
    r.lineas_omitidas_grifo = enteroO(o, QStringLiteral("lineas_omitidas_grifo"));
    r.pendientes = listaDe<SubsidioGrifoPendiente>(o, QStringLiteral("pendientes"));
    r.grifos = listaDe<SubsidioGrifo>(o, QStringLiteral("grifos"));
    return r;
}
