/*
 * Lets the user pick the billing mode, item type and unit of a draft, with a row of mode cards
 * above a stack that holds a guided and a manual page. A click writes to the shared draft through
 * FacturacionModos and then calls the host's callback; the click handlers here don't move the
 * selection themselves. The display catches up in rebuild(), which reads the draft, normalises
 * type and unit, and sets the cards, banner, page and chips from the result. The draft is held by
 * reference, so it must outlive the section.
 */
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_emision_seccion.h"

#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"
#include "features/modules/facturacion/plantillas/domain/facturacion_modos.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "features/modules/facturacion/ui/shared/facturacion_unidad_selector.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_master_choice_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

using korvan_color::withAlpha;

constexpr int kModoCardAncho = 104;
// A minimum, not a fixed width: tipoChipEmision lets a chip grow when its size hint is larger.
constexpr int kTipoChipAncho = 108;

// Linear blend per channel, alpha included: t = 0 gives a, t = 1 gives b. Keep t within 0 to 1,
// since fromRgbF expects channels in that range. Alpha 0.5 blended towards 0.7 at t = 0.5 gives
// 0.6.
QColor mezclaEmision(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QLabel *subsectionLabelEmision(const QString &texto, QWidget *parent)
{
    auto *label = new QLabel(texto, parent);
    // The style is worked out inside the callback, from the label's own theme, so each run picks
    // up the colours then in force.
    followKorvanTheme(label, [label] {
        const KorvanThemeData t = KorvanTheme::of(label);
        t.text.labelLarge.withWeight(600).withColor(t.scheme.onSurface).applyTo(label);
    });
    return label;
}

// Only "bien" has its own icon; any other value, an empty one included, falls back to the service
// icon.
QString iconoTipoEmision(const QString &tipo)
{
    return tipo == QLatin1String("bien") ? QStringLiteral("inventory_2_outlined") : QStringLiteral("handyman_outlined");
}

ModuleMasterChoiceChip *tipoChipEmision(const QString &tipo, std::function<void()> onTap, QWidget *parent)
{
    ModuleMasterChoiceChipFields f;
    f.label = FacturacionDetalleCatalogo::etiquetaTipoItem(tipo);
    f.icon = iconoTipoEmision(tipo);
    f.onTap = std::move(onTap);
    auto *chip = new ModuleMasterChoiceChip(f, parent);
    // 108 wide, or the label's own width where the font needs more.
    chip->setMinimumWidth(std::max(kTipoChipAncho, chip->sizeHint().width()));
    // The raw type key, not the translated label, so that rebuild() can match the chip against the
    // draft's normalised type.
    chip->setProperty("tipoItem", tipo);
    return chip;
}

// Two item-type chips, right-aligned.
QWidget *filaTiposEmision(QList<ModuleMasterChoiceChip *> &chips, const std::function<void(const QString &)> &elegir,
                          QWidget *parent)
{
    // The chips belong to the row widget; the caller's list only points at them, so it must not be
    // used once the row is gone.
    auto *fila = new QWidget(parent);
    auto *row = new QHBoxLayout(fila);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (const QString &tipo : {QStringLiteral("servicio"), QStringLiteral("bien")}) {
        // elegir arrives by reference but is captured by copy, because the chip can be tapped long
        // after this function has returned.
        ModuleMasterChoiceChip *chip = tipoChipEmision(tipo, [elegir, tipo] { elegir(tipo); }, fila);
        chips << chip;
        row->addWidget(chip);
    }
    return fila;
}

} // namespace

// ---- mode card ----

FacturacionModoCard::FacturacionModoCard(const FacturacionModo &modo, QWidget *parent, int durationMs)
    : QAbstractButton(parent)
    , m_id(modo.id)
    , m_label(modo.etiqueta)
    , m_icon(modo.icono)
    , m_hint(modo.pistaCantidad)
    , m_anim(new QVariantAnimation(this))
{
    // The fixed offsets in paintEvent rely on this 104 x 78 size: icon from 8 to 28, label from 31
    // to 59, hint from 60 to 74. Change the size hint and those numbers together.
    setFixedSize(sizeHint());
    setToolTip(modo.tooltip);
    setAccessibleName(modo.etiqueta);
    setCursor(Qt::PointingHandCursor);
    m_anim->setDuration(durationMs);
    // m_mix is the animation's only output. paintEvent derives the fill, border, icon and label
    // colours from it, so they move in step.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_mix = v.toDouble();
        update();
    });
}

