/*
 * On the Qt event thread, sleeps in short slices and processes pending non-input events between
 * them so the window keeps painting; on any other thread, or with no application, it sleeps on the
 * inner clock at once.
 */
#include "ui/qt/pumping_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>

namespace ktp {
namespace {

bool OnEventThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

void PumpingClock::Sleep(uint32_t milliseconds) {
    if (!OnEventThread()) {
        inner_.Sleep(milliseconds);
        return;
    }
    const uint64_t deadline = inner_.NowMs() + milliseconds;
    for (;;) {
        // Excluded user input is not dropped; it stays queued for HeldInput and the event loop.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const uint64_t now = inner_.NowMs();
        if (now >= deadline) return;
        inner_.Sleep(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, slice_)));
    }
}

}  // namespace ktp
