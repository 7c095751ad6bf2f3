#pragma once
// What the card tells its subscribers as it happens: a test began (its settings, the instant,
// its time-out's deadline), a test ended (the instant and the cause), and the air of each
// second. Each event is one JSON line numbered in order; a subscriber asks for the events
// after the last number it has seen and so misses none while it keeps up, and learns of a
// gap when it fell behind further than the card keeps.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "base/json_object.h"
#include "base/utc_time.h"

namespace ktp::cardsim {

class CardEvents {
  public:
    // Events kept for subscribers that fall behind: a minute of air and then some.
    static constexpr size_t kKept = 256;

    // {"event": name, "at": at, "seq": N, ...fields}, kept. Returns its number.
    uint64_t Publish(std::string_view name, WallTime at, const JsonObject& fields);
    // The events numbered above `after`, one a line, as many whole lines as fit in
    // `maxBytes`. When events after `after` are no longer kept, a {"event": "gap"} line
    // comes first, with the first number lost and the first kept.
    std::string After(uint64_t after, size_t maxBytes) const;
    uint64_t last() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::pair<uint64_t, std::string>> kept_;
    uint64_t last_ = 0;
};

}  // namespace ktp::cardsim
