#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class CotizacionConversiones;

// Opens the bottom sheet that converts a quote into an invoice or a receipt
// and completes when it closes. The conversion goes on after that and
// reports through toasts (none once `context` has gone) and `onConvertida`.
// Nothing opens while the login's conversions do not offer this quote.
QCoro::Task<void> showCotizacionConvertirSheet(QWidget *context, QString codigo, qint64 cotizacionId,
                                               CotizacionConversiones &conversiones,
                                               std::function<QCoro::Task<void>()> onConvertida);
