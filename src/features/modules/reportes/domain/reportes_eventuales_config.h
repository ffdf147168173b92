#pragma once

#include "features/modules/reportes/domain/reportes_nivel_config.h"

// The eventual-expenses traceability report's levels and columns, its
// default selection and the rules that clean a selection. Pure.
class ReportesEventualesConfig
{
public:
    static const QList<ReportesNivelConfig> &niveles();
    static const QStringList &seleccionPorDefecto();

    // Always the root and its three grouping columns; idempotent.
    static QStringList normalizarSeleccion(const QStringList &entrada);
    // The blocks the PDF report prints, in order of first addition.
    static QStringList bloquesParaApi(const QStringList &seleccion);
};
