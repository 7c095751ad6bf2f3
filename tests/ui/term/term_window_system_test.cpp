// The terminal window system with a terminal that plays the user: the form shows once
// filled, keys drive it, message boxes wait for Enter, the wait cursor counts the time up
// while the handler sleeps, and keys typed while the dialog was busy do nothing.
#include "ui/term/term_window_system.h"

#include <gtest/gtest.h>

#include "form_fixture.h"
#include "support/virtual_clock.h"
#include "ui/term/redrawing_clock.h"

namespace ktp {
namespace {

using test::FakeTerminal;
using test::FormDialog;
using test::K;
using Code = Key::Code;

bool Has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

class TermWindowSystemTest : public ::testing::Test {
  protected:
    TermWindowSystemTest() { windows_.SetAppName(u"ktp-term"); }

    FakeTerminal terminal_;
    test::VirtualClock time_;
    TermWindowSystem windows_{terminal_, time_};
    RedrawingClock clock_{time_, windows_, 100};
};

TEST_F(TermWindowSystemTest, ShowsTheFilledFormAndRunsItFromTheKeyboard) {
    FormDialog dialog(windows_);
    terminal_.Script({K(Code::kTab), K(Code::kTab), K(Code::kRight), K(Code::kBackTab),
                      K(Code::kEnter), K(Code::kEscape)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.commits, 1);
    EXPECT_EQ(test::Selected(dialog, test::kIdcTest), u"Tx");

    // Never an unfilled form: the first screen already shows the lists' entries.
    const std::vector<std::string>& screens = terminal_.Screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_TRUE(Has(screens.front(), "Test:            [Off")) << screens.front();
    EXPECT_TRUE(Has(screens.front(), "Reg Domain WW"));
    EXPECT_TRUE(Has(screens.front(), "Esc: cancel")) << "the keys are explained";
    // Once ended, the dialog is gone from the screen.
    EXPECT_FALSE(Has(screens.back(), "KTP v3.02.09")) << screens.back();
}

TEST_F(TermWindowSystemTest, MessageBoxWaitsForEnterAndIgnoresKeysTypedBeforeIt) {
    std::vector<std::string> boxScreens;
    FormDialog dialog(windows_, [&](FormDialog& d) {
        terminal_.Type({K(Code::kEnter), K(Code::kEnter)});  // typed ahead, blindly
        d.windows().AfxMessageBox(u"Must use N to support MCS rates", MB_OK | MB_ICONHAND);
        boxScreens.push_back(terminal_.Screens().back());
    });
    int waitsInBox = 0;
    std::vector<Key> keys = {K(Code::kTab), K(Code::kEnter)};  // commit
    terminal_.SetUser([&](const Canvas& screen) -> std::optional<Key> {
        if (Has(screen.Text(), "[ OK ]")) {
            EXPECT_TRUE(Has(screen.Text(), "Error")) << screen.Text();
            EXPECT_TRUE(Has(screen.Text(), "Must use N to support MCS rates"));
            EXPECT_TRUE(Has(screen.Text(), " ktp-term ")) << "captioned with the app's name";
            // Keys other than Enter leave the box up.
            return ++waitsInBox < 3 ? K(Code::kEscape) : K(Code::kEnter);
        }
        if (keys.empty()) return K(Code::kEscape);
        const Key key = keys.front();
        keys.erase(keys.begin());
        return key;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(waitsInBox, 3);
    EXPECT_EQ(dialog.commits, 1) << "a key typed ahead clicked Commit again";
    EXPECT_EQ(terminal_.TypedLeft(), 0u);
    ASSERT_EQ(boxScreens.size(), 1u);
    EXPECT_FALSE(Has(boxScreens[0], "[ OK ]")) << "the box stayed after it was acknowledged";
}

TEST_F(TermWindowSystemTest, WaitCursorShowsElapsedTimeAndDropsKeysWhileTheHandlerSleeps) {
    std::vector<std::string> during;
    size_t typedAfterSleep = 99;
    FormDialog dialog(windows_, [&](FormDialog& d) {
        WindowSystem& windows = d.windows();
        windows.SetCursor(windows.LoadCursorW(IDC_WAIT));
        terminal_.Type({K(Code::kEnter)});  // typed during the wait: Commit again
        clock_.Sleep(500);
        typedAfterSleep = terminal_.TypedLeft();
        for (int k = 0; k < 4; ++k) clock_.Sleep(500);
        during.push_back(terminal_.Shown().Line(23));
        windows.AfxMessageBox(u"Click Ok to continue once the power cycle is complete",
                              MB_OK | MB_ICONINFORMATION);
        clock_.Sleep(500);
        during.push_back(terminal_.Shown().Line(23));
        windows.SetCursor(windows.LoadCursorW(IDC_ARROW));
        during.push_back(terminal_.Shown().Line(23));
    });
    terminal_.Script({K(Code::kTab), K(Code::kEnter), K(Code::kEnter), K(Code::kEscape)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.commits, 1) << "a key typed during the wait clicked Commit again";
    EXPECT_EQ(typedAfterSleep, 0u) << "keys typed during the wait were left for later";

    ASSERT_EQ(during.size(), 3u);
    EXPECT_TRUE(Has(during[0], "Busy")) << during[0];
    EXPECT_TRUE(Has(during[0], "2.5 s")) << during[0];
    // The elapsed time runs on across the box while the wait cursor stays.
    EXPECT_TRUE(Has(during[1], "3.0 s")) << during[1];
    EXPECT_FALSE(Has(during[2], "Busy")) << during[2];

    // The indicator counted up through the sleeps, a step at least every half second.
    int updates = 0;
    for (const std::string& screen : terminal_.Screens()) updates += Has(screen, "Busy");
    EXPECT_GE(updates, 25);
    bool boxHidIndicator = false;
    for (const std::string& screen : terminal_.Screens()) {
        if (Has(screen, "Click Ok to continue")) boxHidIndicator = !Has(screen, "Busy");
    }
    EXPECT_TRUE(boxHidIndicator);
}

// A test running behind the dialog: its line takes the status line while the form waits
// for keys, and keeps moving without a key; a busy wait shows it (without the keys, which
// do nothing then) in place of the bare time; a box still has the line.
TEST_F(TermWindowSystemTest, ActivityLineIsRedrawnWhileTheFormWaitsAndGivesWayToBusyAndBoxes) {
    int seconds = 0;
    bool running = false;
    windows_.ShowActivity(
        [&](bool waiting) {
            if (!running) return std::string();
            return "Tx on channel 36, 0:00:0" + std::to_string(seconds) +
                   (waiting ? "" : "   Esc: close");
        },
        250);
    std::vector<std::string> lines;
    FormDialog dialog(windows_, [&](FormDialog& d) {
        running = true;
        d.windows().SetCursor(d.windows().LoadCursorW(IDC_WAIT));
        clock_.Sleep(300);
        lines.push_back(terminal_.Shown().Line(23));
        d.windows().SetCursor(d.windows().LoadCursorW(IDC_ARROW));
    });
    int timedWaits = 0;
    bool boxShown = false;
    std::vector<Key> keys = {K(Code::kTab), K(Code::kEnter)};  // commit
    terminal_.SetUser([&](const Canvas& screen) -> std::optional<Key> {
        if (!keys.empty()) {
            const Key key = keys.front();
            keys.erase(keys.begin());
            return key;
        }
        if (Has(screen.Text(), "[ OK ]")) {
            lines.push_back(screen.Line(23));
            return K(Code::kEnter);
        }
        lines.push_back(screen.Line(23));
        ++seconds;  // each wait ends after its time limit with no key
        if (++timedWaits == 3) {
            boxShown = true;
            windows_.AfxMessageBox(u"Failed to stop Tx!!!!", MB_OK | MB_ICONHAND);
        }
        return timedWaits < 4 ? std::nullopt : std::optional<Key>(K(Code::kEscape));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_TRUE(boxShown);

    ASSERT_GE(lines.size(), 6u);
    EXPECT_TRUE(Has(lines[0], "] Tx on channel 36, 0:00:00")) << lines[0];
    EXPECT_FALSE(Has(lines[0], "Busy")) << lines[0];
    EXPECT_FALSE(Has(lines[0], "Esc")) << lines[0];
    EXPECT_TRUE(Has(lines[1], "Tx on channel 36, 0:00:00   Esc: close")) << lines[1];
    EXPECT_TRUE(Has(lines[2], "Tx on channel 36, 0:00:01")) << lines[2];
    EXPECT_TRUE(Has(lines[3], "Tx on channel 36, 0:00:02")) << lines[3];
    EXPECT_TRUE(Has(lines[4], "Enter: OK")) << lines[4];
    EXPECT_TRUE(Has(lines[5], "Tx on channel 36, 0:00:03")) << lines[5];
    EXPECT_FALSE(Has(lines[5], "Tab, arrows")) << "the activity line makes room";
}

// Tab order runs Exit, Commit Changes, the lists: Tab from the last list lands on Exit. Once
// entries were chosen, the status line says so wherever Tab leads there next, and forgets it
// once a button is clicked.
TEST_F(TermWindowSystemTest, StatusLineWarnsWhenTabGoesToExitAfterAChoice) {
    constexpr char kWarning[] =
        "Tab goes to Exit next, which closes the dialog; Tab twice for Commit Changes";
    const Key tab = K(Code::kTab);
    const Key right = K(Code::kRight);
    struct Case {
        const char* what;
        std::vector<Key> keys;  // from the focus on Exit; the screen after the last is read
        bool warned;
    };
    const Case cases[] = {
        {"chose, then on the last list", {tab, tab, right, tab, tab, tab}, true},
        {"chose on the last list itself", {tab, tab, tab, tab, tab, right}, true},
        {"last list, nothing chosen", {tab, tab, tab, tab, tab}, false},
        {"chose, on a list whose Tab goes to another list", {tab, tab, right, tab}, false},
        {"chose, then back on Exit itself", {tab, tab, right, tab, tab, tab, tab}, false},
        {"the same entry chosen again changes nothing",
         {tab, tab, tab, tab, tab, K(Code::kLeft)},
         false},
        {"chose, the list still open", {tab, tab, right, tab, tab, tab, K(Code::kEnter)}, false},
        {"chose, committed, back to the last list",
         {tab, tab, right, K(Code::kBackTab), K(Code::kEnter), tab, tab, tab, tab},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTerminal terminal;
        TermWindowSystem windows(terminal, time_);
        FormDialog dialog(windows);
        std::vector<Key> keys = c.keys;
        std::optional<std::string> status;  // the status line after the last key
        terminal.SetUser([&](const Canvas& screen) -> std::optional<Key> {
            if (keys.empty()) {
                if (!status) status = screen.Line(23);
                return K(Code::kEscape);
            }
            const Key key = keys.front();
            keys.erase(keys.begin());
            return key;
        });
        dialog.DoModal();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(Has(*status, kWarning), c.warned) << *status;
        if (!c.warned) {
            EXPECT_FALSE(Has(*status, "Tab goes to")) << *status;
        }
    }
}

// A running test's line keeps its place; the warning comes under it.
TEST_F(TermWindowSystemTest, TabWarningFollowsTheActivityLine) {
    windows_.ShowActivity([](bool) { return std::string("Tx 36 (5180 MHz)"); }, 250);
    FormDialog dialog(windows_);
    std::vector<Key> keys = {K(Code::kBackTab), K(Code::kRight)};  // the last list: 10 sec
    std::vector<std::string> bottom;
    terminal_.SetUser([&](const Canvas& screen) -> std::optional<Key> {
        if (keys.empty()) {
            bottom = {screen.Line(22), screen.Line(23)};
            return K(Code::kEscape);
        }
        const Key key = keys.front();
        keys.erase(keys.begin());
        return key;
    });
    dialog.DoModal();
    ASSERT_EQ(bottom.size(), 2u);
    EXPECT_TRUE(Has(bottom[0], "Tx 36 (5180 MHz)")) << bottom[0];
    EXPECT_TRUE(Has(bottom[1], "Tab goes to Exit next")) << bottom[1];
}

TEST_F(TermWindowSystemTest, HandlerGoesOnAfterTheDialogEndedWithTheFormGone) {
    std::string boxScreen;
    FormDialog dialog(windows_, {}, [&](FormDialog& d) {
        clock_.Sleep(1100);
        d.windows().AfxMessageBox(u"Power cycle then reset unit to fully get out of test mode",
                                  MB_OK | MB_ICONINFORMATION);
    });
    terminal_.SetUser([&](const Canvas& screen) -> std::optional<Key> {
        if (Has(screen.Text(), "[ OK ]")) boxScreen = screen.Text();
        return K(Code::kEnter);  // Exit has the focus; then the box
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(Has(boxScreen, "Information")) << boxScreen;
    EXPECT_TRUE(Has(boxScreen, "Power cycle then reset unit")) << boxScreen;
    EXPECT_FALSE(Has(boxScreen, "KTP v3.02.09")) << "the ended dialog still showed";
}

TEST_F(TermWindowSystemTest, GoneTerminalAcknowledgesBoxesAndCancelsTheDialog) {
    FormDialog dialog(windows_, {}, {});
    EXPECT_EQ(windows_.AfxMessageBox(u"You must have the card inserted", MB_OK | MB_ICONHAND),
              IDOK);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);  // no user: every wait ends with kHangUp
}

TEST_F(TermWindowSystemTest, TooSmallTerminalSaysWhatTheDialogNeeds) {
    terminal_.Resize({12, 30});
    FormDialog dialog(windows_);
    std::string status;
    terminal_.SetUser([&](const Canvas& screen) -> std::optional<Key> {
        status = screen.Line(11);
        return K(Code::kEscape);
    });
    dialog.DoModal();
    EXPECT_EQ(status, "Too small: need 36x16");
}

TEST_F(TermWindowSystemTest, NoOtherProgramsWindowsWithoutADisplay) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    EXPECT_FALSE(windows_.FindWindowW(nullptr, u"Velmar MFG Util"));
    EXPECT_EQ(windows_.SetForegroundWindow(HWND{42}), FALSE);
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace ktp
