/*
 * Shows the ticked expenses in a floating row that is built anew on each call to mostrar instead
 * of being updated. The two callbacks live in the band and not in the row, so they serve every row
 * that replaces another. Row and button are held weakly and turn null if they are deleted
 * elsewhere.
 */
#include "features/modules/pagos/ui/pagos_banda_seleccion.h"

#include "features/modules/pagos/domain/pagos_compacta.h"
#include "features/modules/pagos/domain/pagos_registro.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"

#include <QVBoxLayout>

PagosBandaSeleccion::PagosBandaSeleccion(std::function<void()> onQuitar, std::function<void(QWidget *)> onRegistrar,
                                         QWidget *parent)
    : QWidget(parent)
    , m_onQuitar(std::move(onQuitar))
    , m_onRegistrar(std::move(onRegistrar))
{
    setObjectName(QStringLiteral("pagosBandaSeleccion"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

void PagosBandaSeleccion::mostrar(const QList<GastoPendiente> &gastos, const std::optional<CuentaBancaria> &cuenta,
                                  bool unicoBorrador)
{
    // Label, narrow label and enabled state are settled together from the account, the
    // single-draft flag and the count.
    const PagosBotonRegistrar b = botonRegistrarPago(cuenta.has_value(), unicoBorrador, gastos.size());
    if (m_fila) {
        // Gone from sight at once; deleted later, as its own button may be the caller.
        m_fila->hide();
        layout()->removeWidget(m_fila);
        m_fila->deleteLater();
    }
    FinanzasFabOptions opciones;
    opciones.labelNarrow = b.etiquetaEstrecha;
    m_boton = FinanzasSheetTheme::modalSheetFab(
        this, QStringLiteral("payments_rounded"), b.etiqueta,
        [this] {
            // The member is read at the moment of the press, so the callback gets the current
            // button as the menu's anchor.
            if (m_onRegistrar && m_boton)
                m_onRegistrar(m_boton);
        },
        opciones);
    m_boton->setObjectName(QStringLiteral("pagosBotonRegistrar"));
    m_boton->setEnabled(b.habilitado);
    // The row receives the button just made, so the button has to be built first.
    m_fila = FinanzasSheetTheme::selectionGlassFabRow(this, fmtSumaMontoFabSeleccion(gastos), m_boton,
                                                      [this] {
                                                          if (m_onQuitar)
                                                              m_onQuitar();
                                                      },
                                                      int(gastos.size()));
    layout()->addWidget(m_fila);
    m_fila->show();
}
