#pragma once

#include "features/modules/reportes/domain/reportes_servicios_vista.h"
#include "features/modules/reportes/ui/reportes_pintura.h"

class QPainter;

// The services view's rows laid out as pieces: the flat table's row, the
// hierarchical table's service with its open panel, and the service card.
namespace servicios_pintura {

struct Contexto
{
    const ServiciosJerarquiaEntrada &e;
    const QSet<QString> &expandidos;
    const ReportesCampos &columnas;
    int anchoBloque;
    const KorvanThemeData &t;
    const ReportesColoresEstado &colores;
};

// The heights of closed rows, the same for every service.
inline constexpr int kAltoFilaPlana = 52;
inline constexpr int kAltoFilaJerarquica = 48 + 1;
inline constexpr int kAltoTarjetaCerrada = 4 + 14 + 42 + 8 + 22 + 14 + 4;

// 20 + the 54-px first column + each column with its 24-px spacing + 20.
int anchoTablaPlana(const ReportesCampos &columnas);

ReportesFilaLayout filaPlana(const Contexto &c, const ServicioTrazabilidad &s);
ReportesFilaLayout filaJerarquica(const Contexto &c, const ServicioTrazabilidad &s);
ReportesFilaLayout tarjetaServicio(const Contexto &c, const ServicioTrazabilidad &s, int ancho);

void pintarCabeceraPlana(QPainter &p, const Contexto &c, int alto);
void pintarCabeceraJerarquica(QPainter &p, const Contexto &c, int alto);

} // namespace servicios_pintura
