#pragma once
// One QApplication per test process, on the platform the suite asks for, created on first
// use (test discovery lists the tests without one), and left to the end of the process.
#include <QApplication>
#include <QByteArray>

namespace ktp::test {

inline QApplication& TestApplication(const char* platform) {
    static QApplication* app = [platform] {
        qputenv("QT_QPA_PLATFORM", QByteArray(platform));
        static int argc = 1;
        static char name[] = "ktp-qt-tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace ktp::test
