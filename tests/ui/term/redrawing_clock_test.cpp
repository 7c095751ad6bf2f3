// The redrawing clock: updates the display in slices while the dialog's thread sleeps,
// and leaves other threads' sleeps alone.
#include "ui/term/redrawing_clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/virtual_clock.h"

namespace ktp {
namespace {

class CountingDisplay final : public BlockedDisplay {
  public:
    bool OnDisplayThread() const override { return std::this_thread::get_id() == thread; }
    void WhileBlocked() override { ++updates; }
    std::thread::id thread = std::this_thread::get_id();
    int updates = 0;
};

TEST(RedrawingClockTest, UpdatesTheDisplayInSlicesWhileTheDialogThreadSleeps) {
    test::VirtualClock inner;
    CountingDisplay display;
    RedrawingClock clock(inner, display, 100);
    clock.Sleep(250);
    EXPECT_EQ(inner.Sleeps(), (std::vector<uint32_t>{100, 100, 50}));
    EXPECT_EQ(display.updates, 4);  // before each slice and once the time is up
    EXPECT_EQ(clock.NowMs(), 250u);

    inner.ClearSleeps();
    clock.Sleep(0);
    EXPECT_TRUE(inner.Sleeps().empty());
    EXPECT_EQ(display.updates, 5);
}

TEST(RedrawingClockTest, OtherThreadsSleepStraightThrough) {
    test::VirtualClock inner;
    CountingDisplay display;
    RedrawingClock clock(inner, display, 100);
    std::thread worker([&] { clock.Sleep(1000); });
    worker.join();
    EXPECT_EQ(inner.Sleeps(), (std::vector<uint32_t>{1000}));
    EXPECT_EQ(display.updates, 0);
}

}  // namespace
}  // namespace ktp
