/*
 * Builds the form sections in which a billing template's draft is edited, grouped by editor panel
 * or by optional complement. ModeloFacturacionConfigSections makes the widgets afresh at each
 * call, and their handlers write into one shared draft and then call the editor's onChanged. Long
 * texts sit in documents supplied by the editor, so a rebuilt field can show the same text.
 * DetraccionModeloSection is the section with logic of its own: its choices go through set(),
 * which changes the draft, redraws from it and then notifies. The draft is held by pointer or
 * reference and must outlive the widgets.
 */
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_config_sections.h"

#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "features/modules/facturacion/plantillas/models/modelo_plantilla_engine.h"
#include "features/modules/facturacion/ui/shared/guia_ruta_punto_field.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_credito_card.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_emision_seccion.h"
#include "features/modules/facturacion/ui/plantillas/plantilla_variable_menu_button.h"
#include "features/modules/facturacion/ui/shared/facturacion_detraccion_form.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_master_choice_chip.h"
#include "widgets/module_sheet_fields.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

namespace {

using korvan_color::withAlpha;

// Installs the layout on the widget, so call it once per widget: Qt refuses a second layout.
// Margins are zero because the surrounding card or row brings its own spacing.
QVBoxLayout *columnaConfig(QWidget *w, int spacing = 0)
{
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

QLabel *textoMutedConfig(const QString &texto, QWidget *parent, bool pequeno = true)
{
    auto *label = new QLabel(texto, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    followKorvanTheme(label, [label, pequeno] {
        const KorvanThemeData t = KorvanTheme::of(label);
        (pequeno ? t.text.bodySmall : t.text.bodyMedium).withHeight(1.4).withColor(t.scheme.onSurfaceVariant)
            .applyTo(label);
    });
    return label;
}

QCheckBox *switchConfig(bool valor, QWidget *parent)
{
    auto *s = new QCheckBox(parent);
    setKorvanStyleVariant(s, KorvanStyleVariant::switchToggle);
    // Set before the callers connect toggled, so the starting value isn't reported as a change by
    // the user.
    s->setChecked(valor);
    return s;
}

// A field's live view over the editor's text, with a variable menu at its side.
QWidget *conMenuConfig(QWidget *campo, PlantillaVariableMenuButton *menu)
{
    // Created without a parent: the layout moves the field and the menu into the row, and the row
    // goes to whoever places it.
    auto *fila = new QWidget;
    auto *h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(campo, 1);
    // Aligned to the top so that the button stays by the first line of a tall text field.
    h->addWidget(menu, 0, Qt::AlignTop);
    return fila;
}

KorvanLabeledField *etiquetadoConfig(QWidget *editor, const QString &label)
{
    auto *field = new KorvanLabeledField(editor);
    field->setLabelText(label);
    return field;
}

} // namespace

// ---- ConfigSectionEntry

QWidget *ConfigSectionEntry::toCard(QWidget *context, QWidget *headerTrailing) const
{
    return FinanzasSheetTheme::groupedSection(context, contenido, icono, titulo, headerTrailing);
}

// ---- ConfigFila

ConfigFila::ConfigFila(const QString &label, QWidget *valor, QWidget *parent) : QWidget(parent)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 8);
    h->setSpacing(0);
    m_label = new QLabel(label, this);
    // A fixed width lines up the values of rows placed under each other; longer labels wrap.
    m_label->setFixedWidth(118);
    m_label->setWordWrap(true);
    followKorvanTheme(m_label, [l = m_label] {
        const KorvanThemeData t = KorvanTheme::of(l);
        t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurfaceVariant).applyTo(l);
    });
    h->addWidget(m_label, 0, Qt::AlignVCenter);
    // The row takes over the value, so callers can pass a widget without a parent and needn't
    // delete it.
    valor->setParent(this);
    h->addWidget(valor, 1, Qt::AlignVCenter);
}

// ---- ModeloOpcionSquareTile

ModeloOpcionSquareTile::ModeloOpcionSquareTile(Inputs inputs, QWidget *parent, int durationMs)
    : QAbstractButton(parent)
    , m_inputs(std::move(inputs))
    , m_activeMix(m_inputs.active ? 1 : 0)
    , m_anim(new QVariantAnimation(this))
{
    // m_activeMix already holds 0 or 1 from the inputs, so a new tile is painted in its final
    // state without an animation.
    m_anim->setDuration(durationMs);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_activeMix = v.toDouble();
        update();
    });
    setCursor(m_inputs.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(m_inputs.label);
    setAccessibleName(m_inputs.label);
    // Looks up onTap at the time of the click, so setInputs can swap the function without
    // connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onTap)
            m_inputs.onTap();
    });
    followKorvanTheme(this, [this] { update(); });
}

