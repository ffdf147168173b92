#pragma once

#include <QObject>

// Every test source of a folder is linked into one executable for that folder;
// ctest runs it once per source, naming the source (its file name without
// ".cpp") as the first argument. A source registers its test class with one
// of the two macros below instead of defining main.
namespace korvan::test {

enum class TestApp { Core, Widgets };

using TestFactory = QObject *(*)();

bool registerTestClass(const char *sourceFile, TestApp app, TestFactory make);

} // namespace korvan::test

#define KORVAN_REGISTER_TEST_CLASS(TestObject, app)                                                                    \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool korvanTestClassRegistered##TestObject = ::korvan::test::registerTestClass(                         \
        __FILE__, app, []() -> QObject * { return new TestObject; });                                                  \
    }

// A test on QCoreApplication.
#define KORVAN_TEST_MAIN(TestObject) KORVAN_REGISTER_TEST_CLASS(TestObject, ::korvan::test::TestApp::Core)

// A widget test on QApplication: offscreen unless the caller chose a
// platform, so a test run by hand behaves as under ctest.
#define KORVAN_UI_TEST_MAIN(TestObject) KORVAN_REGISTER_TEST_CLASS(TestObject, ::korvan::test::TestApp::Widgets)
