#pragma once

#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "register_test_support.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// What the register screens' tests share besides the data layer's support.
namespace test_support {

// The toast showing now, or "".
inline QString lastToast()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// The visible push button named `name` (the first found), or none.
inline QPushButton *visibleButton(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *button = qobject_cast<QPushButton *>(w); button && button->isVisible() && button->objectName() == name)
            return button;
    return nullptr;
}

// The rows of a snapshot test: light and dark, at a phone's and a desktop's width.
inline void addSnapshotRows()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    for (bool dark : {false, true})
        for (int width : {390, 1280})
            QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
}

// The window's page host, where pages show and toasts appear, as in the
// program; the navigator and the messenger use it while it lives.
struct PageHostWindow
{
    PageHostWindow()
    {
        window.resize(1100, 800);
        auto *layout = new QVBoxLayout(&window);
        host = new PageHost;
        layout->addWidget(host);
        AppNavigator::setHost(host);
        AppMessenger::setWindow(&window);
    }
    ~PageHostWindow()
    {
        AppNavigator::clearHost(host);
        AppMessenger::clearWindow(&window);
    }
    PageHostWindow(const PageHostWindow &) = delete;
    PageHostWindow &operator=(const PageHostWindow &) = delete;

    QWidget window;
    PageHost *host;
};

} // namespace test_support

// Snapshots are for a person to look at: taken only when a folder is given.
#define KORVAN_SKIP_UNLESS_SNAPSHOTTING()                                                                              \
    do {                                                                                                               \
        if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))                                                        \
            QSKIP("snapshots are taken only when KORVAN_SNAPSHOT_DIR is set");                                         \
    } while (false)
