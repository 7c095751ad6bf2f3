// ktp.exe on a device root served by ktp-card.exe, driven through its native dialog as a
// technician would (under Wine on a virtual X server): Rx on channel 36 committed, staged in
// the root's registry, the power cycle the dialog asks for, and Exit taking the card out of
// test mode. Another thread of this test plays the user through the Win32 calls.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_root/device_root.h"
#include "platform/registry/registry.h"
#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "support/temp_dir.h"
#include "windows_program.h"
// After every header of ours.
#include "window_probe.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using test::Program;
using test::ReadFile;

constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kCaption[] = L"KTP v3.02.09";
constexpr wchar_t kAppName[] = L"ktp";  // the message boxes' caption: the program's name
constexpr int kIdExit = 1;
constexpr int kIdTest = 1005;
constexpr int kIdChannel = 1010;
constexpr int kIdCommit = 1020;
constexpr int kIdRate = 1032;
constexpr int kIdTxTimeout = 1030;

// The text of the message box on screen, or empty when none shows within the time.
std::wstring MessageBoxText(::HWND box) {
    std::wstring text;
    for (const win32probe::ChildWindow& child : win32probe::ChildrenOf(box)) {
        if (child.className == L"Static" && !child.text.empty()) text = child.text;
    }
    return text;
}

// The user chooses `entry` in combo box `id`: the box's selection moves and it tells the
// dialog. False when the box has no such entry.
bool Choose(::HWND dialog, int id, const std::wstring& entry) {
    const ::HWND combo = GetDlgItem(dialog, id);
    const std::vector<std::wstring> entries = win32probe::ComboEntries(combo);
    for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k] != entry) continue;
        SendMessageW(combo, CB_SETCURSEL, k, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        return true;
    }
    return false;
}

// Where each child of the dialog box sits, in its client area, by creation order.
std::vector<RECT> ChildPlaces(::HWND dialog, size_t count) {
    std::vector<RECT> places;
    for (const win32probe::ChildWindow& child : win32probe::ChildrenOf(dialog)) {
        if (places.size() == count) break;
        if (child.className == L"KtpTestPanel") continue;  // not the template's
        RECT rect{};
        GetWindowRect(child.window, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        places.push_back(rect);
    }
    return places;
}

// "" when every place is the same, else the first that differs.
std::string PlacesDiffer(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    if (a.size() != b.size()) return "the number of controls changed";
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].left != b[k].left || a[k].top != b[k].top || a[k].right != b[k].right ||
            a[k].bottom != b[k].bottom) {
            return "control " + std::to_string(k) + ": " + std::to_string(a[k].left) + "," +
                   std::to_string(a[k].top) + "-" + std::to_string(a[k].right) + "," +
                   std::to_string(a[k].bottom) + " then " + std::to_string(b[k].left) + "," +
                   std::to_string(b[k].top) + "-" + std::to_string(b[k].right) + "," +
                   std::to_string(b[k].bottom);
        }
    }
    return "";
}

// The live test panel's text, once it holds `what`; empty when it does not in time.
std::wstring WaitForPanel(::HWND dialog, const std::wstring& what,
                          std::chrono::milliseconds limit = 20s) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    do {
        for (const win32probe::ChildWindow& child : win32probe::ChildrenOf(dialog)) {
            if (child.className == L"KtpTestPanel" && child.text.find(what) != std::wstring::npos &&
                IsWindowVisible(child.window)) {
                return child.text;
            }
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < giveUp);
    return {};
}

class KtpDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no display: run under xvfb-run";
        win32probe::LetWineDrawFrames();
    }
    long RunCard(const std::string& verb) {
        Program run(KTP_CARD_BINARY, {verb, "--root", root_.string()},
                    dir_.path() / (verb + ".txt"));
        return run.Wait(60s);
    }
    // Once the card answers on the root's pipe: ktp.exe started before would find no card.
    bool WaitUntilCardServes() {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        for (int run = 0; std::chrono::steady_clock::now() < giveUp; ++run) {
            const auto output = dir_.path() / ("status" + std::to_string(run) + ".txt");
            {
                Program status(KTP_DIAG_BINARY, {"--root", root_.string(), "status"}, output);
                status.Wait(60s);
            }
            if (ReadFile(output).find("\"CardState\": 1") != std::string::npos) return true;
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }
    // The message box captioned with the program's name, once it shows.
    ::HWND WaitForBox() { return win32probe::WaitForWindow(kDialogClass, kAppName, 60s); }
    // ktp.exe on a served root, its dialog up: null when it did not show.
    ::HWND StartKtp(std::unique_ptr<Program>* card, std::unique_ptr<Program>* ktp) {
        *card = std::make_unique<Program>(
            KTP_CARD_BINARY, std::vector<std::string>{"run", "--root", root_.string()}, journal_);
        if (!WaitUntilCardServes()) return nullptr;
        SetEnvironmentVariableW(L"KTP_ROOT", root_.wstring().c_str());
        *ktp = std::make_unique<Program>(KTP_PROGRAM, std::vector<std::string>{},
                                         dir_.path() / "ktp.txt");
        return win32probe::WaitForWindow(kDialogClass, kCaption, 60s);
    }
    // The staging's 4 s wait: the Wi-Fi policy is off until it ends.
    bool WifiDisabled() {
        std::string error;
        const auto registry = OpenDeviceRegistry(root_, RootUse::kRead, &error);
        return registry != nullptr &&
               test::Dword(*registry, u"Comm\\NetworkPolicy\\Wi-Fi", u"Disabled") == 1u;
    }
    bool WaitForWifiWait() {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (!WifiDisabled() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(50ms);
        }
        return WifiDisabled();
    }
    // Plays `args` on the X server Wine draws on, as a user would; its exit code.
    long Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), {"/wait", "/unix", "/usr/bin/xdotool"});
        Program run(KTP_START_BINARY, args, dir_.path() / "xdotool.txt");
        return run.Wait(30s);
    }
    // The box that comes up next: its text, and whether it is still up a while later
    // (input typed before it must not close it).
    std::wstring BoxThatStays(::HWND* box) {
        *box = WaitForBox();
        if (*box == nullptr) return L"(no box)";
        const std::wstring text = MessageBoxText(*box);
        std::this_thread::sleep_for(1500ms);
        if (!IsWindow(*box) || !IsWindowVisible(*box)) return L"(closed unseen) " + text;
        return text;
    }

    test::TempDir dir_;
    std::filesystem::path root_ = dir_.path() / "root";  // one for each ktp.exe
    const std::filesystem::path journal_ = dir_.path() / "journal.txt";
};

