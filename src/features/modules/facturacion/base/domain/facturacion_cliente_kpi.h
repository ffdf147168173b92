#pragma once

#include "features/general/facet_engine.h"
#include "features/modules/facturacion/base/models/facturacion_emitido.h"
#include "features/modules/facturacion/base/models/facturacion_pendiente.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The "Cliente" donut of billing lists and the client figures behind it.

// The menu value that clears a donut's filter.
inline const QString kFacturacionKpiTodos = QStringLiteral("__todos__");
inline constexpr facets::Argb kFacturacionClientePalette[] = {0xFFEC4899, 0xFFF472B6, 0xFFDB2777, 0xFFE879A9,
                                                              0xFFBE185D, 0xFFF9A8D4, 0xFF9D174D, 0xFFFB7185};

struct FacturacionClienteFila
{
    std::optional<QString> documento;
    std::optional<QString> nombreComercial;
    std::optional<QString> razonSocial;
};

// Keys in order of first appearance.
using FacturacionConteoClientes = QList<std::pair<QString, int>>;
struct FacturacionClienteKpiStats
{
    FacturacionConteoClientes conteos;
    QHash<QString, QString> nombres;
};

QString clienteDisplayKpi(const QString &documento, const QHash<QString, QString> &nombresComerciales,
                          const QString &razonSocial, const std::optional<QString> &nombreComercial = std::nullopt);
FacturacionClienteKpiStats facturacionClienteKpiStats(const QList<FacturacionClienteFila> &filas,
                                                      const QHash<QString, QString> &nombresComerciales);
FacturacionClienteKpiStats facturacionClienteKpiStatsEmitidos(const QList<SunatDocumento> &docs,
                                                              const QHash<QString, QString> &nombresComerciales);
FacturacionClienteKpiStats facturacionClienteKpiStatsRegistrados(const QList<FacturacionEmitido> &filas,
                                                                 const QHash<QString, QString> &nombresComerciales);
FacturacionClienteKpiStats facturacionClienteKpiStatsPendientes(const QList<FacturacionPendiente> &filas,
                                                                const QHash<QString, QString> &nombresComerciales);

// Client RUC (trimmed) → trade name (trimmed) of a client register, both
// required; a later client with the same RUC wins. Over any record with the
// register's `rucCliente` and `nombreComercial`, so the billing data layer
// needs no link to the register.
template<typename C>
QHash<QString, QString> mapaNombreComercialPorRuc(const QList<C> &clientes)
{
    QHash<QString, QString> out;
    for (const C &c : clientes) {
        const QString ruc = c.rucCliente.trimmed();
        const QString nombre = c.nombreComercial.value_or(QString()).trimmed();
        if (!ruc.isEmpty() && !nombre.isEmpty())
            out.insert(ruc, nombre);
    }
    return out;
}

// A pending service row with the register's trade name for its client when it
// has none; every other field (the external registration included) is kept.
FacturacionPendiente enrichPendienteTabla(const FacturacionPendiente &fila,
                                          const QHash<QString, QString> &nombresComerciales);
QList<FacturacionPendiente> enrichPendientesTabla(const QList<FacturacionPendiente> &filas,
                                                  const QHash<QString, QString> &nombresComerciales);

// (selected, n × 100 / total) and (rest, the remainder); nothing below a total of 1.
QList<facets::Segment> facturacionDonutSelVsResto(facets::Argb resto, facets::Argb seleccionado, int n, int total);

// The "Cliente" card over the client counts as a facet of the facet engine:
// 8 slices and the rest in `neutral`, menus of at most 12 clients, "__todos__"
// for no filter, shares rounded half away from zero.
facets::FacetCard facturacionClienteKpiCard(const FacturacionConteoClientes &conteos,
                                            const QHash<QString, QString> &nombres,
                                            const std::optional<QString> &seleccionado, facets::Argb neutral);
// The filter a chosen menu value sets: none for "__todos__".
std::optional<QString> facturacionClienteDesdeMenu(const QString &valor);
