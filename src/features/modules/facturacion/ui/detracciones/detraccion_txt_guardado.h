#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Saves a detraction TXT where the user chooses, suggesting the service's name
// made safe and ending in ".txt". False when no place was chosen.
QCoro::Task<bool> guardarTxtDetraccion(QWidget *context, QByteArray bytes, QString titulo, QString nombre);