void ModeloOpcionSquareTile::setInputs(Inputs inputs)
{
    // Read before the move below overwrites it; the animation runs only when active really
    // changes.
    const bool antes = m_inputs.active;
    m_inputs = std::move(inputs);
    setCursor(m_inputs.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (antes != m_inputs.active) {
        m_anim->stop();
        // A tile built with a duration of 0 changes at once, with no animation steps.
        if (m_anim->duration() <= 0) {
            m_activeMix = m_inputs.active ? 1 : 0;
        } else {
            // Starts from the mix shown now, not from the far end. If a tile is switched off when
            // it has reached 0.4, it fades from 0.4 to 0 without a jump.
            m_anim->setStartValue(m_activeMix);
            m_anim->setEndValue(m_inputs.active ? 1.0 : 0.0);
            m_anim->start();
        }
    }
    updateGeometry();
    update();
}

QSize ModeloOpcionSquareTile::sizeHint() const
{
    // The height is what paintEvent uses: a box of 84, a gap of 6 and a bar of 2 make 92.
    return {92, 92};
}

void ModeloOpcionSquareTile::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const auto &s = t.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The mix blends only the fill and the border colour. Border width, icon colour and font
    // weight follow active and switch at once.
    const double mix = m_activeMix;
    // Linear blend of each channel, alpha included: mix 0 gives a and mix 1 gives b. Halfway, the
    // border's alpha goes from 0.55 towards 0.85 and stands at 0.70.
    auto mezcla = [mix](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * mix, a.greenF() + (b.greenF() - a.greenF()) * mix,
                                a.blueF() + (b.blueF() - a.blueF()) * mix, a.alphaF() + (b.alphaF() - a.alphaF()) * mix);
    };
    const int boxHeight = 84;
    QRectF box(0, 0, width(), boxHeight);
    // A square tile keeps an 84 px box centred in its width: in 120 px it starts at 18. Otherwise
    // the box takes the full width.
    if (m_inputs.square)
        box = QRectF((width() - boxHeight) / 2.0, 0, boxHeight, boxHeight);
    const double borde = m_inputs.active ? 2 : 1;
    const QColor fill = mezcla(s.surface, withAlpha(s.primaryContainer, 0.42));
    const QColor border = mezcla(withAlpha(s.outlineVariant, 0.55), withAlpha(s.primary, 0.85));
    p.setPen(QPen(border, borde));
    p.setBrush(fill);
    // A stroke is centred on its path, so the box shrinks by half the pen: 1 px for the active
    // border, half a pixel for the other.
    p.drawRoundedRect(box.adjusted(borde / 2, borde / 2, -borde / 2, -borde / 2), 8, 8);
    // The hover tint appears only where a tap does something, matching the cursor.
    if (underMouse() && m_inputs.onTap) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(s.onSurface, 0.04));
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor acento = KorvanTheme::brandIconColor(this);
    const QColor icono = m_inputs.active ? acento : s.onSurfaceVariant;
    const int iconSize = m_inputs.square ? 20 : 18;
    const QMarginsF inner = m_inputs.square ? QMarginsF(4, 6, 4, 6) : QMarginsF(6, 8, 6, 8);
    const QRectF content = box.marginsRemoved(inner);
    QFont f = font();
    f.setPixelSize(m_inputs.square ? 10 : 11);
    f.setWeight(m_inputs.active ? QFont::Bold : QFont::Medium);
    const QFontMetricsF fm(f);
    const int lineas = m_inputs.square ? 4 : 2;
    const QRectF textRect(content.left(), 0, content.width(), fm.lineSpacing() * lineas);
    // Measures the wrapped label. The result may be taller than textRect, and that is how an
    // overlong label is noticed further down.
    const QRectF needed = fm.boundingRect(textRect, Qt::AlignHCenter | Qt::TextWordWrap, m_inputs.label);
    const double textHeight = std::min(needed.height(), textRect.height());
    const double gap = m_inputs.square ? 6 : 4;
    // Centres icon, gap and text as one block. In a wide tile the content is 68 px high from y 8;
    // with an 18 px icon, a gap of 4 and 28 px of text, the block starts at 8 + (68 - 50) / 2 =
    // 17.
    const double top = content.top() + (content.height() - iconSize - gap - textHeight) / 2;
    MaterialIcons::paint(&p, QRectF(content.center().x() - iconSize / 2.0, top, iconSize, iconSize), m_inputs.icon,
                         icono);
    p.setFont(f);
    p.setPen(m_inputs.active ? s.onSurface : s.onSurfaceVariant);
    // drawText clips to its rectangle, so one spare pixel guards the last line against fractional
    // heights.
    const QRectF labelRect(content.left(), top + iconSize + gap, content.width(), textHeight + 1);
    QString texto = m_inputs.label;
    // The half pixel keeps rounding from counting as overflow. The cut treats the lines as one
    // long run: a square tile has 84 - 8 = 76 px per line, so four lines allow 304 px. Word
    // wrapping makes that an approximation.
    if (needed.height() > textRect.height() + 0.5)
        texto = fm.elidedText(texto, Qt::ElideRight, content.width() * lineas);
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, texto);
    // selected colours only this bar, while active drives the box, icon and text. The two can
    // differ, so a tile may be active without being the selected one.
    const QColor barra = m_inputs.selected ? acento : withAlpha(s.outlineVariant, 0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(barra);
    p.drawRoundedRect(QRectF(box.left(), boxHeight + 6, box.width(), 2), 1, 1);
}

