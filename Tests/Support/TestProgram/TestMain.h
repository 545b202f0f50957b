#pragma once

// The tests of one folder are one program (tests_<folder>): each test source names its test
// class with one of these lines instead of Qt Test's QTEST_*_MAIN, and the program runs the
// test named on its command line:
//
//   tests_downloads tst_livedownload [Qt Test options...]
//
// VELTRANE_TEST_MAIN          the application type Qt Test's QTEST_MAIN picks for the
//                             program's Qt modules (QApplication when it links Qt Widgets)
// VELTRANE_GUILESS_TEST_MAIN  a QCoreApplication
// VELTRANE_APPLESS_TEST_MAIN  no application object

#include <QObject>
#include <QtTest/qtest.h>

namespace TestProgram {

enum class Application { None, Core, Gui };

struct Entry
{
    const char* sourceFile; // the test's name is this file's base name
    Application application;
    QObject* (*create)();
    void (*initMain)(); // the test class's static initMain(), run before the application
};

// Adds a test to the program's list (at static initialisation); returns its position.
int add(const Entry& entry);

template<typename TestObject>
QObject* create()
{
    return new TestObject;
}

} // namespace TestProgram

#define VELTRANE_TEST_JOIN_(a, b) a##b
#define VELTRANE_TEST_JOIN(a, b) VELTRANE_TEST_JOIN_(a, b)
// __COUNTER__ keeps the names apart when several test sources are compiled as one file.
#define VELTRANE_TEST_ENTRY(TestObject, kind)                                                                          \
    static const int VELTRANE_TEST_JOIN(veltraneTestEntry, __COUNTER__) =                                              \
        TestProgram::add({__FILE__, TestProgram::Application::kind, &TestProgram::create<TestObject>,                  \
                          &QTest::Internal::callInitMain<TestObject>});

#define VELTRANE_TEST_MAIN(TestObject) VELTRANE_TEST_ENTRY(TestObject, Gui)
#define VELTRANE_GUILESS_TEST_MAIN(TestObject) VELTRANE_TEST_ENTRY(TestObject, Core)
#define VELTRANE_APPLESS_TEST_MAIN(TestObject) VELTRANE_TEST_ENTRY(TestObject, None)
