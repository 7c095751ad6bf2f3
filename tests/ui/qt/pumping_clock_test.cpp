// The pumping clock on Qt's offscreen platform, over a virtual clock.
#include "ui/qt/pumping_clock.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <numeric>
#include <thread>

#include "qt_test_app.h"
#include "support/virtual_clock.h"

namespace ktp {
namespace {

// The fixture wraps a virtual clock so that every inner sleep is recorded. The 10 is the bound the
// first test checks each recorded slice against.
class PumpingClockTest : public testing::Test {
  protected:
    // Qt events need an application, and the offscreen platform needs no display.
    void SetUp() override { test::TestApplication("offscreen"); }
    test::VirtualClock inner_;
    PumpingClock clock_{inner_, 10};
};

// The 0 ms timer fires during the sleep. The 95 ms reach the inner clock as slices of at most 10
// that add up to 95.
TEST_F(PumpingClockTest, SleepsTheWholeTimeInSlicesWhileEventsRun) {
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    clock_.Sleep(95);
    EXPECT_EQ(fired, 1);
    const std::vector<uint32_t> sleeps = inner_.Sleeps();
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), 0u), 95u);
    for (uint32_t slice : sleeps) EXPECT_LE(slice, 10u);
    EXPECT_EQ(clock_.NowMs(), 95u);
}

TEST_F(PumpingClockTest, ZeroSleepOnlyRunsPendingEvents) {
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    clock_.Sleep(0);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(inner_.Sleeps().empty());
}

// Off the Qt thread the sleep is passed through whole, as one inner sleep of 250 with no slicing.
TEST_F(PumpingClockTest, OtherThreadsSleepOnTheClockUnderneath) {
    std::thread worker([&] { clock_.Sleep(250); });
    worker.join();
    EXPECT_EQ(inner_.Sleeps(), (std::vector<uint32_t>{250}));
}

}  // namespace
}  // namespace ktp
