/*
 * Shows short messages as a floating toast over the navigator's window, or as a snack bar in the
 * messenger's window when no overlay can be reached. Showing is deferred to the event loop, so the
 * public calls return before a card exists. Two weak pointers remember the current toast and the
 * current snack bar; each new card first takes down the earlier one of its own type.
 */
#include "core/ui/mireth_feedback.h"

#include "core/ui/app_navigator.h"
#include "core/ui/mireth_toast.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {

QPointer<MirethFloatingToast> &currentEntry()
{
    static QPointer<MirethFloatingToast> entry;
    return entry;
}

QPointer<MirethSnackBar> &currentSnackBar()
{
    static QPointer<MirethSnackBar> bar;
    return bar;
}

// Takes the card down at once, without its exit animation. The pointer is cleared first, so
// currentToast() no longer returns a card that is waiting for deletion.
void removeCurrent()
{
    if (MirethFloatingToast *t = currentEntry()) {
        currentEntry().clear();
        t->hide();
        t->deleteLater();
    }
}

void showFallbackSnackBar(const MirethToastKind &kind, const QString &message)
{
    QWidget *window = AppMessenger::window();
    if (!window)
        return;
    QPointer<QWidget> guardedWindow(window);
    // The window is also the timer's context object, so the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, window, [guardedWindow, kind, message] {
        if (!guardedWindow)
            return;
        // Clear whatever was queued or shown: at most one is visible.
        if (MirethSnackBar *old = currentSnackBar()) {
            old->hide();
            old->deleteLater();
        }
        currentSnackBar() = new MirethSnackBar(guardedWindow, kind, message);
    });
}

void show(const MirethToastKind &kind, const QString &message)
{
    // The messenger window is required for both forms: without it nothing is shown, even when an
    // overlay exists.
    if (!AppMessenger::window())
        return;
    QWidget *overlay = AppNavigator::overlay();
    if (!overlay) {
        showFallbackSnackBar(kind, message);
        return;
    }
    QPointer<QWidget> guardedOverlay(overlay);
    // After the current frame, in call order: the last call's card is the one left.
    QTimer::singleShot(0, overlay, [guardedOverlay, kind, message] {
        if (!guardedOverlay) {
            showFallbackSnackBar(kind, message);
            return;
        }
        removeCurrent();
        auto *toast = new MirethFloatingToast(guardedOverlay, kind, message);
        // Recorded before start(), so the dismissed handler can tell this card from one that has
        // since replaced it.
        currentEntry() = toast;
        QObject::connect(toast, &MirethFloatingToast::dismissed, toast, [toast] {
            // Only the card still on screen may remove itself.
            if (currentEntry() == toast)
                removeCurrent();
        });
        toast->start();
    });
}

} // namespace

void MirethFeedback::error(const QString &message)
{
    show(MirethToastKind::error(), message);
}

void MirethFeedback::warning(const QString &message)
{
    show(MirethToastKind::warning(), message);
}

void MirethFeedback::warning(const QString &message, int durationMs)
{
    MirethToastKind kind = MirethToastKind::warning();
    // Changes this call's own copy of the kind; later warnings keep the standard time.
    kind.durationMs = durationMs;
    show(kind, message);
}

void MirethFeedback::success(const QString &message)
{
    show(MirethToastKind::success(), message);
}

void MirethFeedback::info(const QString &message)
{
    show(MirethToastKind::info(), message);
}

MirethFloatingToast *MirethFeedback::currentToast()
{
    return currentEntry();
}

MirethSnackBar *MirethFeedback::currentSnackBarForTests()
{
    return currentSnackBar();
}

void MirethFeedback::tell(const UserNotice &notice)
{
    switch (notice.kind) {
    case UserNotice::Kind::success:
        success(notice.text);
        break;
    case UserNotice::Kind::error:
        error(notice.text);
        break;
    case UserNotice::Kind::warning:
        warning(notice.text);
        break;
    case UserNotice::Kind::info:
        info(notice.text);
        break;
    }
}
