#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include <QFrame>
#include <QList>

#include <functional>

class QLabel;

// One voucher of a payment's free grouping: its number and subtotal, then
// the rows given (the expense rows of the sheet, with their amount fields,
// taken over) or, without rows, one line per expense.
class ComprobanteGrupoResumenCard : public QFrame
{
    Q_OBJECT
public:
    ComprobanteGrupoResumenCard(ComprobanteGrupoAgrupacion grupo, const QList<GastoPendiente> &gastos,
                                std::function<Decimal(qint64)> montoPorGasto, QList<QWidget *> filas,
                                QWidget *parent = nullptr);

    // The sum of the voucher's amounts, to the cent.
    static Decimal subtotal(const ComprobanteGrupoAgrupacion &grupo, const std::function<Decimal(qint64)> &montoPorGasto);
    // The line of one expense when no rows are given.
    static QString lineaGasto(qint64 idGasto, const QList<GastoPendiente> &gastos);

    // The subtotal again, after the amounts of the rows changed.
    void refrescarSubtotal();

    const ComprobanteGrupoAgrupacion &grupo() const { return m_grupo; }
    QLabel *tituloLabel() const { return m_titulo; }
    QLabel *subtotalLabel() const { return m_subtotal; }
    QList<QLabel *> lineas() const { return m_lineas; }

private:
    ComprobanteGrupoAgrupacion m_grupo;
    std::function<Decimal(qint64)> m_montoPorGasto;
    QString m_moneda;
    QLabel *m_titulo;
    QLabel *m_subtotal;
    QList<QLabel *> m_lineas;
};
