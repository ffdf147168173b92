#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The IGV arithmetic of purchase vouchers (18 %, factor 1.18) and the 8 %
// withholding of fee receipts. Every division is rounded once, to cents.

// One expense and its amount; lists keep the order in which expenses appear.
struct ImportePorGasto
{
    qint64 idGasto = 0;
    Decimal importe;

    bool operator==(const ImportePorGasto &) const = default;
};
using ImportesPorGasto = QList<ImportePorGasto>;

struct DesgloseFiscal
{
    Decimal base;
    Decimal igv;
    Decimal bruto;

    bool operator==(const DesgloseFiscal &) const = default;
};

Decimal roundMonedaFiscal(Decimal monto);
// 0 up to 0.01; within 0.011 of a whole unit, that unit (118.01 → 118).
Decimal normalizarCentimoIgvFiscal(Decimal monto);
Decimal brutoDesdeBaseSinIgv(Decimal base);
Decimal baseDesdeBrutoConIgv(Decimal bruto);
Decimal igvDesdeBruto(Decimal bruto);
// base + igv == bruto: the IGV takes the rounding.
DesgloseFiscal desglosarBrutoFiscal(Decimal bruto);
Decimal retencionRhDesdeSubtotal(Decimal subtotal);
Decimal netoPagadoDesdeMontos(Decimal retencion, Decimal total);
Decimal importeRendicionFiscalComprobante(bool aplicaRetencion, const QString &tipo, Decimal retencion,
                                          Decimal subtotal, Decimal total);
Decimal importeRendicionFiscalLinea(bool aplicaRetencion, const QString &tipo, Decimal linea, Decimal retencion,
                                    Decimal subtotal, Decimal total);

bool comprobanteTipoLlevaIgv(const QString &tipo);
bool comprobanteTipoSoloOperativo(const QString &tipo);
bool comprobanteEsRh(const QString &tipo);
// `tipo`, or `tipo_comprobante_sunat` when `tipo` is absent.
QString tipoDesdeComprobante(const QJsonObject &comprobante);

// The gross fiscal amount of one detail line of `comprobante`: its total
// (a base when it equals its subtotal or the header's), else its parts,
// else the voucher's items of the same economic concept, else `importe` or
// `monto`; 0 when nothing gives an amount.
Decimal importeBrutoFiscalDesdeLinea(const QJsonObject &linea, const QJsonObject &comprobante);

// Amounts declared as bases, or off by rounding, scaled to the header's
// total when IGV or rounding explains the gap; the remainder goes to the
// greatest expense id. Otherwise every amount rounded to cents.
ImportesPorGasto alinearImportesPorGastoAlTotalCabecera(const ImportesPorGasto &importes, Decimal subtotalCabecera,
                                                        Decimal totalCabecera);
