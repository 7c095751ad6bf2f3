#pragma once
// A temporary device root with an empty hive, and a journal the test can read and wait on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cardsim/journal.h"
#include "platform/registry/registry.h"
#include "support/temp_dir.h"

namespace ktp::test {

class CardRoot {
  public:
    CardRoot() {
        std::filesystem::create_directories(root() / "dev");
        std::string error;
        registry_ = Registry::Open(root() / "registry.db", &error);
        EXPECT_TRUE(registry_) << error;
    }
    const std::filesystem::path& root() const { return dir_.path(); }
    Registry& registry() { return *registry_; }

  private:
    TempDir dir_;
    std::unique_ptr<Registry> registry_;
};

// Collects journal lines; safe to read while the simulator's threads write.
class JournalLog {
  public:
    cardsim::Journal journal{[this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }};

    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::string Last() {
        std::lock_guard lock(mutex_);
        return lines_.empty() ? "" : lines_.back();
    }
    // The "event" of every line, in order.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        const std::string key = "\"event\": \"";
        for (const std::string& line : Lines()) {
            const size_t at = line.find(key);
            if (at == std::string::npos) continue;
            const size_t start = at + key.size();
            events.push_back(line.substr(start, line.find('"', start) - start));
        }
        return events;
    }
    // The first line (from now on, or already there) that contains text; empty on time-out.
    std::string WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        std::string found;
        changed_.wait_for(lock, timeout, [&] {
            for (const std::string& line : lines_) {
                if (line.find(text) != std::string::npos) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace ktp::test