// ---- DetraccionModeloSection

DetraccionModeloSection::DetraccionModeloSection(ModeloFacturacionDraft &draft, QLineEdit *porcentaje,
                                                 UbigeosApi &ubigeos, std::function<void()> onChanged,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_draft(draft)
    , m_porcentaje(porcentaje)
    , m_onChanged(std::move(onChanged))
    , m_lugarOrigen(new QLineEdit(draft.detraccion_lugar_origen, this))
    , m_lugarDestino(new QLineEdit(draft.detraccion_lugar_destino, this))
{
    // The place texts are the section's own inputs; the route fields show them.
    m_lugarOrigen->hide();
    m_lugarDestino->hide();
    QVBoxLayout *column = columnaConfig(this);

    // The form gets the same two hidden place fields that the route fields below edit, so there is
    // one text for each place.
    m_form = new FacturacionDetraccionForm(ubigeos, porcentaje, m_lugarOrigen, m_lugarDestino, this);
    m_form->setOnCodigoChanged([this](const QString &codigo) { onCodigoChanged(codigo); });
    column->addWidget(m_form);

    m_route = new QWidget(this);
    QVBoxLayout *route = columnaConfig(m_route);
    route->addSpacing(16);
    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(8);
    auto *titulo = new QLabel(QStringLiteral("Ubigeos de ruta"), m_route);
    followKorvanTheme(titulo, [titulo] {
        const KorvanThemeData t = KorvanTheme::of(titulo);
        t.text.labelLarge.withWeight(600).withColor(t.scheme.onSurface).applyTo(titulo);
    });
    cabecera->addWidget(titulo);
    cabecera->addStretch(1);
    ModuleMasterChoiceChipFields guia;
    guia.label = QStringLiteral("Guía remitente");
    guia.icon = QStringLiteral("local_shipping_outlined");
    guia.onTap = [this] {
        set([this] {
            // Going back to the guide also drops the custom points, so the draft doesn't keep
            // places that the section no longer shows.
            m_draft.detraccion_ubigeo_desde_guia = true;
            limpiarPersonalizados();
        });
    };
    m_guiaChip = new ModuleMasterChoiceChip(guia, m_route);
    ModuleMasterChoiceChipFields personalizar;
    personalizar.label = QStringLiteral("Personalizar");
    personalizar.icon = QStringLiteral("edit_location_alt_outlined");
    // Only flips the flag; there is nothing to clear in this direction.
    personalizar.onTap = [this] { set([this] { m_draft.detraccion_ubigeo_desde_guia = false; }); };
    m_personalizarChip = new ModuleMasterChoiceChip(personalizar, m_route);
    cabecera->addWidget(m_guiaChip);
    cabecera->addWidget(m_personalizarChip);
    route->addLayout(cabecera);
    route->addSpacing(12);
    m_guiaBanner = new InfoBannerModo(m_route);
    m_guiaBanner->setContenido(QStringLiteral("route_outlined"), QStringLiteral("De la guía remitente"),
                               QStringLiteral("Origen y destino se tomarán de la guía remitente del servicio al emitir."));
    route->addWidget(m_guiaBanner);
    // The custom points and the banner above are alternatives: redraw() shows exactly one of them,
    // by the draft's flag.
    m_puntos = new QWidget(m_route);
    QVBoxLayout *puntos = columnaConfig(m_puntos, 16);
    GuiaRutaPuntoFieldOptions origen;
    origen.title = QStringLiteral("Ubigeo origen");
    origen.placeLabel = QStringLiteral("Lugar de origen");
    origen.placeController = m_lugarOrigen;
    origen.compact = true;
    origen.onUbigeoChanged = [this](const std::optional<UbigeoPick> &pick, const std::optional<QString> &codigo) {
        onUbigeoChanged(codigo, true, pick);
    };
    // A copy, so compact carries over. Title, place label, text field and callback must each be
    // replaced: with the field left as copied, both points would edit the origin's text.
    GuiaRutaPuntoFieldOptions destino = origen;
    destino.title = QStringLiteral("Ubigeo destino");
    destino.placeLabel = QStringLiteral("Lugar de destino");
    destino.placeController = m_lugarDestino;
    destino.onUbigeoChanged = [this](const std::optional<UbigeoPick> &pick, const std::optional<QString> &codigo) {
        onUbigeoChanged(codigo, false, pick);
    };
    m_origen = new GuiaRutaPuntoField(ubigeos, origen, m_puntos);
    m_destino = new GuiaRutaPuntoField(ubigeos, destino, m_puntos);
    puntos->addWidget(m_origen);
    puntos->addWidget(m_destino);
    route->addWidget(m_puntos);
    column->addWidget(m_route);

    column->addSpacing(16);
    auto *netoFila = new QHBoxLayout;
    netoFila->setContentsMargins(0, 0, 0, 0);
    auto *netoTextos = new QVBoxLayout;
    netoTextos->setSpacing(2);
    auto *netoTitulo = new QLabel(QStringLiteral("Mostrar monto neto pendiente de pago"), this);
    netoTitulo->setWordWrap(true);
    followKorvanTheme(netoTitulo, [netoTitulo] {
        const KorvanThemeData t = KorvanTheme::of(netoTitulo);
        t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface).applyTo(netoTitulo);
    });
    netoTextos->addWidget(netoTitulo);
    QLabel *netoSub = textoMutedConfig(
        QStringLiteral("Total menos detracción en el PDF. Desactivalo si la empresa asume la detracción."), this);
    netoTextos->addWidget(netoSub);
    netoFila->addLayout(netoTextos, 1);
    m_neto = switchConfig(draft.mostrar_mto_neto_pendiente_pago, this);
    m_neto->setAccessibleName(netoTitulo->text());
    netoFila->addWidget(m_neto, 0, Qt::AlignVCenter);
    column->addLayout(netoFila);
    // Connected after the switch got its starting value, so building the section doesn't notify
    // the editor.
    connect(m_neto, &QCheckBox::toggled, this,
            [this](bool on) { set([this, on] { m_draft.mostrar_mto_neto_pendiente_pago = on; }); });

    // The lugares follow the draft as typed; the percentage as read.
    connect(m_lugarOrigen, &QLineEdit::textChanged, this, [this](const QString &t) {
        // Text that the draft already holds isn't a change. This keeps quiet when a field is
        // brought in line with a draft updated beforehand.
        if (t == m_draft.detraccion_lugar_origen)
            return;
        m_draft.detraccion_lugar_origen = t;
        if (m_onChanged)
            m_onChanged();
    });
    connect(m_lugarDestino, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t == m_draft.detraccion_lugar_destino)
            return;
        m_draft.detraccion_lugar_destino = t;
        if (m_onChanged)
            m_onChanged();
    });
    // The percentage field comes from outside and may be null. With the section as context, the
    // connection ends with the section even if the field lives on.
    if (porcentaje)
        connect(porcentaje, &QLineEdit::textChanged, this, [this](const QString &t) { onPctChanged(t); });
    // Brings visibility, chips and form in line with the draft before the first show. It calls
    // redraw() and not set(), since nothing has changed yet.
    redraw();
}

