/*
 * Builds the cards that preview a voucher before it is issued: general answers, description,
 * credit instalments, related guides, detraction, remarks and delivery address.
 * ComprobanteEmisionPreviewSections::entries picks a body function for each section title, and
 * toCard later runs it with the data and wraps the result in a numbered card. Small helpers supply
 * the shared looks, and the colours are set in theme callbacks so they can follow a theme change.
 * In many fields a text prepared by the data takes precedence over the real value and is drawn as
 * a placeholder.
 */
#include "features/modules/facturacion/ui/shared/emision_preview_cards.h"

#include "core/formatting/app_format.h"
#include "core/time/timers.h"
#include "features/modules/facturacion/base/domain/emision_preview_secciones.h"
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"
#include "features/modules/facturacion/ui/shared/facturacion_opcion_cards.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_master_choice_chip.h"
#include "widgets/themed_icon_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using korvan_color::cssColor;
using korvan_color::withAlpha;

// Stands for a missing value. cuotaCreditoPreview also compares against it to detect a blank date.
const QString kGuionPreview = QStringLiteral("—");

// Trims first, so a text of spaces also becomes the dash, and " F001 " is shown as "F001".
QString oGuionPreview(const QString &t)
{
    const QString s = t.trimmed();
    return s.isEmpty() ? kGuionPreview : s;
}

// The currency is fixed to PEN here, so an amount passed in must already be in soles.
QString solesPreview(Decimal monto)
{
    return formatAppCurrency(monto, QStringLiteral("PEN"));
}

// Sets the object name and the style sheet together because the rule selects by that name; with
// different names the box would lose its look. The selector also keeps the border off child
// widgets. A width of 2 and a radius of 12 give "border: 2px solid" and "border-radius: 12px".
// Calling it again replaces the previous style.
void estiloCajaPreview(QFrame *frame, const QString &name, const QColor &fondo, const QColor &borde, double ancho = 1,
                       int radio = 12)
{
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: %3px solid %4; border-radius: %5px; }")
                             .arg(name, cssColor(fondo))
                             .arg(ancho)
                             .arg(cssColor(borde))
                             .arg(radio));
}

QLabel *textoPreview(const QString &texto, std::function<KorvanTextStyle(const KorvanThemeData &)> estilo,
                     bool seleccionable = false)
{
    auto *label = new QLabel(texto);
    // Shows data as typed: a "<b>" in a description appears as those characters and is not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (seleccionable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The style function is captured by value, because the callback can run again long after this
    // call has returned.
    followKorvanTheme(label, [label, estilo] { estilo(KorvanTheme::of(label)).applyTo(label); });
    return label;
}

// The style lambda captures nothing and takes its colours from the theme it is handed, so running
// it again is enough to restyle the label.
QLabel *mutedPreview(const QString &texto)
{
    return textoPreview(texto, [](const KorvanThemeData &t) {
        return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant);
    });
}

QLabel *tituloPrimarioPreview(const QString &texto)
{
    return textoPreview(texto, [](const KorvanThemeData &t) {
        return t.text.labelMedium.withWeight(800).withColor(t.scheme.primary);
    });
}

// A tinted rounded card holding a column.
QFrame *tarjetaPreview(const QString &name, const QList<QWidget *> &children,
                       std::function<std::pair<QColor, QColor>(const KorvanThemeData &)> colores)
{
    auto *card = new QFrame;
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    // Adding a widget to the card's layout makes it a child of the card, which then deletes it.
    for (QWidget *w : children)
        layout->addWidget(w);
    followKorvanTheme(card, [card, name, colores] {
        // The pair is background first, then border. The function is asked again on each restyle,
        // so it must not rely on references to the caller's data.
        const auto [fondo, borde] = colores(KorvanTheme::of(card));
        estiloCajaPreview(card, name, fondo, borde);
    });
    return card;
}

// A fixed label width lines up the values of successive rows. With stretch 0 and 1 the value takes
// the rest of the width, and a blank value becomes the dash.
QWidget *filaEtiquetaValorPreview(const QString &etiqueta, const QString &valor)
{
    auto *label = textoPreview(etiqueta, [](const KorvanThemeData &t) {
        return t.text.labelSmall.withWeight(600).withColor(t.scheme.onSurfaceVariant);
    });
    label->setFixedWidth(150);
    auto *value = textoPreview(oGuionPreview(valor), [](const KorvanThemeData &t) {
        return t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface);
    });
    return emisionPreviewFila(label, value, 0, 1);
}

