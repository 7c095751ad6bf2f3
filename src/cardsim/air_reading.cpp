#include "cardsim/air_reading.h"

#include <cstdio>

namespace ktp::cardsim {
namespace {

JsonObject& Count(JsonObject& object, std::string_view key, uint64_t value) {
    return object.Number(key, static_cast<int64_t>(value));
}

std::string Fraction(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

}  // namespace

AirReading AirTally::Add(WallTime at, const TestSettings& test, const AirCounters& second) {
    total_.frames += second.frames;
    total_.bytes += second.bytes;
    AirReading reading{at, test, second, total_,
                       ShareOfSecond(test.rate, second.frames, second.bytes)};
    if (reading.share) {
        onAirTotal_ += reading.share->onAir;
        beyondCapacityTotal_ += reading.share->beyondCapacity;
    }
    reading.onAirTotal = onAirTotal_;
    reading.beyondCapacityTotal = beyondCapacityTotal_;
    return reading;
}

JsonObject AirJournalEntry(const AirReading& reading, std::string_view air) {
    JsonObject entry;
    entry.Text("event", "air").Text("at", FormatUtc(reading.at));
    entry.Number("mode", reading.test.mode)
        .Number("channel", reading.test.channel)
        .Number("rate", reading.test.rate);
    Count(entry, "frames", reading.second.frames);
    Count(entry, "bytes", reading.second.bytes);
    Count(entry, "frames_total", reading.total.frames);
    Count(entry, "bytes_total", reading.total.bytes);
    entry.Text("air", air);
    if (reading.share) {
        Count(entry, "on_air", reading.share->onAir);
        Count(entry, "beyond_capacity", reading.share->beyondCapacity);
        entry.Raw("duty_cycle", Fraction(reading.share->dutyCycle));
        Count(entry, "on_air_total", reading.onAirTotal);
        Count(entry, "beyond_capacity_total", reading.beyondCapacityTotal);
    }
    return entry;
}

std::optional<std::string> AirAnswer(const AirReading& reading) {
    if (!reading.share) return std::nullopt;
    JsonObject answer;
    answer.Number("mode", reading.test.mode)
        .Number("channel", reading.test.channel)
        .Number("rate", reading.test.rate)
        .Text("at", FormatUtc(reading.at));
    Count(answer, "frames", reading.second.frames);
    Count(answer, "bytes", reading.second.bytes);
    Count(answer, "on_air", reading.share->onAir);
    Count(answer, "beyond_capacity", reading.share->beyondCapacity);
    answer.Raw("duty_cycle", Fraction(reading.share->dutyCycle));
    Count(answer, "frames_total", reading.total.frames);
    Count(answer, "bytes_total", reading.total.bytes);
    Count(answer, "on_air_total", reading.onAirTotal);
    Count(answer, "beyond_capacity_total", reading.beyondCapacityTotal);
    return answer.str();
}

}  // namespace ktp::cardsim
