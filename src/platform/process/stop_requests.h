#pragma once
// A technician's request to stop a long-running program (Ctrl-C; SIGTERM on Linux) taken as
// a request the program answers in its own time, not left to kill it mid-way. One object per
// process, made before any thread starts (on Linux the threads inherit the blocked signals).
#include <chrono>

namespace ktp {

class StopRequests {
  public:
    StopRequests();
    ~StopRequests();  // forgets a request not yet taken and gives the signals back
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // Waits until the deadline; true when a stop was requested (now or earlier).
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
    // Waits for as long as it takes.
    void Wait();
    // Whether a stop was requested, without waiting.
    bool Pending();
};

}  // namespace ktp
