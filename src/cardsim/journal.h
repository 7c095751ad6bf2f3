#pragma once
// The simulator's journal: one JSON object per line for every request and every state
// change, written whole and flushed at once so that a reader never sees half a line.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "base/json_object.h"
#include "base/utc_time.h"

namespace ktp::cardsim {

// One journal line (or a status answer): a JSON object whose first field is its "event"
// and whose second is "at", the UTC time it was made, so that a journal kept over days and
// restarts still says when each thing happened.
class JournalEntry : public JsonObject {
  public:
    JournalEntry() = default;
    explicit JournalEntry(std::string_view event)
        : JournalEntry(event, std::chrono::system_clock::now()) {}
    JournalEntry(std::string_view event, WallTime at) {
        Text("event", event).Text("at", FormatUtc(at));
    }
};

class Journal {
  public:
    // Receives each line without its newline; false, with the reason in *error, when the
    // line could not be written.
    using Sink = std::function<bool(const std::string& line, std::string* error)>;
    // Told when lines begin to be lost (with the reason) and when they are written again
    // (reason empty), with the lines lost so far. Called under the journal's lock.
    using LossReport = std::function<void(const std::string& reason, uint64_t lostLines)>;
    explicit Journal(Sink sink, LossReport report = {})
        : sink_(std::move(sink)), report_(std::move(report)) {}
    // A sink that takes every line (a test's, a benchmark's).
    explicit Journal(std::function<void(const std::string& line)> sink)
        : sink_([sink = std::move(sink)](const std::string& line, std::string*) {
              sink(line);
              return true;
          }) {}
    // Writes each line with its newline and flushes. A line the stream does not take (a
    // full disk, a reader gone) is lost, and the stream is tried again with the next one.
    static Journal ToStream(std::ostream& out, LossReport report = {});

    void Record(const JsonObject& entry);
    // The lines the sink could not take since the start.
    uint64_t lostLines();

  private:
    std::mutex mutex_;
    Sink sink_;
    LossReport report_;
    uint64_t lostLines_ = 0;
    bool losing_ = false;  // the last line was lost
};

}  // namespace ktp::cardsim
