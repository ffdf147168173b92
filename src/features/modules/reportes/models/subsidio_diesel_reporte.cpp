/*
 * Builds the diesel-subsidy report from its JSON answer. ReporteSubsidioDieselResponse::fromJson
 * is the root: it hands nested objects and list elements to the fromJson of their own types and
 * keeps the summary as a plain map. A few keys are read with the result dropped; the exception on
 * a wrong kind is the one effect of those calls. Texts here accept other kinds of value, while the
 * gallon figures and the amount per gallon must be numbers, null or absent.
 */
#include "features/modules/reportes/models/subsidio_diesel_reporte.h"

#include "features/modules/reportes/models/reportes_lectura.h"

using namespace reportes_lectura;

SubsidioDieselBeneficioMeta SubsidioDieselBeneficioMeta::fromJson(const QJsonObject &o)
{
    comprobarLista<SubsidioTopeCategoria>(o, QStringLiteral("topes_categoria"));
    SubsidioDieselBeneficioMeta r;
    r.norma = textoO(o, QStringLiteral("norma"));
    // The member initialiser in the header holds the same 4, but this assignment replaces it, so a
    // new default has to be set in both places.
    r.monto_por_galon = numeroO(o, QStringLiteral("monto_por_galon"), Decimal::fromInteger(4));
    r.fecha_compras_desde = textoO(o, QStringLiteral("fecha_compras_desde"));
    r.fecha_compras_hasta = textoO(o, QStringLiteral("fecha_compras_hasta"));
    r.plazo_solicitud_hasta = textoO(o, QStringLiteral("plazo_solicitud_hasta"));
    r.url_presentacion = textoO(o, QStringLiteral("url_presentacion"));
    return r;
}

SubsidioDieselOrganizacion SubsidioDieselOrganizacion::fromJson(const QJsonObject &o)
{
    // Checked for its kind and dropped: a text here fails the whole report, null or absent passes.
    entero(o, QStringLiteral("id_organizacion"));
    SubsidioDieselOrganizacion r;
    r.ruc = comoTexto(o.value(QStringLiteral("ruc")));
    r.razon_social = comoTexto(o.value(QStringLiteral("razon_social")));
    r.nombre_comercial = comoTexto(o.value(QStringLiteral("nombre_comercial")));
    return r;
}

SubsidioDieselFiltro SubsidioDieselFiltro::fromJson(const QJsonObject &o)
{
    SubsidioDieselFiltro r;
    r.fecha_desde = textoO(o, QStringLiteral("fecha_desde"));
    r.fecha_hasta = textoO(o, QStringLiteral("fecha_hasta"));
    return r;
}

SubsidioTopeCategoria SubsidioTopeCategoria::fromJson(const QJsonObject &o)
{
    // The record has no fields, so this check is all that comprobarLista gets from it.
    numeroONada(o, QStringLiteral("galones_max"));
    return {};
}

SubsidioVehiculoCupo SubsidioVehiculoCupo::fromJson(const QJsonObject &o)
{
    numeroONada(o, QStringLiteral("galones_remanente"));
    SubsidioVehiculoCupo r;
    r.placa = textoO(o, QStringLiteral("placa"));
    r.categoria_mtc = comoTexto(o.value(QStringLiteral("categoria_mtc")));
    r.tope_galones = numeroEstricto(o, QStringLiteral("tope_galones"));
    r.galones_consumidos = numeroEstricto(o, QStringLiteral("galones_consumidos"));
    r.galones_excedidos = numeroEstricto(o, QStringLiteral("galones_excedidos"));
    return r;
}

ReporteSubsidioDieselResponse ReporteSubsidioDieselResponse::fromJson(const QJsonObject &o)
{
    ReporteSubsidioDieselResponse r;
    // A missing or null object arrives as an empty one, so the nested fromJson still runs and
    // gives its defaults, among them 4 for monto_por_galon.
    r.beneficio = SubsidioDieselBeneficioMeta::fromJson(objeto(o, QStringLiteral("beneficio")));
    r.organizacion = SubsidioDieselOrganizacion::fromJson(objeto(o, QStringLiteral("organizacion")));
    r.filtro = SubsidioDieselFiltro::fromJson(objeto(o, QStringLiteral("filtro")));
    r.kpis = objeto(o, QStringLiteral("kpis")).toVariantMap();
    r.vehiculos_cupo = listaDe<SubsidioVehiculoCupo>(o, QStringLiteral("vehiculos_cupo"));
    r.proveedores = listaDe<SubsidioDieselProveedor>(o, QStringLiteral("proveedores"));
    r.lineas = listaDe<SubsidioDieselLinea>(o, QStringLiteral("lineas"));
    return r;
}