// Only remitente gives "GR"; any other type gives "GT", so a further type would need its own case.
QWidget *tipoChipPreview(EmisionPreviewGuiaTipo tipo)
{
    auto *chip = new QLabel(tipo == EmisionPreviewGuiaTipo::remitente ? QStringLiteral("GR") : QStringLiteral("GT"));
    chip->setObjectName(QStringLiteral("emisionPreviewGuiaTipoChip"));
    chip->setAlignment(Qt::AlignCenter);
    followKorvanTheme(chip, [chip] {
        const KorvanThemeData t = KorvanTheme::of(chip);
        t.text.labelSmall.withWeight(800).withColor(t.scheme.onSurfaceVariant).applyTo(chip);
        chip->setStyleSheet(QStringLiteral("#emisionPreviewGuiaTipoChip { background: %1; border-radius: 6px; "
                                           "padding: 1px 8px; }")
                                .arg(cssColor(t.scheme.surfaceContainerHighest)));
    });
    return chip;
}

// Holds an icon and no text. The minimum height keeps the box from shrinking below 56.
QWidget *documentosVacioPreview()
{
    auto *box = new QFrame;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 16, 12, 16);
    // The icon gets a function and not a colour, so the colour can be asked for again with the
    // theme of the moment.
    auto *icon = new ThemedIconView(QStringLiteral("link"), 22, [](const QWidget *w) {
        return withAlpha(KorvanTheme::of(w).scheme.onSurfaceVariant, 0.5);
    });
    layout->addWidget(icon, 0, Qt::AlignCenter);
    followKorvanTheme(box, [box] {
        const KorvanThemeData t = KorvanTheme::of(box);
        estiloCajaPreview(box, QStringLiteral("emisionPreviewDocumentosVacio"),
                          withAlpha(t.scheme.surfaceContainerHigh, 0.5), withAlpha(t.scheme.outlineVariant, 0.5));
    });
    box->setMinimumHeight(56);
    return box;
}

// The code is only the key: badge, description and percentage all come from the catalogue entry
// found for it.
QWidget *detraccionTipoPreview(const QString &codigo)
{
    const FacturacionDetraccionOpcion o = FacturacionDetraccionCatalogo::opcion(codigo);
    auto *badge = new QLabel(o.codigo);
    badge->setObjectName(QStringLiteral("emisionPreviewDetraccionBadge"));
    badge->setAlignment(Qt::AlignCenter);
    followKorvanTheme(badge, [badge] {
        const KorvanThemeData t = KorvanTheme::of(badge);
        t.text.labelMedium.withWeight(800).withColor(t.scheme.onPrimary).applyTo(badge);
        badge->setStyleSheet(QStringLiteral("#emisionPreviewDetraccionBadge { background: %1; border-radius: 6px; "
                                            "padding: 2px 8px; }")
                                 .arg(cssColor(t.scheme.primary)));
    });
    auto *descripcion = textoPreview(o.descripcion, [](const KorvanThemeData &t) {
        return t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface);
    });
    // Room for two lines: with a line spacing of 18 the limit is 18 * 2 + 4 = 40, and longer
    // descriptions are cut.
    descripcion->setMaximumHeight(descripcion->fontMetrics().lineSpacing() * 2 + 4);
    auto *textos = new QWidget;
    auto *col = new QVBoxLayout(textos);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(descripcion);
    col->addWidget(mutedPreview(FacturacionDetraccionCatalogo::textoPorcentaje(o.porcentaje) + QStringLiteral(" % SUNAT")));
    auto *row = emisionPreviewFila(badge, textos, 0, 1);
    // Relies on emisionPreviewFila building its row with a QHBoxLayout; with another layout there
    // this cast would be invalid. The alignment keeps the badge level with the first line of the
    // description.
    static_cast<QHBoxLayout *>(row->layout())->setAlignment(badge, Qt::AlignTop);
    return tarjetaPreview(QStringLiteral("emisionPreviewDetraccionTipo"),
                          {tituloPrimarioPreview(QStringLiteral("Bien/servicio (cat. 54)")), row},
                          [](const KorvanThemeData &t) {
                              return std::pair{withAlpha(t.scheme.primaryContainer, 0.55),
                                               withAlpha(t.scheme.primary, 0.25)};
                          });
}

