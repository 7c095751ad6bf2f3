#pragma once
// The run command's handheld in a real terminal: scripts/start-handheld.sh with this
// build's programs on a fresh device root, in a tmux session without an X display (so
// ktp-term opens). The simulator it leaves running, detached as for a technician, is
// stopped by its pid when the test is done.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/journal_log.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tmux_session.h"

namespace ktp::test {

class HandheldSession {
  public:
    // `environment`: NAME=value words put before the script's command line.
    explicit HandheldSession(const std::string& environment = "")
        : tmux_(dir_.path(), "env -u DISPLAY KTP_ROOT='" + root().string() + "' " + environment +
                                 " bash '" KTP_START_HANDHELD "' '" KTP_BUILD_DIR "'") {}
    ~HandheldSession() {
        std::ifstream file(root() / "ktp-card.pid");
        pid_t pid = 0;
        if (!(file >> pid) || pid <= 0) return;
        ::kill(pid, SIGTERM);
        WaitUntil([&] { return !Alive(pid); }, std::chrono::seconds(5));
    }

    std::filesystem::path root() const { return dir_.path() / "root"; }
    const std::filesystem::path& folder() const { return dir_.path(); }
    TmuxSession& tmux() { return tmux_; }
    std::vector<std::string> Journal() const { return FileLines(root() / "card-journal.log"); }
    std::vector<std::string> Records() const { return FileLines(root() / "test-record.jsonl"); }
    std::string Messages() const {
        std::string text;
        for (const std::string& line : FileLines(root() / "ktp-card.log")) text += line + "\n";
        return text;
    }

  private:
    // Running and not yet a zombie waiting for whoever adopted it.
    static bool Alive(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string skipPid, name, state;
        return stat >> skipPid >> name >> state && state != "Z";
    }

    TempDir dir_;
    TmuxSession tmux_;
};

}  // namespace ktp::test
