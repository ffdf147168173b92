#pragma once

#include "features/finance/models/gasto_pendiente.h"

#include <QColor>
#include <QString>
#include <QWidget>

class KorvanChip;

// How the voucher state of a pending expense is shown.
struct ComprobanteGastoChipPresentacion
{
    QString label;
    QColor color;
    QString icon;
};

// Paid expenses (more than 0.01) are labelled from their payment, the rest
// by the table summary; colours are the theme's pending colour, grey and green.
ComprobanteGastoChipPresentacion comprobanteGastoChipPresentacion(const QWidget *context, const GastoPendiente &gasto);

// The micro chip beside a pending expense that tells the state of its vouchers.
class ComprobanteGastoStatusChip : public QWidget
{
    Q_OBJECT
public:
    explicit ComprobanteGastoStatusChip(const GastoPendiente &gasto, QWidget *parent = nullptr);

    const GastoPendiente &gasto() const { return m_gasto; }
    KorvanChip *chip() const { return m_chip; }
    ComprobanteGastoChipPresentacion presentacion() const { return comprobanteGastoChipPresentacion(this, m_gasto); }

private:
    void rebuild();

    GastoPendiente m_gasto;
    KorvanChip *m_chip = nullptr;
};
