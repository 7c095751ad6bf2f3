/*
 * Turns samples of the air interface's counters into per-second and whole-test figures for one
 * test, and writes them out as JSON. AirTally keeps the last sample and its steady time. Each Tick
 * takes the difference, passes it through the rate's Transmitter model or counts it as arrivals,
 * and adds the result to both the second and the total. Read copies both into an AirReading and
 * clears the second, so each reading covers only the ticks since the previous Read. AirFields and
 * AirJournalEntry render a reading, writing absent times as null.
 */
#include "cardsim/air_reading.h"

#include <cstdio>

namespace ktp::cardsim {
namespace {

constexpr int32_t kFreqMode = 3;

JsonObject& Count(JsonObject& object, std::string_view key, uint64_t value) {
    return object.Number(key, static_cast<int64_t>(value));
}

// Fixed-point text with the given decimals: an onUs of 1234.5678 becomes 1.2345678 ms and is
// written "1.235" at 3 decimals.
std::string Decimal(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void AddFigures(JsonObject& object, const AirFigures& figures, bool carrier,
                std::string_view suffix) {
    // Appends the suffix to each name, so "sent" becomes "sent_total" for the whole-test figures.
    const auto key = [&](std::string_view name) { return std::string(name) + std::string(suffix); };
    Count(object, key("arrived"), figures.arrived);
    Count(object, key("sent"), figures.sent);
    Count(object, key("dropped"), figures.dropped);
    object.Raw(key("on_ms"), Decimal(figures.onUs / 1000.0, 3));
    // A carrier always reports 1.0. Otherwise the value is null while spanUs is still zero, which
    // is before any frame was modelled.
    const std::optional<double> duty = carrier ? std::optional<double>(1.0) : figures.DutyCycle();
    object.Raw(key("duty_cycle"), duty ? Decimal(*duty, 4) : "null");
}

}  // namespace

void AirFigures::Add(const TransmitterTick& tick) {
    arrived += tick.arrived;
    sent += tick.sent;
    dropped += tick.dropped;
    onUs += tick.onUs;
    spanUs += tick.spanUs;
}

// For example, 490 us on over a 500-us span gives 0.98, which IsContinuous counts as continuous.
std::optional<double> AirFigures::DutyCycle() const {
    if (spanUs <= 0) return std::nullopt;
    return onUs / spanUs;
}

AirTally::AirTally(const TestSettings& test, uint64_t driverStart, WallTime began,
                   SteadyTime steady, const AirCounters& baseline)
    : test_(test),
      driverStart_(driverStart),
      began_(began),
      last_(baseline),
      lastSteady_(steady),
      transmitter_(Transmitter::ForRate(test.rate)) {}

void AirTally::Tick(const AirCounters& now, SteadyTime steady, WallTime wall) {
    // Counters that went back (the interface was made anew) start a new baseline.
    const bool continuous = now.frames >= last_.frames && now.bytes >= last_.bytes;
    // After counters go backwards, this tick counts nothing, and because last_ takes the new value
    // the next tick diffs from the new baseline.
    const uint64_t frames = continuous ? now.frames - last_.frames : 0;
    const uint64_t bytes = continuous ? now.bytes - last_.bytes : 0;
    const double elapsedUs =
        std::chrono::duration<double, std::micro>(steady - lastSteady_).count();
    // The baseline moves on every tick, even for a carrier, so a later tick never counts the same
    // frames twice.
    last_ = now;
    lastSteady_ = steady;
    // A carrier leaves both second and total at zero and never sets first or last frame.
    if (test_.mode == kFreqMode) return;  // a carrier, no frames
    TransmitterTick tick;
    // Only mode 1 with a rate that has a model runs the transmitter. Every other case records
    // arrivals with nothing sent, so no frame time is ever set.
    if (transmitter_ && test_.mode == 1) {
        tick = transmitter_->Offer(frames, bytes, elapsedUs);
    } else {
        tick.arrived = frames;  // Rx: what the card received; no model sends anything
    }
    // For example, a wall time of 12:00:01.000 with elapsedUs 200000 gives a first frame at
    // 12:00:00.800, clamped so it is never before the test began.
    if (tick.sent > 0 && !firstFrame_) {
        // The tick's first frame went out at its start, as the transmitter takes it.
        firstFrame_ = wall - std::chrono::duration_cast<WallTime::duration>(
                                 std::chrono::duration<double, std::micro>(elapsedUs));
        if (*firstFrame_ < began_) firstFrame_ = began_;
    }
    if (tick.sent > 0) lastFrame_ = wall;
    second_.Add(tick);
    total_.Add(tick);
}

AirReading AirTally::Read(WallTime at, bool final) {
    AirReading reading;
    reading.at = at;
    reading.test = test_;
    reading.driverStart = driverStart_;
    reading.second = second_;
    reading.total = total_;
    reading.carrier = test_.mode == kFreqMode;
    reading.final = final;
    reading.firstFrame = firstFrame_;
    reading.lastFrame = lastFrame_;
    // While no frame has been sent, startup runs from began_ to `at`.
    reading.startupS =
        std::chrono::duration<double>((firstFrame_ ? *firstFrame_ : at) - began_).count();
    // False only when the test is mode 1 and its rate has no transmitter model.
    reading.modelled = reading.carrier || transmitter_.has_value() || test_.mode != 1;
    // Only the per-second figures reset; the total keeps growing until the tally is dropped.
    second_ = AirFigures();
    return reading;
}

JsonObject AirFields(const AirReading& reading) {
    JsonObject fields;
    fields.Number("mode", reading.test.mode)
        .Number("channel", reading.test.channel)
        .Number("rate", reading.test.rate)
        .Number("start", static_cast<int64_t>(reading.driverStart));
    // Carrier and modelled are written only when they differ from their defaults.
    if (reading.carrier) fields.Bool("carrier", true);
    if (!reading.modelled) fields.Bool("modelled", false);
    AddFigures(fields, reading.second, reading.carrier, "");
    AddFigures(fields, reading.total, reading.carrier, "_total");
    if (reading.firstFrame) {
        fields.Text("first_frame", FormatUtc(*reading.firstFrame));
    } else {
        fields.Raw("first_frame", "null");
    }
    if (reading.lastFrame) {
        fields.Text("last_frame", FormatUtc(*reading.lastFrame));
    } else {
        fields.Raw("last_frame", "null");
    }
    fields.Raw("startup_s", Decimal(reading.startupS, 3));
    if (reading.final) fields.Bool("final", true);
    return fields;
}

JsonObject AirJournalEntry(const AirReading& reading, std::string_view air) {
    JsonObject entry;
    entry.Text("event", "air").Text("at", FormatUtc(reading.at));
    entry.Merge(AirFields(reading));
    entry.Text("air", air);
    return entry;
}

}  // namespace ktp::cardsim
