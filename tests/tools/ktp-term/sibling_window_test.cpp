// A terminal session with an X display meets the sibling manufacturing tool's window as
// the window front end does: ktp-term then ends at once, asking nothing of the driver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "term_rig.h"
#include "x11_window.h"

namespace ktp {
namespace {

using test::Contains;

TEST(SiblingWindowTest, OpenSiblingToolWindowEndsTheRunWithoutTouchingTheDriver) {
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || displayName[0] == '\0') {
        GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    }
    const test::TitledX11Window sibling("Velmar MFG Util");
    ASSERT_TRUE(sibling.ok()) << "cannot open " << displayName;

    test::TermRig rig;
    const test::ProgramResult run = rig.RunScript("select Test Tx\ncommit\nexit\n");

    EXPECT_EQ(run.exitCode, 2) << run.Both();
    EXPECT_EQ(run.out, "") << "a box or an action";
    EXPECT_TRUE(Contains(run.err, "the dialog did not open")) << run.err;
    EXPECT_EQ(rig.journal().Lines().size(), 1u) << "the driver was asked something";
}

}  // namespace
}  // namespace ktp
