#pragma once

#include "core/async/async_result.h"
#include "features/general/ui/modal_panel_route.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The frame of the treasury confirmation dialogs: `content` in the finance
// form theme, inside a glass panel tinted with the primary colour, centred
// over the window at most `maxWidth` wide, above a barrier that dismisses it.
// The layer deletes itself when closed.
ModalPanelRoute *openTesoreriaDialog(QWidget *context, QWidget *content, int maxWidth, const QString &objectName);

// The dialog's answer: `resultOnAccept` read when it is accepted, none when it
// is dismissed, cancelled or goes with its window.
template<typename T>
QCoro::Task<std::optional<T>> awaitTesoreriaDialog(ModalPanelRoute *route, std::function<T()> resultOnAccept)
{
    AsyncResult<std::optional<T>> answer;
    QObject::connect(route, &QDialog::finished, route, [answer, resultOnAccept](int code) mutable {
        if (code == QDialog::Accepted)
            answer.setValue(resultOnAccept());
        else
            answer.setValue(std::nullopt);
    });
    QObject::connect(route, &QObject::destroyed, [answer]() mutable { answer.setValue(std::nullopt); });
    route->open();
    const std::optional<T> result = co_await answer;
    co_return result;
}
