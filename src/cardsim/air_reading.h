#pragma once
// The air of one test, as the card sees it: from its start in test mode to its end, what
// reached the card's transmitter (the air interface's arrivals), what the transmitter sent
// and dropped, and the time its frames were on the air. Told in short ticks, reported by the
// second and once more, whole, at the test's end.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_object.h"
#include "base/utc_time.h"
#include "cardsim/air_counters.h"
#include "cardsim/driver_start_settings.h"
#include "cardsim/transmitter.h"

namespace ktp::cardsim {

// Frames and airtime over some stretch of a test.
struct AirFigures {
    uint64_t arrived = 0;  // reached the card (Rx: received on its channel)
    uint64_t sent = 0;
    uint64_t dropped = 0;
    double onUs = 0;
    double spanUs = 0;
    void Add(const TransmitterTick& tick);
    // T_on / (T_on + T_off) with the gaps between frames off; nothing before the first frame.
    std::optional<double> DutyCycle() const;
};

struct AirReading {
    WallTime at;  // the end of the second (or of the test)
    TestSettings test;
    uint64_t driverStart = 0;            // tells this test from the next with the same settings
    AirFigures second;                   // since the last reading
    AirFigures total;                    // since the test began
    bool carrier = false;                // Freq: the card radiates a carrier the whole time
    bool final = false;                  // the test ended with this reading
    std::optional<WallTime> firstFrame;  // when the transmitter first sent
    std::optional<WallTime> lastFrame;   // the end of the tick it last sent in
    double startupS = 0;   // in test mode before the first frame (all of it while none)
    bool modelled = true;  // false when the test's rate has no airtime model
};

class AirTally {
  public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    // The test began at `began` with the air interface's counters at `baseline`.
    AirTally(const TestSettings& test, uint64_t driverStart, WallTime began, SteadyTime steady,
             const AirCounters& baseline);

    const TestSettings& test() const { return test_; }
    uint64_t driverStart() const { return driverStart_; }
    // The counters now; what arrived since the last tick goes through the transmitter.
    void Tick(const AirCounters& now, SteadyTime steady, WallTime wall);
    // The figures since the last reading; `final` at the test's end.
    AirReading Read(WallTime at, bool final);

  private:
    TestSettings test_;
    uint64_t driverStart_;
    WallTime began_;
    AirCounters last_;
    SteadyTime lastSteady_;
    std::optional<Transmitter> transmitter_;
    AirFigures second_;
    AirFigures total_;
    std::optional<WallTime> firstFrame_;
    std::optional<WallTime> lastFrame_;
};

// The journal's `air` line for the interface `air`.
JsonObject AirJournalEntry(const AirReading& reading, std::string_view air);
// The reading's fields, as card.ctl's `air` answers and the `air` event carries them.
JsonObject AirFields(const AirReading& reading);

}  // namespace ktp::cardsim
