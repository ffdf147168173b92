#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// The extension a save dialog offers for a suggested name: the part after
// its last ".", lower-cased; "bin" for a name without one.
QString extensionArchivoPlanillas(const QString &nombreSugerido);

// Saves a payslip, bank file or declaration export where the user chooses.
// The suggested name (built from the service's periods and document numbers)
// is reduced to a safe base name first. True when a file was written; the
// toasts are shown only while `screen` is still there.
QCoro::Task<bool> guardarArchivoPlanillas(QWidget *screen, QByteArray bytes, QString titulo, QString nombreSugerido);
