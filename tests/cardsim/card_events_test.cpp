// The card's event stream: numbered in order, read after a number, bounded, and a subscriber
// that fell behind is told what it missed.
#include "cardsim/card_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ktp::cardsim {
namespace {

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CardEventsTest, ASubscriberReadsWhatCameAfterItsNumberAndIsToldOfAGap) {
    CardEvents events;
    const WallTime at{};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(events.Publish("air", at, JsonObject().Number("k", k)), static_cast<uint64_t>(k));
    }
    const std::string after1 = events.After(1, 4096);
    EXPECT_EQ(Lines(after1), 2u);
    EXPECT_EQ(after1.find("{\"event\": \"air\", \"at\": \"1970-01-01T00:00:00.000Z\", \"seq\": 2, "
                          "\"k\": 2}\n"),
              0u);
    EXPECT_EQ(events.After(3, 4096), "");
    // An answer holds whole lines only: the rest waits for the next read.
    EXPECT_EQ(Lines(events.After(0, after1.size() / 2 + 10)), 1u);

    for (size_t k = 0; k < CardEvents::kKept; ++k) events.Publish("air", at, JsonObject());
    const std::string behind = events.After(1, 1 << 20);
    EXPECT_EQ(behind.find("{\"event\": \"gap\", \"lost_from\": 2, \"kept_from\": 4}"), 0u);
    EXPECT_EQ(Lines(behind), CardEvents::kKept + 1);
}

}  // namespace
}  // namespace ktp::cardsim