QWidget *detraccionImportesPreview(const ComprobanteEmisionPreviewData &d)
{
    QList<QWidget *> hijos{tituloPrimarioPreview(QStringLiteral("Importes"))};
    // An unset account and one made of spaces both end up empty here, which leads to "Sin
    // configurar" below.
    const QString cuenta = d.detraccionCuenta.value_or(QString()).trimmed();
    // The prepared text wins even when a real account is there, and its last argument marks it as
    // a placeholder.
    if (d.cuentaTexto)
        hijos << new EmisionPreviewCampoValor(QStringLiteral("Cuenta detracciones"), *d.cuentaTexto, true);
    else if (!cuenta.isEmpty())
        hijos << new EmisionPreviewCampoValor(QStringLiteral("Cuenta detracciones"), cuenta);
    else
        hijos << new EmisionPreviewCampoValor(QStringLiteral("Cuenta detracciones"), QStringLiteral("Sin configurar"),
                                              true);
    auto *porcentaje = new EmisionPreviewCampoValor(
        QStringLiteral("Porcentaje"),
        FacturacionDetraccionCatalogo::textoPorcentaje(d.detraccionPorcentaje) + QStringLiteral(" %"));
    EmisionPreviewCampoValor *monto = nullptr;
    // Three outcomes: a prepared text is shown as a placeholder, an amount above zero is formatted
    // and emphasised, and zero or less shows the dash.
    if (d.montoDetraccionTexto)
        monto = new EmisionPreviewCampoValor(QStringLiteral("Monto detracción"), *d.montoDetraccionTexto, true);
    else if (d.detraccionMonto > Decimal())
        monto = new EmisionPreviewCampoValor(QStringLiteral("Monto detracción"), solesPreview(d.detraccionMonto),
                                             false, true);
    else
        monto = new EmisionPreviewCampoValor(QStringLiteral("Monto detracción"), kGuionPreview);
    hijos << emisionPreviewFila(porcentaje, monto);
    // The reference line appears only for an amount above zero, and the tonnage only when it is
    // positive too: 25.5 adds " · TM 25.50".
    if (d.referencialMtcMonto > Decimal()) {
        QString v = solesPreview(d.referencialMtcMonto);
        if (d.referencialMtcTm > 0)
            v += QStringLiteral(" · TM ") + QString::number(d.referencialMtcTm, 'f', 2);
        hijos << new EmisionPreviewCampoValor(QStringLiteral("Referencial MTC (informativo)"), v);
    }
    return tarjetaPreview(QStringLiteral("emisionPreviewDetraccionImportes"), hijos, [](const KorvanThemeData &t) {
        return std::pair{t.scheme.surfaceContainerLow, withAlpha(t.scheme.outlineVariant, 0.8)};
    });
}

QWidget *plazoChipPreview(int dias)
{
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("emisionPreviewPlazoChip"));
    // Lets Qt paint the style sheet's background on a plain QWidget.
    chip->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 1, 8, 1);
    row->setSpacing(4);
    row->addWidget(new ThemedIconView(QStringLiteral("schedule"), 13,
                                      [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; }));
    auto *texto = textoPreview(emision_preview::textoPlazo(dias), [](const KorvanThemeData &t) {
        return t.text.labelSmall.withWeight(700).withColor(t.scheme.onSurfaceVariant);
    });
    // Undoes the wrapping that textoPreview turns on, so the chip stays on one line.
    texto->setWordWrap(false);
    row->addWidget(texto);
    followKorvanTheme(chip, [chip] {
        chip->setStyleSheet(QStringLiteral("#emisionPreviewPlazoChip { background: %1; border-radius: 9px; }")
                                .arg(cssColor(KorvanTheme::of(chip).scheme.surfaceContainerHighest)));
    });
    return chip;
}

