#pragma once
// ktp-card run as a process of its own on a device root, as a technician starts it: its
// journal (standard output) goes to <root>/journal.jsonl, its messages to
// <root>/ktp-card.log. Stopped with SIGTERM when the test is done.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/journal_log.h"
#include "support/wait_until.h"

namespace ktp::test {

class CardProcess {
  public:
    // `program` is ktp-card; `options` come after "run --root <root>".
    CardProcess(const std::string& program, const std::filesystem::path& root,
                const std::vector<std::string>& options = {})
        : root_(root) {
        std::vector<std::string> argv = {program, "run", "--root", root.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        std::filesystem::create_directories(root);
        started_ = process_.Start(argv, {}, journalFile(), root / "ktp-card.log");
    }
    ~CardProcess() { Stop(); }

    bool started() const { return started_; }
    const std::filesystem::path& journalFile() const { return journal_; }
    std::vector<std::string> Journal() const { return FileLines(journal_); }
    // The journal and the messages, for a failure's explanation.
    std::string Output() const {
        std::string text;
        for (const std::string& line : FileLines(journal_)) text += line + "\n";
        for (const std::string& line : FileLines(root_ / "ktp-card.log")) text += line + "\n";
        return text;
    }

    // Until the driver's device socket is served; false when the process ended first or the
    // limit passed.
    bool WaitServing(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto served = [this] { return std::filesystem::exists(root_ / "dev" / "SSI1"); };
        WaitUntil([&] { return served() || !process_.running(); }, limit);
        return served();
    }
    // SIGTERM; the exit code, or nothing when it has not ended within the limit.
    std::optional<int> Stop(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        process_.Signal(SIGTERM);
        return process_.WaitExit(limit);
    }

  private:
    std::filesystem::path root_;
    std::filesystem::path journal_ = root_ / "journal.jsonl";
    ChildProcess process_;
    bool started_ = false;
};

}  // namespace ktp::test
