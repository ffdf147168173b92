#pragma once

#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "register_test_support.h"
#include "snapshot.h"
#include "theme/korvan_theme.h"
#include "theme_test_support.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <initializer_list>
#include <optional>
#include <utility>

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
        for (int width : {390, 700, 1280})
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

    // Pushes `page` (the host owns it) and shows the window.
    template <typename Page>
    Page &show(Page *page)
    {
        host->push(page);
        window.show();
        return *page;
    }

    QWidget window;
    PageHost *host;
};

// A screen shown as a window of its own at `size`; `args` are the screen's.
template <typename Screen>
struct ShownScreen : Screen
{
    template <typename... Args>
    explicit ShownScreen(QSize size, Args &&...args)
        : Screen(std::forward<Args>(args)...)
    {
        this->resize(size);
        this->show();
    }
};

// The widget a sheet fixture's window is.
inline QWidget &windowOf(QWidget &window)
{
    return window;
}

inline QWidget &windowOf(PageHostWindow &shown)
{
    return shown.window;
}

// A register's sheet opened over a window of its own, and how it closed.
// `open(window, done)` opens it and returns it; `Window` is a PageHostWindow
// where the sheet's toasts must show.
template <typename Result, typename Form, typename Window = QWidget>
struct RegisterSheetFixture
{
    template <typename Open>
    explicit RegisterSheetFixture(Open &&open, QSize size = {390, 844})
    {
        QWidget &over = windowOf(window);
        over.resize(size);
        over.show();
        sheet = std::forward<Open>(open)(&over, [this](auto outcome) {
            closed = true;
            result = std::move(outcome);
        });
        form = sheet->template findChild<Form *>();
    }
    RegisterSheetFixture(const RegisterSheetFixture &) = delete;
    RegisterSheetFixture &operator=(const RegisterSheetFixture &) = delete;

    Window window;
    QPointer<ModuleSheet<Result>> sheet;
    QPointer<Form> form;
    bool closed = false;
    std::optional<Result> result;
};

// Saves `under`'s picture with the windows `over` (a sheet, a dialog on it)
// painted where they stand on it, as a person sees them.
inline void saveSnapshotOver(QWidget &under, std::initializer_list<QWidget *> over, const QString &name)
{
    QImage picture = under.grab().toImage();
    for (QWidget *top : over)
        top->render(&picture, under.mapFromGlobal(top->geometry().topLeft()), QRegion(), QWidget::DrawChildren);
    QLabel view;
    view.setPixmap(QPixmap::fromImage(picture));
    view.resize(under.size());
    saveSnapshot(&view, name);
}

} // namespace test_support

// Snapshots are for a person to look at: taken only when a folder is given.
#define KORVAN_SKIP_UNLESS_SNAPSHOTTING()                                                                              \
    do {                                                                                                               \
        if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))                                                        \
            QSKIP("snapshots are taken only when KORVAN_SNAPSHOT_DIR is set");                                         \
    } while (false)
