#pragma once
// A real terminal for ktp-term: a private tmux server, its screen read as text and keys
// sent as a technician types them.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "term_rig.h"

namespace ktp::test {

using namespace std::chrono_literals;

// One tmux server of the test's own (its socket in a temporary folder), with one session
// running a command in an 80x24 terminal; "[exited N]" shows when the command ends.
class TmuxSession {
  public:
    TmuxSession(const std::filesystem::path& folder, const std::string& command)
        : socket_((folder / "tmux.sock").string()) {
        const ProgramResult started = Tmux({"new-session", "-d", "-x", "80", "-y", "24", "sh", "-c",
                                            command + "; echo \"[exited $?]\"; sleep 600"});
        ok_ = started.exitCode == 0;
        if (!ok_) why_ = started.Both();
    }
    ~TmuxSession() { Tmux({"kill-server"}); }

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

    std::string Screen() { return Tmux({"capture-pane", "-p"}).out; }
    // The screen once it shows every one of the texts; empty if it does not within limit.
    std::string WaitFor(const std::vector<std::string>& texts,
                        std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::string screen = Screen();
            bool all = true;
            for (const std::string& text : texts) all = all && Contains(screen, text);
            if (all) return screen;
            if (std::chrono::steady_clock::now() > deadline) {
                last_ = screen;
                return "";
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    // The screen once none of the texts shows any more; empty if it still does.
    std::string WaitGone(const std::string& text, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::string screen = Screen();
            if (!Contains(screen, text)) return screen;
            if (std::chrono::steady_clock::now() > deadline) {
                last_ = screen;
                return "";
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    // The last screen a wait gave up on.
    const std::string& Last() const { return last_; }

    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"send-keys"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tmux(args);
        // Each batch is read before the next: two Escape presses apart, say.
        std::this_thread::sleep_for(150ms);
    }

  private:
    ProgramResult Tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
        return RunProgram(args);
    }

    std::string socket_;
    bool ok_ = false;
    std::string why_;
    std::string last_;
};

}  // namespace ktp::test
