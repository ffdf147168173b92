/*
 * Keeps one field's text and signals its changes, telling the user's typing apart from text set by
 * code.
 */
#include "features/modules/servicios/forms/servicio_text_controller.h"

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

void ServicioTextController::setTextFromUser(const QString &text)
{
    // The text is stored before edited() goes out, and edited() is emitted even when the text is
    // the same.
    setText(text);
    emit edited(text);
}