// The order matters: the draft changes first, the widgets follow it, and the listener is told
// last, when both agree. The text handlers don't come through here, because redraw() shows nothing
// that depends on their values.
void DetraccionModeloSection::set(const std::function<void()> &cambio)
{
    cambio();
    redraw();
    if (m_onChanged)
        m_onChanged();
}

// Works one way, from the draft to the widgets, so it can be called after any change to the draft.
void DetraccionModeloSection::redraw()
{
    FacturacionDetraccionFormInputs in;
    in.codigo = m_draft.codigo_detraccion;
    // The section has a route block of its own below, so the form is told to hide the route.
    in.hideRoute = true;
    m_form->setInputs(in);
    // Only some codes need route points; for the others the whole block disappears, chips
    // included.
    const bool conRuta = FacturacionDetraccionCatalogo::requiereUbigeosRuta(m_draft.codigo_detraccion);
    m_route->setVisible(conRuta);
    const bool desdeGuia = m_draft.detraccion_ubigeo_desde_guia;
    m_guiaChip->setSelected(desdeGuia);
    m_personalizarChip->setSelected(!desdeGuia);
    m_guiaBanner->setVisible(desdeGuia);
    m_puntos->setVisible(!desdeGuia);
    if (m_neto->isChecked() != m_draft.mostrar_mto_neto_pendiente_pago) {
        // Without the blocker, setChecked would emit toggled and run set() again from inside
        // redraw(), with a second notice to the editor. After a click by the user the values
        // already agree and this branch is skipped.
        const QSignalBlocker quiet(m_neto);
        m_neto->setChecked(m_draft.mostrar_mto_neto_pendiente_pago);
    }
}

// Takes a new code from the form. Everything happens inside one set(), so the section is redrawn
// once the draft is complete.
void DetraccionModeloSection::onCodigoChanged(const QString &codigo)
{
    set([this, codigo] {
        const bool conRuta = FacturacionDetraccionCatalogo::requiereUbigeosRuta(codigo);
        aplicarCodigoDetraccionModelo(m_draft, codigo);
        // A code without a route hides the points, so their values are dropped too and can't stay
        // behind unseen in the draft.
        if (!conRuta)
            limpiarPersonalizados();
        // Must come after the code is applied, because it shows the draft's percentage. The text
        // change runs onPctChanged, which returns without a notice when the text reads back as the
        // same value.
        if (m_porcentaje)
            m_porcentaje->setText(FacturacionDetraccionCatalogo::textoPorcentaje(m_draft.porcentaje_detraccion));
    });
}

// Text that can't be read as a percentage leaves the last good value in the draft, so half-typed
// input does no harm. An equal value isn't reported.
void DetraccionModeloSection::onPctChanged(const QString &texto)
{
    const std::optional<Decimal> leido = leerPorcentajeDetraccionModelo(texto);
    if (!leido || *leido == m_draft.porcentaje_detraccion)
        return;
    m_draft.porcentaje_detraccion = *leido;
    if (m_onChanged)
        m_onChanged();
}