// Builds one instalment card: title and term above, amount and payment date side by side below.
QWidget *cuotaCreditoPreview(const emision_preview::CuotaTarjeta &c)
{
    auto *header = new QWidget;
    auto *hr = new QHBoxLayout(header);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->addWidget(tituloPrimarioPreview(c.titulo), 1);
    // Tests whether a term is present, not its size, so a term of 0 days still gets its chip.
    if (c.dias)
        hr->addWidget(plazoChipPreview(*c.dias));
    // The prepared text is drawn as a placeholder; a real amount is emphasised only on the
    // highlighted card.
    EmisionPreviewCampoValor *monto =
        c.montoTexto ? new EmisionPreviewCampoValor(QStringLiteral("Monto"), *c.montoTexto, true)
                     : new EmisionPreviewCampoValor(QStringLiteral("Monto"), solesPreview(c.monto), false, c.resaltada);
    const QString fecha = oGuionPreview(c.fechaTexto.value_or(c.fecha));
    // Drawn as a placeholder only if the text came from fechaTexto and is not blank. With
    // fechaTexto set to spaces, fecha is the dash and keeps the normal look.
    auto *fechaBox = new EmisionPreviewCampoValor(QStringLiteral("Fecha de pago"), fecha,
                                                  c.fechaTexto && fecha != kGuionPreview);
    // Copied out because the colour callback can run after c, which is only a reference, is gone.
    const bool resaltada = c.resaltada;
    const bool adelanto = c.adelanto;
    auto *card = tarjetaPreview(QStringLiteral("emisionPreviewCuota"), {header, emisionPreviewFila(monto, fechaBox)},
                                [resaltada, adelanto](const KorvanThemeData &t) {
                                    // The highlight is tested first, so an advance that is also
                                    // highlighted takes the primary colours.
                                    if (resaltada)
                                        return std::pair{withAlpha(t.scheme.primaryContainer, 0.5), t.scheme.primary};
                                    if (adelanto)
                                        return std::pair{withAlpha(t.scheme.tertiary, 0.08),
                                                         withAlpha(t.scheme.tertiary, 0.35)};
                                    return std::pair{t.scheme.surfaceContainerLow,
                                                     withAlpha(t.scheme.outlineVariant, 0.8)};
                                });
    // Repeats the card's colours with a border of 2 instead of 1. It has to be applied after the
    // callback registered inside tarjetaPreview, which sets the thinner border under the same
    // name.
    if (resaltada) {
        followKorvanTheme(card, [card] {
            const KorvanThemeData t = KorvanTheme::of(card);
            estiloCajaPreview(card, QStringLiteral("emisionPreviewCuota"), withAlpha(t.scheme.primaryContainer, 0.5),
                              t.scheme.primary, 2);
        });
    }
    return card;
}

// A voucher that is not on credit shows "Contado" and builds no cards; otherwise there is one card
// per entry of tarjetasCredito, in that order.
QWidget *creditoPreview(const ComprobanteEmisionPreviewData &d)
{
    if (!emision_preview::esCreditoPreview(d))
        return mutedPreview(QStringLiteral("Contado"));
    QList<QWidget *> cards;
    for (const emision_preview::CuotaTarjeta &c : emision_preview::tarjetasCredito(d))
        cards << cuotaCreditoPreview(c);
    return emisionPreviewColumna(cards);
}

QWidget *generalPreview(const ComprobanteEmisionPreviewData &d)
{
    auto *wrap = new QWidget;
    auto *row = new QHBoxLayout(wrap);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // This stretch and the one after the loop keep the tiles centred in the row.
    row->addStretch(1);
    // Points at the answers inside d instead of copying them, which holds because the loop ends
    // before d can go away.
    const std::pair<const char *, const QString *> tiles[] = {
        {"account_balance_wallet", &d.conDetraccion}, {"location_on", &d.direccionEntrega},
        {"calendar_month", &d.conCredito},           {"description", &d.conDocumentos},
        {"sticky_note_2", &d.conObservaciones},
    };
    // Parallel to tiles and matched by position: index 2 pairs "Crédito" with conCredito. A tile
    // added or moved in one array needs the same change in the other.
    const QString etiquetas[] = {QStringLiteral("Detracción"), QStringLiteral("Dirección de entrega"),
                                 QStringLiteral("Crédito"), QStringLiteral("Documentos"),
                                 QStringLiteral("Observaciones")};
    int i = 0;
    for (const auto &[icono, respuesta] : tiles) {
        ModuleMasterChoiceChipFields f;
        f.label = etiquetas[i++];
        f.icon = QString::fromLatin1(icono);
        // An exact comparison: "Si" without the accent, "sí" in lower case or an empty answer
        // leaves the tile unselected.
        f.selected = *respuesta == QStringLiteral("Sí");
        f.enabled = false;
        f.tile = true;
        auto *chip = new ModuleMasterChoiceChip(f);
        // The tiles only show answers, so the widget is disabled as well and takes no clicks.
        chip->setEnabled(false);
        row->addWidget(chip);
    }
    row->addStretch(1);
    return wrap;
}

