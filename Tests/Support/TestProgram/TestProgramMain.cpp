// The main function of a folder's test program: runs the one test its first argument names
// (the base name of the test's source, as CTest's test names are), with the application
// object that test asks for, exactly as a program of its own would.

#include "Support/TestProgram/TestMain.h"

#include <QCoreApplication>
#include <QFileInfo>
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#endif

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

std::vector<TestProgram::Entry>& entries()
{
    static std::vector<TestProgram::Entry> list;
    return list;
}

QByteArray testName(const TestProgram::Entry& entry)
{
    return QFileInfo(QString::fromUtf8(entry.sourceFile)).completeBaseName().toUtf8();
}

std::optional<TestProgram::Entry> entryNamed(const char* name)
{
    for (const TestProgram::Entry& entry : entries()) {
        if (testName(entry) == name)
            return entry;
    }
    return std::nullopt;
}

void printTests(std::FILE* out)
{
    for (const TestProgram::Entry& entry : entries())
        std::fprintf(out, "%s\n", testName(entry).constData());
}

int runTest(const TestProgram::Entry& entry, int argc, char** argv)
{
    entry.initMain();
    std::unique_ptr<QCoreApplication> application;
    switch (entry.application) {
    case TestProgram::Application::None: break;
    case TestProgram::Application::Core: application = std::make_unique<QCoreApplication>(argc, argv); break;
    case TestProgram::Application::Gui:
#if defined(QT_WIDGETS_LIB)
        application = std::make_unique<QApplication>(argc, argv);
#elif defined(QT_GUI_LIB)
        application = std::make_unique<QGuiApplication>(argc, argv);
#else
        application = std::make_unique<QCoreApplication>(argc, argv);
#endif
        break;
    }
    if (application)
        application->setAttribute(Qt::AA_Use96Dpi, true);
    const std::unique_ptr<QObject> test(entry.create());
    QTest::setMainSourcePath(entry.sourceFile);
    return QTest::qExec(test.get(), argc, argv);
}

} // namespace

int TestProgram::add(const Entry& entry)
{
    entries().push_back(entry);
    return int(entries().size()) - 1;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test options]; its tests:\n", argv[0]);
        printTests(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--list") == 0) {
        printTests(stdout);
        return 0;
    }
    const std::optional<TestProgram::Entry> entry = entryNamed(argv[1]);
    if (!entry) {
        std::fprintf(stderr, "no test named %s here; the tests are:\n", argv[1]);
        printTests(stderr);
        return 2;
    }
    // The test runs as the program it used to be: its name is the application's name.
    std::vector<char*> arguments(argv + 1, argv + argc);
    arguments.push_back(nullptr);
    return runTest(*entry, argc - 1, arguments.data());
}
