#pragma once

#include "features/modules/reportes/models/devolucion_isc_reporte.h"

#include <QString>

// What is left to do with a purchase line's voucher; shared by the refund and
// the subsidy views. `icon` is the outlined icon's name.
struct ReportesAccionRendicion
{
    QString codigo;
    QString label;
    quint32 color = 0; // 0xAARRGGBB
    QString icon;

    static const ReportesAccionRendicion &sinRendir();
    static const ReportesAccionRendicion &faltaConfirmar();
    static const ReportesAccionRendicion &listo();
    // "borrador" → falta_confirmar; "rendido" → listo; anything else → sin_rendir.
    static const ReportesAccionRendicion &of(const SubsidioDieselLinea &linea);

    bool operator==(const ReportesAccionRendicion &) const = default;
};
