#pragma once
// The simulator's journal: one JSON object per line for every request and every state
// change, written whole and flushed at once so that a reader never sees half a line.
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace ktp::cardsim {

// One JSON object under construction (a journal line, a status answer); fields keep the
// order they are added in.
class JournalEntry {
  public:
    JournalEntry() = default;
    explicit JournalEntry(std::string_view event) { Text("event", event); }
    JournalEntry& Number(std::string_view key, int64_t value);
    JournalEntry& Text(std::string_view key, std::string_view value);
    JournalEntry& Bool(std::string_view key, bool value);
    std::string Json() const { return "{" + body_ + "}"; }

  private:
    JournalEntry& Raw(std::string_view key, std::string_view json);
    std::string body_;
};

class Journal {
  public:
    // Receives each line without its newline.
    using Sink = std::function<void(const std::string& line)>;
    explicit Journal(Sink sink) : sink_(std::move(sink)) {}
    // Writes each line with its newline and flushes.
    static Journal ToStream(std::ostream& out);

    void Record(const JournalEntry& entry);

  private:
    std::mutex mutex_;
    Sink sink_;
};

// "0xFFFEDA44": codes and value words read best in hex.
std::string HexWord(uint32_t value);

}  // namespace ktp::cardsim
