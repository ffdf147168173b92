#pragma once

#include "features/general/bento/resultados_waterfall.h"
#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"

struct KorvanColorScheme;

// The seven steps from the freight to the net profit, always in this order;
// shares of the freight within ±999 (0 without freight, 100 for the freight).
QList<ResultadosWaterfallNode> buildResultadosWaterfallNodes(const KorvanColorScheme &scheme,
                                                             const RentabilidadViajeResult &resumen,
                                                             Decimal utilidadNeta, Decimal impuestosYCargas);

// "Resumen del período": the waterfall of the period, green while the net
// profit is 0 or more, amber-brown below. The callers pass as net profit the
// gross profit less the taxes and labour charges they show.
class ResultadosPeriodoWaterfallCard : public ResultadosBentoWaterfallCard
{
    Q_OBJECT
public:
    ResultadosPeriodoWaterfallCard(const RentabilidadViajeResult &resumen, Decimal impuestosYCargas,
                                   Decimal utilidadNeta, QWidget *parent = nullptr);
};
