#pragma once

#include "core/async/async.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_secure_store.h"
#include "services/storage/storage_service.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QVBoxLayout>

namespace ajustes_test {

// A fresh login: the test's own preference file and secure store, with or without an access token.
struct Login
{
    explicit Login(bool token = true)
    {
        StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
        StorageService::resetMemoryForTests();
        if (token)
            test_support::runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
    }
    TempPreferences prefs;
};

// A window with the program's page host, so toasts are drawn and can be read.
struct ToastHost
{
    ToastHost()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new PageHost;
        layout->addWidget(pages);
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        pages->push(page);
        AppNavigator::setHost(pages);
        AppMessenger::setWindow(&window);
    }
    ~ToastHost()
    {
        AppMessenger::clearWindow(&window);
        AppNavigator::clearHost(pages);
    }
    // Places a screen in the page and returns it.
    template<typename W>
    W *put(W *w)
    {
        page->layout()->addWidget(w);
        return w;
    }
    void show() { window.show(); }
    void resize(int w, int h) { window.resize(w, h); }
    QSize size() const { return window.size(); }

    QWidget window;
    PageHost *pages = nullptr;
    QWidget *page = nullptr;
};

// The open question named `name`, or none.
inline QDialog *question(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == name && d->isVisible())
            return d;
    }
    return nullptr;
}

// Answers the open question with its confirm or cancel button.
inline bool answer(const QString &name, bool confirm)
{
    if (!QTest::qWaitFor([&] { return question(name) != nullptr; }, 5000))
        return false;
    QDialog *d = question(name);
    auto *b = d->findChild<QAbstractButton *>(name + (confirm ? QStringLiteral("Confirm") : QStringLiteral("Cancel")));
    if (!b)
        return false;
    b->click();
    return QTest::qWaitFor([&] { return question(name) == nullptr; }, 5000);
}

inline QString toastText()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

} // namespace ajustes_test
