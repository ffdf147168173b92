/*
 * Collects the test classes that the linked sources register during static initialisation, then
 * main picks one by name and runs it. A first argument that does not start with a dash is the
 * test's name; without one, a lone registered test runs. The choice decides between QApplication
 * and QCoreApplication, and runTest makes the test object after that.
 */
#include "test_main.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if KORVAN_TEST_MAIN_WIDGETS
#include <QApplication>
#endif

namespace korvan::test {
namespace {

struct RegisteredTest
{
    QByteArray name;
    TestApp app;
    TestFactory make;
};

std::vector<RegisteredTest> &registry()
{
    // Built on first use, because registrations run from static initialisers of other sources,
    // whose order is unspecified.
    static std::vector<RegisteredTest> tests;
    return tests;
}

QByteArray testNameOf(const char *sourceFile)
{
    QByteArray name(sourceFile);
    // With no separator both searches give -1, so mid(0) keeps the whole name.
    name = name.mid(qMax(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
    if (name.endsWith(".cpp"))
        name.chop(4);
    return name;
}

int runTest(const RegisteredTest &test, int argc, char **argv)
{
    // The test object is made after the application and destroyed before it.
    std::unique_ptr<QObject> object(test.make());
    return QTest::qExec(object.get(), argc, argv);
}

} // namespace

bool registerTestClass(const char *sourceFile, TestApp app, TestFactory make)
{
    registry().push_back({testNameOf(sourceFile), app, make});
    return true;
}

} // namespace korvan::test

int main(int argc, char **argv)
{
    using namespace korvan::test;
    const auto &tests = registry();
    const RegisteredTest *chosen = nullptr;
    int skip = 0;
    if (argc > 1 && argv[1][0] != '-') {
        for (const auto &test : tests) {
            if (test.name == argv[1])
                chosen = &test;
        }
        skip = 1;
    } else if (tests.size() == 1) {
        chosen = &tests.front();
    }
    if (!chosen) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test options]\ntests:\n", argv[0]);
        for (const auto &test : tests)
            std::fprintf(stderr, "  %s\n", test.name.constData());
        return 2;
    }

    std::vector<char *> args{argv[0]};
    for (int i = 1 + skip; i < argc; ++i)
        args.push_back(argv[i]);
    int count = int(args.size());
    // The null ends the list as in main's own argv; count was taken before it, so it is not
    // counted.
    args.push_back(nullptr);

    if (chosen->app == TestApp::Widgets) {
#if KORVAN_TEST_MAIN_WIDGETS
        // Must be set before QApplication is built, since its constructor loads the platform
        // plugin.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(count, args.data());
        app.setAttribute(Qt::AA_Use96Dpi, true);
        return runTest(*chosen, count, args.data());
#else
        std::fprintf(stderr, "%s: a widget test in an executable without widgets\n", chosen->name.constData());
        return 2;
#endif
    }
    QCoreApplication app(count, args.data());
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return runTest(*chosen, count, args.data());
}
