#pragma once

#include "features/modules/facturacion/guias/domain/grt_caso_flujo.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the shipper's-guide substitute panel shows, worked out from an
// evaluation and the flat data it evaluated; the panel only draws it.

// One shown field: verified or not, emphasised when asked or when verified with a value.
struct GrrCampoVista
{
    QString etiqueta;
    QString valor;
    bool ok = false;
    bool destacado = false;

    bool enfatizado() const { return destacado || (ok && valor != QStringLiteral("—")); }
    friend bool operator==(const GrrCampoVista &, const GrrCampoVista &) = default;
};

struct GrrSeccionVista
{
    QString titulo;
    QString icono;
    QList<GrrCampoVista> campos;
    // One field under the other whatever the width.
    bool unaColumna = false;
    // A validation chip in the header: ready or not (none: no chip).
    std::optional<bool> chipListo;
};

struct GrrSustitutaVista
{
    bool listo = false;
    QString numeroGrr;
    QList<GrrSeccionVista> secciones;
    // What the shipper's guide lacks, by key.
    QStringList pendientes;
};

GrrSustitutaVista grrSustitutaVista(const GrtCasoEvaluacion &evaluacion, const QJsonObject &datos);

// A date for display: a leading "yyyy-MM-dd" as "dd/MM/yyyy" (what follows
// dropped), "—" for an empty text, anything else as it came, trimmed.
QString grrFmtFechaDisplay(const QString &texto);

// The case banner's text and icon.
struct GrtCasoBannerVista
{
    QString icono;
    QString texto;
};
GrtCasoBannerVista grtCasoBannerVista(GrtCasoFlujo flujo);
