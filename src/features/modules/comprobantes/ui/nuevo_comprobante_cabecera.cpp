/*
 * Builds the fixed layout once and afterwards only changes the label texts. The constructor makes
 * the chip and three labels, and refrescar fills them from the state's cabeceraConfirmado, first
 * directly and then on each changed signal. The state is held by reference, so it has to outlive
 * this widget.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_cabecera.h"

#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_piezas.h"
#include "widgets/finanzas_sheet_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace nuevo_comprobante_ui;

NuevoComprobanteCabeceraConfirmado::NuevoComprobanteCabeceraConfirmado(const NuevoComprobanteSheetState &state,
                                                                       QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Shown chosen and without action: it only says what the voucher is.
    column->addWidget(FinanzasSheetTheme::compactChoiceChip(this, QStringLiteral("check_circle"),
                                                            QStringLiteral("Confirmado"), {}, true,
                                                            {.preserveEnabledLook = true}),
                      0, Qt::AlignLeft);
    auto *fila = new QHBoxLayout;
    auto *izquierda = new QVBoxLayout;
    izquierda->setSpacing(2);
    // Created empty: refrescar at the end of the constructor gives the three labels their first
    // text.
    m_principal = etiqueta(this, QString(), [this](const KorvanThemeData &) { return KorvanTheme::cardSubtitleStyle(this); });
    m_secundaria = etiqueta(this, QString(), [this](const KorvanThemeData &) { return KorvanTheme::cardMetaStyle(this); });
    izquierda->addWidget(m_principal);
    izquierda->addWidget(m_secundaria);
    fila->addLayout(izquierda, 1);
    m_fecha = etiqueta(this, QString(), [this](const KorvanThemeData &) { return KorvanTheme::cardMetaStyle(this); });
    // The date stays on one line, while the left column has the stretch and takes the remaining
    // width.
    m_fecha->setWordWrap(false);
    fila->addWidget(m_fecha, 0, Qt::AlignTop);
    column->addLayout(fila);
    // With this as the context object, the connection ends when the header is destroyed.
    connect(&m_state, &NuevoComprobanteSheetState::changed, this, [this] { refrescar(); });
    refrescar();
}

void NuevoComprobanteCabeceraConfirmado::refrescar()
{
    const NuevoComprobanteSheetState::CabeceraConfirmado c = m_state.cabeceraConfirmado();
    ponerTexto(m_principal, c.principal);
    ponerTexto(m_secundaria, c.secundaria);
    // Hidden when blank, so that no empty line or spacing is left under the main text.
    m_secundaria->setVisible(!c.secundaria.isEmpty());
    ponerTexto(m_fecha, c.fecha);
}
