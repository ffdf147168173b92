#pragma once

#include "features/general/facet_engine.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The figures and rules of the daily summaries tab, without widgets: the
// "Estado SUNAT" and "Tipo RC" donuts are facet cards over every summary of
// the month; the views draw them.

inline constexpr facets::Argb kResumenesColorSinResumen = 0xFF1565C0;
inline constexpr facets::Argb kResumenesColorResumenes = 0xFF7C3AED;
inline constexpr facets::Argb kResumenesColorAceptados = 0xFF2E7D32;
inline constexpr facets::Argb kResumenesColorEnvio = 0xFF1565C0;
inline constexpr facets::Argb kResumenesColorAnulacion = 0xFFDC2626;
inline constexpr facets::Argb kResumenesTipoVacio = 0xFF0D9488;

// A summary without kind is a sending one.
ResumenRcTipo tipoResumenRc(const OperacionResumen &resumen);
QString resumenRcTipoKpiValor(ResumenRcTipo tipo);
std::optional<ResumenRcTipo> resumenRcTipoDesdeMenu(const QString &valor);

// The summaries whose state key is `estado` (when set and not empty) and
// whose kind is `tipo` (when set), in order.
QList<OperacionResumen> filtrarResumenesRc(const QList<OperacionResumen> &resumenes,
                                           const std::optional<QString> &estado,
                                           const std::optional<ResumenRcTipo> &tipo);

facets::FacetCard resumenesRcEstadoKpiCard(const QList<OperacionResumen> &resumenes, const std::optional<QString> &filtro,
                                           const std::function<facets::Argb(const QString &)> &colorDe,
                                           facets::Argb neutral);
facets::FacetCard resumenesRcTipoKpiCard(const QList<OperacionResumen> &resumenes,
                                         const std::optional<ResumenRcTipo> &filtro, facets::Argb neutral);

// A counter tile's value: "—" for none.
QString resumenesKpiConteo(qsizetype n);
int resumenesAceptados(const QList<OperacionResumen> &resumenes);

// A boleta's day: the trimmed issue date, its first 10 characters.
QString fechaBoletaResumen(const SunatDocumento &boleta);
// The distinct days of the ticked boletas, in the order of the list; blank days skipped.
QStringList diasDeBoletasSeleccionadas(const QList<SunatDocumento> &boletas, const QSet<qint64> &ids);

// The day a new summary starts on: the first 10 characters of `fechaInicial`
// read as year-month-day numbers, else `hoy`.
QDate nuevoResumenFechaInicial(const std::optional<QString> &fechaInicial, const QDate &hoy);

// The count line of the selection bar.
QString resumenesSeleccionTexto(qsizetype boletas, qsizetype resumenes);

// What an empty operations list says in its banner.
struct OperacionesVacioBanner
{
    bool positivo = false;
    std::optional<QString> titulo;
    QString mensaje;
    std::optional<QString> detalle;
    friend bool operator==(const OperacionesVacioBanner &, const OperacionesVacioBanner &) = default;
};
// The daily summaries tab's, from the queue digest.
OperacionesVacioBanner resumenesVacioBanner(const ResumenRcColaResumen &cola);

// The list section's empty banner.
OperacionesVacioBanner resumenesListaVaciaBanner(bool hayFiltrosKpi, bool mostrarBoletas);
