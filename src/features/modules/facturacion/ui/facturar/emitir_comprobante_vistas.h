#pragma once

#include "core/formatting/number_field_rule.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_number_fields.h"

#include <QLabel>
#include <QLineEdit>

// Small views the direct wizard's sheet and its advanced panel share.
namespace emitir_vistas {

// Puts the form's text into a field only when it differs, so the caret and
// the user's typing stay where they are.
inline void ponerTexto(QLineEdit *edit, const QString &texto)
{
    if (edit && edit->text() != texto)
        edit->setText(texto);
}

// A small wrapped line in the muted colour, or in the error colour.
inline QLabel *textoChico(const QString &texto, QWidget *parent, bool error = false)
{
    auto *l = new QLabel(texto, parent);
    l->setWordWrap(true);
    followKorvanTheme(l, [l, error] {
        const KorvanThemeData th = KorvanTheme::of(l);
        th.text.bodySmall.withColor(error ? th.scheme.error : th.scheme.onSurfaceVariant).applyTo(l);
    });
    return l;
}

// A number field read by the one amount reader with `rule`.
inline KorvanMoneyField *campoMonto(const QString &label, const NumberFieldRule &rule = {},
                                    const QString &sufijo = QString())
{
    KorvanNumberFieldOptions o;
    o.label = label;
    o.rule = rule;
    if (!sufijo.isEmpty())
        o.suffixIcon = new QLabel(sufijo);
    return new KorvanMoneyField(o);
}

} // namespace emitir_vistas
