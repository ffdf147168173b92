/*
 * Builds the widgets that show which case a carrier's guide falls into: chips for what is lacking,
 * a tinted banner, and a panel that lets a shipper's guide stand in for the carrier's. The domain
 * functions turn the evaluation and the JSON data into plain view structs, and the widgets here
 * only lay those out. The panel builds everything in its constructor, placing verified fields in
 * the width-dependent grid and reusing the chip list for what is pending. Readiness is fixed at
 * that moment, so new data needs a new panel. Its one output is the confirmation callback.
 */
#include "features/modules/facturacion/ui/guias/guia_grt_caso_ui.h"

#include "features/modules/facturacion/guias/domain/grt_sustituta_vista.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/shared/emision_preview_cards.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_flow_layout.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/themed_icon_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The colour is taken from the context's theme at the call, since the chip is created with no
// parent of its own. The "ok" property repeats the state so that it can be read without comparing
// texts or colours.
KorvanChip *grrEstadoValidacionChip(QWidget *context, bool ok)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    KorvanChip *chip = KorvanPanels::serviciosCompactStatusChip(
        nullptr, ok ? t.scheme.primary : t.scheme.error, ok ? QStringLiteral("check_circle_outline") : QStringLiteral("error_outline"),
        ok ? QStringLiteral("Listo") : QStringLiteral("Incompleto"));
    chip->setObjectName(QStringLiteral("grrEstadoValidacionChip"));
    chip->setProperty("ok", ok);
    return chip;
}

// A blank or whitespace-only value is shown as a dash, so the row keeps its shape when the guide
// lacks the datum. The tick or cross comes from campo.ok alone: a field may hold text and still be
// marked as failing.
QWidget *grrCampoVerificado(const GrrCampoVista &campo)
{
    auto *fila = new QWidget;
    fila->setObjectName(QStringLiteral("grrCampoVerificado"));
    fila->setProperty("etiqueta", campo.etiqueta);
    fila->setProperty("ok", campo.ok);
    auto *row = new QHBoxLayout(fila);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QString valor = campo.valor.trimmed().isEmpty() ? QStringLiteral("—") : campo.valor.trimmed();
    row->addWidget(new EmisionPreviewCampoValor(campo.etiqueta, valor, false, campo.enfatizado()), 1);
    // Copied to a local because the colour function is kept by the icon, while the field reference
    // belongs to a view struct that is gone once the panel's constructor ends.
    const bool ok = campo.ok;
    row->addWidget(new ThemedIconView(ok ? QStringLiteral("check_circle") : QStringLiteral("cancel"), 20,
                                      [ok](const QWidget *w) {
                                          const KorvanThemeData t = KorvanTheme::of(w);
                                          return ok ? t.scheme.primary : t.scheme.error;
                                      }),
                   0, Qt::AlignBottom);
    return fila;
}

} // namespace

// ---- Pending chips

