#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// One button of a sheet dialog; a filled one is the dialog's main answer.
struct ServicioSheetDialogButton
{
    QString label;
    QString objectName;
    bool filled = false;
};

// A dialog of the service sheet on a glass panel over the window: a title,
// the body (taken over) and the buttons at the end. Completes with the index
// of the pressed button, or -1 when dismissed (Escape, a tap outside, the
// window going). Awaited, never exec()ed.
QCoro::Task<int> servicioSheetDialog(QWidget *context, QString objectName, QString title, QWidget *body,
                                     QList<ServicioSheetDialogButton> buttons);
