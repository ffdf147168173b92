/*
 * Keeps one spacer ahead of each option card, m_gaps[i] for m_opciones[i], and recomputes the
 * spacers in the constructor and in mostrar, so a card shown or hidden by other means leaves the
 * gaps stale.
 */
#include "features/modules/facturacion/ui/facturar/facturacion_opciones_acordeon_lista.h"

#include "features/modules/facturacion/ui/shared/facturacion_opcion_cards.h"
#include "widgets/sheet_layout_parts.h"

#include <QVBoxLayout>

FacturacionOpcionesAcordeonLista::FacturacionOpcionesAcordeonLista(
    const QList<FacturacionOpcionAcordeonCard *> &opciones, QWidget *parent)
    : QWidget(parent)
    , m_opciones(opciones)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (FacturacionOpcionAcordeonCard *card : m_opciones) {
        QWidget *gap = fixedGap(10, this);
        m_gaps.append(gap);
        column->addWidget(gap);
        column->addWidget(card);
    }
    respace();
}

QList<FacturacionOpcionAcordeonCard *> FacturacionOpcionesAcordeonLista::visibles() const
{
    // isHidden reads the card's own state, so the answer does not depend on the list being on
    // screen.
    QList<FacturacionOpcionAcordeonCard *> out;
    for (FacturacionOpcionAcordeonCard *card : m_opciones)
        if (!card->isHidden())
            out.append(card);
    return out;
}

void FacturacionOpcionesAcordeonLista::mostrar(FacturacionOpcionAcordeonCard *card, bool visible)
{
    if (card->isHidden() == !visible)
        return;
    card->setVisible(visible);
    respace();
}

void FacturacionOpcionesAcordeonLista::respace()
{
    // With the first card shown, the second hidden and the third shown, only the third gap is
    // visible.
    bool primera = true;
    for (int i = 0; i < m_opciones.size(); ++i) {
        const bool shown = !m_opciones[i]->isHidden();
        m_gaps[i]->setVisible(shown && !primera);
        if (shown)
            primera = false;
    }
}