TEST_F(KtpDialogTest, RxOnChannel36IsStagedStartsAfterThePowerCycleAndExitTurnsItOff) {
    const auto journal = dir_.path() / "journal.txt";
    Program card(KTP_CARD_BINARY, {"run", "--root", root_.string()}, journal);
    ASSERT_TRUE(WaitUntilCardServes()) << ReadFile(journal);
    ASSERT_TRUE(SetEnvironmentVariableW(L"KTP_ROOT", root_.wstring().c_str()));
    Program ktp(KTP_PROGRAM, {}, dir_.path() / "ktp.txt");

    const ::HWND dialog = win32probe::WaitForWindow(kDialogClass, kCaption, 60s);
    ASSERT_NE(dialog, nullptr) << ReadFile(dir_.path() / "ktp.txt");
    // Every entry of the four lists carries its index in its option table as item data.
    for (const auto& [id, count] :
         {std::pair{kIdTest, 4}, {kIdChannel, 42}, {kIdRate, 20}, {kIdTxTimeout, 13}}) {
        const ::HWND combo = GetDlgItem(dialog, id);
        ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), count) << "list " << id;
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, k, 0), k)
                << "list " << id << " entry " << k;
        }
    }
    ASSERT_TRUE(Choose(dialog, kIdTest, L"Rx"));
    ASSERT_TRUE(Choose(dialog, kIdChannel, L"36"));
    ASSERT_TRUE(Choose(dialog, kIdRate, L"6 Mbps"));
    std::filesystem::create_directories(KTP_ARTIFACT_DIR);
    EXPECT_TRUE(win32probe::SaveScreenshot(
        dialog, std::string(KTP_ARTIFACT_DIR) + "/ktp_exe_rx_channel_36.bmp"));
    const size_t templateControls = 11;
    const std::vector<RECT> idlePlaces = ChildPlaces(dialog, templateControls);
    RECT idleFrame{};
    GetWindowRect(dialog, &idleFrame);

    PostMessageW(GetDlgItem(dialog, kIdCommit), BM_CLICK, 0, 0);
    const ::HWND powerCycle = WaitForBox();
    ASSERT_NE(powerCycle, nullptr) << "no box after Commit Changes";
    EXPECT_EQ(MessageBoxText(powerCycle),
              L"Power Cycle Device to put into test mode and keep this program running");
    {
        std::string error;
        const auto registry = OpenDeviceRegistry(root_, RootUse::kRead, &error);
        ASSERT_NE(registry, nullptr) << error;
        EXPECT_EQ(test::Dword(*registry, test::kGlobalConfigKey, u"FCCtest"), 3u);
        EXPECT_EQ(test::Dword(*registry, test::kGlobalConfigKey, u"TestChan"), 36u);
    }
    PostMessageW(powerCycle, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(win32probe::WaitUntilGone(powerCycle));

    const ::HWND done = WaitForBox();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(MessageBoxText(done), L"Click Ok to continue once the power cycle is complete");
    PostMessageW(done, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(win32probe::WaitUntilGone(done));
    // The dialog's thread polls for test mode; the panel under it, on a thread of its own,
    // says what it waits for and counts down while that thread is blocked.
    const std::wstring polling =
        WaitForPanel(dialog,
                     L"Waiting for the handheld to come back in test mode: power-cycle "
                     L"it now \u2014 gives up in 1:");
    ASSERT_NE(polling, L"") << "no panel during the poll";
    EXPECT_NE(polling.find(L"ktp-card --root "), std::wstring::npos);
    std::this_thread::sleep_for(2200ms);
    EXPECT_NE(WaitForPanel(dialog, L"gives up in 1:", 1s), polling) << "the countdown stood still";
    ASSERT_EQ(RunCard("power-cycle"), 0);
    // The dialog polls until the driver runs the test, then takes input again.
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (ReadFile(journal).find("\"card_state\": 4") == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(ReadFile(journal).find("\"event\": \"power-cycle\""), std::string::npos);
    EXPECT_NE(ReadFile(journal).find("\"card_state\": 4"), std::string::npos) << ReadFile(journal);
    // The test runs: the panel shows it, the window grew for it, and every control of the
    // template is where it was.
    EXPECT_NE(WaitForPanel(dialog, L"Rx  36 (5180 MHz)  6 Mbps  in test mode 0:00:"), L"");
    RECT runningFrame{};
    const auto grown = std::chrono::steady_clock::now() + 5s;
    do {
        std::this_thread::sleep_for(100ms);
        GetWindowRect(dialog, &runningFrame);
    } while (runningFrame.bottom - runningFrame.top <= idleFrame.bottom - idleFrame.top &&
             std::chrono::steady_clock::now() < grown);
    EXPECT_GT(runningFrame.bottom - runningFrame.top, idleFrame.bottom - idleFrame.top);
    EXPECT_EQ(runningFrame.left, idleFrame.left);
    EXPECT_EQ(runningFrame.top, idleFrame.top);
    EXPECT_EQ(PlacesDiffer(idlePlaces, ChildPlaces(dialog, templateControls)), "")
        << "a control of the template moved";
    EXPECT_TRUE(win32probe::SaveScreenshot(
        dialog, std::string(KTP_ARTIFACT_DIR) + "/ktp_exe_running_test.bmp"));

    PostMessageW(GetDlgItem(dialog, kIdExit), BM_CLICK, 0, 0);
    const ::HWND leaving = WaitForBox();
    ASSERT_NE(leaving, nullptr) << "no box after Exit";
    EXPECT_EQ(MessageBoxText(leaving),
              L"Power cycle then reset unit to fully get out of test mode");
    PostMessageW(leaving, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(ktp.Wait(60s), 0) << ReadFile(dir_.path() / "ktp.txt");
    // Exit's off command: test mode 0 to the driver.
    const std::string events = ReadFile(journal);
    const auto command = events.rfind("\"event\": \"test-command\"");
    ASSERT_NE(command, std::string::npos) << events;
    EXPECT_NE(events.find("\"mode\": 0", command), std::string::npos) << events.substr(command);
}

// A real click (xdotool, through the X server that Wine draws on) on Exit while a commit
// waits, and the commit then shows message boxes: the click is held through them and Exit
// runs once the commit's handler has returned.
TEST_F(KtpDialogTest, ExitClickedDuringACommitsWaitRunsAfterTheBoxesThatFollow) {
    const auto journal = dir_.path() / "journal.txt";
    Program card(KTP_CARD_BINARY, {"run", "--root", root_.string()}, journal);
    ASSERT_TRUE(WaitUntilCardServes()) << ReadFile(journal);
    ASSERT_TRUE(SetEnvironmentVariableW(L"KTP_ROOT", root_.wstring().c_str()));
    Program ktp(KTP_PROGRAM, {}, dir_.path() / "ktp.txt");

    const ::HWND dialog = win32probe::WaitForWindow(kDialogClass, kCaption, 60s);
    ASSERT_NE(dialog, nullptr) << ReadFile(dir_.path() / "ktp.txt");
    ASSERT_TRUE(Choose(dialog, kIdTest, L"Rx"));
    ASSERT_TRUE(Choose(dialog, kIdChannel, L"36"));
    ASSERT_TRUE(Choose(dialog, kIdRate, L"6 Mbps"));
    PostMessageW(GetDlgItem(dialog, kIdCommit), BM_CLICK, 0, 0);

    // The staging's 4 s wait: the Wi-Fi policy is off until it ends.
    const auto wifiDisabled = [&] {
        std::string error;
        const auto registry = OpenDeviceRegistry(root_, RootUse::kRead, &error);
        return registry != nullptr &&
               test::Dword(*registry, u"Comm\\NetworkPolicy\\Wi-Fi", u"Disabled") == 1u;
    };
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!wifiDisabled() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(wifiDisabled()) << "the commit never reached its wait";
    RECT exit{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, kIdExit), &exit));
    {
        Program click(KTP_START_BINARY,
                      {"/wait", "/unix", "/usr/bin/xdotool", "mousemove",
                       std::to_string((exit.left + exit.right) / 2),
                       std::to_string((exit.top + exit.bottom) / 2), "click", "1"},
                      dir_.path() / "xdotool.txt");
        EXPECT_EQ(click.Wait(30s), 0) << ReadFile(dir_.path() / "xdotool.txt");
    }
    EXPECT_TRUE(wifiDisabled()) << "clicked after the wait";

    const ::HWND powerCycle = WaitForBox();
    ASSERT_NE(powerCycle, nullptr) << "no box after the wait";
    EXPECT_EQ(MessageBoxText(powerCycle),
              L"Power Cycle Device to put into test mode and keep this program running");
    PostMessageW(powerCycle, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(win32probe::WaitUntilGone(powerCycle));
    const ::HWND done = WaitForBox();
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(RunCard("power-cycle"), 0);
    PostMessageW(done, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(win32probe::WaitUntilGone(done));

    // The commit's handler returns once the driver runs the test; then the click is Exit's.
    const ::HWND leaving = WaitForBox();
    ASSERT_NE(leaving, nullptr) << "the click on Exit was lost";
    EXPECT_EQ(MessageBoxText(leaving),
              L"Power cycle then reset unit to fully get out of test mode");
    PostMessageW(leaving, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(ktp.Wait(60s), 0) << ReadFile(dir_.path() / "ktp.txt");
    const std::string events = ReadFile(journal);
    const auto command = events.rfind("\"event\": \"test-command\"");
    ASSERT_NE(command, std::string::npos) << events;
    EXPECT_NE(events.find("\"mode\": 0", command), std::string::npos) << events.substr(command);
}

// Enter or Esc typed while the staging waits: the boxes that follow stay up to be read. Esc
// is the dialog's once the commit's handler has returned, and ends it; what a held Enter
// does depends on where the focus is by then (Exit, or Commit again), so it is not asked.
TEST_F(KtpDialogTest, KeysTypedDuringTheStagingsWaitLeaveTheNextBoxesUp) {
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        root_ = dir_.path() / key;  // the registry of a root outlives its folder
        std::unique_ptr<Program> card, ktp;
        const ::HWND dialog = StartKtp(&card, &ktp);
        ASSERT_NE(dialog, nullptr) << ReadFile(journal_) << ReadFile(dir_.path() / "ktp.txt");
        ASSERT_TRUE(Choose(dialog, kIdTest, L"Rx"));
        ASSERT_TRUE(Choose(dialog, kIdChannel, L"36"));
        ASSERT_TRUE(Choose(dialog, kIdRate, L"6 Mbps"));
        // A real click, so that the dialog has the keyboard as a user's would.
        RECT commit{};
        ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, kIdCommit), &commit));
        EXPECT_EQ(Xdotool({"mousemove", std::to_string((commit.left + commit.right) / 2),
                           std::to_string((commit.top + commit.bottom) / 2), "click", "1"}),
                  0);
        ASSERT_TRUE(WaitForWifiWait()) << "the commit never reached its wait";
        EXPECT_EQ(Xdotool({"key", key}), 0) << ReadFile(dir_.path() / "xdotool.txt");
        EXPECT_TRUE(WifiDisabled()) << "typed after the wait";

        ::HWND box = nullptr;
        EXPECT_EQ(BoxThatStays(&box),
                  L"Power Cycle Device to put into test mode and keep this program running");
        ASSERT_NE(box, nullptr);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(win32probe::WaitUntilGone(box));
        EXPECT_EQ(BoxThatStays(&box), L"Click Ok to continue once the power cycle is complete");
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(RunCard("power-cycle"), 0);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(win32probe::WaitUntilGone(box));
        if (std::string(key) == "Escape") {
            EXPECT_EQ(ktp->Wait(60s), 0)
                << (IsWindow(dialog) ? "the key was lost: " : "ktp.exe did not end: ")
                << ReadFile(dir_.path() / "ktp.txt");
        }
    }
}

