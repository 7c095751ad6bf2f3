// ktp-term's status line for the test that runs behind the dialog.
#include "running_test_line.h"

#include <gtest/gtest.h>

namespace ktp {
namespace {

TEST(RunningTestLineTest, TellsModeChannelRateTimeAndForTxTheDatagrams) {
    TestRecorder::Progress tx{"Tx", 36, "6 Mbps", 3'725'999, 8'123'456};
    EXPECT_EQ(RunningTestLine(tx), "Tx on channel 36 at 6 Mbps, 1:02:05, 8123456 datagrams sent");
    TestRecorder::Progress rx{"Rx", 6, "54 Mbps", 999, std::nullopt};
    EXPECT_EQ(RunningTestLine(rx), "Rx on channel 6 at 54 Mbps, 0:00:00");
    EXPECT_EQ(RunningTestLine(std::nullopt), "");
}

}  // namespace
}  // namespace ktp
