/*
 * Works out which step moves the voucher sheet allows, what share of the window it takes, where it
 * scrolls for a focused field and how a date is written, keeping no state between calls.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_pasos.h"

#include <algorithm>
#include <cmath>

bool nuevoComprobantePasoPermitido(NuevoComprobantePaso desde, NuevoComprobantePaso hacia)
{
    const int d = static_cast<int>(desde);
    const int h = static_cast<int>(hacia);
    return std::abs(h - d) == 1;
}

namespace nuevo_comprobante_altura {

std::optional<double> ajusteAContenido(double contenido, double ventana, double insetInferior, double actual)
{
    if (insetInferior > 0 || ventana <= 0 || contenido <= 0)
        return std::nullopt;
    // With 400 px of content in a 1000 px window this gives 0.607, which kPisoAjuste then raises
    // to 0.72; 600 px gives 0.807 and stays.
    double objetivo = (contenido + 24 + 148) / ventana + 0.035;
    objetivo = std::clamp(objetivo, kMinima, kMaxima);
    objetivo = std::max(objetivo, kPisoAjuste);
    if (std::abs(actual - objetivo) <= kUmbral)
        return std::nullopt;
    return objetivo;
}

std::optional<double> restaurarAbierta(double actual)
{
    const double objetivo = std::clamp(kAbierta, kMinima, kMaxima);
    if (std::abs(actual - objetivo) <= kUmbral)
        return std::nullopt;
    return objetivo;
}

int desplazamientoFoco(int campoY, int campoAlto, int visible, int maximo)
{
    // A 40 px field at 500 in a 540 px viewport gives 500 - 0.42 * 500 = 290.
    const double objetivo = campoY - kAlineacionFoco * std::max(visible - campoAlto, 0);
    return std::clamp(static_cast<int>(std::lround(objetivo)), 0, std::max(maximo, 0));
}

} // namespace nuevo_comprobante_altura

QString nuevoComprobanteIsoDate(const QDate &fecha)
{
    return QStringLiteral("%1-%2-%3")
        .arg(fecha.year())
        .arg(fecha.month(), 2, 10, QLatin1Char('0'))
        .arg(fecha.day(), 2, 10, QLatin1Char('0'));
}
