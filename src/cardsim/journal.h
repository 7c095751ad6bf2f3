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

#include "platform/json_object.h"
#include "platform/utc_time.h"

namespace ktp::cardsim {

// One journal line (or a status answer): a JSON object whose first field is its "event"
// and whose second is "at", the UTC time it was made, so that a journal kept over days and
// restarts still says when each thing happened.
class JournalEntry : public JsonObject {
  public:
    JournalEntry() = default;
    explicit JournalEntry(std::string_view event) {
        Text("event", event).Text("at", FormatUtc(std::chrono::system_clock::now()));
    }
};

class Journal {
  public:
    // Receives each line without its newline.
    using Sink = std::function<void(const std::string& line)>;
    explicit Journal(Sink sink) : sink_(std::move(sink)) {}
    // Writes each line with its newline and flushes.
    static Journal ToStream(std::ostream& out);

    void Record(const JsonObject& entry);

  private:
    std::mutex mutex_;
    Sink sink_;
};

// "0xFFFEDA44": codes and value words read best in hex.
std::string HexWord(uint32_t value);

}  // namespace ktp::cardsim
