// The real `ktp` on a display (run under xvfb-run), with the card simulator serving its
// device root. A probe preloaded into it reports its windows and clicks for the user.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app_fixture.h"
#include "platform/registry/reg_file.h"
#include "support/child_process.h"
#include "support/hive_values.h"
#include "support/journal_log.h"
#include "support/private_display.h"
#include "support/registry_keys.h"
#include "support/run_program.h"
#include "support/simulated_card.h"
#include "support/staged_test.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/wait_until.h"
#include "support/x11_window.h"

namespace ktp::test {
namespace {

struct Shown {
    std::string title;
    std::string size;  // the dialog's, "<width>x<height>" in pixels
    std::map<std::string, std::vector<std::string>> controls;  // id -> kind, text, entries
    std::vector<std::string> labels;                           // the static texts, in order
    std::string box;                                           // "icon\ttext"
    std::string cursor;
    std::map<std::string, std::string> geometry;  // id -> "x,y,WxH"
    std::string panel;                            // the strip under the template
};

// Splits a probe line on tabs. A trailing tab adds no empty last field, so
// "control\t1\tbutton\tExit\t" gives four fields, and the button's entry in Shown::controls
// becomes {"button", "Exit"}.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// Drives one ktp process per test through files in the probe folder: the probe rewrites
// windows.txt from ktp's side, and the test reads it with Snapshot and drops commands with
// Command. The simulated card, the registry and the journal are shared with ktp through the device
// root.
class GuiTest : public ::testing::Test {
  protected:
    // Prefers a display of its own. If none starts, it falls back to the shared DISPLAY and skips
    // the test when that is unset or empty. The probe folder must exist before ktp starts, or the
    // probe has nowhere to write.
    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>();
        displayName_ = display_->name();
        if (displayName_.empty()) {
            const char* shared = std::getenv("DISPLAY");
            if (shared == nullptr || *shared == '\0') {
                GTEST_SKIP() << "needs Xvfb or a display (xvfb-run)";
            }
            displayName_ = shared;
        }
        std::filesystem::create_directories(probeDir());
    }
    // Drops the card before the members are destroyed; otherwise ktp_, declared last, would go
    // first and the card after it.
    void TearDown() override { card_.reset(); }

    const std::filesystem::path& root() const { return device_.root(); }
    std::filesystem::path probeDir() const { return dir_.path() / "probe"; }

    void InsertCard() {
        card_ = std::make_unique<SimulatedCard>(root(), cardsim::CardOptions{}, &journal_);
    }
    // ASSERT_TRUE here returns only from this helper, so a test that calls it goes on even if the
    // start failed.
    void StartKtp() {
        ASSERT_TRUE(ktp_.Start({KTP_PROGRAM},
                               {{"DISPLAY", displayName_},
                                {"KTP_ROOT", root().string()},
                                {"LD_PRELOAD", KTP_GUI_PROBE},
                                {"KTP_GUI_PROBE_DIR", probeDir().string()}},
                               dir_.path() / "ktp.log"));
    }
    // Returns an empty string when ktp has written no log.
    std::string KtpLog() {
        std::ifstream in(dir_.path() / "ktp.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Rebuilds the view from the probe's last file each time. A missing file gives an empty Shown,
    // whose empty title means no dialog. Lines with too few fields are skipped.
    Shown Snapshot() {
        Shown shown;
        std::ifstream in(probeDir() / "windows.txt");
        std::string line;
        while (std::getline(in, line)) {
            const std::vector<std::string> f = Fields(line);
            if (f.empty()) continue;
            if (f[0] == "dialog" && f.size() > 1) shown.title = f[1];
            if (f[0] == "dialog" && f.size() > 2) shown.size = f[2];
            if (f[0] == "geometry" && f.size() > 2) shown.geometry[f[1]] = f[2];
            if (f[0] == "panel" && f.size() > 1) shown.panel = f[1];
            if (f[0] == "control" && f.size() > 3) {
                // Static texts carry the id -1, so they collect in order in labels instead of
                // overwriting one another under a single key.
                if (f[1] == "-1") {
                    shown.labels.push_back(f[3]);
                } else {
                    shown.controls[f[1]] = {f.begin() + 2, f.end()};
                }
            }
            // Kept as "icon\ttext", the same form the WaitForBox callers pass, e.g. "error\tCannot
            // use rates 1,2,5.5 or 11 in A mode".
            if (f[0] == "box" && f.size() > 2) shown.box = f[1] + "\t" + f[2];
            if (f[0] == "cursor" && f.size() > 1) shown.cursor = f[1];
        }
        return shown;
    }
    // The first snapshot that satisfies the condition; fails after 20 s.
    Shown WaitFor(const std::function<bool(const Shown&)>& condition, const char* what) {
        // After a timeout this still holds the last snapshot read, so callers get a Shown either
        // way.
        Shown shown;
        const bool seen = WaitUntil(
            [&] {
                shown = Snapshot();
                return condition(shown);
            },
            std::chrono::seconds(20));
        // EXPECT rather than ASSERT: a missed window is reported with ktp's log and the test
        // continues.
        EXPECT_TRUE(seen) << "never shown: " << what << "\nktp's output:\n" << KtpLog();
        return shown;
    }
    // Writes to command.new and renames it, so the probe never reads a half-written command. The
    // probe deletes the file before running the command from a timer of its own, so returning here
    // means the command was taken, not that it has finished.
    void Command(const std::string& command) {
        const auto pending = probeDir() / "command.new";
        std::ofstream(pending) << command << "\n";
        std::filesystem::rename(pending, probeDir() / "command");
        EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(probeDir() / "command"); },
                              std::chrono::seconds(20)))
            << "the probe did not take: " << command;
    }
    Shown WaitForDialog() {
        return WaitFor([](const Shown& s) { return !s.title.empty(); }, "the dialog");
    }
    Shown WaitForBox(const std::string& box) {
        return WaitFor([&](const Shown& s) { return s.box == box; }, box.c_str());
    }

