/*
 * Keeps one record of the module and sub-screen in view and turns it into the JSON sent with a
 * help question. A module change normalises the id, looks up its title and domain and overwrites
 * the module part, which also drops the sub-screen. A sub-screen name is set separately, and for
 * tabbed modules it can be looked up by module id and tab index. Setting one returns a
 * registration number, which is needed to clear it later.
 */
#include "features/korvan_expert/domain/korvan_expert_context.h"

#include "features/modules/navigation/domain/module_catalog.h"
#include "models/module_id_aliases.h"

#include <QHash>
#include <QStringList>

namespace {

const QHash<QString, QString> &domainByModuleId()
{
    // The rows are grouped by domain for reading and turned round once, on the first call, into a
    // hash from id to domain. An id listed under two domains would keep the later one, since
    // insert replaces.
    static const QHash<QString, QString> table = [] {
        const QList<QPair<QString, QStringList>> rows = {
            {QStringLiteral("Inicio"), {QStringLiteral("inicio")}},
            {QStringLiteral("Datos"),
             {QStringLiteral("maes_empresa"), QStringLiteral("maes_clientes"), QStringLiteral("maes_proveedores"),
              QStringLiteral("maes_conductores"), QStringLiteral("maes_vehiculos"), QStringLiteral("maes_fletes"),
              QStringLiteral("maes_ejecutoras"), QStringLiteral("maes_economicos")}},
            {QStringLiteral("Operación"), {QStringLiteral("oper_servicios"), QStringLiteral("oper_gastos")}},
            {QStringLiteral("Finanzas"),
             {QStringLiteral("fina_gastos_admin"), QStringLiteral("fina_ingresos_administrativos"),
              QStringLiteral("fina_comprobantes"), QStringLiteral("fina_cobros"), QStringLiteral("fina_pagos"),
              QStringLiteral("fina_caja_bancos")}},
            {QStringLiteral("Facturación"),
             {QStringLiteral("fact_facturar"), QStringLiteral("fact_dashboard"), QStringLiteral("fact_detracciones"),
              QStringLiteral("fact_guias"), QStringLiteral("fact_cotizaciones"), QStringLiteral("fact_operaciones")}},
            {QStringLiteral("Contabilidad"),
             {QStringLiteral("stag_igv"), QStringLiteral("stag_renta_ejercicio"), QStringLiteral("stag_sire_compras"),
              QStringLiteral("stag_sire_ventas"), QStringLiteral("stag_conciliacion"), QStringLiteral("stag_planillas"),
              QStringLiteral("stag_declaraciones")}},
            {QStringLiteral("Resultados"),
             {QStringLiteral("resultados_rentabilidad"), QStringLiteral("resultados_productividad"),
              QStringLiteral("resultados_carga_fiscal")}},
            {QStringLiteral("Reportes"),
             {QStringLiteral("reportes_servicios"), QStringLiteral("reportes_eventuales"),
              QStringLiteral("reportes_cuentas"), QStringLiteral("reportes_subsidio_s4"),
              QStringLiteral("reportes_devolucion_isc"), QStringLiteral("reportes_rentabilidad"),
              QStringLiteral("reportes_productividad"), QStringLiteral("reportes_carga_fiscal")}},
            {QStringLiteral("Documentos"),
             {QStringLiteral("archivos_servicios"), QStringLiteral("archivos_vehiculos"),
              QStringLiteral("archivos_pagos"), QStringLiteral("archivos_conductores")}},
            {QStringLiteral("Ajustes"), {QStringLiteral("configuracion")}},
        };
        QHash<QString, QString> byId;
        for (const auto &[domain, ids] : rows)
            for (const QString &id : ids)
                byId.insert(id, domain);
        return byId;
    }();
    return table;
}

// The position in each list is the tab index, so the names must stay in the order of the screen's
// tabs: for fact_facturar, 0 is por_facturar and 2 is registrados. Moving a tab without moving its
// name here would report the wrong sub-screen.
const QHash<QString, QStringList> &tabNamesByModuleId()
{
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("maes_empresa"),
         {QStringLiteral("empresa"), QStringLiteral("finanzas"), QStringLiteral("fiscal"), QStringLiteral("comprobantes")}},
        {QStringLiteral("oper_servicios"),
         {QStringLiteral("resumen"), QStringLiteral("remitente"), QStringLiteral("transportista"),
          QStringLiteral("ticket"), QStringLiteral("adjuntos"), QStringLiteral("operacion")}},
        {QStringLiteral("fact_facturar"),
         {QStringLiteral("por_facturar"), QStringLiteral("emitidos"), QStringLiteral("registrados")}},
        {QStringLiteral("fact_guias"),
         {QStringLiteral("por_emitir"), QStringLiteral("registradas"), QStringLiteral("emitidas")}},
        {QStringLiteral("fact_operaciones"),
         {QStringLiteral("modelos"), QStringLiteral("reenvios"), QStringLiteral("resumenes_rc"), QStringLiteral("bajas"),
          QStringLiteral("bancarizacion"), QStringLiteral("webhooks")}},
        {QStringLiteral("stag_conciliacion"),
         {QStringLiteral("compras"), QStringLiteral("ventas"), QStringLiteral("bancarizacion")}},
        {QStringLiteral("stag_planillas"),
         {QStringLiteral("trabajadores"), QStringLiteral("planilla"), QStringLiteral("declaracion"),
          QStringLiteral("conciliacion"), QStringLiteral("beneficios")}},
    };
    return table;
}

} // namespace

