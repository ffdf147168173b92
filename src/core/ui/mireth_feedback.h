#pragma once

#include "core/api/user_notice.h"

#include <QString>

class MirethFloatingToast;
class MirethSnackBar;

// The one service through which screens tell the user the outcome of an
// action: a short toast near the bottom of the main window. At most one is
// visible; a new one replaces it. Callers never wait and get nothing back.
class MirethFeedback
{
public:
    static void error(const QString &message);
    static void warning(const QString &message);
    // A warning that stays `durationMs` instead of the kind's own time.
    static void warning(const QString &message, int durationMs);
    static void success(const QString &message);
    static void info(const QString &message);
    // The notice in its own kind.
    static void tell(const UserNotice &notice);

    // The card on screen, if any (for the shell and tests).
    static MirethFloatingToast *currentToast();
    static MirethSnackBar *currentSnackBarForTests();
};