    std::unique_ptr<PrivateDisplay> display_;
    std::string displayName_;
    // A seeded platform whose root serves as KTP_ROOT for ktp and as the card simulator's device
    // root.
    TestPlatform device_{{.seeded = true}};
    TempDir dir_;  // the probe's folder and ktp's output
    JournalLog journal_;
    std::unique_ptr<SimulatedCard> card_;
    ChildProcess ktp_;
};

// The stored values must come back as shown text: rate 11 as "5.5 Mbps", txTestTime 30 as "30
// sec", RegDomain 4 as "Reg Domain KCC".
TEST_F(GuiTest, WindowShowsTheStoredConfigurationAndEscapeCancels) {
    SetDword(device_.registry(), kGlobalConfigKey, u"FCCtest", 0);
    SetDword(device_.registry(), kGlobalConfigKey, u"TestChan", 36);
    SetDword(device_.registry(), kGlobalConfigKey, u"TestRate", 11);
    SetDword(device_.registry(), kGlobalConfigKey, u"txTestTime", 30);
    SetDword(device_.registry(), kGlobalConfigKey, u"RegDomain", 4);
    InsertCard();
    StartKtp();

    const Shown shown = WaitForDialog();
    EXPECT_EQ(shown.title, "KTP v3.02.09");
    EXPECT_EQ(shown.labels,
              (std::vector<std::string>{"Test:", "Channel:", "Connection Rate:", "Tx Timeout:"}));
    using Control = std::vector<std::string>;
    EXPECT_EQ(shown.controls.at("1"), (Control{"button", "Exit"}));
    EXPECT_EQ(shown.controls.at("1020"), (Control{"button", "Commit Changes"}));
    EXPECT_EQ(shown.controls.at("1005"), (Control{"combo", "Off", "Off|Tx|Rx|Freq"}));
    EXPECT_EQ(shown.controls.at("1010").at(1), "36");
    EXPECT_EQ(shown.controls.at("1032").at(1), "5.5 Mbps");
    EXPECT_EQ(shown.controls.at("1030").at(1), "30 sec");
    EXPECT_EQ(shown.controls.at("1099"), (Control{"label", "Reg Domain KCC"}));
    EXPECT_EQ(shown.cursor, "arrow");

    std::filesystem::create_directories(KTP_ARTIFACTS_DIR);
    const std::filesystem::path screenshot =
        std::filesystem::path(KTP_ARTIFACTS_DIR) / "ktp-dialog.png";
    std::filesystem::remove(screenshot);
    Command("grab " + screenshot.string());
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(screenshot); }, kAppWait))
        << screenshot;

    // Cleared so that only what happens after Escape is counted.
    journal_.Clear();
    Command("escape");
    EXPECT_EQ(ktp_.WaitExit(std::chrono::seconds(20)), 0) << KtpLog();
    EXPECT_TRUE(journal_.Events("test-command").empty()) << "cancel ran an Exit step";
}

