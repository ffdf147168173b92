/*
 * Turns the preview data of a voucher into a list of read-only section widgets. The domain
 * function decides which sections and rows exist; the code here only maps each row's type to a
 * widget, stacks the rows in a body and wraps the body in a titled group. The sections come out in
 * the order that function gives them.
 */
#include "features/modules/facturacion/ui/shared/comprobante_emision_sheet_sections.h"

#include "features/modules/facturacion/base/domain/comprobante_emision_secciones.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/sheet_layout_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Each chip has stretch 1, so the chips share the width of the row. A row without chips gives an
// empty widget.
QWidget *chipsFilaSeccion(QWidget *context, const ComprobanteSeccionFila &fila)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    FinanzasCompactChipOptions options;
    options.expand = true;
    options.preserveEnabledLook = true;
    options.alignToInputHeight = true;
    for (const ComprobanteSeccionChip &chip : fila.chips) {
        // Shown choices only: no action.
        layout->addWidget(FinanzasSheetTheme::compactChoiceChip(context, chip.icono, chip.etiqueta, nullptr,
                                                                 chip.seleccionado, options),
                          1);
    }
    return row;
}

// One label for two uses: a warning takes the error colour, a plain caption the muted one. The
// flag is captured by value because the callback outlives this call.
QWidget *textoFilaSeccion(const QString &texto, bool aviso)
{
    auto *label = new QLabel(texto);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, aviso] {
        const KorvanThemeData theme = KorvanTheme::of(label);
        KorvanTextStyle style = aviso ? theme.text.bodySmall.withColor(theme.scheme.error)
                                      : theme.text.labelMedium.withColor(theme.scheme.onSurfaceVariant);
        style.applyTo(label);
    });
    return label;
}

// The type also decides which field is read: a caption shows etiqueta, a warning shows valor.
QWidget *filaSeccion(QWidget *context, const ComprobanteSeccionFila &fila)
{
    using Tipo = ComprobanteSeccionFila::Tipo;
    switch (fila.tipo) {
    case Tipo::divisor:
        return dividerLine();
    case Tipo::chips:
        return chipsFilaSeccion(context, fila);
    case Tipo::etiqueta:
        return textoFilaSeccion(fila.etiqueta, false);
    case Tipo::aviso:
        return textoFilaSeccion(fila.valor, true);
    // Leaves the switch for the label and value row below. There is no default case, so a compiler
    // can warn when a new type is not handled.
    case Tipo::meta:
        break;
    }
    return FinanzasSheetTheme::detalleConsultaFila(context, fila.etiqueta, fila.valor, fila.negrita, fila.multilinea);
}

// A section without rows still yields a widget, just an empty one.
QWidget *cuerpoSeccion(QWidget *context, const ComprobanteSeccion &seccion)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const ComprobanteSeccionFila &fila : seccion.filas)
        layout->addWidget(filaSeccion(context, fila));
    return body;
}

} // namespace

// The caller takes on the returned widgets by adding them to its layout; a body is created here
// without a parent.
QList<QWidget *> ComprobanteEmisionSheetSections::build(QWidget *context, const ComprobanteEmisionPreviewData &preview)
{
    QList<QWidget *> out;
    for (const ComprobanteSeccion &seccion : comprobante_secciones::secciones(preview)) {
        QWidget *body = cuerpoSeccion(context, seccion);
        // Skips the grouping and the name built from the title, which would have nothing to show.
        if (seccion.titulo.isEmpty()) {
            // The voucher type row stands without a header.
            body->setObjectName(QStringLiteral("comprobanteTipoSelector"));
            out << body;
            continue;
        }
        QWidget *section = FinanzasSheetTheme::groupedSection(context, body, seccion.icono, seccion.titulo);
        // The name follows the visible title, so a title "Detalle" gives "seccion-Detalle", and
        // rewording a title changes the name to look up.
        section->setObjectName(QStringLiteral("seccion-") + seccion.titulo);
        out << section;
    }
    return out;
}