// Moves the card towards the selected or plain look. rebuild() calls this on every card each time,
// so an unchanged state returns early and leaves a running animation alone.
void FacturacionModoCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    const double target = selected ? 1.0 : 0.0;
    m_anim->stop();
    // With a zero duration the final look is set at once, without waiting for the event loop.
    if (m_anim->duration() <= 0) {
        m_mix = target;
        update();
        return;
    }
    // Starts from the mix now on screen, so a reversal halfway doesn't jump: a card deselected at
    // 0.4 fades from 0.4 to 0.
    m_anim->setStartValue(m_mix);
    m_anim->setEndValue(target);
    m_anim->start();
}

void FacturacionModoCard::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = mezclaEmision(t.scheme.surfaceContainerLow, withAlpha(t.scheme.primaryContainer, 0.85), m_mix);
    const QColor borde = mezclaEmision(withAlpha(t.scheme.outlineVariant, 0.5), withAlpha(t.scheme.primary, 0.7), m_mix);
    // The border grows from 1 to 1.5 px. A pen is centred on its path, so the box is inset by half
    // the width, 0.75 px when selected, to keep the stroke from being cut at the widget's edge.
    const double ancho = 1.0 + 0.5 * m_mix;
    const QRectF caja = QRectF(rect()).adjusted(ancho / 2, ancho / 2, -ancho / 2, -ancho / 2);
    p.setPen(QPen(borde, ancho));
    p.setBrush(fill);
    p.drawRoundedRect(caja, 12, 12);

    const QColor acento = mezclaEmision(t.scheme.onSurfaceVariant, t.scheme.primary, m_mix);
    // Centres the 20 px icon across the card: (104 - 20) / 2 = 42 px on each side.
    MaterialIcons::paint(&p, QRectF((width() - 20) / 2.0, 8, 20, 20), m_icon, acento);

    QFont fuente = t.text.labelSmall.font(this);
    fuente.setPixelSize(11);
    fuente.setWeight(QFont::Bold);
    p.setFont(fuente);
    p.setPen(mezclaEmision(t.scheme.onSurface, t.scheme.primary, m_mix));
    const QRectF zonaEtiqueta(6, 31, width() - 12, 28);
    const QFontMetricsF fm(fuente);
    // At most two lines, the second elided.
    QTextLayout layout(m_label, fuente);
    layout.beginLayout();
    QStringList lineas;
    for (int i = 0; i < 2; ++i) {
        // createLine() gives an invalid line once the text is used up, so a short label ends the
        // loop after one line and an empty one can't cause an endless loop.
        QTextLine linea = layout.createLine();
        if (!linea.isValid())
            break;
        // The width has to be set before textLength() is read, since it decides how many
        // characters fit on the line.
        linea.setLineWidth(zonaEtiqueta.width());
        lineas << m_label.mid(linea.textStart(), linea.textLength()).trimmed();
        // If text is left after the second line, that line is replaced by everything from its
        // start, elided to the width. Eliding only the fitted part would show no ellipsis.
        if (i == 1 && linea.textStart() + linea.textLength() < m_label.size())
            lineas.last() = fm.elidedText(m_label.mid(linea.textStart()), Qt::ElideRight, zonaEtiqueta.width());
    }
    layout.endLayout();
    const double alto = fm.height();
    // Centres the block of lines in the 28 px zone. With a font height of 13, two lines start at
    // 31 + (28 - 26) / 2 = 32 and a single one at 38.5.
    double y = zonaEtiqueta.top() + (zonaEtiqueta.height() - alto * lineas.size()) / 2;
    for (const QString &l : std::as_const(lineas)) {
        p.drawText(QRectF(zonaEtiqueta.left(), y, zonaEtiqueta.width(), alto), Qt::AlignHCenter | Qt::AlignVCenter, l);
        y += alto;
    }

    QFont pista = t.text.labelSmall.font(this);
    pista.setPixelSize(10);
    p.setFont(pista);
    p.setPen(t.scheme.onSurfaceVariant);
    const QRectF zonaPista(4, height() - 18, width() - 8, 14);
    p.drawText(zonaPista, Qt::AlignCenter, QFontMetricsF(pista).elidedText(m_hint, Qt::ElideRight, zonaPista.width()));
}

// ---- info banner ----

