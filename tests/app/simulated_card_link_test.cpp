// What the front-ends read from the card simulator: its air answer, and the command that
// power-cycles it, as a shell takes it.
#include "app/simulated_card_link.h"

#include <gtest/gtest.h>

namespace ktp {
namespace {

TEST(SimulatedCardLinkTest, AirAnswerIsReadOnlyWhenWhole) {
    const std::string answer =
        "{\"mode\": 1, \"channel\": 36, \"rate\": 12, \"at\": \"2026-12-13T16:00:01.000Z\", "
        "\"frames\": 81300, \"bytes\": 121000000, \"on_air\": 80000, \"beyond_capacity\": 1300, "
        "\"duty_cycle\": 0.9912, \"frames_total\": 813000, \"bytes_total\": 1210000000, "
        "\"on_air_total\": 800000, \"beyond_capacity_total\": 13000}";
    const auto air = ParseSimulatorAir(answer);
    ASSERT_TRUE(air);
    EXPECT_EQ(air->at, "2026-12-13T16:00:01.000Z");
    EXPECT_EQ(air->frames, 81300u);
    EXPECT_EQ(air->onAir, 80000u);
    EXPECT_EQ(air->onAirTotal, 800000u) << "not on_air's prefix";
    EXPECT_DOUBLE_EQ(air->dutyCycle, 0.9912);

    // Failures and what an older simulator answers: the air is unknown.
    for (const std::string& bad :
         {std::string("no air interface"), std::string("no test runs"),
          std::string("{\"card_state\": 4, \"inserted\": true}"),
          std::string(answer).replace(answer.find("0.9912"), 6, "1.5000"),
          std::string(answer).replace(answer.find("80000,"), 5, "-8000")}) {
        EXPECT_FALSE(ParseSimulatorAir(bad)) << bad;
    }
}

TEST(SimulatedCardLinkTest, PowerCycleCommandQuotesARootWithBlanksForTheShell) {
    EXPECT_EQ(SimulatorPowerCycleCommand("/home/lab/.local/state/ktp"),
              "ktp-card --root /home/lab/.local/state/ktp power-cycle");
    EXPECT_EQ(SimulatorPowerCycleCommand("/tmp/my root/it's"),
              "ktp-card --root '/tmp/my root/it'\\''s' power-cycle");
}

}  // namespace
}  // namespace ktp
