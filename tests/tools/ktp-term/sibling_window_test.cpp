// A terminal session with an X display meets the sibling manufacturing tool's window as
// the window front end does: ktp-term then ends at once, asking nothing of the driver.
#include <gtest/gtest.h>

#include <memory>

#include "support/private_display.h"
#include "support/x11_window.h"
#include "term_rig.h"

namespace ktp {
namespace {

using test::Contains;

TEST(SiblingWindowTest, OpenSiblingToolWindowEndsTheRunWithoutTouchingTheDriver) {
    // An X server of the test's own: the window cannot end another test's run.
    const test::PrivateDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "cannot start Xvfb (scripts/deps.sh test installs it)";
    auto sibling = std::make_unique<test::TitledX11Window>(display.name(), "Velmar MFG Util");
    ASSERT_TRUE(sibling->ok()) << "cannot open " << display.name();

    test::TermRig rig;
    const test::ProgramResult run = rig.RunScript("select Test Tx\ncommit\nexit\n", display.name());
    EXPECT_EQ(run.exitCode, 2) << run.Both();
    EXPECT_EQ(run.out, "") << "a box or an action";
    EXPECT_TRUE(Contains(run.err, "the dialog did not open")) << run.err;
    EXPECT_EQ(rig.journal().Lines().size(), 1u) << "the driver was asked something";

    // Once the window is gone, the dialog opens on the same display.
    sibling.reset();
    test::TermRig other;
    const test::ProgramResult plain = other.RunScript("cancel\n", display.name());
    EXPECT_EQ(plain.exitCode, 0) << plain.Both();
}

}  // namespace
}  // namespace ktp
