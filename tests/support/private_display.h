#pragma once
// An X server of the test's own (Xvfb), so that tests running side by side never see each
// other's windows: another test's "Velmar MFG Util" would end this test's ktp at once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace ktp::test {

class PrivateDisplay {
  public:
    PrivateDisplay() {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(ready[1], 3);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // Xvfb writes its display number once it accepts connections.
        char digits[16] = {};
        ssize_t got = 0;
        while (pid_ > 0 && got < static_cast<ssize_t>(sizeof digits) - 1) {
            const ssize_t n = ::read(ready[0], digits + got, sizeof digits - 1 - got);
            if (n <= 0) break;
            got += n;
            if (digits[got - 1] == '\n') break;
        }
        ::close(ready[0]);
        if (got > 1 && digits[got - 1] == '\n') name_ = ":" + std::string(digits, got - 1);
    }
    ~PrivateDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when no server could be started.
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace ktp::test