// Serves both ends of the route; origen says which one. The lambda may capture by reference
// because set() runs it before returning.
void DetraccionModeloSection::onUbigeoChanged(const std::optional<QString> &codigo, bool origen,
                                              const std::optional<UbigeoPick> &pick)
{
    set([&] {
        // Without a pick the label is empty, so a label from an earlier choice doesn't remain
        // beside a new code.
        const QString etiqueta = pick ? pick->displayText() : QString();
        if (origen) {
            m_origenPick = pick;
            // The draft has no separate state for a missing code: none is stored as an empty
            // string.
            m_draft.detraccion_ubigeo_origen_codigo = codigo.value_or(QString());
            m_draft.detraccion_ubigeo_origen_etiqueta = etiqueta;
        } else {
            m_destinoPick = pick;
            m_draft.detraccion_ubigeo_destino_codigo = codigo.value_or(QString());
            m_draft.detraccion_ubigeo_destino_etiqueta = etiqueta;
        }
    });
}

// Clears three copies of the same choice: the draft, the remembered picks and the fields on
// screen. Its callers run it inside set(), which redraws and notifies afterwards.
void DetraccionModeloSection::limpiarPersonalizados()
{
    limpiarUbigeosPersonalizadosModelo(m_draft);
    m_origenPick.reset();
    m_destinoPick.reset();
    m_origen->setValue(std::nullopt);
    m_destino->setValue(std::nullopt);
    // Clearing a text that isn't empty runs its textChanged handler, which brings the draft in
    // line if it still holds another text.
    m_lugarOrigen->clear();
    m_lugarDestino->clear();
}

// ---- ModeloFacturacionConfigSections

ModeloFacturacionConfigSections::ModeloFacturacionConfigSections(ModeloConfigSectionsInputs inputs)
    : m_in(std::move(inputs))
{
}

// Trade name first, then legal name, then a dash. Names are trimmed, so one made of spaces counts
// as missing: a trade name of two blanks gives the legal name.
QString ModeloFacturacionConfigSections::nombreClienteContexto(const Cliente &c)
{
    const QString comercial = c.nombreComercial.value_or(QString()).trimmed();
    if (!comercial.isEmpty())
        return comercial;
    const QString razon = c.razonSocial.value_or(QString()).trimmed();
    return razon.isEmpty() ? QStringLiteral("—") : razon;
}

// Panels other than general and detalle give an empty list. The widgets are new at each call, so
// state that must survive a rebuild belongs in the draft or in the editor's own documents and
// fields.
QList<ConfigSectionEntry> ModeloFacturacionConfigSections::buildEntriesForPanel(QWidget *context,
                                                                               ModeloEditorPanel panel) const
{
    QList<ConfigSectionEntry> entries;
    if (panel == ModeloEditorPanel::general) {
        entries.append({QStringLiteral("tune_outlined"), QStringLiteral("General"), seccionGeneral(context), false});
        // The section draws again from the draft after each of its choices.
        auto vista = std::make_shared<QPointer<ModeloFacturacionEmisionSeccion>>();
        // Copied so that the lambda doesn't depend on this builder object, which the widgets may
        // outlive.
        const std::function<void()> onChanged = m_in.onChanged;
        // The callback needs the section that is still being constructed, so it reads it through a
        // shared holder filled just after. Until then, and once the section is deleted, the
        // QPointer is null and only onChanged runs.
        auto *emision = new ModeloFacturacionEmisionSeccion(*m_in.draft, [vista, onChanged] {
            if (*vista)
                (*vista)->rebuild();
            if (onChanged)
                onChanged();
        });
        *vista = emision;
        entries.append({QStringLiteral("receipt_long_outlined"), QStringLiteral("Emisión"), emision, false});
    } else if (panel == ModeloEditorPanel::detalle) {
        entries.append({QStringLiteral("list_alt_outlined"), QStringLiteral("Detalle"), seccionDetalleGlosa(context),
                        false});
    }
    return entries;
}

ConfigSectionEntry ModeloFacturacionConfigSections::buildComplementoEntry(QWidget *context,
                                                                         ModeloComplementoOpcion opcion) const
{
    // Stays null for a value without a case below, so a new option needs its own case.
    QWidget *contenido = nullptr;
    switch (opcion) {
    case ModeloComplementoOpcion::credito: {
        // The card lays its instalments out again after each change of them.
        auto vista = std::make_shared<QPointer<ModeloFacturacionCreditoCard>>();
        const std::function<void()> onChanged = m_in.onChanged;
        // Uses the same late-filled holder as the emission section: the card redraws first, then
        // the editor is told.
        auto *card = new ModeloFacturacionCreditoCard(*m_in.draft, [vista, onChanged] {
            if (*vista)
                (*vista)->rebuild();
            if (onChanged)
                onChanged();
        });
        card->setObjectName(QStringLiteral("ModeloCreditoCard"));
        *vista = card;
        contenido = card;
        break;
    }
    case ModeloComplementoOpcion::documentos:
        contenido = seccionDocumentos(context);
        break;
    case ModeloComplementoOpcion::detraccion:
        contenido = seccionDetraccion(context);
        break;
    case ModeloComplementoOpcion::observaciones:
        contenido = seccionObservaciones(context);
        break;
    case ModeloComplementoOpcion::direccionEntrega:
        contenido = seccionLugarEntrega(context);
        break;
    }
    // The final true sets complement entries apart from the panel entries, which pass false.
    return {modelo_complemento::iconoSeccion(opcion), modelo_complemento::tituloSeccion(opcion), contenido, true};
}

