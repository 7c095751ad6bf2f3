#pragma once
// A device root seeded as a new handheld's, the card simulator serving it on its own
// threads (with its own hive connection, as the ktp-card process has), and ktp-term run
// on that root: from a script, or in a real terminal inside a private tmux server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/journal_log.h"
#include "support/run_program.h"
#include "support/simulated_card.h"
#include "support/test_platform.h"

namespace ktp::test {

inline constexpr char kKtpTerm[] = KTP_TERM_BINARY;
inline constexpr char kKtpCard[] = KTP_CARD_BINARY;

class TermRig {
  public:
    explicit TermRig(cardsim::CardOptions options = {}) : card_(root(), options) {}

    const std::filesystem::path& root() const { return device_.root(); }
    JournalLog& journal() { return card_.journal(); }
    Registry& registry() { return device_.registry(); }
    std::string Env() const { return "KTP_ROOT=" + root().string(); }

    // ktp-term --script on a file holding the script, in a session without an X display
    // unless one is given (":N"), so that no other test's window can meet it.
    ProgramResult RunScript(const std::string& script, const std::string& display = "") {
        const std::filesystem::path file = root() / "test.kts";
        std::ofstream(file) << script;
        if (!display.empty()) {
            return RunProgram({kKtpTerm, "--script", file.string()}, {Env(), "DISPLAY=" + display});
        }
        return RunProgram({"env", "-u", "DISPLAY", kKtpTerm, "--script", file.string()}, {Env()});
    }

  private:
    TestPlatform device_{{.seeded = true}};
    SimulatedCard card_;
};

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of a program's output.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace ktp::test
