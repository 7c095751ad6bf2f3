#pragma once
// What the card service tells of the card as it happens, as KTP takes it: a test began, a
// test ended and why, the air of each second. The front-ends' link (front_end/card_link.h)
// reads it off card.ctl; the application listens.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utc_time.h"

namespace ktp {

// The card began a test (at driver start, or by a test command while in test mode).
struct CardTestBegin {
    WallTime at;
    uint64_t start = 0;  // the card's driver start: one test from the next
    int32_t mode = 0;
    int32_t channel = 0;
    int32_t rate = 0;
    int32_t time = 0;
    std::optional<WallTime> deadline;  // its time-out, where it has one
};

// The card ended a test.
struct CardTestEnd {
    WallTime at;
    uint64_t start = 0;
    WallTime began;     // when the test that ended began: tells it from the next one
    std::string cause;  // "timeout", "off", "command", "power-cycle", "eject", "stop"
};

// One second of the card's air (and the test's totals so far).
struct CardAir {
    WallTime at;
    uint64_t start = 0;
    int32_t mode = 0;
    uint64_t arrived = 0;  // reached the card that second (Rx: received)
    uint64_t sent = 0;
    uint64_t dropped = 0;
    std::optional<double> dutyCycle;  // that second; nothing before the first frame
    uint64_t arrivedTotal = 0;
    uint64_t sentTotal = 0;
    uint64_t droppedTotal = 0;
    std::optional<double> dutyCycleTotal;
    std::optional<WallTime> firstFrame;
    std::optional<WallTime> lastFrame;
    double startupS = 0;
    bool carrier = false;
    bool final = false;  // the test's last reading, at its end
};

// Where the link's news goes; called on the link's thread.
class CardListener {
  public:
    virtual ~CardListener() = default;
    virtual void CardTestBegan(const CardTestBegin& begin) = 0;
    virtual void CardTestEnded(const CardTestEnd& end) = 0;
    virtual void CardAirSecond(const CardAir& air) = 0;
    // The card service stopped answering (since `since`), or answers again (nothing).
    virtual void CardSilence(std::optional<WallTime> since) = 0;
    // Before each round's news: a chance to note what KTP did at this instant.
    virtual void CardRound(WallTime now) { (void)now; }
    // What plays the card ("simulated", "radio") and its MAC address, as it subscribes.
    virtual void CardService(const std::string& kind, const std::string& mac) {
        (void)kind;
        (void)mac;
    }
};

// One event line of the card's, parsed and handed to the listener. False for a line that is
// none of the card's events.
bool DispatchCardEvent(std::string_view line, CardListener& listener);

}  // namespace ktp
