/*
 * Keeps the last kKept published events as numbered JSON lines under one mutex, so threads that
 * publish and subscriber requests that read can interleave. After returns whole lines after a
 * given number, and puts a gap line first when the caller's next number has already been dropped.
 */
#include "cardsim/card_events.h"

#include <algorithm>

namespace ktp::cardsim {

uint64_t CardEvents::Publish(std::string_view name, WallTime at, const JsonObject& fields) {
    std::lock_guard lock(mutex_);
    const uint64_t seq = ++last_;
    JsonObject line;
    line.Text("event", name).Text("at", FormatUtc(at)).Number("seq", static_cast<int64_t>(seq));
    kept_.emplace_back(seq, line.Merge(fields).str());
    if (kept_.size() > kKept) kept_.pop_front();
    return seq;
}

std::string CardEvents::After(uint64_t after, size_t maxBytes) const {
    std::lock_guard lock(mutex_);
    std::string lines;
    // Example: kept events start at 300 and the caller saw 250, so the line says lost_from 251,
    // kept_from 300. A caller that saw 299 has lost nothing and gets no gap line.
    if (!kept_.empty() && after + 1 < kept_.front().first) {
        lines = "{\"event\": \"gap\", \"lost_from\": " + std::to_string(after + 1) +
                ", \"kept_from\": " + std::to_string(kept_.front().first) + "}\n";
    }
    const auto first = std::find_if(kept_.begin(), kept_.end(),
                                    [after](const auto& kept) { return kept.first > after; });
    for (auto it = first; it != kept_.end(); ++it) {
        // Stops at the first line that would overflow maxBytes, so an answer never splits a line;
        // the caller asks again after the last number it received.
        if (lines.size() + it->second.size() + 1 > maxBytes) break;
        lines += it->second;
        lines += '\n';
    }
    return lines;
}

uint64_t CardEvents::last() const {
    std::lock_guard lock(mutex_);
    return last_;
}

}  // namespace ktp::cardsim