// Passes the description on untouched; the box itself puts a dash for a blank text and keeps the
// raw one for copying.
QWidget *detallePreview(QWidget *context, const ComprobanteEmisionPreviewData &d)
{
    auto *header = KorvanPanels::serviciosSectionHeader(context, QStringLiteral("description"),
                                                        QStringLiteral("Descripción"), true);
    return emisionPreviewColumna({header, new EmisionPreviewDescripcionBox(d.descripcion)});
}

// No remarks give a single muted dash; otherwise each remark is a label of its own whose text can
// be selected.
QWidget *observacionesPreview(const ComprobanteEmisionPreviewData &d)
{
    if (d.observaciones.isEmpty())
        return mutedPreview(kGuionPreview);
    QList<QWidget *> lineas;
    for (const QString &o : d.observaciones) {
        lineas << textoPreview(o, [](const KorvanThemeData &t) {
            return t.text.bodyMedium.withColor(t.scheme.onSurface);
        }, true);
    }
    return emisionPreviewColumna(lineas, 6);
}

QWidget *lugarEntregaPreview(const ComprobanteEmisionPreviewData &d)
{
    // Only the exact "Sí" counts as yes, so an empty or unexpected answer is shown as "No" and the
    // address is left out.
    const bool si = d.direccionEntrega == QStringLiteral("Sí");
    QList<QWidget *> hijos{filaEtiquetaValorPreview(QStringLiteral("Consignar dirección del cliente"),
                                                    si ? QStringLiteral("Sí") : QStringLiteral("No"))};
    if (si) {
        // A missing address and a blank one are treated alike: both lead to the message in the
        // error colour instead of an address.
        const QString direccion = d.direccionCliente.value_or(QString()).trimmed();
        if (!direccion.isEmpty()) {
            hijos << mutedPreview(QStringLiteral("Se repetirá en el XML la dirección fiscal del receptor:"));
            hijos << textoPreview(direccion, [](const KorvanThemeData &t) {
                return t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface);
            }, true);
        } else {
            hijos << textoPreview(
                QStringLiteral("El cliente no tiene dirección en el catálogo; completala antes de emitir."),
                [](const KorvanThemeData &t) { return t.text.bodySmall.withWeight(600).withColor(t.scheme.error); });
        }
    }
    return emisionPreviewColumna(hijos);
}

} // namespace

// The column takes on the widgets it is given but has no parent itself, so the caller must place
// it. An empty list gives an empty column.
QWidget *emisionPreviewColumna(const QList<QWidget *> &children, int spacing)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : children)
        layout->addWidget(w);
    return column;
}

// The weights are layout stretch factors: 0 and 1 keep the first widget at its own width and give
// the second the rest, while equal weights treat both alike.
QWidget *emisionPreviewFila(QWidget *a, QWidget *b, int pesoA, int pesoB)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(a, pesoA);
    layout->addWidget(b, pesoB);
    return row;
}

// ---- label/value box ----

