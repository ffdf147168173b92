/*
 * Builds the amount field and the switch of a concept's row, and refreshes a field's text without
 * disturbing the user's typing.
 */
#include "features/modules/gastos/ui/concepto_monto_fila.h"

#include "core/ui/monto_miles_input_validator.h"
#include "features/modules/gastos/ui/concepto_monto_foco.h"
#include "theme/korvan_style_hooks.h"
#include "widgets/korvan_number_field_looks.h"
#include "widgets/korvan_number_fields.h"

#include <QCheckBox>
#include <QLineEdit>

KorvanMoneyField *conceptoMontoField(QWidget *parent, ConceptoMontoFoco &foco, qint64 id, const QString &texto,
                                     std::function<void(const QString &)> onEdit)
{
    auto *field = new KorvanMoneyField(KorvanNumberFieldOptions{}, parent);
    setKorvanMoneyFieldInline(field);
    QLineEdit *edit = field->edit();
    installMontoMilesInputFormatter(edit);
    foco.seguir(edit, id);
    edit->setText(texto);
    // textEdited fires for the user's edits and not for setText, so neither the initial text nor a
    // later refresh comes back as an edit.
    QObject::connect(edit, &QLineEdit::textEdited, field, std::move(onEdit));
    return field;
}

QCheckBox *conceptoMontoSwitch(QWidget *parent, const QString &name, std::function<void(bool)> onClick)
{
    auto *sw = new QCheckBox(parent);
    sw->setObjectName(name);
    setKorvanStyleVariant(sw, KorvanStyleVariant::switchToggle);
    // clicked, unlike toggled, stays silent when code calls setChecked, so syncing the switch from
    // the form does not call back into it.
    QObject::connect(sw, &QCheckBox::clicked, sw, std::move(onClick));
    return sw;
}

void mostrarTextoCampo(QLineEdit *edit, const QString &texto)
{
    // Equal text is left alone because setText would move the cursor and clear the undo history.
    if (!edit->hasFocus() && edit->text() != texto)
        edit->setText(texto);
}
