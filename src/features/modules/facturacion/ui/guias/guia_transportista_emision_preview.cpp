/*
 * Turns a snapshot of a carrier guide into a read-only card: a coloured band, a column of titled
 * sections and the caller's footer. The helpers build from the inside out, from single boxes to
 * bordered groups, and the constructor wraps the groups in sections in a fixed order. A section
 * appears when the snapshot has data for it. The snapshot is read during construction and not
 * kept, so new data needs a new widget; later theme changes alter just colours and text styles.
 */
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_preview.h"

#include "features/modules/facturacion/base/domain/emision_preview_secciones.h"
#include "features/modules/facturacion/ui/shared/emision_preview_cards.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_panels.h"
#include "widgets/themed_icon_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using korvan_color::cssColor;
using korvan_color::withAlpha;

// Stands for a missing value. logisticaGuiaPreview also compares the licence with it, so changing
// this text changes which licences are emphasised.
const QString kGuionGuiaPreview = QStringLiteral("—");

// A missing, empty or whitespace-only text counts as blank. A false result therefore means the
// optional holds a value, which is what lets callers dereference it straight afterwards.
bool enBlancoGuiaPreview(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed().isEmpty();
}

QLabel *etiquetaGuiaPreview(const QString &texto, bool subtitulo)
{
    auto *label = new QLabel(texto);
    // Plain text keeps characters such as "<" in a title visible instead of having them read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, subtitulo] {
        const KorvanThemeData t = KorvanTheme::of(label);
        (subtitulo ? t.text.labelSmall.withWeight(700) : t.text.labelMedium.withWeight(800))
            .withColor(t.scheme.primary)
            .applyTo(label);
    });
    return label;
}