GuiaGrtPendientesChipList::GuiaGrtPendientesChipList(QStringList campos, bool conTitulo, QWidget *parent)
    : QWidget(parent)
    , m_campos(std::move(campos))
{
    setObjectName(QStringLiteral("guiaGrtPendientesChipList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // With nothing pending the all-set line takes the title's place, even when conTitulo is false.
    // The early return leaves m_chips empty, so etiquetas() then gives an empty list.
    if (m_campos.isEmpty()) {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        m_titulo = new QLabel(QStringLiteral("Datos principales listos. Revisa y emite la guía."));
        m_titulo->setWordWrap(true);
        col->addWidget(m_titulo);
        followKorvanTheme(m_titulo, [this] { KorvanTheme::cardMetaStyle(m_titulo).applyTo(m_titulo); });
        return;
    }
    auto *flow = new KorvanFlowLayout(this, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // Without a title m_titulo stays null, and tituloLabel() returns null while chips are shown.
    if (conTitulo) {
        m_titulo = new QLabel(QStringLiteral("Por completar:"));
        m_titulo->setMinimumHeight(24);
        flow->addWidget(m_titulo);
        followKorvanTheme(m_titulo, [this] { KorvanTheme::cardMetaStyle(m_titulo).withWeight(600).applyTo(m_titulo); });
    }
    // m_campos keeps the raw keys and the chip shows the label derived from each, so campos() and
    // etiquetas() run in the same order but hold different strings.
    for (const QString &clave : std::as_const(m_campos)) {
        auto *chip = new QLabel(etiquetaCampoGrt(clave));
        chip->setObjectName(QStringLiteral("grtPendienteChip"));
        chip->setAlignment(Qt::AlignCenter);
        flow->addWidget(chip);
        m_chips << chip;
        followKorvanTheme(chip, [chip] {
            const KorvanThemeData t = KorvanTheme::of(chip);
            t.text.labelSmall.withWeight(600).withColor(t.scheme.onSurfaceVariant).applyTo(chip);
            // The selector by object name ties the border to the chip itself; the name set above
            // and the one in this rule must stay equal or the outline disappears.
            chip->setStyleSheet(QStringLiteral("#grtPendienteChip { border: 1px solid %1; border-radius: 8px; "
                                               "padding: 2px 8px; background: transparent; }")
                                    .arg(korvan_color::cssColor(korvan_color::withAlpha(t.scheme.outlineVariant, 0.6))));
        });
    }
}

QStringList GuiaGrtPendientesChipList::etiquetas() const
{
    QStringList out;
    for (const QLabel *c : m_chips)
        out << c->text();
    return out;
}

// ---- Case banner

GuiaGrtCasoBanner::GuiaGrtCasoBanner(const GrtCasoEvaluacion &evaluacion, QWidget *parent)
    : QWidget(parent)
    , m_flujo(evaluacion.flujo())
    , m_texto(new QLabel)
{
    setObjectName(QStringLiteral("guiaGrtCasoBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    const GrtCasoBannerVista vista = grtCasoBannerVista(m_flujo);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // The colour function outlives this constructor inside the icon, so it captures the case by
    // value.
    const GrtCasoFlujo flujo = m_flujo;
    const auto frente = [flujo](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        // Each foreground here belongs to a background chosen in paintEvent(): onSurface on
        // surfaceContainerHighest, onPrimaryContainer on primaryContainer, and
        // onSecondaryContainer on secondaryContainer for grtSinGrr, which leaves the switch by its
        // break. Change both places together or the text may lose its contrast.
        switch (flujo) {
        case GrtCasoFlujo::grrSustituta: return t.scheme.onSurface;
        case GrtCasoFlujo::grtConGrr: return t.scheme.onPrimaryContainer;
        case GrtCasoFlujo::grtSinGrr: break;
        }
        return t.scheme.onSecondaryContainer;
    };
    row->addWidget(new ThemedIconView(vista.icono, 20, frente), 0, Qt::AlignTop);
    m_texto->setText(vista.texto);
    m_texto->setWordWrap(true);
    row->addWidget(m_texto, 1);
    followKorvanTheme(m_texto, [this, frente] { KorvanTheme::cardMetaStyle(m_texto).withColor(frente(this)).applyTo(m_texto); });
}

// The background is painted by hand, and its colour is read from the theme at every paint instead
// of being stored. The secondary container is the starting value and so serves whichever case the
// two tests below don't name.
void GuiaGrtCasoBanner::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QColor fondo = t.scheme.secondaryContainer;
    if (m_flujo == GrtCasoFlujo::grrSustituta)
        fondo = t.scheme.surfaceContainerHighest;
    else if (m_flujo == GrtCasoFlujo::grtConGrr)
        fondo = t.scheme.primaryContainer;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, fondo);
}

// ---- Field grid

GrrCampoGridLayout::GrrCampoGridLayout(bool unaColumna, QWidget *parent)
    : QLayout(parent)
    , m_unaColumna(unaColumna)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(12);
}

// Deletes the layout items only. The widgets they wrap belong to the parent widget, which destroys
// them itself.
GrrCampoGridLayout::~GrrCampoGridLayout()
{
    qDeleteAll(m_items);
}

// The layout owns the item from here until takeAt() hands it out. QLayout::addWidget() ends up
// here too, after giving the widget its parent.
void GrrCampoGridLayout::addItem(QLayoutItem *item)
{
    m_items << item;
}

// Null for an index out of range is what Qt's usual "take until null" loops rely on to stop. A
// returned item belongs to the caller.
QLayoutItem *GrrCampoGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// With two or more fields and no forced column, a width of 479 gives one column and 480 gives two.
// A single field takes the full width however wide the panel is.
int GrrCampoGridLayout::columnasPara(int width) const
{
    return m_unaColumna || m_items.size() < 2 || width < dosColumnasDesde ? 1 : 2;
}

// The height is the one needed at the widest item's minimum width, because this layout's height
// depends on its width. With three fields 200 wide and 40 high that means one column: 3 × 40 + 2 ×
// 12 = 144. The floor of 1 keeps the measured width positive when there are no items.
QSize GrrCampoGridLayout::minimumSize() const
{
    QSize s;
    for (const QLayoutItem *i : m_items)
        s = s.expandedTo(i->minimumSize());
    return QSize(s.width(), heightForWidth(std::max(s.width(), 1)));
}

// Works as minimumSize() does, but from the preferred sizes. A widest hint of 480 or more is
// therefore measured with two columns, each getting about half of it.
QSize GrrCampoGridLayout::sizeHint() const
{
    QSize s;
    for (const QLayoutItem *i : m_items)
        s = s.expandedTo(i->sizeHint());
    return QSize(s.width(), heightForWidth(std::max(s.width(), 1)));
}

void GrrCampoGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Measuring and placing share this one pass, so the height promised by heightForWidth() matches
// what setGeometry() lays out; apply false moves nothing. At width 500 with two columns each is
// (500 - 12) / 2 = 244 wide and the second starts at x 256. Heights 40, 56 and 40 give rows of 56
// and 40, and a total of 56 + 12 + 40 = 108.
int GrrCampoGridLayout::arrange(const QRect &rect, bool apply) const
{
    const int columnas = columnasPara(rect.width());
    const int gap = spacing();
    const int ancho = columnas == 2 ? (rect.width() - gap) / 2 : rect.width();
    int y = rect.y();
    for (int i = 0; i < m_items.size(); i += columnas) {
        int alto = 0;
        // The second condition covers an odd count: the last field stands alone in its row and
        // keeps the half width.
        for (int c = 0; c < columnas && i + c < m_items.size(); ++c) {
            const QLayoutItem *item = m_items.at(i + c);
            // A field that wraps is measured at the column's width, not at its own hint, and the
            // tallest one sets the height of the whole row.
            alto = std::max(alto, item->hasHeightForWidth() ? item->heightForWidth(ancho) : item->sizeHint().height());
        }
        if (apply) {
            for (int c = 0; c < columnas && i + c < m_items.size(); ++c)
                m_items.at(i + c)->setGeometry(QRect(rect.x() + c * (ancho + gap), y, ancho, alto));
        }
        y += alto + gap;
    }
    // The loop adds a gap after the last row too, so it is taken off here. Without the empty case
    // a grid with no fields would report -12.
    return m_items.isEmpty() ? 0 : y - gap - rect.y();
}

// ---- Substitute panel

GuiaGrrSustitutaPanel::GuiaGrrSustitutaPanel(const GrtCasoEvaluacion &evaluacion, const QJsonObject &datos,
                                             bool ocupado, std::function<void()> onConfirmar, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("guiaGrrSustitutaPanel"));
    const GrrSustitutaVista vista = grrSustitutaVista(evaluacion, datos);
    // Set once. It picks the notice, the button's text and its enabled state below, and the click
    // handler tests it again.
    m_listo = vista.listo;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);

    // Hero strip.
    auto *hero = new QWidget;
    auto *heroRow = new QHBoxLayout(hero);
    heroRow->setContentsMargins(0, 0, 0, 0);
    heroRow->setSpacing(12);
    heroRow->addWidget(new ThemedIconView(QStringLiteral("verified"), 28,
                                          [](const QWidget *w) { return KorvanTheme::brandIconColor(w); }));
    auto *heroTextos = new QVBoxLayout;
    heroTextos->setSpacing(2);
    auto *heroTitulo = new QLabel(QStringLiteral("Usar guía remitente"));
    auto *heroNumero = new QLabel(vista.numeroGrr);
    heroNumero->setObjectName(QStringLiteral("grrHeroNumero"));
    heroTextos->addWidget(heroTitulo);
    heroTextos->addWidget(heroNumero);
    heroRow->addLayout(heroTextos, 1);
    KorvanChip *heroChip = grrEstadoValidacionChip(this, m_listo);
    // Replaces the name given by the helper, so a lookup by name can tell the hero's chip from
    // those of the sections.
    heroChip->setObjectName(QStringLiteral("grrHeroChip"));
    heroRow->addWidget(heroChip, 0, Qt::AlignVCenter);
    followKorvanTheme(heroTitulo, [heroTitulo] {
        KorvanTheme::of(heroTitulo).text.titleSmall.withWeight(800).applyTo(heroTitulo);
    });
    followKorvanTheme(heroNumero, [heroNumero] {
        const KorvanThemeData t = KorvanTheme::of(heroNumero);
        t.text.bodyMedium.withWeight(700).withColor(t.scheme.primary).applyTo(heroNumero);
    });
    col->addWidget(KorvanPanels::serviciosPanelShell(this, hero));

    // The notice.
    const KorvanThemeData t = KorvanTheme::of(this);
    auto *aviso = m_listo
        ? new GuiaEstadoAvisoBanner(QStringLiteral("GRR sustenta el traslado"),
                                    QStringLiteral("No hace falta GRT: la guía remitente ya incluye transporte completo. "
                                                   "Confirmá para cerrar la etapa transportista."),
                                    QStringLiteral("verified_outlined"), QColor::fromRgba(0xFF0EA5E9), true)
        : new GuiaEstadoAvisoBanner(QStringLiteral("Revisá la guía remitente"),
                                    QStringLiteral("La GRR debe incluir vehículo y conductor (o transportista en "
                                                   "modalidad pública) según RS 000108-2026/SUNAT."),
                                    QStringLiteral("fact_check_outlined"), t.scheme.tertiary, true);
    aviso->setObjectName(QStringLiteral("grrSustitutaAviso"));
    col->addWidget(aviso);

    for (const GrrSeccionVista &s : vista.secciones) {
        auto *body = new QWidget;
        // Passing body as the parent installs the grid as its layout, so body owns it and m_grids
        // merely points to it.
        auto *grid = new GrrCampoGridLayout(s.unaColumna, body);
        for (const GrrCampoVista &campo : s.campos)
            grid->addWidget(grrCampoVerificado(campo));
        // The test asks whether there is a verdict, not whether it is positive: no value means no
        // chip, while a held false still gives the "Incompleto" chip.
        QWidget *chip = s.chipListo ? grrEstadoValidacionChip(this, *s.chipListo) : nullptr;
        QWidget *seccion = FinanzasSheetTheme::groupedSection(this, body, s.icono, s.titulo, chip);
        col->addWidget(seccion);
        m_secciones << qMakePair(s.titulo, seccion);
        m_grids << qMakePair(s.titulo, grid);
    }

    // Depends on the pending list alone, not on m_listo. The chips go without their own title
    // because the sentence above them introduces them.
    if (!vista.pendientes.isEmpty()) {
        auto *body = new QWidget;
        auto *bc = new QVBoxLayout(body);
        bc->setContentsMargins(0, 0, 0, 0);
        bc->setSpacing(8);
        auto *texto = new QLabel(QStringLiteral("Faltan datos en la guía remitente para sustentar el traslado sin GRT."));
        texto->setWordWrap(true);
        followKorvanTheme(texto, [texto] { KorvanTheme::cardMetaStyle(texto).applyTo(texto); });
        bc->addWidget(texto);
        bc->addWidget(new GuiaGrtPendientesChipList(vista.pendientes, false));
        QWidget *seccion = FinanzasSheetTheme::groupedSection(this, body, QStringLiteral("pending_actions_outlined"),
                                                              QStringLiteral("Pendientes SUNAT"));
        col->addWidget(seccion);
        m_secciones << qMakePair(QStringLiteral("Pendientes SUNAT"), seccion);
    }

    // Confirmation.
    auto *body = new QWidget;
    auto *bc = new QVBoxLayout(body);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(10);
    m_confirmar = new BusyIconButton(QStringLiteral("check_circle_outline"),
                                     m_listo ? QStringLiteral("Confirmar traslado sustentado")
                                             : QStringLiteral("Completa la guía remitente"));
    m_confirmar->setObjectName(QStringLiteral("grrConfirmarButton"));
    applyUploaderButtonStyle(m_confirmar);
    m_confirmar->setBusy(ocupado);
    // Both conditions are needed: a ready guide whose confirmation is already running keeps the
    // button disabled.
    m_confirmar->setEnabled(m_listo && !ocupado);
    m_confirmar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback is moved into the handler, so the parameter must not be used after this.
    // Readiness and the busy state are tested again at the click, since confirmarButton() lets
    // others change the button. An empty std::function is skipped because calling one throws.
    connect(m_confirmar, &QPushButton::clicked, this, [this, onConfirmar = std::move(onConfirmar)] {
        if (m_listo && !m_confirmar->isBusy() && onConfirmar)
            onConfirmar();
    });
    bc->addWidget(m_confirmar);
    auto *nota = new QLabel(QStringLiteral("No se emitirá guía transportista. La GRR cierra esta etapa "
                                           "(RS 000108-2026/SUNAT)."));
    nota->setWordWrap(true);
    nota->setAlignment(Qt::AlignCenter);
    followKorvanTheme(nota, [nota] { KorvanTheme::cardMetaStyle(nota).applyTo(nota); });
    bc->addWidget(nota);
    QWidget *confirmacion = FinanzasSheetTheme::groupedSection(this, body, QStringLiteral("task_alt"),
                                                               QStringLiteral("Confirmación"));
    col->addWidget(confirmacion);
    m_secciones << qMakePair(QStringLiteral("Confirmación"), confirmacion);
}

// Titles act as keys, and with two equal ones the first added wins.
QWidget *GuiaGrrSustitutaPanel::seccion(const QString &titulo) const
{
    for (const auto &[t, w] : m_secciones)
        if (t == titulo)
            return w;
    return nullptr;
}

// Follows the order on screen: the view's sections, "Pendientes SUNAT" when something is lacking,
// then "Confirmación".
QStringList GuiaGrrSustitutaPanel::titulosSecciones() const
{
    QStringList out;
    for (const auto &[t, w] : m_secciones)
        out << t;
    return out;
}

// Only the view's field sections are recorded in m_grids, so "Confirmación" gives null here
// although seccion() finds its widget.
GrrCampoGridLayout *GuiaGrrSustitutaPanel::gridDe(const QString &titulo) const
{
    for (const auto &[t, g] : m_grids)
        if (t == titulo)
            return g;
    return nullptr;
}
