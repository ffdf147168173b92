#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"

#include <QLineEdit>
#include <QPointer>

void bindServicioText(ServicioTextController &text, QLineEdit *edit)
{
    edit->setText(text.text());
    QPointer<QLineEdit> target(edit);
    QObject::connect(&text, &ServicioTextController::textChanged, edit, [target](const QString &value) {
        // The user's caret stays where it is when the text is the one typed.
        if (target && target->text() != value)
            target->setText(value);
    });
    QObject::connect(edit, &QLineEdit::textEdited, &text,
                     [ctrl = &text](const QString &value) { ctrl->setTextFromUser(value); });
}