// Channel 36 with the stored rate 11 is refused. The dialog stays through the error box, and the
// later Exit still sends exactly one test command, with mode 0.
TEST_F(GuiTest, CommitChangesRunsTheHandlerAndExitEndsTheProgram) {
    // 5.5 Mbps on channel 36: refused as it stands.
    SetDword(device_.registry(), kGlobalConfigKey, u"TestChan", 36);
    SetDword(device_.registry(), kGlobalConfigKey, u"TestRate", 11);
    InsertCard();
    StartKtp();
    WaitForDialog();

    Command("click 1020");
    // The window keeps painting through the handler's sleeps, under the wait cursor.
    WaitFor([](const Shown& s) { return s.cursor == "wait" && !s.title.empty(); },
            "the wait cursor over the dialog during the commit");
    const Shown refused = WaitForBox("error\tCannot use rates 1,2,5.5 or 11 in A mode");
    EXPECT_EQ(refused.title, "KTP v3.02.09") << "the dialog went away";
    Command("ok");
    WaitFor([](const Shown& s) { return s.box.empty(); }, "the box closed");

    Command("click 1");
    const Shown leaving =
        WaitForBox("information\tPower cycle then reset unit to fully get out of test mode");
    // By the time of the leaving box the dialog has closed, so the probe reports no title.
    EXPECT_EQ(leaving.title, "") << "Exit leaves the dialog on the screen";
    Command("ok");
    EXPECT_EQ(ktp_.WaitExit(std::chrono::seconds(20)), 0) << KtpLog();
    const auto commands = journal_.Events("test-command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_NE(commands[0].find("\"mode\": 0"), std::string::npos) << commands[0];
}

// A real click (xdotool, through the X server) on Exit while a commit waits with the wait
// cursor, and the commit then shows message boxes: the click is held through them and Exit
// runs once the commit's handler has returned.
TEST_F(GuiTest, ExitClickedDuringACommitsWaitRunsAfterTheBoxesThatFollow) {
    // Rate 12 on channel 36 is not refused, so the commit goes on into staging and its power-cycle
    // boxes.
    SetDword(device_.registry(), kGlobalConfigKey, u"TestChan", 36);
    SetDword(device_.registry(), kGlobalConfigKey, u"TestRate", 12);
    InsertCard();
    StartKtp();
    const Shown shown = WaitForDialog();
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(shown.size.c_str(), "%dx%d", &width, &height), 2) << shown.size;
    // Waits for a visible window whose title matches exactly and keeps the first id found, the
    // target of the real click below.
    const ProgramResult found =
        RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^KTP v3\\.02\\.09$"},
                   {"DISPLAY=" + displayName_});
    ASSERT_EQ(found.exitCode, 0) << found.Both();
    const std::string window = found.out.substr(0, found.out.find('\n'));

    // Each Down moves the combo one entry, so two from Off reach Rx.
    Command("down 1005");  // Test: Off -> Tx -> Rx
    Command("down 1005");
    WaitFor(
        [](const Shown& s) {
            return s.controls.count("1005") && s.controls.at("1005").at(1) == "Rx";
        },
        "Rx chosen");
    Command("click 1020");
    // The staging's 4 s wait: the Wi-Fi policy is off until it ends.
    ASSERT_TRUE(
        WaitUntil([&] { return Dword(device_.registry(), kWifiPolicyKey, u"Disabled") == 1u; },
                  std::chrono::seconds(20)))
        << KtpLog();
    // The middle of Exit (92, 85, 38 x 14 dialog units of 136 x 102).
    const ProgramResult clicked =
        RunProgram({"xdotool", "mousemove", "--window", window, std::to_string(width * 111 / 136),
                    std::to_string(height * 92 / 102), "click", "1"},
                   {"DISPLAY=" + displayName_});
    ASSERT_EQ(clicked.exitCode, 0) << clicked.Both();
    // Still 1 after xdotool returns, so the click arrived during the wait, not after it.
    EXPECT_EQ(Dword(device_.registry(), kWifiPolicyKey, u"Disabled"), 1u) << "clicked too late";

    WaitForBox(
        "information\tPower Cycle Device to put into test mode and keep this program running");
    Command("ok");
    WaitForBox("information\tClick Ok to continue once the power cycle is complete");
    // The card must power-cycle before the second OK, or the driver would not run the test the
    // handler waits for.
    card_->PowerCycle();
    Command("ok");
    // The commit's handler returns once the driver runs the test; then the click is Exit's.
    const Shown leaving =
        WaitForBox("information\tPower cycle then reset unit to fully get out of test mode");
    EXPECT_EQ(leaving.title, "") << "Exit leaves the dialog on the screen";
    Command("ok");
    EXPECT_EQ(ktp_.WaitExit(std::chrono::seconds(20)), 0) << KtpLog();
    const auto commands = journal_.Events("test-command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_NE(commands[0].find("\"mode\": 0"), std::string::npos) << commands[0];
    // Two starts of the driver: one for staging the test and one for starting it.
    EXPECT_EQ(journal_.Events("driver-start").size(), 2u) << "the test was staged and started";
}

