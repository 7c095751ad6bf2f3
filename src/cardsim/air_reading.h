#pragma once
// One second of the air while a test runs, as the simulator journals it and answers card.ctl's
// `air`: what arrived on the air interface and what of it the channel could carry at the
// test's rate.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_object.h"
#include "base/utc_time.h"
#include "cardsim/air_counters.h"
#include "cardsim/air_time.h"
#include "cardsim/driver_start_settings.h"

namespace ktp::cardsim {

struct AirReading {
    WallTime at;
    TestSettings test;
    AirCounters second;
    AirCounters total;  // since the test began
    // Nothing when the test's rate is none the airtime model knows.
    std::optional<AirShare> share;
    uint64_t onAirTotal = 0;
    uint64_t beyondCapacityTotal = 0;
};

// Adds one second to the test's tally: counts, totals and the share of the channel.
class AirTally {
  public:
    // Starts over for a test that began anew.
    void Reset() { *this = AirTally(); }
    AirReading Add(WallTime at, const TestSettings& test, const AirCounters& second);

  private:
    AirCounters total_;
    uint64_t onAirTotal_ = 0;
    uint64_t beyondCapacityTotal_ = 0;
};

// The journal's `air` line for the interface `air`.
JsonObject AirJournalEntry(const AirReading& reading, std::string_view air);
// card.ctl's answer to `air`: the reading as one JSON object. Nothing when its rate has no
// airtime model (the air is then unknown).
std::optional<std::string> AirAnswer(const AirReading& reading);

}  // namespace ktp::cardsim
