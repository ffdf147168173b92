#pragma once

#include <QList>
#include <QWidget>

class FacturacionOpcionAcordeonCard;
class QVBoxLayout;

// The option cards of a voucher's options step, one under the other across
// the full width, 10 px before each card but the first. Hidden cards take no
// room and no gap.
class FacturacionOpcionesAcordeonLista : public QWidget
{
    Q_OBJECT
public:
    // The list owns the cards.
    explicit FacturacionOpcionesAcordeonLista(const QList<FacturacionOpcionAcordeonCard *> &opciones,
                                              QWidget *parent = nullptr);

    const QList<FacturacionOpcionAcordeonCard *> &opciones() const { return m_opciones; }
    // The cards shown now, in order.
    QList<FacturacionOpcionAcordeonCard *> visibles() const;
    void mostrar(FacturacionOpcionAcordeonCard *card, bool visible);

private:
    void respace();

    QList<FacturacionOpcionAcordeonCard *> m_opciones;
    QList<QWidget *> m_gaps;
};