// Esc, or Alt+F4, typed in the second a commit waits before it refuses an MCS rate on an
// a/b/g card: the refusal stays up to be read, then the key closes the dialog.
TEST_F(KtpDialogTest, KeysTypedDuringTheCommitsWaitLeaveTheRefusalUp) {
    for (const char* key : {"Escape", "alt+F4"}) {
        SCOPED_TRACE(key);
        root_ = dir_.path() / key;  // the registry of a root outlives its folder
        std::unique_ptr<Program> card, ktp;
        const ::HWND dialog = StartKtp(&card, &ktp);
        ASSERT_NE(dialog, nullptr) << ReadFile(journal_) << ReadFile(dir_.path() / "ktp.txt");
        ASSERT_TRUE(Choose(dialog, kIdTest, L"Tx"));
        ASSERT_TRUE(Choose(dialog, kIdRate, L"MCS 0(8)"));
        RECT commit{};
        ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, kIdCommit), &commit));
        // One program for the click and the key, so that the key surely comes within the
        // commit's 1 s wait.
        EXPECT_EQ(Xdotool({"mousemove", std::to_string((commit.left + commit.right) / 2),
                           std::to_string((commit.top + commit.bottom) / 2), "click", "1", "sleep",
                           "0.3", "key", key}),
                  0)
            << ReadFile(dir_.path() / "xdotool.txt");

        ::HWND box = nullptr;
        EXPECT_EQ(BoxThatStays(&box), L"Must use N to support MCS rates");
        ASSERT_NE(box, nullptr);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(win32probe::WaitUntilGone(box));
        EXPECT_EQ(ktp->Wait(60s), 0) << "the key was lost: " << ReadFile(dir_.path() / "ktp.txt");
    }
}