EmisionPreviewCampoValor::EmisionPreviewCampoValor(const QString &label, const QString &value, bool placeholder,
                                                   bool emphasis, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
    , m_box(new QFrame(this))
    , m_value(new QLabel(value, m_box))
    , m_placeholder(placeholder)
    , m_emphasis(emphasis)
{
    // The m_value label was created inside m_box, so the class has to declare m_box before
    // m_value; members are initialised in order of declaration.
    setObjectName(QStringLiteral("emisionPreviewCampoValor"));
    m_label->setTextFormat(Qt::PlainText);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setWordWrap(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_label);
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(10, 7, 10, 7);
    boxLayout->addWidget(m_value);
    column->addWidget(m_box);
    // The callback uses the labels and the box, so it is registered once they exist and are laid
    // out.
    followKorvanTheme(this, [this] { restyle(); });
}

QString EmisionPreviewCampoValor::label() const
{
    return m_label->text();
}

// Returns the text as shown, so a placeholder or a dash comes back as such and not as an empty
// value.
QString EmisionPreviewCampoValor::value() const
{
    return m_value->text();
}

// Sets the fonts first and the height limit last, because the limit is taken from the font in use:
// a line spacing of 18 allows 18 * 2 + 2 = 38.
void EmisionPreviewCampoValor::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    t.text.labelSmall.withWeight(600).withColor(t.scheme.onSurfaceVariant).applyTo(m_label);
    // The placeholder look wins over emphasis, so a field created with both flags is drawn muted
    // and in italics.
    if (m_placeholder) {
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(m_value);
        // The italics go on after applyTo, starting from the font the label has by then; done
        // before, the style could overwrite them.
        QFont f = m_value->font();
        f.setItalic(true);
        m_value->setFont(f);
        estiloCajaPreview(m_box, QStringLiteral("campoValorBox"), withAlpha(t.scheme.surfaceContainerHigh, 0.45),
                          withAlpha(t.scheme.outlineVariant, 0.45), 1, 10);
    } else {
        (m_emphasis ? t.text.bodyMedium.withWeight(800).withColor(t.scheme.primary)
                    : t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface))
            .applyTo(m_value);
        estiloCajaPreview(m_box, QStringLiteral("campoValorBox"), t.scheme.surfaceContainerHigh,
                          withAlpha(t.scheme.outlineVariant, 0.9), 1, 10);
    }
    // Two lines at most.
    m_value->setMaximumHeight(m_value->fontMetrics().lineSpacing() * 2 + 2);
}

// ---- related guides ----

