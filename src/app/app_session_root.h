#pragma once

#include "app/shell/shell_dependencies.h"

#include <chrono>

class QWidget;

// The first page of the program: a spinner while a stored login is restored
// (at most `restoreLimit`), then the sign-in screen or the signed-in root,
// which hands `notifiers` to the settings screens.
QWidget *createAppSessionRoot(std::chrono::milliseconds restoreLimit = std::chrono::seconds(8),
                              AppNotifiers notifiers = {});