// A Tx test on a card already in test mode: while it runs, a strip under the template's
// area shows it (the window grows; every control of the template stays at its pixels);
// Exit takes the strip away with the dialog, and the run ends with its summary.
TEST_F(GuiTest, RunningTestShowsThePanelUnderTheTemplateWhoseControlsStayPut) {
    StageTest(device_.registry(), 3, 6, 22, 0, 60000);
    InsertCard();
    SetDword(device_.registry(), kGlobalConfigKey, u"FCCtest", 0);
    StartKtp();
    const Shown idle = WaitForDialog();
    EXPECT_EQ(idle.panel, "") << "a strip with nothing running";
    ASSERT_FALSE(idle.geometry.empty());
    std::filesystem::create_directories(KTP_ARTIFACTS_DIR);
    const std::filesystem::path artifacts(KTP_ARTIFACTS_DIR);
    Command("grab " + (artifacts / "ktp-idle.png").string());

    // Each select moves a combo and emits activated, as a user's choice would.
    Command("select 1005 Tx");
    Command("select 1010 36");
    Command("select 1032 6 Mbps");
    Command("select 1030 10 min");
    Command("click 1020");
    const Shown running = WaitFor(
        [](const Shown& s) {
            return s.panel.find("Tx  36 (5180 MHz)  6 Mbps  in test mode 0:00:0") !=
                   std::string::npos;
        },
        "the running test in the panel");
    EXPECT_NE(running.panel.find("time-out in 10:00"), std::string::npos) << running.panel;
    EXPECT_NE(running.panel.find(" in all"), std::string::npos) << running.panel;
    // Every control keeps its pixels while the strip is shown. Only the window's size may change.
    EXPECT_EQ(running.geometry, idle.geometry) << "a control of the template moved";
    int idleWidth = 0, idleHeight = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(idle.size.c_str(), "%dx%d", &idleWidth, &idleHeight), 2) << idle.size;
    ASSERT_EQ(std::sscanf(running.size.c_str(), "%dx%d", &width, &height), 2) << running.size;
    EXPECT_GE(width, idleWidth);
    EXPECT_GT(height, idleHeight) << "the window did not grow for the strip";
    const std::filesystem::path screenshot = artifacts / "ktp-running-test.png";
    std::filesystem::remove(screenshot);
    Command("grab " + screenshot.string());
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(screenshot); }, kAppWait));

    // Without the right to raw sockets here the generator cannot start: its box, then Exit.
    const Shown started = WaitFor(
        [](const Shown& s) {
            return !s.box.empty() ||
                   s.panel.find("Starting the transmit generator") == std::string::npos;
        },
        "the generator's start");
    if (started.box == "error\tFailed to start Tx!!!!") Command("ok");
    Command("click 1");
    // No adapter holds the test address here: the worker never bound, so its stop fails.
    const Shown stopping = WaitFor([](const Shown& s) { return !s.box.empty(); }, "Exit's box");
    if (stopping.box == "error\tFailed to stop Tx!!!!") Command("ok");
    WaitForBox("information\tPower cycle then reset unit to fully get out of test mode");
    Command("ok");
    EXPECT_EQ(ktp_.WaitExit(std::chrono::seconds(20)), 0) << KtpLog();
    // ktp's output must contain the run's summary line and end with either "exit" or "failed".
    EXPECT_NE(KtpLog().find("Tx    36 (5180 MHz)  6 Mbps"), std::string::npos) << KtpLog();
    EXPECT_TRUE(KtpLog().find("  exit\n") != std::string::npos ||
                KtpLog().find("  failed\n") != std::string::npos)
        << KtpLog();
}

// With a window titled "Velmar MFG Util" already open, ktp raises it above the other window and
// exits with status 0 without showing the dialog.
TEST_F(GuiTest, SiblingToolWindowIsRaisedAndKtpEndsAtOnce) {
    InsertCard();
    const TitledX11Window sibling(displayName_, "Velmar MFG Util");
    const TitledX11Window cover(displayName_, "Something else");
    ASSERT_TRUE(sibling.ok() && cover.ok());
    ASSERT_FALSE(sibling.StandsAbove(cover));
    std::string before, after, error;
    // The whole registry is exported before and after, to show that ktp's run changed nothing in
    // it.
    ASSERT_TRUE(ExportRegFile(device_.registry(), u"", &before, &error)) << error;
    journal_.Clear();

    StartKtp();
    EXPECT_EQ(ktp_.WaitExit(std::chrono::seconds(20)), 0) << KtpLog();

    EXPECT_TRUE(sibling.StandsAbove(cover));
    EXPECT_EQ(Snapshot().title, "") << "the dialog was shown";
    ASSERT_TRUE(ExportRegFile(device_.registry(), u"", &after, &error)) << error;
    EXPECT_EQ(after, before);
    // No status events means the driver was never queried.
    EXPECT_TRUE(journal_.Events("status").empty()) << "the driver was asked";
}

}  // namespace
}  // namespace ktp::test