KorvanExpertContext &KorvanExpertContext::instance()
{
    static KorvanExpertContext record;
    return record;
}

void KorvanExpertContext::updateModule(const std::optional<QString> &dominio, const QString &moduloId,
                                       const QString &moduloLabel)
{
    m_dominio = dominio;
    m_moduloId = moduloId;
    m_moduloLabel = moduloLabel;
    // The sub-screen belonged to the module being left. Setting the registration to 0 (none held)
    // makes a late clear from the old screen do nothing, and m_lastRegistration is left alone so
    // that old numbers do not come round again.
    m_subpantalla.reset();
    m_subpantallaRegistration = 0;
}

KorvanExpertContext::Registration KorvanExpertContext::updateSubpantalla(const std::optional<QString> &name)
{
    const QString trimmed = name ? name->trimmed() : QString();
    if (trimmed.isEmpty())
        m_subpantalla.reset();
    else
        m_subpantalla = trimmed;
    // Even a blank name takes a new number, so the previous holder can no longer clear. The
    // counter is raised before use: the first registration is 1 and 0 stays free to mean none.
    m_subpantallaRegistration = ++m_lastRegistration;
    return m_subpantallaRegistration;
}

void KorvanExpertContext::clearSubpantalla(Registration registration)
{
    // A new screen may set its name before the old one clears. If the old one holds 1 and the new
    // one gets 2, clearing with 1 is ignored and the new name stays until 2 is passed.
    if (registration == 0 || registration != m_subpantallaRegistration)
        return;
    m_subpantalla.reset();
    m_subpantallaRegistration = 0;
}

OrderedJsonObject KorvanExpertContext::toJson() const
{
    OrderedJsonObject json;
    json.insert(QStringLiteral("modulo_id"), m_moduloId);
    json.insert(QStringLiteral("modulo"), m_moduloId);
    json.insert(QStringLiteral("modulo_label"), m_moduloLabel);
    // Without a domain the key is left out rather than sent empty.
    if (m_dominio && !m_dominio->isEmpty())
        json.insert(QStringLiteral("dominio"), *m_dominio);
    if (m_subpantalla)
        json.insert(QStringLiteral("subpantalla"), *m_subpantalla);
    // Present in both cases: with module maes_empresa and sub-screen fiscal it is fiscal, and with
    // no sub-screen it is maes_empresa.
    json.insert(QStringLiteral("pantalla"), m_subpantalla.value_or(m_moduloId));
    return json;
}

void KorvanExpertContext::resetForTests()
{
    // The assignment also restarts the registration counter, so a number handed out before the
    // reset can equal a later one and must not be used again.
    instance() = KorvanExpertContext();
}

std::optional<QString> korvanExpertDomainLabel(const QString &moduleId)
{
    const auto &table = domainByModuleId();
    const auto it = table.constFind(moduleId);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

void syncKorvanExpertFromModuleId(const QString &moduleId)
{
    // Normalised first, because the catalogue and the domain table are both searched by exact
    // text.
    const QString id = normalizeFacturacionModuleId(moduleId);
    const QList<ModuleItem> &catalog = moduleCatalog();
    QString label;
    bool found = false;
    for (const ModuleItem &item : catalog) {
        if (item.id == id) {
            label = item.title;
            found = true;
            break;
        }
    }
    // Only the title falls back. The record keeps the normalised id, so an id the catalogue lacks
    // is still sent as itself, under the title of inicio; the label stays empty if that entry is
    // absent too.
    if (!found) {
        for (const ModuleItem &item : catalog)
            if (item.id == QLatin1String("inicio")) {
                label = item.title;
                break;
            }
    }
    KorvanExpertContext::instance().updateModule(korvanExpertDomainLabel(id), id, label);
}

std::optional<QString> korvanExpertTabSubpantalla(const QString &moduleId, int tabIndex)
{
    const auto &table = tabNamesByModuleId();
    const auto it = table.constFind(moduleId);
    // The end check has to come first, since the iterator may be read only when the id was found.
    // For stag_conciliacion, index 1 gives ventas, while 3 is past its three names and gives none.
    // The id is looked up as passed, without normalising.
    if (it == table.constEnd() || tabIndex < 0 || tabIndex >= it->size())
        return std::nullopt;
    return it->at(tabIndex);
}