QWidget *ModeloFacturacionConfigSections::buildComplementosHub(QWidget *context) const
{
    QLabel *hub = textoMutedConfig(QStringLiteral("Activá una opción arriba para ver sus campos aquí."), context);
    // Detached again, so the caller receives a label without a parent and owns it until it is
    // placed in a layout.
    hub->setParent(nullptr);
    hub->setObjectName(QStringLiteral("ModeloComplementosHub"));
    return hub;
}

QPlainTextEdit *ModeloFacturacionConfigSections::campoTexto(QTextDocument *documento, const QString &hint,
                                                            int minLineas, int maxLineas) const
{
    auto *campo = new QPlainTextEdit;
    // Tab moves on to the next field instead of typing a tab character into the text.
    campo->setTabChangesFocus(true);
    if (documento)
        campo->setDocument(documento);
    campo->setPlaceholderText(hint);
    const int linea = campo->fontMetrics().lineSpacing();
    // Line heights plus 20 px of allowance: with lines of 17 px, limits of 3 and 6 lines give
    // between 71 and 122 px.
    campo->setMinimumHeight(linea * minLineas + 20);
    campo->setMaximumHeight(linea * maxLineas + 20);
    return campo;
}

QWidget *ModeloFacturacionConfigSections::seccionGeneral(QWidget *) const
{
    auto *w = new QWidget;
    QVBoxLayout *column = columnaConfig(w, 16);
    auto *nombre = new QLineEdit(w);
    nombre->setObjectName(QStringLiteral("ModeloNombreField"));
    // The editor's own field wins when there is one; otherwise the name comes from the draft.
    nombre->setText(m_in.nombre ? m_in.nombre->text() : m_in.draft->nombre_modelo);
    ModuleMasterSheetInputOptions opciones;
    opciones.hintText = QStringLiteral("Ej. Factura estándar");
    column->addWidget(moduleMasterSheetInputDecoration(nombre, QStringLiteral("Nombre del modelo"), opciones));
    ModeloFacturacionDraft *draft = m_in.draft;
    // The editor's field can be deleted before this one, so it is watched with a QPointer and
    // tested at each use.
    QPointer<QLineEdit> ctrl(m_in.nombre);
    // textEdited fires for typing, not for setText, so filling the field above doesn't write back.
    // Typing updates the draft first and then the editor's field, whose own listeners so find the
    // new name in the draft.
    QObject::connect(nombre, &QLineEdit::textEdited, nombre, [draft, ctrl](const QString &t) {
        draft->nombre_modelo = t;
        if (ctrl)
            ctrl->setText(t);
    });

    auto *tarjeta = new QFrame(w);
    tarjeta->setObjectName(QStringLiteral("ModeloClienteContexto"));
    QVBoxLayout *tc = columnaConfig(tarjeta, 2);
    tc->setContentsMargins(12, 10, 12, 10);
    auto *caption = new QLabel(QStringLiteral("Factura a"), tarjeta);
    auto *nombreCliente = new QLabel(nombreClienteContexto(m_in.cliente), tarjeta);
    nombreCliente->setObjectName(QStringLiteral("ModeloClienteNombre"));
    nombreCliente->setWordWrap(true);
    nombreCliente->setTextFormat(Qt::PlainText);
    // Room for two lines and 4 px: with lines of 18 px a long name is cut off at 40 px.
    nombreCliente->setMaximumHeight(nombreCliente->fontMetrics().lineSpacing() * 2 + 4);
    tc->addWidget(caption);
    tc->addWidget(nombreCliente);
    // Stays null when the client has no RUC, which is why the theme handler below tests it.
    QLabel *ruc = nullptr;
    const QString rucTexto = m_in.cliente.rucCliente.trimmed();
    if (!rucTexto.isEmpty()) {
        ruc = new QLabel(QStringLiteral("RUC ") + rucTexto, tarjeta);
        ruc->setObjectName(QStringLiteral("ModeloClienteRuc"));
        tc->addWidget(ruc);
    }
    followKorvanTheme(tarjeta, [tarjeta, caption, nombreCliente, ruc] {
        const KorvanThemeData t = KorvanTheme::of(tarjeta);
        // The rule names the object, so the background doesn't spread to the labels inside the
        // card.
        tarjeta->setStyleSheet(QStringLiteral("#ModeloClienteContexto { background: %1; border-radius: 12px; }")
                                   .arg(korvan_color::cssColor(withAlpha(t.scheme.primaryContainer, 0.35))));
        t.text.labelSmall.withColor(t.scheme.onSurfaceVariant).applyTo(caption);
        t.text.titleSmall.withWeight(700).withColor(t.scheme.onSurface).applyTo(nombreCliente);
        if (ruc)
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(ruc);
    });
    column->addWidget(tarjeta);
    return w;
}

