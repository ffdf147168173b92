#pragma once

#include <QString>

// What an operation tells the user when it ends, decided where its outcome
// is known (the data layer); a view only shows it.
struct UserNotice
{
    enum class Kind { success, error, warning, info };
    Kind kind = Kind::info;
    QString text;
};