InfoBannerModo::InfoBannerModo(QWidget *parent)
    : QFrame(parent)
    , m_iconView(new QLabel(this))
    , m_titulo(new QLabel(this))
    , m_texto(new QLabel(this))
{
    // The style sheet in restyle() selects by this name. Without it the border would have to be
    // set by type, and the child labels, being QFrames too, would get it as well.
    setObjectName(QStringLiteral("infoBannerModo"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_iconView->setFixedSize(19, 19);
    // Keeps the icon beside the title when the text wraps over several lines.
    row->addWidget(m_iconView, 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(3);
    m_titulo->setWordWrap(true);
    m_texto->setWordWrap(true);
    textos->addWidget(m_titulo);
    textos->addWidget(m_texto);
    row->addLayout(textos, 1);
    followKorvanTheme(this, [this] { restyle(); });
}

// Ends in restyle() because the icon is a pixmap drawn there from its name; storing the name alone
// would leave the old picture.
void InfoBannerModo::setContenido(const QString &icono, const QString &titulo, const QString &texto)
{
    m_icono = icono;
    m_titulo->setText(titulo);
    m_texto->setText(texto);
    restyle();
}

QString InfoBannerModo::titulo() const
{
    return m_titulo->text();
}

QString InfoBannerModo::texto() const
{
    return m_texto->text();
}

// Reached from both the theme callback and setContenido(), so it sets everything that depends on
// colour and can be run repeatedly.
void InfoBannerModo::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    setStyleSheet(QStringLiteral("#infoBannerModo { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(korvan_color::cssColor(withAlpha(t.scheme.primaryContainer, 0.45)),
                           korvan_color::cssColor(withAlpha(t.scheme.primary, 0.22))));
    // Before the first setContenido() there is no icon name to draw. The device pixel ratio keeps
    // the pixmap sharp on scaled screens.
    if (!m_icono.isEmpty())
        m_iconView->setPixmap(MaterialIcons::pixmap(m_icono, 19, t.scheme.primary, devicePixelRatioF()));
    t.text.labelLarge.withWeight(700).withColor(t.scheme.primary).applyTo(m_titulo);
    t.text.bodySmall.withHeight(1.4).withColor(t.scheme.onSurfaceVariant).applyTo(m_texto);
}

// ---- section ----

ModeloFacturacionEmisionSeccion::ModeloFacturacionEmisionSeccion(ModeloFacturacionDraft &draft,
                                                                 std::function<void()> onChanged, QWidget *parent,
                                                                 int durationMs)
    : QWidget(parent)
    , m_draft(draft)
    , m_onChanged(std::move(onChanged))
    , m_info(new InfoBannerModo(this))
    , m_bloques(new QStackedWidget(this))
    , m_guiado(new QWidget(m_bloques))
    , m_manual(new QWidget(m_bloques))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(subsectionLabelEmision(QStringLiteral("Modo de facturación"), this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The strip scrolls sideways only; cards that don't fit are reached through the horizontal
    // bar.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto *tira = new QWidget(scroll);
    tira->setAutoFillBackground(false);
    auto *cards = new QHBoxLayout(tira);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    for (const FacturacionModo &modo : FacturacionModos::modos()) {
        auto *card = new FacturacionModoCard(modo, tira, durationMs);
        // The handler keeps the id and looks the mode up at click time, so it holds no reference
        // to the loop variable.
        const QString id = modo.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] {
            if (const FacturacionModo *m = FacturacionModos::porId(id))
                FacturacionModos::aplicarEnDraft(m_draft, *m);
            notificar();
        });
        m_cards << card;
        cards->addWidget(card);
    }
    cards->addStretch(1);
    scroll->setWidget(tira);
    // A temporary card supplies the height: 78 + 14 = 92 px, so the strip is taller than its
    // cards. first() needs at least one mode in the list.
    scroll->setFixedHeight(FacturacionModoCard(FacturacionModos::modos().first()).sizeHint().height() + 14);
    column->addWidget(scroll);
    column->addWidget(m_info);
    column->addSpacing(4);

    // Guided block: the mode's item type, then its suggested units.
    auto *guiado = new QVBoxLayout(m_guiado);
    guiado->setContentsMargins(0, 0, 0, 0);
    guiado->setSpacing(0);
    // These chips are built once and serve all guided modes: the handler reads m_modoGuiado when
    // tapped, and rebuild() keeps that field current.
    m_tipoGuiadoFila = filaTiposEmision(
        m_tipoGuiado,
        [this](const QString &tipo) {
            FacturacionModos::aplicarTipoEnModo(m_draft, m_modoGuiado, tipo);
            notificar();
        },
        m_guiado);
    guiado->addWidget(m_tipoGuiadoFila);
    // Stands in for the chip row when the mode fixes the type; rebuild() shows one or the other.
    auto *dato = new QFrame(m_guiado);
    dato->setObjectName(QStringLiteral("emisionDatoChip"));
    auto *datoFila = new QHBoxLayout(dato);
    datoFila->setContentsMargins(12, 10, 12, 10);
    datoFila->setSpacing(8);
    m_tipoDatoIcono = new QLabel(dato);
    m_tipoDato = new QLabel(dato);
    datoFila->addWidget(m_tipoDatoIcono);
    datoFila->addWidget(m_tipoDato, 1);
    // Both labels must exist before this is registered, as the callback uses them. The icon is
    // redrawn here too, because its colour is baked into the pixmap.
    followKorvanTheme(dato, [this, dato] {
        const KorvanThemeData t = KorvanTheme::of(dato);
        dato->setStyleSheet(QStringLiteral("#emisionDatoChip { background: %1; border-radius: 12px; }")
                                .arg(korvan_color::cssColor(withAlpha(t.scheme.primaryContainer, 0.55))));
        t.text.labelLarge.withWeight(600).withColor(t.scheme.onPrimaryContainer).applyTo(m_tipoDato);
        pintarTipoDato();
    });
    guiado->addWidget(dato);
    guiado->addSpacing(16);
    guiado->addWidget(subsectionLabelEmision(QStringLiteral("Unidades sugeridas"), m_guiado));
    guiado->addSpacing(8);
    // Left empty here; rebuildUnidadChips() fills it once the mode is known.
    m_unidadesFila = new QHBoxLayout;
    m_unidadesFila->setSpacing(8);
    guiado->addLayout(m_unidadesFila);
    m_bloques->addWidget(m_guiado);

    // Manual block: free item type and any unit of its catalogue.
    auto *manual = new QVBoxLayout(m_manual);
    manual->setContentsMargins(0, 0, 0, 0);
    manual->setSpacing(0);
    manual->addWidget(filaTiposEmision(
        m_tipoManual,
        [this](const QString &tipo) {
            FacturacionModos::aplicarTipoManual(m_draft, tipo);
            notificar();
        },
        m_manual));
    manual->addSpacing(16);
    manual->addWidget(subsectionLabelEmision(QStringLiteral("Unidad de medida"), m_manual));
    manual->addSpacing(8);
    m_selector = new FacturacionUnidadSelector(m_manual);
    m_selector->setOnChanged([this](const QString &codigo) {
        FacturacionModos::aplicarUnidadManual(m_draft, codigo);
        notificar();
    });
    manual->addWidget(m_selector);
    m_bloques->addWidget(m_manual);
    column->addWidget(m_bloques);

    // Has to come last: it touches the cards, the banner, both pages and the unit selector.
    rebuild();
}

// Call it after the draft has been changed, since the host may read the draft at once. An empty
// callback is allowed.
void ModeloFacturacionEmisionSeccion::notificar()
{
    if (m_onChanged)
        m_onChanged();
}

// Answers from the page on show, so it reflects the last rebuild() and not a draft edited since.
bool ModeloFacturacionEmisionSeccion::manualVisible() const
{
    return m_bloques->currentWidget() == m_manual;
}

QList<ModuleMasterChoiceChip *> ModeloFacturacionEmisionSeccion::tipoChips() const
{
    if (manualVisible())
        return m_tipoManual;
    // isHidden() tests the row's own flag. isVisible() would also be false while a parent window
    // isn't shown yet, and the chips would seem to be missing.
    return m_tipoGuiadoFila->isHidden() ? QList<ModuleMasterChoiceChip *>() : m_tipoGuiado;
}

// The type is normalised first because the unit is checked against it. The chips below are
// compared with these normalised values, not with the raw draft fields.
void ModeloFacturacionEmisionSeccion::rebuild()
{
    const QString tipo = FacturacionDetalleCatalogo::normalizarTipoItem(m_draft.tipo_item);
    const QString unidad = FacturacionDetalleCatalogo::normalizarUnidad(m_draft.unidad_medida, tipo);
    const QString modoId = FacturacionModos::modoUiId(m_draft);
    for (FacturacionModoCard *card : std::as_const(m_cards))
        card->setSelected(card->modoId() == modoId);
    if (const FacturacionModo *modo = FacturacionModos::porId(modoId))
        m_info->setContenido(modo->icono, modo->tituloInfo, modo->textoInfo);

    if (FacturacionModos::mostrarEmisionManual(m_draft)) {
        m_bloques->setCurrentWidget(m_manual);
        for (ModuleMasterChoiceChip *chip : std::as_const(m_tipoManual))
            chip->setSelected(chip->property("tipoItem").toString() == tipo);
        FacturacionUnidadSelector::Inputs in;
        in.tipoItem = tipo;
        in.unidad = unidad;
        in.label = QStringLiteral("Unidad");
        in.enabled = true;
        m_selector->setUnidadInputs(in);
    } else {
        m_bloques->setCurrentWidget(m_guiado);
        // Stored before any chip can be tapped, as the type and unit handlers pass it on as the
        // mode to apply.
        m_modoGuiado = modoId;
        const FacturacionModo *modo = FacturacionModos::porId(modoId);
        // An id that matches no mode counts as a fixed type, so the plain type label is shown in
        // place of the chips.
        const bool elegible = modo && modo->tipoItemElegible;
        m_tipoGuiadoFila->setVisible(elegible);
        m_tipoDato->parentWidget()->setVisible(!elegible);
        for (ModuleMasterChoiceChip *chip : std::as_const(m_tipoGuiado))
            chip->setSelected(chip->property("tipoItem").toString() == tipo);
        m_tipoDato->setText(FacturacionDetalleCatalogo::etiquetaTipoItem(tipo));
        pintarTipoDato();
        // Runs before the selection loop, because it may replace the whole list of chips.
        rebuildUnidadChips(modoId);
        for (ModuleMasterChoiceChip *chip : std::as_const(m_unidadChips))
            chip->setSelected(chip->property("codigo").toString() == unidad);
    }
}

// Replaces the unit chips only when the offered units differ. Picking another unit from the same
// list keeps the widgets, and rebuild() just moves the selection. Kept chips still suit a new
// mode, as their handlers read m_modoGuiado on tap.
void ModeloFacturacionEmisionSeccion::rebuildUnidadChips(const QString &modoId)
{
    const FacturacionModo *modo = FacturacionModos::porId(modoId);
    const QList<FacturacionUnidadOpcion> opciones =
        modo ? FacturacionModos::opcionesUnidadPara(*modo, m_draft.tipo_item) : QList<FacturacionUnidadOpcion>();
    QStringList codigos;
    // Code and label together form the key, so a changed label alone also brings new chips.
    for (const FacturacionUnidadOpcion &o : opciones)
        codigos << o.codigo + o.etiqueta;
    QStringList actuales;
    for (const ModuleMasterChoiceChip *c : std::as_const(m_unidadChips))
        actuales << c->property("codigo").toString() + c->property("etiqueta").toString();
    if (codigos == actuales)
        return;
    // A chip may be the one whose tap led here.
    for (ModuleMasterChoiceChip *c : std::as_const(m_unidadChips)) {
        // Deletion waits for the event loop, so the chip is hidden now to keep it from showing
        // beside its successors.
        c->hide();
        c->deleteLater();
    }
    m_unidadChips.clear();
    // Frees only the layout items, the chips being deleted separately. This also drops the old
    // trailing stretch, which would otherwise pile up with each refill.
    while (QLayoutItem *item = m_unidadesFila->takeAt(0))
        delete item;
    for (const FacturacionUnidadOpcion &o : opciones) {
        ModuleMasterChoiceChipFields f;
        f.label = o.nombre();
        f.icon = QStringLiteral("straighten_outlined");
        const QString codigo = o.codigo;
        f.onTap = [this, codigo] {
            FacturacionModos::aplicarUnidadEnModo(m_draft, m_modoGuiado, codigo);
            notificar();
        };
        auto *chip = new ModuleMasterChoiceChip(f, m_guiado);
        chip->setProperty("codigo", o.codigo);
        chip->setProperty("etiqueta", o.etiqueta);
        m_unidadChips << chip;
        m_unidadesFila->addWidget(chip);
    }
    m_unidadesFila->addStretch(1);
}

// Shared by rebuild(), when the type may have changed, and the theme callback, when the colour may
// have. The property keeps the icon's name, which can't be read back from a pixmap.
void ModeloFacturacionEmisionSeccion::pintarTipoDato()
{
    const QString icono = iconoTipoEmision(FacturacionDetalleCatalogo::normalizarTipoItem(m_draft.tipo_item));
    m_tipoDatoIcono->setProperty("icono", icono);
    m_tipoDatoIcono->setPixmap(
        MaterialIcons::pixmap(icono, 18, KorvanTheme::of(this).scheme.onPrimaryContainer, devicePixelRatioF()));
}
