#pragma once

#include "core/formatting/decimal.h"
#include "features/general/facet_engine.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The "Estado SUNAT", "Tipo" and view-switching donuts of billing lists, as
// figures without widgets. The screens draw them with the finance KPI theme.

inline constexpr facets::Argb kFacturacionKpiEstadoAcento = 0xFF2E7D32;
inline constexpr facets::Argb kFacturacionTipoPalette[] = {0xFF6366F1, 0xFF0EA5E9, 0xFF8B5CF6, 0xFFF59E0B, 0xFFEC4899};

// "Aceptado", "Rechazado", "Pendiente" and "No enviado" for their keys; any
// other key reads as itself.
QString etiquetaCortaEstadoSunatKpi(const QString &clave);

// The "Estado SUNAT" card over the listed states: one slice per state key in
// display order and its colour (`colorDe` resolves the theme's), led by the
// first ordered key; a chosen key against the rest. Menu values are the keys
// and "__todos__". Keys outside the main four are offered under their full
// label, or, with `otrosDeNuevo`, under the key and then once more under
// their full label after the other entries.
facets::FacetCard facturacionEstadoSunatKpiCard(const QStringList &estados, const std::optional<QString> &seleccionado,
                                                const std::function<facets::Argb(const QString &)> &colorDe,
                                                facets::Argb neutral, bool otrosDeNuevo = false);
std::optional<QString> facturacionEstadoSunatDesdeMenu(const QString &valor);

// The "Tipo" card: factura, boleta and the two notes, those present sliced
// in that order; the menu always offers the four, valued by SUNAT code.
// Kinds outside the four count only in the whole.
facets::FacetCard facturacionTipoKpiCard(const QList<std::optional<FactDocumentType>> &tipos,
                                         const std::optional<FactDocumentType> &seleccionado, facets::Argb neutral);
std::optional<FactDocumentType> facturacionTipoDesdeMenu(const QString &valor);

// A card over keys of which only those present are drawn and offered, in a
// fixed order: one slice per present key, led by the first present one
// (not the heaviest); a chosen key against the rest, named even at 0 %.
struct FacturacionClavesPresentes
{
    QString key;
    QString label;
    QString todosLabel = QStringLiteral("Todos");
    // The present keys, in the order they are drawn and offered.
    QStringList orden;
    std::function<QString(const QString &)> etiqueta;
    // A key's colour from its place among the present keys (0 when absent).
    std::function<facets::Argb(const QString &clave, qsizetype lugar)> color;
    // The card's tint while unfiltered; none: the first present key's colour.
    std::optional<facets::Argb> acentoSinFiltro;
    // The tint with no records.
    facets::Argb vacio = 0;
};
// `claves` holds one key per record counted.
facets::FacetCard facturacionClavesPresentesKpiCard(const QStringList &claves, const FacturacionClavesPresentes &d,
                                                    const std::optional<QString> &filtro, facets::Argb neutral);

// The view-switching card: view A is number 0, view B `vistaB`, with an
// optional intermediate view and an optional "all" view.
struct FacturacionKpiVistaEntrada
{
    QString labelB;
    QString labelA;
    int nB = 0;
    int nA = 0;
    int vistaActual = 0;
    int vistaB = 1;
    facets::Argb tintB = 0;
    facets::Argb tintA = 0;
    QString labelIntermedia;
    int nIntermedia = 0;
    bool subtituloConteo = false;
    facets::Argb tintIntermedia = 0xFF0D9488;
    facets::Argb tintTodas = 0xFF1565C0;
    QString titulo = QStringLiteral("Estado");
    std::optional<int> vistaIntermedia;
    std::optional<int> vistaTodas;
};

struct FacturacionKpiVistaCard
{
    QString titulo;
    QString centro;
    int porcentaje = 0;
    QList<facets::Segment> slices; // by counts where several views share the ring
    facets::Argb acento = 0;
    std::optional<QString> subtitulo;
    QList<facets::MenuEntry> menu; // values are view numbers
    bool seleccionada = false;
};
FacturacionKpiVistaCard facturacionKpiVista(const FacturacionKpiVistaEntrada &e, facets::Argb neutral);

// The sum of the amounts in soles, or "—" when it is not above 0.
QString facturacionKpiFmtTotal(const QList<Decimal> &montos);
