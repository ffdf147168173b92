#pragma once

#include "features/modules/reportes/domain/reportes_nivel_config.h"

// The receivables and payables report's levels and columns, its default
// selection and the rules that clean a selection. Pure.
class ReportesCuentasConfig
{
public:
    static const QList<ReportesNivelConfig> &niveles();
    static const QStringList &seleccionPorDefecto();

    // Trimmed and once each; always "cuenta", its invoice and invoice date,
    // and the voucher whenever the movements are on; idempotent.
    static QStringList normalizarSeleccion(const QStringList &entrada);
    static ReportesCampos camposCuentaActivos(const QSet<QString> &seleccion);
    // Empty unless the movements level is selected.
    static ReportesCampos camposMovimientosActivos(const QSet<QString> &seleccion);
    static bool tieneGrupo(const QSet<QString> &seleccion);
};
