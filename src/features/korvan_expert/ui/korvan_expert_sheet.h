#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

class KorvanExpertApi;
class QDialog;
class QWidget;

// The help assistant's chat: a sheet from the bottom of the window. Each
// opening is a new conversation; nothing of it is kept after it closes.
class KorvanExpertSheet
{
public:
    KorvanExpertSheet() = delete;

    // Opens the chat over the window of `context`; completes when it is closed.
    static QCoro::Task<void> show(QWidget *context);

    // Opens the chat with the given client and returns the open sheet, which
    // deletes itself when closed.
    static QDialog *open(QWidget *context, std::shared_ptr<KorvanExpertApi> api);

    // The client on the service's base URL and the stored token and organisation.
    static std::shared_ptr<KorvanExpertApi> defaultApi();
};