QWidget *ModeloFacturacionConfigSections::seccionDetalleGlosa(QWidget *) const
{
    QPlainTextEdit *glosa = campoTexto(
        m_in.glosa,
        QStringLiteral("Ej. POR EL SERVICIO DE TRANSPORTE DE CARGA DE {descripcion_carga} DESDE {origen}…"), 3, 6);
    glosa->setObjectName(QStringLiteral("ModeloGlosaField"));
    if (m_in.campoGlosa)
        m_in.campoGlosa(glosa);
    // The braces fill the menu's inputs by position: values, variables, the insert action and the
    // remember action. Swapping the last two would compile if their types match.
    auto *menu = new PlantillaVariableMenuButton(
        {m_in.valoresViaje, ModeloPlantillaEngine::variables(), m_in.insertarGlosa, m_in.recordarGlosa});
    menu->setObjectName(QStringLiteral("ModeloGlosaVariables"));
    ModeloFacturacionDraft *draft = m_in.draft;
    const std::function<void()> onChanged = m_in.onChanged;
    QObject::connect(glosa, &QPlainTextEdit::textChanged, glosa, [glosa, draft, onChanged] {
        const QString texto = glosa->toPlainText();
        // QPlainTextEdit also signals textChanged for formatting, and the document is shared, so a
        // signal doesn't prove new text. Comparing with the draft avoids an empty notice to the
        // editor.
        if (texto == draft->plantilla_descripcion)
            return;
        // The text goes through a helper instead of a plain assignment as for the accounts text,
        // so keep new callers on the same path.
        aplicarGlosaModelo(*draft, texto);
        if (onChanged)
            onChanged();
    });
    auto *w = new QWidget;
    columnaConfig(w)->addWidget(etiquetadoConfig(conMenuConfig(glosa, menu), QStringLiteral("Glosa / plantilla")));
    return w;
}

QWidget *ModeloFacturacionConfigSections::seccionObservaciones(QWidget *) const
{
    auto *w = new QWidget;
    QVBoxLayout *column = columnaConfig(w, 16);
    QPlainTextEdit *obs =
        campoTexto(m_in.observacion, QStringLiteral("Texto fijo que aparece en cada comprobante (opcional)"), 2, 5);
    obs->setObjectName(QStringLiteral("ModeloObservacionField"));
    ModeloFacturacionDraft *draft = m_in.draft;
    const std::function<void()> onChanged = m_in.onChanged;
    // The field is the context object, so the connection goes away with it. The captured draft is
    // a bare pointer and must still be alive at each edit.
    QObject::connect(obs, &QPlainTextEdit::textChanged, obs, [obs, draft, onChanged] {
        aplicarObservacionFijaModelo(*draft, obs->toPlainText());
        if (onChanged)
            onChanged();
    });
    column->addWidget(etiquetadoConfig(obs, QStringLiteral("Observación fija")));

    QPlainTextEdit *cuentas =
        campoTexto(m_in.cuentas, QStringLiteral("CUENTA {banco_cobro}: {numero_cobro}, CCI {banco_cobro}: {cci_cobro}"), 2, 4);
    cuentas->setObjectName(QStringLiteral("ModeloCuentasField"));
    if (m_in.campoCuentas)
        m_in.campoCuentas(cuentas);
    // Takes the account values and variables, not the trip ones that the description's menu uses.
    auto *menu = new PlantillaVariableMenuButton(
        {m_in.valoresCuentas, ModeloPlantillaEngine::variablesCuentas(), m_in.insertarCuentas, m_in.recordarCuentas});
    menu->setObjectName(QStringLiteral("ModeloCuentasVariables"));
    QObject::connect(cuentas, &QPlainTextEdit::textChanged, cuentas, [cuentas, draft, onChanged] {
        const QString texto = cuentas->toPlainText();
        // Same guard as for the description: a signal without new text stops here.
        if (texto == draft->plantilla_cuentas_cobro)
            return;
        draft->plantilla_cuentas_cobro = texto;
        if (onChanged)
            onChanged();
    });
    column->addWidget(etiquetadoConfig(conMenuConfig(cuentas, menu), QStringLiteral("Cuentas de cobro")));
    return w;
}

