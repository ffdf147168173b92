#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"

#include <QLineEdit>
#include <QPointer>

ServicioTextController::ServicioTextController(QObject *parent)
    : QObject(parent)
{
}

void ServicioTextController::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

void ServicioTextController::bind(QLineEdit *edit)
{
    edit->setText(m_text);
    QPointer<QLineEdit> target(edit);
    connect(this, &ServicioTextController::textChanged, edit, [target](const QString &text) {
        // The user's caret stays where it is when the text is the one typed.
        if (target && target->text() != text)
            target->setText(text);
    });
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        setText(text);
        emit edited(text);
    });
}
