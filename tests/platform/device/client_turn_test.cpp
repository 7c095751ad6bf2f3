// How long the client that has a device may keep it: the rule every server loop follows.
#include "platform/device/client_turn.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ktp {
namespace {

using namespace std::chrono_literals;
using TimePoint = ClientTurn::TimePoint;

constexpr TimePoint kStart{1000s};

TEST(ClientTurn, SilenceEndsTheTurnAndOthersWaitingCapIt) {
    struct Case {
        const char* what;
        std::chrono::milliseconds heardAt;     // the client's last answer, after the start
        std::chrono::milliseconds turnedAway;  // another open refused (negative: none)
        std::chrono::milliseconds now;
        int waitMs;
    };
    const Case cases[] = {
        {"just begun", 0ms, -1ms, 0ms, 1000},
        {"silent a while", 0ms, -1ms, 400ms, 600},
        {"silent the idle time-out", 0ms, -1ms, 1000ms, 0},
        {"talking keeps it while nobody waits", 5000ms, -1ms, 5600ms, 400},
        {"someone waits: one time-out more", 5500ms, 5200ms, 5600ms, 600},
        {"talking does not stretch that", 6100ms, 5200ms, 6150ms, 50},
        {"turn over", 6100ms, 5200ms, 6200ms, 0},
        {"silence still ends it sooner", 5000ms, 5900ms, 6000ms, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientTurn turn(1000ms);
        turn.Begin(kStart);
        if (c.turnedAway >= 0ms) turn.OtherTurnedAway(kStart + c.turnedAway);
        turn.Heard(kStart + c.heardAt);
        EXPECT_EQ(turn.WaitMs(true, kStart + c.now), c.waitMs);
    }
}

TEST(ClientTurn, FirstRefusalCountsAndANewClientStartsAfresh) {
    ClientTurn turn(1000ms);
    turn.Begin(kStart);
    turn.OtherTurnedAway(kStart + 100ms);
    turn.OtherTurnedAway(kStart + 900ms);  // a later knock does not restart the count
    turn.Heard(kStart + 950ms);
    EXPECT_EQ(turn.WaitMs(true, kStart + 1000ms), 100);
    turn.Begin(kStart + 1100ms);  // the waiting one got the device
    EXPECT_EQ(turn.WaitMs(true, kStart + 1600ms), 500);
}

TEST(ClientTurn, NoClientOrNoTimeOutWaitsForEver) {
    ClientTurn turn(1000ms);
    EXPECT_EQ(turn.WaitMs(false, kStart), -1);
    ClientTurn forever(0ms);
    forever.Begin(kStart);
    forever.OtherTurnedAway(kStart);
    EXPECT_EQ(forever.WaitMs(true, kStart + 1h), -1);
}

}  // namespace
}  // namespace ktp