EmisionPreviewGuiaDocumentoCard::EmisionPreviewGuiaDocumentoCard(const QString &title, const QString &numero,
                                                                 bool alEmitir, EmisionPreviewGuiaTipo tipo,
                                                                 QWidget *parent)
    : QFrame(parent)
    , m_tipo(tipo)
    , m_title(tituloPrimarioPreview(title))
{
    // Must come before the theme callback is registered, since restyle builds its selector from
    // objectName().
    setObjectName(QStringLiteral("emisionPreviewGuiaCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    header->addWidget(tipoChipPreview(tipo));
    column->addLayout(header);
    const QString alEmitirTexto = QStringLiteral("Del servicio al emitir");
    // Splits the number into the two parts shown below. The parts are not used when the guide will
    // only be known on issuing.
    const auto [serie, correlativo] = emision_preview::splitGuiaSerieNumero(numero);
    // With alEmitir both fields carry the same notice and are drawn as placeholders, since there
    // is no number to show yet.
    column->addWidget(emisionPreviewFila(
        new EmisionPreviewCampoValor(QStringLiteral("Serie"), alEmitir ? alEmitirTexto : serie, alEmitir),
        new EmisionPreviewCampoValor(QStringLiteral("Número"), alEmitir ? alEmitirTexto : correlativo, alEmitir)));
    followKorvanTheme(this, [this] { restyle(); });
}

void EmisionPreviewGuiaDocumentoCard::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    // A sender guide gets the secondary tint and any other type the neutral card, so the two can
    // be told apart without reading the chip.
    if (m_tipo == EmisionPreviewGuiaTipo::remitente)
        estiloCajaPreview(this, objectName(), withAlpha(t.scheme.secondaryContainer, 0.45),
                          withAlpha(t.scheme.secondary, 0.35));
    else
        estiloCajaPreview(this, objectName(), t.scheme.surfaceContainerLow, withAlpha(t.scheme.outlineVariant, 0.8));
}

// The sender guide comes before the carrier guide. With neither, the empty box is added, so the
// list always has at least one widget.
QList<QWidget *> documentosPreviewChildren(QWidget *, const ComprobanteEmisionPreviewData &d)
{
    QList<QWidget *> out;
    // An unset guiaRemitenteAlEmitir falls back to esEjemplo: in an example the number reads as
    // pending, while an explicit false still shows the real number. The carrier guide follows the
    // same rule.
    if (d.incluyeGuiaRemitenteEnPreview())
        out << new EmisionPreviewGuiaDocumentoCard(QStringLiteral("Guía remitente"), d.guiaRemitente,
                                                   d.guiaRemitenteAlEmitir.value_or(d.esEjemplo),
                                                   EmisionPreviewGuiaTipo::remitente);
    if (d.incluyeGuiaTransportistaEnPreview())
        out << new EmisionPreviewGuiaDocumentoCard(QStringLiteral("Guía transportista"), d.guiaTransportista,
                                                   d.guiaTransportistaAlEmitir.value_or(d.esEjemplo),
                                                   EmisionPreviewGuiaTipo::transportista);
    if (out.isEmpty())
        out << documentosVacioPreview();
    return out;
}

// ---- detraction ----

EmisionPreviewRutaTransporteCard::EmisionPreviewRutaTransporteCard(const ComprobanteEmisionPreviewData &d,
                                                                   QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("emisionPreviewRutaCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(tituloPrimarioPreview(QStringLiteral("Ruta (transporte)")), 1);
    header->addWidget(new ThemedIconView(QStringLiteral("route"), 18,
                                         [](const QWidget *w) { return KorvanTheme::of(w).scheme.secondary; }));
    column->addLayout(header);
    // A prepared text wins over the place and is drawn as a placeholder; without one the place
    // itself is shown, or the dash if it is blank.
    const auto punto = [](const QString &label, const std::optional<QString> &texto, const QString &valor) {
        if (texto)
            return new EmisionPreviewCampoValor(label, *texto, true);
        return new EmisionPreviewCampoValor(label, oGuionPreview(valor));
    };
    column->addWidget(punto(QStringLiteral("Origen"), d.origenTexto, d.origen));
    column->addWidget(punto(QStringLiteral("Destino"), d.destinoTexto, d.destino));
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        estiloCajaPreview(this, objectName(), withAlpha(t.scheme.secondaryContainer, 0.45),
                          withAlpha(t.scheme.secondary, 0.3));
    });
}

// Without detraction the only child is "No aplica". Otherwise the amounts card is always there,
// preceded by the type card if a code is set and followed by the route if mostrarRuta asks for it;
// with neither, it stands alone.
QList<QWidget *> detraccionPreviewChildren(QWidget *, const ComprobanteEmisionPreviewData &d)
{
    if (!d.detraccionAplica)
        return {mutedPreview(QStringLiteral("No aplica"))};
    QList<QWidget *> out;
    if (d.detraccionCodigo)
        out << detraccionTipoPreview(*d.detraccionCodigo);
    out << detraccionImportesPreview(d);
    if (d.mostrarRuta)
        out << new EmisionPreviewRutaTransporteCard(d);
    return out;
}

// ---- description ----