// Nothing at all without children.
QWidget *grupoGuiaPreview(const QList<QWidget *> &children, const QString &titulo = QString())
{
    // Callers must be ready for this null: the constructor's seccion lambda leaves out a section
    // whose child is null.
    if (children.isEmpty())
        return nullptr;
    auto *panel = new QFrame;
    // The style sheet below selects by this name, so the border and background stay on the panel
    // and are not inherited by the boxes inside it. Rename both together.
    panel->setObjectName(QStringLiteral("guiaPreviewGrupo"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    if (!titulo.isEmpty())
        column->addWidget(etiquetaGuiaPreview(titulo, false));
    for (QWidget *w : children)
        column->addWidget(w);
    followKorvanTheme(panel, [panel] {
        const KorvanThemeData t = KorvanTheme::of(panel);
        panel->setStyleSheet(QStringLiteral("#guiaPreviewGrupo { background: %1; border: 1px solid %2; "
                                            "border-radius: 12px; }")
                                 .arg(cssColor(t.scheme.surfaceContainerLow),
                                      cssColor(withAlpha(t.scheme.outlineVariant, 0.7))));
    });
    return panel;
}

EmisionPreviewCampoValor *campoGuiaPreview(const QString &label, const QString &value, bool enfasis)
{
    return new EmisionPreviewCampoValor(label, value, false, enfasis);
}

// A number shown emphasised, or "—" plain when there is none.
EmisionPreviewCampoValor *campoOGuionGuiaPreview(const QString &label, const QString &value)
{
    // For example " 20123 " becomes "20123" with emphasis, while "   " becomes a plain dash.
    const QString v = value.trimmed();
    return campoGuiaPreview(label, v.isEmpty() ? kGuionGuiaPreview : v, !v.isEmpty());
}

// The defaults replace a missing optional, not an empty text, so a value that is present but empty
// is shown as it is. The three first boxes are always made, so the result is not null here; the
// issuer's box is added when its number is not blank.
QWidget *docRelacionadoGuiaPreview(const GuiaGrtPreviewSnapshot &s)
{
    QList<QWidget *> hijos{
        campoGuiaPreview(QStringLiteral("tipo_codigo"), s.docRelacionadoTipo.value_or(QStringLiteral("09")), true),
        campoGuiaPreview(QStringLiteral("tipo_descripcion"),
                         s.docRelacionadoDescripcion.value_or(QStringLiteral("GUIA DE REMISION REMITENTE")), false),
        campoGuiaPreview(QStringLiteral("numero"), s.docRelacionadoNumero.value_or(kGuionGuiaPreview), true)};
    if (!enBlancoGuiaPreview(s.docRelacionadoRuc))
        hijos << campoGuiaPreview(QStringLiteral("ruc_emisor"), *s.docRelacionadoRuc, false);
    return grupoGuiaPreview(hijos);
}

// Always gives a group, even for a participant with no data: the number and the name then show the
// dash.
QWidget *participanteGuiaPreview(const GuiaGrtPreviewParticipante &p)
{
    return grupoGuiaPreview(
        {emisionPreviewFila(campoGuiaPreview(QStringLiteral("tipo_doc"), emision_preview::tipoDocConNombre(p.tipoDoc), false),
                         campoOGuionGuiaPreview(QStringLiteral("num_doc"), p.numDoc)),
         campoOGuionGuiaPreview(QStringLiteral("razon_social"), p.razonSocial)});
}

QWidget *trasladoGuiaPreview(const GuiaGrtPreviewSnapshot &s)
{
    QList<QWidget *> hijos;
    // A missing weight counts as 0, and a weight of 0 or less gets no row, not even its unit. With
    // a blank date as well the list stays empty and the result is null.
    const double peso = s.pesoTotal.value_or(0);
    if (peso > 0) {
        hijos << emisionPreviewFila(campoGuiaPreview(QStringLiteral("Peso total"), emision_preview::textoPeso(peso), true),
                                 campoGuiaPreview(QStringLiteral("Unidad"), s.unidadPeso, false), 3, 2);
    }
    if (!enBlancoGuiaPreview(s.fechaTraslado))
        hijos << campoGuiaPreview(QStringLiteral("Fecha inicio de traslado"), s.fechaTraslado->trimmed(), false);
    return grupoGuiaPreview(hijos);
}

// Gives one group per point that has data, departure before arrival, so the list may hold none,
// one or two.
QList<QWidget *> rutaGuiaPreview(const GuiaGrtPreviewSnapshot &s)
{
    QList<QWidget *> out;
    for (const GuiaGrtPreviewRutaPunto *p : {&s.puntoPartida, &s.puntoLlegada}) {
        if (!p->tieneDatos())
            continue;
        // The field names are chosen by the point's title, not by its position in the loop. Any
        // title other than this exact text gets the "llegada_" names, so a change to the title
        // must be made here too.
        const bool partida = p->titulo == QLatin1String("Punto de partida");
        QList<QWidget *> hijos;
        if (!enBlancoGuiaPreview(p->ubigeo))
            hijos << campoGuiaPreview(partida ? QStringLiteral("partida_ubigeo") : QStringLiteral("llegada_ubigeo"),
                                      p->ubigeo->trimmed(), false);
        const QString direccion = p->direccion.value_or(QString()).trimmed();
        // The address box is added even when blank, so a point known just by its ubigeo shows a
        // dash for the missing address.
        hijos << campoGuiaPreview(partida ? QStringLiteral("partida_direccion") : QStringLiteral("llegada_direccion"),
                                  direccion.isEmpty() ? kGuionGuiaPreview : direccion, false);
        out << grupoGuiaPreview(hijos, p->titulo);
    }
    return out;
}

// Lists the vehicles first and then the drivers, one group for each. The plate is always shown,
// while the two optional vehicle numbers appear when they are not blank.
QList<QWidget *> logisticaGuiaPreview(const GuiaGrtPreviewSnapshot &s)
{
    QList<QWidget *> out;
    for (const GuiaGrtPreviewVehiculoSlot &v : s.vehiculos) {
        QList<QWidget *> hijos{campoGuiaPreview(QStringLiteral("placa"), v.placa, true)};
        if (!enBlancoGuiaPreview(v.constancia))
            hijos << campoGuiaPreview(QStringLiteral("nro_circulacion"), v.constancia->trimmed(), false);
        if (!enBlancoGuiaPreview(v.codEmisor))
            hijos << campoGuiaPreview(QStringLiteral("cod_emisor"), v.codEmisor->trimmed(), false);
        out << grupoGuiaPreview(hijos, v.etiqueta);
    }
    for (const GuiaGrtPreviewConductorSlot &c : s.conductores) {
        // A licence equal to the dash is shown plain and other text is emphasised, so "Q123"
        // stands out and "—" does not. The names are passed on unchanged, without a dash for an
        // empty one.
        out << grupoGuiaPreview(
            {etiquetaGuiaPreview(QStringLiteral("Datos SUNAT del conductor"), true),
             campoGuiaPreview(QStringLiteral("tipo"), c.rol, true),
             emisionPreviewFila(campoGuiaPreview(QStringLiteral("tipo_doc"), emision_preview::tipoDocConNombre(c.tipoDoc), false),
                             campoOGuionGuiaPreview(QStringLiteral("num_doc"), c.numDoc)),
             campoGuiaPreview(QStringLiteral("nombres"), c.nombres, false),
             campoGuiaPreview(QStringLiteral("apellidos"), c.apellidos, false),
             campoGuiaPreview(QStringLiteral("licencia"), c.licencia, c.licencia != kGuionGuiaPreview)},
            c.etiqueta);
    }
    return out;
}

QWidget *cabeceraGuiaPreview(const QString &subtitulo)
{
    auto *band = new QFrame;
    band->setObjectName(QStringLiteral("guiaPreviewCabecera"));
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new ThemedIconView(QStringLiteral("local_shipping"), 26,
                                      [](const QWidget *w) { return KorvanTheme::of(w).scheme.onPrimaryContainer; }));
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *titulo = new QLabel(QStringLiteral("Guía transportista electrónica"));
    auto *sub = new QLabel(subtitulo);
    textos->addWidget(titulo);
    textos->addWidget(sub);
    row->addLayout(textos, 1);
    // One theme hook on the band restyles both labels, which are its children and live as long as
    // it does. The 16px top corners match the radius that restyle gives the outer frame; change
    // them together or the band will stick out of the border.
    followKorvanTheme(band, [band, titulo, sub] {
        const KorvanThemeData t = KorvanTheme::of(band);
        t.text.titleSmall.withWeight(800).withColor(t.scheme.onPrimaryContainer).applyTo(titulo);
        t.text.labelMedium.withColor(withAlpha(t.scheme.onPrimaryContainer, 0.75)).applyTo(sub);
        band->setStyleSheet(QStringLiteral("#guiaPreviewCabecera { background: %1; border-top-left-radius: 16px; "
                                           "border-top-right-radius: 16px; }")
                                .arg(cssColor(t.scheme.primaryContainer)));
    });
    return band;
}

} // namespace

