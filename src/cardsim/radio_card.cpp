/*
 * Drives one Radio, and optionally one RadioAir, from the driver's calls when a test begins and
 * ends, and writes journal entries about them. running_ holds the test the radio accepted.
 * TestBegins first ends any running test, and TestEnds records the receive and air counts before
 * it records the radio's normal state.
 */
#include "cardsim/radio_card.h"

namespace ktp::cardsim {
namespace {

constexpr int32_t kModeRx = 3;

JournalEntry RadioEntry(const char* event, const TestSettings& test) {
    JournalEntry entry(event);
    entry.Number("mode", test.mode).Number("channel", test.channel).Number("rate", test.rate);
    return entry;
}

}  // namespace

RadioCard::RadioCard(std::unique_ptr<Radio> radio, std::unique_ptr<RadioAir> air,
                     std::filesystem::path captureDir, Journal& journal)
    : radio_(std::move(radio)),
      air_(std::move(air)),
      captureDir_(std::move(captureDir)),
      journal_(journal) {}

bool RadioCard::TestBegins(const TestSettings& test, uint32_t regDomain) {
    // A test begun without an end still restores the radio and journals the previous test. Mode 0
    // stops after that, with no journal line.
    TestEnds();
    if (test.mode == 0) return true;
    JournalEntry entry = RadioEntry("radio", test);
    entry.Text("netdev", radio_->name());
    std::string error;
    const bool ok = radio_->Apply(test, regDomain, &error);
    // Only an accepted test is remembered, so a refused one leaves TestEnds nothing to undo.
    if (ok) {
        running_ = test;
        entry.Text("radio", radio_->Describe());
    } else {
        entry.Text("radio", "refused").Text("radio_error", error);
    }
    // The air follows only a test the radio took. Its failure is journaled but does not fail the
    // test.
    if (ok && air_ != nullptr) {
        std::string airError;
        if (!air_->Follow(test, captureDir_, &airError)) entry.Text("air_error", airError);
        if (const auto file = air_->CaptureFile()) entry.Text("capture", file->string());
    }
    journal_.Record(entry);
    return ok;
}

void RadioCard::TestEnds() {
    if (!running_) return;
    const TestSettings test = *running_;
    // Cleared before anything else, so a second call finds nothing running.
    running_.reset();
    radio_->Normal();
    // Only a receive test has receive counts; Received still holds them after Normal, until the
    // next Apply.
    if (test.mode == kModeRx) {
        const ReceiveCounts received = radio_->Received();
        journal_.Record(RadioEntry("radio-rx", test)
                            .Number("good", static_cast<int64_t>(received.good))
                            .Number("bad_fcs", static_cast<int64_t>(received.badFcs)));
    }
    if (air_ != nullptr) {
        std::string ignored;
        air_->Follow(TestSettings{}, captureDir_, &ignored);  // stops counting and capturing
        const AirSnapshot snapshot = air_->Snapshot();
        const AirFrameCount total = Total(snapshot);
        JournalEntry entry = RadioEntry("radio-air", test);
        entry.Number("frames", static_cast<int64_t>(total.frames))
            .Number("data_frames", static_cast<int64_t>(total.dataFrames))
            .Number("bad_fcs", static_cast<int64_t>(total.badFcs));
        // "rate@MHz": frames, the rate in 500 kbit/s as the card counts rates.
        JsonObject byRate;
        // Each key becomes "rate@MHz"; for example, rate 12 at 2437 MHz becomes "12@2437".
        for (const auto& [key, count] : snapshot) {
            byRate.Number(std::to_string(key.first) + "@" + std::to_string(key.second),
                          static_cast<int64_t>(count.frames));
        }
        entry.Object("by_rate_mhz", byRate);
        if (const auto file = air_->CaptureFile()) entry.Text("capture", file->string());
        journal_.Record(entry);
    }
    JournalEntry normal = RadioEntry("radio", TestSettings{});
    normal.Text("netdev", radio_->name()).Text("radio", radio_->Describe());
    journal_.Record(normal);
}

}  // namespace ktp::cardsim
