#pragma once

#include "features/modules/reportes/domain/reportes_nivel_config.h"

#include <QHash>

// The services traceability report's levels and columns, its default
// selection and the rules that clean a stored or edited one. Pure.
class ReportesServiciosConfig
{
public:
    static const QList<ReportesNivelConfig> &niveles();
    // Stored keys replaced, in place, before anything else.
    static const QList<QPair<QString, QStringList>> &reemplazos();
    static const QStringList &seleccionPorDefecto();
    // The fields shared with the eventual-expenses catalogue.
    static const ReportesCampos &camposPagos();
    static const ReportesCampos &camposComprobantesCompra();

    // Never empty: always the root and at least one of its fields; idempotent.
    static QStringList normalizarSeleccion(const QStringList &entrada);
    // The blocks the service fills and the PDF prints, in order of first addition.
    static QStringList bloquesParaApi(const QStringList &seleccion);
    // The table's columns: every level in order (the root always, the others
    // when their key is selected), each of its selected fields in catalogue order.
    static ReportesCampos camposActivosOrdenados(const QSet<QString> &seleccion);
};
