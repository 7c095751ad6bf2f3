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

#include "cardsim/card_simulator.h"
#include "cardsim/cardsim_fixture.h"  // JournalLog
#include "driver/run_program.h"
#include "platform/device_root.h"
#include "platform/registry/registry.h"
#include "support/temp_dir.h"

namespace ktp::test {

inline constexpr char kKtpTerm[] = KTP_TERM_BINARY;
inline constexpr char kKtpCard[] = KTP_CARD_BINARY;

class TermRig {
  public:
    explicit TermRig(cardsim::CardOptions options = {}) {
        std::string error;
        EXPECT_TRUE(PrepareDeviceRoot(root(), &error)) << error;
        registry_ = Registry::Open(root() / "registry.db", &error);
        if (!registry_) throw std::runtime_error("simulator registry: " + error);
        options.root = root();
        simulator_ = std::make_unique<cardsim::CardSimulator>(options, *registry_, log_.journal);
        EXPECT_TRUE(simulator_->Start(&error)) << error;
    }
    ~TermRig() { simulator_->Stop(); }

    const std::filesystem::path& root() const { return dir_.path(); }
    JournalLog& journal() { return log_; }
    Registry& registry() { return *registry_; }
    std::string Env() const { return "KTP_ROOT=" + root().string(); }

    // The journal lines of one kind of event.
    std::vector<std::string> Events(const std::string& event) {
        std::vector<std::string> found;
        for (const std::string& line : log_.Lines()) {
            if (line.find("\"event\": \"" + event + "\"") != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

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
    TempDir dir_;
    std::unique_ptr<Registry> registry_;
    JournalLog log_;
    std::unique_ptr<cardsim::CardSimulator> simulator_;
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