LRESULT CALLBACK PlainWindowProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Top-level windows of another program, with their own thread taking their messages.
class OtherProgramsWindows {
  public:
    explicit OtherProgramsWindows(std::vector<std::wstring> titles) {
        std::promise<std::vector<::HWND>> made;
        auto windows = made.get_future();
        thread_ = std::thread([this, titles, &made] {
            threadId_ = GetCurrentThreadId();
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = PlainWindowProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"KtpOtherProgram";
            RegisterClassW(&windowClass);
            std::vector<::HWND> created;
            for (const std::wstring& title : titles) {
                created.push_back(CreateWindowExW(
                    0, L"KtpOtherProgram", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                    300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
            }
            made.set_value(created);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            for (::HWND window : created) DestroyWindow(window);
        });
        windows_ = windows.get();
    }
    ~OtherProgramsWindows() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    ::HWND operator[](size_t k) const { return windows_[k]; }

  private:
    std::thread thread_;
    DWORD threadId_ = 0;
    std::vector<::HWND> windows_;
};

// The manufacturing tool's window is open: ktp.exe raises it and ends without its dialog,
// before it asks the card anything (no card serves this root).
TEST_F(KtpDialogTest, SiblingToolWindowIsRaisedAndKtpEndsAtOnce) {
    const OtherProgramsWindows others({L"Velmar MFG Util", L"Something else"});
    ASSERT_NE(others[0], nullptr);
    ASSERT_NE(others[1], nullptr);
    SetForegroundWindow(others[1]);
    ASSERT_EQ(GetForegroundWindow(), others[1]);

    ASSERT_TRUE(SetEnvironmentVariableW(L"KTP_ROOT", root_.wstring().c_str()));
    Program ktp(KTP_PROGRAM, {}, dir_.path() / "ktp.txt");
    EXPECT_EQ(ktp.Wait(60s), 0) << ReadFile(dir_.path() / "ktp.txt");
    EXPECT_EQ(FindWindowW(kDialogClass, kCaption), nullptr);
    EXPECT_EQ(FindWindowW(kDialogClass, kAppName), nullptr) << "a message box is still up";
    // The activation reaches the raised window's thread through its queue.
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (GetForegroundWindow() != others[0] && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(GetForegroundWindow(), others[0]) << "others: " << others[0] << ", " << others[1];
}

}  // namespace
}  // namespace ktp
