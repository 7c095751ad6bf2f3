#include "platform/device/windows/pipe_io.h"

#include <algorithm>

namespace ktp {
namespace {

// Waits for an overlapped operation started on pipe until deadline; cancels it and waits for
// the cancellation on time-out, as the OVERLAPPED must outlive it. The bytes moved, or -1.
long long Finish(HANDLE pipe, OVERLAPPED* overlapped, BOOL started, Deadline deadline,
                 ::DWORD* error) {
    ::DWORD moved = 0;
    if (!started) {
        *error = ::GetLastError();
        if (*error != ERROR_IO_PENDING) return -1;
        if (::WaitForSingleObject(overlapped->hEvent, MillisecondsUntil(deadline)) !=
            WAIT_OBJECT_0) {
            ::CancelIoEx(pipe, overlapped);
        }
    }
    if (!::GetOverlappedResult(pipe, overlapped, &moved, TRUE)) {
        *error = ::GetLastError();
        return -1;
    }
    *error = ERROR_SUCCESS;
    return moved;
}

}  // namespace

::DWORD MillisecondsUntil(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Round up so that a sub-millisecond remainder still waits rather than spins.
    return left.count() <= 0 ? 0
                             : static_cast<::DWORD>(std::min<long long>(left.count() + 1, 60'000));
}

bool WritePipeMessage(HANDLE pipe, HANDLE event, std::span<const uint8_t> message,
                      Deadline deadline) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    ::ResetEvent(event);
    const BOOL started = ::WriteFile(pipe, message.data(), static_cast<::DWORD>(message.size()),
                                     nullptr, &overlapped);
    ::DWORD error = 0;
    return Finish(pipe, &overlapped, started, deadline, &error) ==
           static_cast<long long>(message.size());
}

bool ReadPipeMessage(HANDLE pipe, HANDLE event, size_t limit, Deadline deadline,
                     std::vector<uint8_t>* message, MessageChannel::NoMessage* why) {
    message->resize(limit + 1);  // one spare byte makes a too-long message visible
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    ::ResetEvent(event);
    const BOOL started = ::ReadFile(pipe, message->data(), static_cast<::DWORD>(message->size()),
                                    nullptr, &overlapped);
    ::DWORD error = 0;
    const long long n = Finish(pipe, &overlapped, started, deadline, &error);
    if (n > 0 && static_cast<size_t>(n) <= limit) {
        message->resize(static_cast<size_t>(n));
        return true;
    }
    if (why != nullptr) {
        using enum MessageChannel::NoMessage;
        // ERROR_MORE_DATA: the message is longer than the room, and the rest is still
        // queued. Closed: the other end went away (a zero-length message is never sent, so
        // it is the end too) rather than the deadline passing (the read is then cancelled).
        if (n > 0 || error == ERROR_MORE_DATA) {
            *why = kTooLong;
        } else if ((n == 0 && error == ERROR_SUCCESS) ||
                   (n < 0 && error != ERROR_OPERATION_ABORTED && error != ERROR_IO_PENDING)) {
            *why = kClosed;
        } else {
            *why = kTimedOut;
        }
    }
    return false;
}

void DiscardRestOfMessage(HANDLE pipe, HANDLE event, Deadline deadline) {
    uint8_t scratch[4096];
    ::DWORD error = ERROR_MORE_DATA;
    while (error == ERROR_MORE_DATA) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        ::ResetEvent(event);
        const BOOL started = ::ReadFile(pipe, scratch, sizeof scratch, nullptr, &overlapped);
        Finish(pipe, &overlapped, started, deadline, &error);
    }
}

}  // namespace ktp
