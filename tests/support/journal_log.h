#pragma once
// The card simulator's journal as a test reads it: the lines collected while the
// simulator's threads write them, or the lines of the file a ktp-card process wrote.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "cardsim/journal.h"

namespace ktp::test {

// The lines of one event ("test-command", "status", ...), in order.
inline std::vector<std::string> EventLines(const std::vector<std::string>& lines,
                                           const std::string& event) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find("\"event\": \"" + event + "\"") != std::string::npos) found.push_back(line);
    }
    return found;
}

inline std::vector<std::string> FileLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Safe to read while the simulator's threads write.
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
    std::vector<std::string> Events(const std::string& event) { return EventLines(Lines(), event); }
    // The "event" of every line, in order.
    std::vector<std::string> EventNames() {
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
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace ktp::test
