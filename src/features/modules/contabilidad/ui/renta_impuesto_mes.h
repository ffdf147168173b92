#pragma once

#include "features/modules/contabilidad/ui/renta_flujo_anual.h"

class QLabel;

// The proportional bar of the tax base's tranches; hidden when there is nothing to show.
class ImpuestoMesBarraTramos : public QWidget
{
    Q_OBJECT
public:
    ImpuestoMesBarraTramos(const QList<renta::SegmentoImpuesto> &segmentos, Decimal totalBase, QWidget *parent = nullptr);
    const QList<renta::ParteTramo> &partes() const { return m_partes; }

private:
    QList<renta::ParteTramo> m_partes;
};

// The cumulative net income month by month; it opens onto its table. Nothing
// shows when no month has a period.
class RentaNetaAcumuladaDesgloseSandwich : public RentaDesplegable
{
    Q_OBJECT
public:
    RentaNetaAcumuladaDesgloseSandwich(const QList<QJsonObject> &meses, Decimal acumulado, const RentaFormatoMonto &fmt,
                                       QWidget *parent = nullptr);
    const renta::DesgloseAcumulado &desglose() const { return m_desglose; }

private:
    renta::DesgloseAcumulado m_desglose;
};

// Month mode: the month's income tax (box 113), opened by tranches.
class FlujoImpuestoMesExpandible : public RentaDesplegable
{
    Q_OBJECT
public:
    FlujoImpuestoMesExpandible(const renta::ImpuestoMesEntrada &entrada, const QList<QJsonObject> &meses, const RentaFormatoMonto &fmt,
                               QWidget *parent = nullptr);
};
