// Ctrl-C and SIGTERM, blocked in every thread and taken with sigtimedwait.
#include "platform/process/stop_requests.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

namespace ktp {
namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopRequests::StopRequests() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopRequests::~StopRequests() {
    // Drop a request that came during the stop, so unblocking does not act on it.
    while (Pending()) {
    }
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool StopRequests::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    const sigset_t set = StopSignals();
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left);
        if (nanoseconds.count() <= 0) return Pending();
        const timespec wait{static_cast<time_t>(nanoseconds.count() / 1000000000),
                            static_cast<long>(nanoseconds.count() % 1000000000)};
        if (sigtimedwait(&set, nullptr, &wait) > 0) return true;
        if (errno == EAGAIN) return false;
    }
}

void StopRequests::Wait() {
    const sigset_t set = StopSignals();
    int received = 0;
    sigwait(&set, &received);
}

bool StopRequests::Pending() {
    const sigset_t set = StopSignals();
    const timespec now{0, 0};
    return sigtimedwait(&set, nullptr, &now) > 0;
}

}  // namespace ktp
