// The workflow on a hive opened read-only (an SQLite hive on read-only media: a Linux
// stand-in with no Windows twin, where the user's own registry key is always writable).
#include "app/dialog/dialog.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "workflow_fixture.h"

namespace ktp::test {
namespace {

class ReadOnlyHiveCommitTest : public WorkflowFixture {};

// A hive that cannot be written (read-only media here, a full disk alike): the stage is
// reported as failed instead of a power-cycle walk-through for a test that was never
// stored, and leaving says that test mode was not cleared instead of promising it.
TEST_F(ReadOnlyHiveCommitTest, StageThatCannotBeStoredIsReportedAndNoPowerCycleIsAskedFor) {
    InsertCard(1);
    std::string error;
    auto readOnly =
        SqliteRegistry::Open(root() / "registry.db", &error, SqliteRegistry::Access::kReadOnly);
    ASSERT_NE(readOnly, nullptr) << error;
    Platform onReadOnly{*readOnly,          platform().devices, platform().adapters,
                        platform().sockets, platform().clock,   platform().crt};
    TestApp app(onReadOnly, windows_, Records());
    std::vector<UserAction> script = Commit(u"Tx", u"36", u"6 Mbps", u"None");
    script.push_back(UserAction::Click(IDOK));
    windows_.Play(std::move(script));
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_EQ(windows_.ScriptError(), "");
    TakeStep();

    ASSERT_EQ(steps_.size(), 2u);
    const std::u16string denied =
        u"The handheld's registry could not be written: Access is denied. ";
    EXPECT_EQ(steps_[0].events,
              (std::vector<UiEvent>{kWait, kWait, kArrow, kArrow,
                                    ErrorBox(denied + u"The test was not stored, so do not "
                                                      u"power-cycle: free space on the handheld "
                                                      u"or repair its registry, then commit "
                                                      u"again.")}));
    EXPECT_EQ(steps_[0].sleeps, Sleeps({{100, 10}}));  // no policy toggle, no poll
    EXPECT_EQ(steps_[1].events,
              (std::vector<UiEvent>{ErrorBox(denied + u"Test mode was not cleared and may come "
                                                      u"back after a power cycle: free space on "
                                                      u"the handheld or repair its registry, "
                                                      u"then run KTP again.")}));
    // Nothing of the test reached the hive.
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"FCCtest"), 0u);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"TestChan"), 1u);
    EXPECT_EQ(Dword(registry(), kTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_FALSE(Dword(registry(), kWifiPolicyKey, u"Disabled").has_value());
    // The record files it as failed, with the box's reason, not as a test that ran.
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_CONTAINS(lines[0],
                    "\"end\": \"failed\", \"message\": \"The handheld's registry could not be "
                    "written: Access is denied. The test was not stored, so do not power-cycle");
    EXPECT_CONTAINS(lines[0],
                    "\"test_mode_entered\": null, \"test_mode_left\": null, "
                    "\"in_test_mode_s\": 0.000, \"timeout_fired\": false");
}

}  // namespace
}  // namespace ktp::test