// The layout takes the child into this widget, which then owns it. The child must not be null; the
// preview checks that before building a section.
EmisionPreviewSeccionCompacta::EmisionPreviewSeccionCompacta(const QString &icon, const QString &title, QWidget *child,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(KorvanPanels::serviciosSectionHeader(this, icon, title, true));
    column->addWidget(child);
}

// The footer is added to the layout last, after the sections, and from then on belongs to the
// preview. A null footer is simply left out.
GuiaTransportistaEmisionPreview::GuiaTransportistaEmisionPreview(const GuiaGrtPreviewSnapshot &s, QWidget *pie,
                                                                 QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("guiaTransportistaEmisionPreview"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(cabeceraGuiaPreview(s.comprobante.vistaPreviaSubtitulo()));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 14, 14, 16);
    body->setSpacing(16);
    outer->addLayout(body);

    const auto seccion = [body](QWidget *child, const char *icon, const QString &title) {
        if (child)
            body->addWidget(new EmisionPreviewSeccionCompacta(QString::fromLatin1(icon), title, child));
    };
    if (s.tieneDocumentos())
        seccion(emisionPreviewColumna(documentosPreviewChildren(this, s.comprobante)), "description",
                QStringLiteral("Documentos"));
    if (s.tieneDocRelacionado())
        seccion(docRelacionadoGuiaPreview(s), "link", QStringLiteral("Documento relacionado"));
    if (s.remitente)
        seccion(participanteGuiaPreview(*s.remitente), "local_shipping", QStringLiteral("Remitente"));
    if (s.destinatario)
        seccion(participanteGuiaPreview(*s.destinatario), "person", QStringLiteral("Destinatario"));
    if (!enBlancoGuiaPreview(s.descripcionCarga))
        seccion(grupoGuiaPreview({campoGuiaPreview(QStringLiteral("Descripción"), s.descripcionCarga->trimmed(), true)}),
                "list", QStringLiteral("Bienes a trasladar"));
    // Repeats the tests inside trasladoGuiaPreview, so a new box there needs its condition here as
    // well. A weight of 12.5 with no date opens the section with the weight row alone; a weight of
    // 0 with no date leaves it out.
    if (s.pesoTotal.value_or(0) > 0 || !enBlancoGuiaPreview(s.fechaTraslado))
        seccion(trasladoGuiaPreview(s), "tune", QStringLiteral("Traslado"));
    if (s.tieneRuta())
        seccion(emisionPreviewColumna(rutaGuiaPreview(s)), "route", QStringLiteral("Ruta"));
    // Either list is enough, so a guide with drivers and no vehicle still gets this section under
    // the same title.
    if (!s.vehiculos.isEmpty() || !s.conductores.isEmpty())
        seccion(emisionPreviewColumna(logisticaGuiaPreview(s)), "local_shipping", QStringLiteral("Vehículo y conductor"));
    if (pie)
        body->addWidget(pie);
    followKorvanTheme(this, [this] { restyle(); });
}

// The selector names this frame alone, so the sections and the footer do not pick up its border.
void GuiaTransportistaEmisionPreview::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    setStyleSheet(QStringLiteral("#guiaTransportistaEmisionPreview { background: %1; border: 1px solid %2; "
                                 "border-radius: 16px; }")
                      .arg(cssColor(t.scheme.surface), cssColor(withAlpha(t.scheme.outlineVariant, 0.8))));
}
