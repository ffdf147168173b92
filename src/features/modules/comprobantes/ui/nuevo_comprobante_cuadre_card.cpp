/*
 * Shows how far the item lines are from the voucher total, as a card of figures with a status
 * banner under it. The constructor builds the widgets once and listens to the state; from then on
 * each change runs refrescar, which rewrites the texts and calls pintar only when the look
 * differs. A theme swap goes straight to pintar, which draws from the last balance flag and visual
 * state kept in the card. The banner takes its colours from a tone, the figures from whether the
 * voucher balances.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_cuadre_card.h"

#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_piezas.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace nuevo_comprobante_ui;

namespace cuadre_card {

// A Material palette as the banner takes it: the base colour with the alphas
// of its fill and border, and the shade its icon and text take.
struct Paleta
{
    QRgb base;
    QRgb sombra;
    double fondo;
    double borde;
};
constexpr Paleta kVerde{0xFF4CAF50, 0xFF388E3C, 0.12, 0.45};   // green 700
constexpr Paleta kNaranja{0xFFFF9800, 0xFFEF6C00, 0.14, 0.5};  // orange 800
constexpr Paleta kAmbar{0xFFFFC107, 0xFFFF8F00, 0.18, 0.55};   // amber 800
constexpr int kIconoEstado = 18;

// The returned values follow the field order of ColoresTono: fill, border, then the colour of icon
// and text. Fill and border share one base and differ only in alpha, while the text takes the
// darker shade at full opacity.
NuevoComprobanteCuadreCard::ColoresTono colores(const Paleta &p)
{
    const QColor base = QColor::fromRgba(p.base);
    return {korvan_color::withAlpha(base, p.fondo), korvan_color::withAlpha(base, p.borde), QColor::fromRgba(p.sombra)};
}

} // namespace cuadre_card

// Three tones have fixed palettes that ignore the theme. Only the neutral one reads the theme
// through context, so it needs repainting after a swap to stay in step.
NuevoComprobanteCuadreCard::ColoresTono NuevoComprobanteCuadreCard::coloresTono(const QWidget *context,
                                                                                NuevoComprobanteSheetState::TonoCuadre tono)
{
    switch (tono) {
    case NuevoComprobanteSheetState::TonoCuadre::verde:
        return cuadre_card::colores(cuadre_card::kVerde);
    case NuevoComprobanteSheetState::TonoCuadre::naranja:
        return cuadre_card::colores(cuadre_card::kNaranja);
    case NuevoComprobanteSheetState::TonoCuadre::ambar:
        return cuadre_card::colores(cuadre_card::kAmbar);
    case NuevoComprobanteSheetState::TonoCuadre::neutro:
        // Leaves the switch for the theme colours below, so a value outside the named tones would
        // end there too.
        break;
    }
    const KorvanColorScheme s = KorvanTheme::of(context).scheme;
    return {korvan_color::withAlpha(s.surfaceContainerHighest, 0.85), korvan_color::withAlpha(s.outline, 0.4), s.primary};
}

// The state is kept by reference, not copied, so it must outlive the card.
NuevoComprobanteCuadreCard::NuevoComprobanteCuadreCard(const NuevoComprobanteSheetState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *cuerpo = new QWidget;
    auto *col = new QVBoxLayout(cuerpo);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(etiqueta(cuerpo, QStringLiteral("Diferencia"), leyenda));
    m_diferencia = new QLabel(cuerpo);
    m_diferencia->setObjectName(QStringLiteral("nuevoComprobanteDiferencia"));
    col->addWidget(m_diferencia);
    m_progreso = barraFina(cuerpo);
    col->addWidget(m_progreso);

    // filaStats returns the row and sets the two label pointers passed to it, which refrescar
    // later writes to. The IGV row is also kept as a widget so that it can be hidden whole.
    col->addWidget(filaStats(cuerpo, QStringLiteral("Ítems"), m_items, QStringLiteral("Comprobante"), m_comprobante));
    m_filaIgv = filaStats(cuerpo, QStringLiteral("Base"), m_base, QStringLiteral("IGV"), m_igv);
    col->addWidget(m_filaIgv);

    // The tint is a callback that asks acento() when the card needs it, so a change of balance
    // needs a repaint of the card and not a new tint.
    m_tarjeta = KorvanPanels::serviciosGlassCard(this, cuerpo, QMargins(16, 14, 16, 14), 16, false,
                                                 KorvanPanels::TintOf([this](const QWidget *) { return acento(); }));
    m_tarjeta->setObjectName(QStringLiteral("nuevoComprobanteCuadreCard"));
    column->addWidget(m_tarjeta);

    m_estado = new QFrame(this);
    // The style sheet in pintar selects the banner by this object name; renaming one without the
    // other drops its background and border.
    m_estado->setObjectName(QStringLiteral("nuevoComprobanteCuadreEstado"));
    auto *banda = new QHBoxLayout(m_estado);
    banda->setContentsMargins(12, 9, 12, 9);
    banda->setSpacing(8);
    m_estadoIcono = new QLabel(m_estado);
    m_estadoIcono->setFixedSize(cuadre_card::kIconoEstado, cuadre_card::kIconoEstado);
    banda->addWidget(m_estadoIcono, 0, Qt::AlignTop);
    m_estadoTexto = new QLabel(m_estado);
    m_estadoTexto->setWordWrap(true);
    banda->addWidget(m_estadoTexto, 1);
    column->addWidget(m_estado);

    // The labels, bar, card and banner must exist by now, since refrescar and pintar use them
    // without null checks.
    refrescar();
    followKorvanTheme(this, [this] { pintar(); });
    connect(&m_state, &NuevoComprobanteSheetState::changed, this, [this] { refrescar(); });
}

QColor NuevoComprobanteCuadreCard::acento() const
{
    return m_cuadra ? QColor::fromRgba(kVerdeCuadre) : KorvanTheme::of(this).scheme.primary;
}

void NuevoComprobanteCuadreCard::refrescar()
{
    const NuevoComprobanteSheetState &s = m_state;
    const QString &moneda = s.moneda();
    // The sign is dropped: 10.00 short and 10.00 over show the same amount here.
    ponerTexto(m_diferencia, formatAppCurrency(s.diferenciaConTotalComprobante().abs(), moneda));
    // Progress goes to the bar in thousandths, so 0.256 becomes 256.
    m_progreso->setValue(qRound(s.progresoCuadre() * 1000));
    ponerTexto(m_items, formatAppCurrency(s.totalItems(), moneda));
    ponerTexto(m_comprobante, formatAppCurrency(s.totalComprobante(), moneda));
    const bool conIgv = comprobanteTipoLlevaIgv(s.tipo());
    // Without IGV the row is hidden and its labels keep their former text, which is rewritten
    // before it matters again.
    m_filaIgv->setVisible(conIgv);
    if (conIgv) {
        ponerTexto(m_base, formatAppCurrency(baseDesdeBrutoConIgv(s.detalleImporteBruto()), moneda));
        ponerTexto(m_igv, formatAppCurrency(s.igvDeItems(), moneda));
    }
    const bool cuadra = s.cuadraCorrectamente();
    NuevoComprobanteSheetState::EstadoVisualCuadre visual = s.estadoVisualCuadre();
    // Compared before m_cuadra and m_visual are overwritten. The text is left out because it is
    // set below on each refresh and does not affect the colours.
    const bool mismoAspecto = cuadra == m_cuadra && visual.tono == m_visual.tono && visual.icono == m_visual.icono;
    m_cuadra = cuadra;
    ponerTexto(m_estadoTexto, visual.texto);
    m_estado->setToolTip(visual.texto);
    // The move comes after the last reads of visual.texto and before pintar, which reads the tone
    // and icon from m_visual.
    m_visual = std::move(visual);
    if (!mismoAspecto)
        pintar();
}

void NuevoComprobanteCuadreCard::pintar()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    t.text.headlineSmall.withWeight(700)
        .withColor(m_cuadra ? QColor::fromRgba(kVerdeCuadre) : t.scheme.onSurface)
        .applyTo(m_diferencia);
    pintarBarraFina(m_progreso, acento());
    // The card's tint depends on m_cuadra, so it has to be asked to draw again.
    m_tarjeta->update();

    const ColoresTono c = coloresTono(this, m_visual.tono);
    // The selector names the banner because QLabel derives from QFrame: a plain QFrame rule would
    // also put a border around the icon and the text inside it.
    m_estado->setStyleSheet(
        QStringLiteral("QFrame#nuevoComprobanteCuadreEstado { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(korvan_color::cssColor(c.fondo), korvan_color::cssColor(c.borde)));
    m_estadoIcono->setPixmap(MaterialIcons::pixmap(m_visual.icono, cuadre_card::kIconoEstado, c.texto, devicePixelRatioF()));
    t.text.bodySmall.withWeight(600).withColor(c.texto).applyTo(m_estadoTexto);
}