QWidget *ModeloFacturacionConfigSections::seccionDocumentos(QWidget *) const
{
    auto *w = new QWidget;
    QVBoxLayout *column = columnaConfig(w);
    ModeloFacturacionDraft *draft = m_in.draft;
    const std::function<void()> onChanged = m_in.onChanged;
    // Built without a parent; the ConfigFila further down adopts it.
    QCheckBox *remitente = switchConfig(draft->incluir_guia_remitente, nullptr);
    remitente->setObjectName(QStringLiteral("ModeloGuiaRemitenteSwitch"));
    QCheckBox *transportista = switchConfig(draft->incluir_guia_transportista, nullptr);
    transportista->setObjectName(QStringLiteral("ModeloGuiaTransportistaSwitch"));
    for (QCheckBox *s : {remitente, transportista}) {
        // Worked out once per switch and copied into its handler, so one lambda serves both.
        // Turning on the second switch calls the helper with esRemitente false and on true.
        const bool esRemitente = s == remitente;
        QObject::connect(s, &QCheckBox::toggled, s, [draft, onChanged, esRemitente](bool on) {
            aplicarGuiaRelacionada(*draft, esRemitente, on);
            if (onChanged)
                onChanged();
        });
    }
    column->addWidget(new ConfigFila(QStringLiteral("Guía remitente"), remitente));
    column->addWidget(new ConfigFila(QStringLiteral("Guía transportista"), transportista));
    return w;
}

QWidget *ModeloFacturacionConfigSections::seccionDetraccion(QWidget *) const
{
    // Both conditions are needed: the section below dereferences ubigeos, and without the draft's
    // flag there is nothing to edit. The test runs only while building, so a later change of the
    // flag shows after the section is built again.
    if (!m_in.draft->sujeta_detraccion || !m_in.ubigeos) {
        auto *w = new QWidget;
        columnaConfig(w)->addWidget(textoMutedConfig(QStringLiteral("No aplica"), w));
        return w;
    }
    // The percentage field may be null; the section tests it before use.
    auto *s = new DetraccionModeloSection(*m_in.draft, m_in.porcentaje, *m_in.ubigeos, m_in.onChanged);
    s->setObjectName(QStringLiteral("DetraccionModeloSection"));
    return s;
}

QWidget *ModeloFacturacionConfigSections::seccionLugarEntrega(QWidget *) const
{
    auto *w = new QWidget;
    QVBoxLayout *column = columnaConfig(w, 8);
    auto *info = new QFrame(w);
    info->setObjectName(QStringLiteral("ModeloEntregaInfo"));
    auto *ih = new QHBoxLayout(info);
    ih->setContentsMargins(10, 8, 10, 8);
    ih->setSpacing(8);
    auto *icono = new QLabel(info);
    ih->addWidget(icono, 0, Qt::AlignTop);
    ih->addWidget(textoMutedConfig(QStringLiteral("Equivale a «Consignar dirección de entrega = Sí» en SUNAT: repite la "
                                                  "dirección del cliente en el XML. La ruta del transporte va en "
                                                  "Detracción."),
                                   info),
                  1);
    followKorvanTheme(info, [info, icono] {
        const KorvanThemeData t = KorvanTheme::of(info);
        // A pixmap has its colour and pixel density fixed when it is drawn, so it is made again
        // here and not just once.
        icono->setPixmap(MaterialIcons::pixmap(QStringLiteral("info_outlined"), 18, t.scheme.onSurfaceVariant,
                                               info->devicePixelRatioF()));
        info->setStyleSheet(QStringLiteral("#ModeloEntregaInfo { background: %1; border-radius: 10px; }")
                                .arg(korvan_color::cssColor(t.scheme.surfaceContainerLow)));
    });
    column->addWidget(info);
    // A fixed word instead of a switch: this section neither reads nor writes the draft.
    auto *si = new QLabel(QStringLiteral("Sí"));
    followKorvanTheme(si, [si] {
        const KorvanThemeData t = KorvanTheme::of(si);
        t.text.bodyMedium.withWeight(600).withColor(t.scheme.primary).applyTo(si);
    });
    column->addWidget(new ConfigFila(QStringLiteral("Consignar dirección"), si));
    // Returns labels without a parent, which the rows adopt. Plain text shows client data
    // literally, markup included.
    auto hint = [](const QString &texto) {
        auto *l = new QLabel(texto);
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        followKorvanTheme(l, [l] {
            const KorvanThemeData t = KorvanTheme::of(l);
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(l);
        });
        return l;
    };
    const QString direccion = m_in.cliente.direccion.value_or(QString()).trimmed();
    // An address that is missing or blank leaves the row out, so no empty value is shown.
    if (!direccion.isEmpty()) {
        auto *fila = new ConfigFila(QStringLiteral("Dirección cliente"), hint(direccion));
        fila->setObjectName(QStringLiteral("ModeloEntregaDireccion"));
        column->addWidget(fila);
    }
    // Two levels may be missing, the fiscal data and the code inside it; either one gives an empty
    // string.
    const QString ubigeo = m_in.cliente.fiscalLaravelAvanzado
                               ? m_in.cliente.fiscalLaravelAvanzado->codigoUbigeo.value_or(QString()).trimmed()
                               : QString();
    // Ubigeo codes have six digits, so other lengths are left out: 150101 gets a row and 15010
    // doesn't. Only the length is tested, not that the characters are digits.
    if (ubigeo.size() == 6) {
        auto *fila = new ConfigFila(QStringLiteral("Ubigeo cliente"), hint(ubigeo));
        fila->setObjectName(QStringLiteral("ModeloEntregaUbigeo"));
        column->addWidget(fila);
    }
    return w;
}
