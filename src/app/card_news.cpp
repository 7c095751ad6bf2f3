/*
 * Parses one card event, a JSON line, into typed fields and hands it to the listener by its
 * "event" member. The helpers read a field by name and yield nothing (or a default) when it is
 * absent, of the wrong kind, or not wholly parsed. Every event needs "at" and "start". A "state"
 * event reports the card's service and, in test mode, a test begin.
 */
#include "app/card_news.h"

#include <charconv>
#include <cstdlib>

#include "base/json_line.h"

namespace ktp {
namespace {

// The card_state a state event carries while the card is in test mode.
constexpr int32_t kTestModeState = 4;

template <typename T>
std::optional<T> Whole(const JsonFields& fields, std::string_view name) {
    const auto it = fields.find(name);
    if (it == fields.end() || it->second.kind != JsonValue::Kind::kNumber) return std::nullopt;
    T value{};
    const std::string& text = it->second.text;
    // from_chars must consume the whole text: "3.5" stops at the '.', and "-1" read as uint64_t
    // fails, so both give nothing. Out-of-range values fail through ec.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> Fraction(const JsonFields& fields, std::string_view name) {
    const auto it = fields.find(name);
    if (it == fields.end() || it->second.kind != JsonValue::Kind::kNumber) return std::nullopt;
    char* end = nullptr;
    // As with Whole, the text must parse to its end: "0.5x" gives nothing.
    const double value = std::strtod(it->second.text.c_str(), &end);
    if (end != it->second.text.c_str() + it->second.text.size()) return std::nullopt;
    return value;
}

std::optional<WallTime> Instant(const JsonFields& fields, std::string_view name) {
    const auto it = fields.find(name);
    if (it == fields.end() || it->second.kind != JsonValue::Kind::kText) return std::nullopt;
    return ParseUtc(it->second.text);
}

bool Flag(const JsonFields& fields, std::string_view name) {
    const auto it = fields.find(name);
    // Only a bool field whose text is "true" counts; a missing or other field is false.
    return it != fields.end() && it->second.kind == JsonValue::Kind::kBool &&
           it->second.text == "true";
}

std::string Text(const JsonFields& fields, std::string_view name) {
    const auto it = fields.find(name);
    // The kind is not checked: any present field gives its text, a missing one gives an empty
    // string.
    return it == fields.end() ? std::string() : it->second.text;
}

// The test that began at `at`, as a test-mode event or a state in test mode tells it.
CardTestBegin BeginOf(const JsonFields& fields, WallTime at, uint64_t start) {
    // Absent numbers become 0, while an absent deadline stays empty.
    return {at,
            start,
            Whole<int32_t>(fields, "mode").value_or(0),
            Whole<int32_t>(fields, "channel").value_or(0),
            Whole<int32_t>(fields, "rate").value_or(0),
            Whole<int32_t>(fields, "time").value_or(0),
            Instant(fields, "deadline")};
}

}  // namespace

bool DispatchCardEvent(std::string_view line, CardListener& listener) {
    const std::optional<JsonFields> fields = ParseJsonLine(line);
    if (!fields) return false;
    const std::string event = Text(*fields, "event");
    const std::optional<WallTime> at = Instant(*fields, "at");
    const std::optional<uint64_t> start = Whole<uint64_t>(*fields, "start");
    // Without "at" and "start" the line is not dispatched at all.
    if (!at || !start) return false;
    if (event == "state") {
        // Called before the test-mode check, so the listener hears kind and MAC on every state
        // event with "at" and "start", even when "began" is then missing and the call returns
        // false.
        listener.CardService(Text(*fields, "kind"), Text(*fields, "mac"));
        // A test that runs as KTP subscribes began at the card's own instant.
        if (Whole<int32_t>(*fields, "card_state") != kTestModeState) return true;
        const std::optional<WallTime> began = Instant(*fields, "began");
        // In test mode the begin takes the card's "began" instant, not the event's "at".
        if (!began) return false;
        listener.CardTestBegan(BeginOf(*fields, *began, *start));
        return true;
    }
    if (event == "test-mode") {
        listener.CardTestBegan(BeginOf(*fields, *at, *start));
        return true;
    }
    if (event == "test-end") {
        const std::optional<WallTime> began = Instant(*fields, "began");
        if (!began) return false;
        // "began" travels with the end so the listener can tell which test ended.
        listener.CardTestEnded({*at, *start, *began, Text(*fields, "cause")});
        return true;
    }
    if (event == "air") {
        CardAir air;
        air.at = *at;
        air.start = *start;
        air.mode = Whole<int32_t>(*fields, "mode").value_or(0);
        air.arrived = Whole<uint64_t>(*fields, "arrived").value_or(0);
        air.sent = Whole<uint64_t>(*fields, "sent").value_or(0);
        air.dropped = Whole<uint64_t>(*fields, "dropped").value_or(0);
        // Duty cycles stay optional; startup_s falls back to 0.
        air.dutyCycle = Fraction(*fields, "duty_cycle");
        air.arrivedTotal = Whole<uint64_t>(*fields, "arrived_total").value_or(0);
        air.sentTotal = Whole<uint64_t>(*fields, "sent_total").value_or(0);
        air.droppedTotal = Whole<uint64_t>(*fields, "dropped_total").value_or(0);
        air.dutyCycleTotal = Fraction(*fields, "duty_cycle_total");
        air.firstFrame = Instant(*fields, "first_frame");
        air.lastFrame = Instant(*fields, "last_frame");
        air.startupS = Fraction(*fields, "startup_s").value_or(0);
        air.carrier = Flag(*fields, "carrier");
        air.final = Flag(*fields, "final");
        listener.CardAirSecond(air);
        return true;
    }
    // An unknown event name is not one of the card's events.
    return false;
}

}  // namespace ktp
