#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// One button of a glass panel dialog; a filled one is the dialog's main answer.
struct GlassPanelDialogButton
{
    QString label;
    QString objectName;
    bool filled = false;
    // A choice among several: a full-width outlined button in a column under
    // the body (in the list's order) rather than in the row at the end.
    bool stacked = false;
};

// A dialog on a glass panel over the window: a title, the body (taken over),
// the stacked choices and the other buttons at the end. Completes with the index of the pressed button,
// or -1 when dismissed (Escape, a tap outside, the window going). Awaited,
// never exec()ed.
QCoro::Task<int> glassPanelDialog(QWidget *context, QString objectName, QString title, QWidget *body,
                                  QList<GlassPanelDialogButton> buttons);

// A yes-or-no question on a glass panel: an icon, a centred title and text,
// and "Cancelar" beside the confirm button (in the error colour when `tintError`).
struct GlassPanelPregunta
{
    QString objectName;
    QString icon;
    QColor iconColor; // invalid: the error colour
    bool tintError = false;
    QString title;
    QString text;
    QString confirmLabel;
    int maxWidth = 400;
    int maxTextLines = 0; // 0: as many as the text needs
};
// True only from the confirm button; Escape, a tap outside or the window going is no.
QCoro::Task<bool> glassPanelPreguntar(QWidget *context, GlassPanelPregunta pregunta);
