// ktp-term's status line for the live test panel.
#include "panel_status_line.h"

#include <gtest/gtest.h>

namespace ktp {
namespace {

// The panel's lines are joined with newlines. An Esc hint line is added only while keys are taken:
// "close" while the test runs, "cancel" while it does not, and none while a handler waits.
TEST(PanelStatusLineTest, JoinsThePanelAndSaysWhatEscapeDoesOnlyWhenKeysWork) {
    const std::vector<std::string> panel = {"Tx  36 (5180 MHz)  6 Mbps  in test mode 0:00:07",
                                            "offered 81234/s, 412345 in all"};
    const std::string joined =
        "Tx  36 (5180 MHz)  6 Mbps  in test mode 0:00:07\noffered 81234/s, 412345 in all";
    const struct {
        bool running;
        bool waiting;
        std::string expected;
    } cases[] = {
        {true, false, joined + "\nEsc: close \u2014 the test keeps running"},
        {true, true, joined},  // keys are dropped while a handler waits
        {false, false, joined + "\nEsc: cancel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelStatusLine(panel, c.running, c.waiting), c.expected)
            << c.running << c.waiting;
    }
    // An empty panel gives an empty string, even in the state that would otherwise add the Esc
    // hint.
    EXPECT_EQ(PanelStatusLine({}, true, false), "") << "nothing to show: the keys' own line";
}

}  // namespace
}  // namespace ktp
