// Ctrl-C, Ctrl-Break and the console's closing, turned by a console control handler into an
// event the program waits on.
#include "platform/process/stop_requests.h"

#include "platform/windows_api.h"

namespace ktp {
namespace {

// The handler runs on a thread of the system's and can reach only what is global.
HANDLE requested = nullptr;

BOOL WINAPI TakeRequest(::DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    ::SetEvent(requested);
    return TRUE;  // taken: the process is not ended
}

}  // namespace

StopRequests::StopRequests() {
    requested = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(TakeRequest, TRUE);
}

StopRequests::~StopRequests() {
    ::SetConsoleCtrlHandler(TakeRequest, FALSE);
    ::CloseHandle(requested);
    requested = nullptr;
}

bool StopRequests::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const ::DWORD wait = left.count() <= 0 ? 0 : static_cast<::DWORD>(left.count() + 1);
    return ::WaitForSingleObject(requested, wait) == WAIT_OBJECT_0;
}

void StopRequests::Wait() {
    ::WaitForSingleObject(requested, INFINITE);
}

bool StopRequests::Pending() {
    return ::WaitForSingleObject(requested, 0) == WAIT_OBJECT_0;
}

}  // namespace ktp