EmisionPreviewDescripcionBox::EmisionPreviewDescripcionBox(const QString &descripcion, QWidget *parent)
    : QFrame(parent)
    , m_descripcion(descripcion)
    , m_text(textoPreview(oGuionPreview(descripcion),
                          [](const KorvanThemeData &t) { return t.text.bodyMedium.withColor(t.scheme.onSurface); },
                          true))
    , m_copy(new QToolButton(this))
    , m_message(mutedPreview(QStringLiteral("Descripción copiada")))
    , m_timer(appTimers().oneShot())
{
    // The text and the message were created without a parent; the layouts below make them children
    // of this box. The name is set first because restyle uses it as its selector.
    setObjectName(QStringLiteral("emisionPreviewDescripcion"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 8, 10);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(m_text, 1);
    row->addWidget(m_copy, 0, Qt::AlignTop);
    column->addLayout(row);
    column->addWidget(m_message);
    // Hidden from the start and shown by copy(). A hidden label takes no room, so the box is
    // taller only while the message is up.
    m_message->hide();
    m_copy->setToolTip(QStringLiteral("Copiar"));
    m_copy->setAutoRaise(true);
    // A blank description disables copying, so the button cannot be used when the label shows only
    // the dash.
    m_copy->setEnabled(!descripcion.trimmed().isEmpty());
    connect(m_copy, &QToolButton::clicked, this, [this] { copy(); });
    followKorvanTheme(this, [this] { restyle(); });
}

EmisionPreviewDescripcionBox::~EmisionPreviewDescripcionBox() = default;

// Copies the stored description and not the label's text, so spaces at its ends are kept. The
// message then hides again after kMensajeMs milliseconds.
void EmisionPreviewDescripcionBox::copy()
{
    QGuiApplication::clipboard()->setText(m_descripcion);
    m_message->show();
    m_timer->start(std::chrono::milliseconds(kMensajeMs), [this] { m_message->hide(); });
}

void EmisionPreviewDescripcionBox::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    estiloCajaPreview(this, objectName(), t.scheme.surfaceContainerHigh, withAlpha(t.scheme.outlineVariant, 0.9));
    // The icon is drawn in one given colour, so it has to be made anew for each theme.
    m_copy->setIcon(MaterialIcons::icon(QStringLiteral("content_copy"), t.scheme.primary));
    m_copy->setIconSize(QSize(16, 16));
}

// ---- sections ----

QWidget *EmisionPreviewSectionEntry::toCard(QWidget *context, const ComprobanteEmisionPreviewData &d,
                                            EditorSeccionPreviewTrigger *trigger) const
{
    // The body is built here, at the time of the call, from the data passed in; the entry itself
    // holds only the number, the title and the function. entries() sets that function in each of
    // its branches.
    return new EditorSeccionCard(numero, titulo, body(context, d), trigger, EditorSeccionVariant::preview);
}

QList<EmisionPreviewSectionEntry> ComprobanteEmisionPreviewSections::entries(QWidget *, bool detraccion,
                                                                             bool documentos, bool direccionEntrega,
                                                                             bool observaciones, bool credito)
{
    using Body = EmisionPreviewSectionEntry::Body;
    // The flags only affect which titles come back. Titles are then the key for choosing a body,
    // so a title reworded there has to be changed in the comparisons below as well.
    const QStringList titulos =
        emision_preview::titulosSecciones(detraccion, documentos, direccionEntrega, observaciones, credito);
    QList<EmisionPreviewSectionEntry> out;
    for (qsizetype i = 0; i < titulos.size(); ++i) {
        const QString &t = titulos.at(i);
        Body body;
        // Plain ASCII titles are compared as Latin-1, but the accented ones need QStringLiteral:
        // in a UTF-8 source the "é" of "Crédito" is two bytes, which Latin-1 would read as two
        // characters. A title that matches no branch gets the delivery address body.
        if (t == QLatin1String("General"))
            body = [](QWidget *, const ComprobanteEmisionPreviewData &d) { return generalPreview(d); };
        else if (t == QLatin1String("Detalle"))
            body = [](QWidget *c, const ComprobanteEmisionPreviewData &d) { return detallePreview(c, d); };
        else if (t == QStringLiteral("Crédito"))
            body = [](QWidget *, const ComprobanteEmisionPreviewData &d) { return creditoPreview(d); };
        else if (t == QLatin1String("Documentos"))
            body = [](QWidget *c, const ComprobanteEmisionPreviewData &d) {
                return emisionPreviewColumna(documentosPreviewChildren(c, d));
            };
        else if (t == QStringLiteral("Detracción"))
            body = [](QWidget *c, const ComprobanteEmisionPreviewData &d) {
                return emisionPreviewColumna(detraccionPreviewChildren(c, d));
            };
        else if (t == QLatin1String("Observaciones"))
            body = [](QWidget *, const ComprobanteEmisionPreviewData &d) { return observacionesPreview(d); };
        else
            body = [](QWidget *, const ComprobanteEmisionPreviewData &d) { return lugarEntregaPreview(d); };
        // Numbers follow the sections actually present: with General, Detalle and Crédito the
        // credit card is "3", and a section added before it moves it to "4".
        out << EmisionPreviewSectionEntry{QString::number(i + 1), t, body};
    }
    return out;
}
