// What KTP takes from the card service's event lines, and the command that power-cycles a
// simulated card as a shell takes it.
#include "app/card_news.h"

#include <gtest/gtest.h>

#include <vector>

#include "front_end/card_link.h"

namespace ktp {
namespace {

// Heard keeps each callback's argument in arrival order, so the test can count and inspect what
// DispatchCardEvent delivered.
struct Heard : CardListener {
    std::vector<CardTestBegin> began;
    std::vector<CardTestEnd> ended;
    std::vector<CardAir> air;
    void CardTestBegan(const CardTestBegin& begin) override { began.push_back(begin); }
    void CardTestEnded(const CardTestEnd& end) override { ended.push_back(end); }
    void CardAirSecond(const CardAir& second) override { air.push_back(second); }
    // Silence reports are dropped because nothing here checks them.
    void CardSilence(std::optional<WallTime>) override {}
};

TEST(CardNewsTest, TheCardsEventsAreTakenAtTheCardsOwnInstants) {
    Heard heard;
    // A test-mode line whose deadline lies 10 s after its at instant (04:28:55.058 to
    // 04:29:05.058).
    EXPECT_TRUE(DispatchCardEvent(
        R"({"event": "test-mode", "at": "2026-12-14T04:28:55.058Z", "seq": 3, "start": 2, )"
        R"("mode": 1, "channel": 36, "rate": 12, "power": 10, "time": 10, )"
        R"("deadline": "2026-12-14T04:29:05.058Z"})",
        heard));
    EXPECT_TRUE(DispatchCardEvent(
        R"({"event": "air", "at": "2026-12-14T04:29:05.058Z", "seq": 9, "mode": 1, )"
        R"("channel": 36, "rate": 12, "start": 2, "arrived": 1000, "sent": 460, "dropped": 476, )"
        R"("on_ms": 953.1, "duty_cycle": 0.9533, "arrived_total": 9000, "sent_total": 1150, )"
        R"("dropped_total": 7786, "on_ms_total": 2382.8, "duty_cycle_total": 0.9533, )"
        R"("first_frame": "2026-12-14T04:29:02.558Z", "startup_s": 7.500, "final": true})",
        heard));
    // The test-end carries a began instant equal to the test-mode's at, which ties it to that
    // test.
    EXPECT_TRUE(DispatchCardEvent(
        R"({"event": "test-end", "at": "2026-12-14T04:29:05.058Z", "seq": 10, "start": 2, )"
        R"("began": "2026-12-14T04:28:55.058Z", )"
        R"("mode": 1, "channel": 36, "rate": 12, "cause": "timeout"})",
        heard));
    ASSERT_EQ(heard.began.size(), 1u);
    ASSERT_EQ(heard.ended.size(), 1u);
    ASSERT_EQ(heard.air.size(), 1u);
    EXPECT_EQ(FormatUtc(heard.began[0].at), "2026-12-14T04:28:55.058Z");
    ASSERT_TRUE(heard.began[0].deadline);
    // The deadline is kept as its own instant: 04:29:05.058 minus 04:28:55.058 gives exactly 10 s.
    EXPECT_EQ(*heard.began[0].deadline - heard.began[0].at, std::chrono::seconds(10));
    EXPECT_EQ(heard.ended[0].cause, "timeout");
    EXPECT_EQ(heard.ended[0].start, 2u);
    EXPECT_EQ(heard.ended[0].began, heard.began[0].at) << "the end names the test it ended";
    EXPECT_EQ(heard.air[0].sentTotal, 1150u);
    EXPECT_EQ(heard.air[0].droppedTotal, 7786u);
    // Only the cumulative figures and the final flag of the air line are checked, not its
    // per-second counts.
    EXPECT_DOUBLE_EQ(*heard.air[0].dutyCycleTotal, 0.9533);
    EXPECT_TRUE(heard.air[0].final);
    EXPECT_DOUBLE_EQ(heard.air[0].startupS, 7.5);

    // A subscriber that comes while a test runs learns when it began; a state out of test
    // says nothing; lines that are none of the card's events are refused.
    EXPECT_TRUE(DispatchCardEvent(
        R"({"event": "state", "at": "2026-12-14T04:29:00.000Z", "seq": 5, "card_state": 4, )"
        R"("mode": 3, "channel": 6, "rate": 12, "power": 10, "time": 60000, "start": 4, )"
        R"("began": "2026-12-14T04:28:58.000Z"})",
        heard));
    // A state line with card_state 4 yields a second begin at its began instant (04:28:58.000),
    // not at the line's own at.
    ASSERT_EQ(heard.began.size(), 2u);
    EXPECT_EQ(FormatUtc(heard.began[1].at), "2026-12-14T04:28:58.000Z");
    // The state line has no deadline field, so the begin it yields has none.
    EXPECT_FALSE(heard.began[1].deadline);
    EXPECT_TRUE(DispatchCardEvent(
        R"({"event": "state", "at": "2026-12-14T04:29:00.000Z", "seq": 5, "card_state": 1, )"
        R"("start": 4})",
        heard));
    // With card_state 1 the state line is still accepted (true) but adds no begin.
    EXPECT_EQ(heard.began.size(), 2u);
    // These are refused: text that is not JSON, a test-end missing its instants and selection, and
    // a gap event.
    for (const char* bad : {"no air interface", R"({"event": "test-end", "start": 2})",
                            R"({"event": "gap", "lost_from": 2, "kept_from": 4})"}) {
        EXPECT_FALSE(DispatchCardEvent(bad, heard)) << bad;
    }
}

TEST(CardNewsTest, PowerCycleCommandQuotesARootWithBlanksForTheShell) {
    // A root without blanks or quotes appears unquoted.
    EXPECT_EQ(SimulatorPowerCycleCommand("/home/lab/.local/state/ktp"),
              "ktp-card --root /home/lab/.local/state/ktp power-cycle");
    // The root is wrapped in single quotes, and its own quote becomes '\'' (close, escaped quote,
    // reopen), so it's becomes it'\''s.
    EXPECT_EQ(SimulatorPowerCycleCommand("/tmp/my root/it's"),
              "ktp-card --root '/tmp/my root/it'\\''s' power-cycle");
}

}  // namespace
}  // namespace ktp
