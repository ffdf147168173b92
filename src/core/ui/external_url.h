#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

inline const QString kMensajeEnlaceNoPermitido =
    QStringLiteral("Solo se pueden abrir enlaces que empiecen con http:// o https://.");

using ExternalUrlOpener = std::function<bool(const QUrl &)>;

// Opens a web address in the system's browser. Text that is no address, or
// that the browser does not take, is put on the clipboard instead: yes when
// either worked. Addresses of any other scheme (file:, javascript:, …) are
// refused: `onError` gets the reason and the answer is no. `open` defaults to
// QDesktopServices::openUrl.
QCoro::Task<bool> openExternalUrl(QString text, std::function<void(const QString &)> onError = {},
                                  ExternalUrlOpener open = {});
