// The dialog framework on the Win32 API, as a user meets it: dialog template 146 as a native
// dialog box, combo boxes filled and chosen from, handlers with message boxes and the wait
// cursor, cancel requests, and another program's window found by title. A probe thread
// reads the windows through the Win32 calls and drives them with the input a user would
// give, while the dialog runs on the test's thread. Needs a display (xvfb-run under Wine).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/dialog/dialog_template.h"
#include "base/text.h"
#include "ui/dialog.h"
#include "ui/win32/win32_window_system.h"

namespace ktp {
// The cursor ids under our names: <windows.h> makes them resource-name macros.
constexpr WORD kWaitCursorId = IDC_WAIT;
// Both cursor ids are declared in ktp before window_probe.h is included, so they are already in
// scope for anything that header declares there.
constexpr WORD kArrowCursorId = IDC_ARROW;
}  // namespace ktp

#include "window_probe.h"

namespace ktp {
namespace {

using win32probe::ChildWindow;

// "#32770" is the window class Win32 gives dialog boxes, so the template dialog and every
// AfxMessageBox box share it; the probes tell them apart by caption, "KTP v3.02.09" for the dialog
// and the app name for boxes.
constexpr wchar_t kDialogClass[] = L"#32770";
// SetUp sets this as the app name, and the probes look for message boxes under the matching
// caption L"KTP Test".
constexpr char16_t kAppName[] = u"KTP Test";

// An unset DISPLAY and an empty one both count as no display; SetUp then skips every test in this
// file.
bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// The dialog of template 146 with a few entries of its own and handlers that record what
// reached them.
class ProbeDialog final : public Dialog {
  public:
    // Built on TestDialogTemplate(), the same template the probe reads back to work out where each
    // control should sit.
    explicit ProbeDialog(WindowSystem& windows) : Dialog(TestDialogTemplate(), windows) {}

    // Runs as the last step of OnInitDialog, after both combo boxes are filled, so a test can end
    // the dialog or touch its live windows from inside creation.
    std::function<void(ProbeDialog&)> onInit;
    // When set, this replaces the whole default commit, including its wait cursor, message box and
    // the "commit" entry in heard.
    std::function<void(ProbeDialog&)> onCommit;  // in place of the usual commit
    // Handler calls in the order they arrived; the cancel test expects it to stay empty.
    std::vector<std::string> heard;
    // Stays 0 unless the default commit ran and its box returned.
    int messageBoxResult = 0;

  protected:
    BOOL OnInitDialog() override {
        // Inserted out of order at explicit positions; the boxes never sort.
        Control* test = GetDlgItem(IDC_TEST);
        // Rx goes in at index 0, then Tx at index 0 pushes Rx to 1, and -1 appends Off: the list
        // reads Tx, Rx, Off, which the expected table checks.
        test->SendMessageW(CB_INSERTSTRING, 0, u"Rx");
        test->SendMessageW(CB_INSERTSTRING, 0, u"Tx");
        test->SendMessageW(CB_INSERTSTRING, static_cast<WPARAM>(-1), u"Off");
        // Index 1 is Rx in that order.
        test->SendMessageW(CB_SETCURSEL, 1);
        Control* channel = GetDlgItem(IDC_CHANNEL);
        for (const int number : {1, 6, 36}) {
            const std::u16string entry = FromUtf8(std::to_string(number));
            // CB_INSERTSTRING returns the index the entry landed at, and that index gets the
            // number as item data: "1", "6" and "36" carry 1, 6 and 36.
            const LRESULT position =
                channel->SendMessageW(CB_INSERTSTRING, static_cast<WPARAM>(-1), entry);
            channel->SendMessageW(CB_SETITEMDATA, static_cast<WPARAM>(position), number);
        }
        // Starts on "1", so one Down key from the probe moves the selection to index 1.
        channel->SendMessageW(CB_SETCURSEL, 0);
        // Overwrites the template's text; the test expects exactly this string on IDC_REG_DOMAIN.
        GetDlgItem(IDC_REG_DOMAIN)->SetWindowTextW(u"Reg. Domain: FCC");
        if (onInit) onInit(*this);
        return TRUE;
    }

    const MessageMap* GetMessageMap() const override {
        // Built once as function statics and chained to Dialog's own map, so messages not listed
        // here still reach the base handlers.
        static const MessageMapEntry entries[] = {
            {IDC_COMMIT, BN_CLICKED, static_cast<void (Dialog::*)()>(&ProbeDialog::OnCommit)},
            {IDC_CHANNEL, CBN_SELCHANGE,
             static_cast<void (Dialog::*)()>(&ProbeDialog::OnChannelChange)},
        };
        static const MessageMap map{Dialog::GetMessageMap(), entries};
        return &map;
    }

  private:
    void OnCommit() {
        if (onCommit) {
            onCommit(*this);
            return;
        }
        // Keeps the cursor that was in place so it can be put back once the box closes.
        const HCURSOR previous = windows().SetCursor(windows().LoadCursorW(kWaitCursorId));
        // Set before the box opens, so the probe can read "Committed" while the box is still up.
        GetDlgItem(IDC_REG_DOMAIN)->SetWindowTextW(u"Committed");
        // Blocks here until the probe posts IDOK to the box.
        messageBoxResult = windows().AfxMessageBox(u"Test committed.", MB_ICONINFORMATION);
        windows().SetCursor(previous);
        // Appended only after the box closed, so heard ends "channel 1", "commit".
        heard.push_back("commit");
    }
    void OnChannelChange() {
        // Records the index CB_GETCURSEL reports; after the probe's Down key that is "channel 1".
        heard.push_back("channel " +
                        std::to_string(GetDlgItem(IDC_CHANNEL)->SendMessageW(CB_GETCURSEL)));
    }
};

struct SeenControl {
    int id;
    std::wstring className;
    std::wstring text;
    std::vector<std::wstring> entries;
    // A box that was never given item data reports 0 for each entry, as the Test box does.
    std::vector<LRESULT> data;  // each entry's item data
    // Left at CB_ERR for controls that are not combo boxes, matching the expected rows.
    LRESULT selection;
    RECT placed;  // client coordinates; a combo box's height is that of its closed box
};

// What the probe saw of the dialog and its message box.
struct Seen {
    bool dialogFound = false;
    std::vector<SeenControl> controls;
    std::vector<RECT> templateRects;  // the template's rectangles in this dialog's units
    std::wstring fontFace;
    // Measured with GetClientRect and compared with templateSize below.
    SIZE client{};
    SIZE templateSize{};
    bool screenshotSaved = false;
    // Starts at CB_ERR so a probe that stopped early cannot match the expected index 1.
    LRESULT channelAfterKey = CB_ERR;
    bool boxFound = false;
    std::wstring boxText;
    bool boxOwnedByDialog = false;
    bool boxHasInformationIcon = false;
    std::wstring regDomainDuringBox;
    bool dialogGone = false;
};

// Reads the dialog, chooses the next channel with the keyboard, commits, acknowledges the
// message box and exits: what a user would do. On any miss it cancels, so the run ends.
Seen ProbeTemplateDialog(const std::string& screenshotPath) {
    Seen seen;
    // With no dialog found, the probe returns at once with every other field at its default.
    const ::HWND dialog = win32probe::WaitForWindow(kDialogClass, L"KTP v3.02.09");
    seen.dialogFound = dialog != nullptr;
    if (dialog == nullptr) return seen;
    for (const ChildWindow& child : win32probe::ChildrenOf(dialog)) {
        const bool combo = child.className == L"ComboBox";
        RECT placed{};
        // GetWindowRect gives screen coordinates; MapWindowPoints with a null source turns the
        // rectangle's two corners into the dialog's client coordinates.
        GetWindowRect(child.window, &placed);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
        SeenControl control{child.id, child.className, child.text, {}, {}, CB_ERR, placed};
        if (combo) {
            control.entries = win32probe::ComboEntries(child.window);
            for (size_t k = 0; k < control.entries.size(); ++k) {
                control.data.push_back(SendMessageW(child.window, CB_GETITEMDATA, k, 0));
            }
            control.selection = SendMessageW(child.window, CB_GETCURSEL, 0, 0);
        }
        seen.controls.push_back(control);
    }
    // The dialog manager maps a control's position and its size each on its own.
    for (const DialogItemTemplate& item : TestDialogTemplate().items) {
        // units holds x, y, cx, cy; after MapDialogRect, right and bottom are the mapped width and
        // height, so the edges are left + right and top + bottom: a position of 15 with a width of
        // 75 spans 15 to 90.
        RECT units{item.x, item.y, item.cx, item.cy};
        MapDialogRect(dialog, &units);
        seen.templateRects.push_back(
            {units.left, units.top, units.left + units.right, units.top + units.bottom});
    }
    LOGFONTW font{};
    // WM_GETFONT yields the dialog's font handle, and GetObjectW fills LOGFONTW so its face name
    // can be compared with "System".
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
    seen.fontFace = font.lfFaceName;
    RECT client{};
    GetClientRect(dialog, &client);
    seen.client = {client.right, client.bottom};
    // The template's own cx and cy in pixels, so the client area can be checked against the
    // template's size.
    RECT units{0, 0, TestDialogTemplate().cx, TestDialogTemplate().cy};
    MapDialogRect(dialog, &units);
    seen.templateSize = {units.right, units.bottom};
    // Paints at once, then waits 300 ms before the screenshot is taken.
    UpdateWindow(dialog);
    Sleep(300);
    seen.screenshotSaved = win32probe::SaveScreenshot(dialog, screenshotPath);

    // Down arrow on the closed list: the box moves to the next entry and says so itself.
    const ::HWND channel = GetDlgItem(dialog, IDC_CHANNEL);
    // Sent, not posted: SendMessageW returns after the combo box has handled the key, so the
    // CB_GETCURSEL just below already sees the move.
    SendMessageW(channel, WM_KEYDOWN, VK_DOWN, 0);
    seen.channelAfterKey = SendMessageW(channel, CB_GETCURSEL, 0, 0);

    // Posted, because the commit handler blocks inside its message box; a sent click would keep
    // this thread waiting on a handler that only returns once this thread dismisses the box.
    PostMessageW(GetDlgItem(dialog, IDC_COMMIT), BM_CLICK, 0, 0);
    const ::HWND box = win32probe::WaitForWindow(kDialogClass, L"KTP Test");
    seen.boxFound = box != nullptr;
    if (box != nullptr) {
        for (const ChildWindow& child : win32probe::ChildrenOf(box)) {
            // Keeps the last Static child with text; a child with no text is passed over.
            if (child.className == L"Static" && !child.text.empty()) seen.boxText = child.text;
        }
        // The box must be owned by the dialog that was still open.
        seen.boxOwnedByDialog = GetWindow(box, GW_OWNER) == dialog;
        seen.boxHasInformationIcon =
            win32probe::MessageBoxIcon(box) == LoadIconW(nullptr, MAKEINTRESOURCEW(32516));
        // Read while the box is still up, showing the handler's change made before it opened.
        wchar_t text[128] = {};
        GetWindowTextW(GetDlgItem(dialog, IDC_REG_DOMAIN), text, 128);
        seen.regDomainDuringBox = text;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        // Exit is clicked only once the box has gone, so the click comes after the box is
        // acknowledged.
        win32probe::WaitUntilGone(box);
        PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    } else {
        // Without a box the probe cancels, so DoModal on the test thread returns and probe.get()
        // can finish.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    seen.dialogGone = win32probe::WaitUntilGone(dialog);
    return seen;
}

class Win32WindowSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (!HasDisplay()) GTEST_SKIP() << "no display: run under xvfb-run";
        win32probe::LetWineDrawFrames();
        // Set before any box opens, since boxes are captioned with this name.
        windows.SetAppName(kAppName);
    }
    Win32WindowSystem windows;
};

TEST_F(Win32WindowSystemTest, TemplateDialogShowsItsControlsAndTakesTheUsersInput) {
    // KTP_ARTIFACT_DIR comes from the build; the directory is created so the screenshot has
    // somewhere to go.
    std::filesystem::create_directories(KTP_ARTIFACT_DIR);
    const std::string screenshot = std::string(KTP_ARTIFACT_DIR) + "/win32_test_dialog.bmp";
    ProbeDialog dialog(windows);
    // The probe drives the dialog from its own thread while DoModal runs the dialog on this one;
    // DoModal returns only after the probe clicks Exit or cancels.
    auto probe = std::async(std::launch::async, ProbeTemplateDialog, screenshot);
    const INT_PTR result = dialog.DoModal();
    const Seen seen = probe.get();

    ASSERT_TRUE(seen.dialogFound) << "no visible dialog captioned KTP v3.02.09";
    EXPECT_EQ(result, IDOK);
    // Template order, ids, window classes and texts; the combo boxes as OnInitDialog filled them.
    const std::vector<std::wstring> none;
    struct Expected {
        int id;
        std::wstring className;
        std::wstring text;
        std::vector<std::wstring> entries;
        std::vector<LRESULT> data;
        LRESULT selection;
    };
    const std::vector<LRESULT> noData;
    // Rows in template order; the probe lists children in the order compared index by index below.
    const std::vector<Expected> expected = {
        {IDOK, L"Button", L"Exit", none, noData, CB_ERR},
        {IDC_COMMIT, L"Button", L"Commit Changes", none, noData, CB_ERR},
        {IDC_STATIC, L"Static", L"Test:", none, noData, CB_ERR},
        {IDC_TEST, L"ComboBox", L"", {L"Tx", L"Rx", L"Off"}, {0, 0, 0}, 1},
        {IDC_STATIC, L"Static", L"Channel:", none, noData, CB_ERR},
        {IDC_CHANNEL, L"ComboBox", L"", {L"1", L"6", L"36"}, {1, 6, 36}, 0},
        {IDC_STATIC, L"Static", L"Connection Rate:", none, noData, CB_ERR},
        {IDC_RATE, L"ComboBox", L"", none, noData, CB_ERR},
        {IDC_TX_TIMEOUT, L"ComboBox", L"", none, noData, CB_ERR},
        {IDC_STATIC, L"Static", L"Tx Timeout:", none, noData, CB_ERR},
        {IDC_REG_DOMAIN, L"Static", L"Reg. Domain: FCC", none, noData, CB_ERR},
    };
    ASSERT_EQ(seen.templateRects.size(), expected.size());
    ASSERT_EQ(seen.controls.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("control " + std::to_string(k));
        EXPECT_EQ(seen.controls[k].id, expected[k].id);
        EXPECT_EQ(seen.controls[k].className, expected[k].className);
        // A combo box's window text is not compared, only its entries, data and selection.
        if (expected[k].className != L"ComboBox") {
            EXPECT_EQ(seen.controls[k].text, expected[k].text);
        }
        EXPECT_EQ(seen.controls[k].entries, expected[k].entries);
        EXPECT_EQ(seen.controls[k].data, expected[k].data);
        EXPECT_EQ(seen.controls[k].selection, expected[k].selection);
        const RECT& placed = seen.controls[k].placed;
        const RECT& wanted = seen.templateRects[k];
        EXPECT_EQ(placed.left, wanted.left);
        EXPECT_EQ(placed.top, wanted.top);
        EXPECT_EQ(placed.right, wanted.right);
        if (expected[k].className != L"ComboBox") {
            EXPECT_EQ(placed.bottom, wanted.bottom);
        }
    }
    EXPECT_EQ(seen.fontFace, L"System");
    EXPECT_EQ(seen.client.cx, seen.templateSize.cx);
    EXPECT_EQ(seen.client.cy, seen.templateSize.cy);
    EXPECT_TRUE(seen.screenshotSaved) << screenshot;

    // The keyboard choice reached the dialog's own state and its handler.
    EXPECT_EQ(seen.channelAfterKey, 1);
    ASSERT_TRUE(seen.boxFound) << "no message box captioned with the application's name";
    EXPECT_EQ(seen.boxText, L"Test committed.");
    EXPECT_TRUE(seen.boxOwnedByDialog);
    EXPECT_TRUE(seen.boxHasInformationIcon);
    EXPECT_EQ(seen.regDomainDuringBox, L"Committed");
    EXPECT_EQ(dialog.messageBoxResult, IDOK);
    EXPECT_EQ(dialog.heard, (std::vector<std::string>{"channel 1", "commit"}));
    EXPECT_TRUE(seen.dialogGone);
}

TEST_F(Win32WindowSystemTest, CloseBoxAndEscapeCancel) {
    for (const auto& [name, message, wParam] :
         {std::tuple{"close box", WM_CLOSE, 0}, std::tuple{"escape", WM_KEYDOWN, VK_ESCAPE}}) {
        SCOPED_TRACE(name);
        ProbeDialog dialog(windows);
        // Init-captures copy the bindings, since C++17 lambdas cannot capture structured bindings.
        auto probe = std::async(std::launch::async, [message = message, wParam = wParam] {
            const ::HWND box = win32probe::WaitForWindow(kDialogClass, L"KTP v3.02.09");
            if (box == nullptr) return false;
            // Escape goes to the control with the focus, which hands it to the dialog manager.
            const ::HWND target = message == WM_CLOSE ? box : GetFocus();
            PostMessageW(target != nullptr ? target : GetDlgItem(box, IDC_TEST), message,
                         static_cast<WPARAM>(wParam), 0);
            return win32probe::WaitUntilGone(box);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(probe.get());
        // Neither close path reached a handler.
        EXPECT_TRUE(dialog.heard.empty());
    }
}

TEST_F(Win32WindowSystemTest, DialogEndedWhileOpeningIsNeverShown) {
    ProbeDialog dialog(windows);
    // Ends the dialog from inside its own initialisation, before the message loop runs.
    dialog.onInit = [](ProbeDialog& self) { self.EndDialog(IDCANCEL); };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // No window with the dialog's caption is left once DoModal returns.
    EXPECT_EQ(FindWindowW(kDialogClass, L"KTP v3.02.09"), nullptr);
}

TEST_F(Win32WindowSystemTest, EndedDialogGoesAwayWhileItsHandlerGoesOn) {
    ProbeDialog dialog(windows);
    dialog.onCommit = [](ProbeDialog& self) {
        // Ends the dialog first, then opens a box from the same handler, which goes on running.
        self.EndDialog(IDOK);
        self.windows().AfxMessageBox(u"Card taken out of test mode.", MB_ICONINFORMATION);
    };
    struct AfterEnd {
        bool boxFound = false;
        // Starts true, so a probe that never got this far fails the check below.
        bool dialogVisible = true;
        ::HWND boxOwner = nullptr;
        bool dialogGone = false;
    };
    auto probe = std::async(std::launch::async, [] {
        AfterEnd seen;
        const ::HWND box = win32probe::WaitForWindow(kDialogClass, L"KTP v3.02.09");
        if (box == nullptr) return seen;
        PostMessageW(GetDlgItem(box, IDC_COMMIT), BM_CLICK, 0, 0);
        const ::HWND messageBox = win32probe::WaitForWindow(kDialogClass, L"KTP Test");
        seen.boxFound = messageBox != nullptr;
        seen.dialogVisible = IsWindowVisible(box) != FALSE;
        if (messageBox != nullptr) {
            seen.boxOwner = GetWindow(messageBox, GW_OWNER);
            PostMessageW(messageBox, WM_COMMAND, IDOK, 0);
        } else {
            // Without a box the probe cancels, so DoModal cannot wait forever.
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        }
        seen.dialogGone = win32probe::WaitUntilGone(box);
        return seen;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const AfterEnd seen = probe.get();
    ASSERT_TRUE(seen.boxFound);
    EXPECT_FALSE(seen.dialogVisible);
    // The box opened after EndDialog has no owner at all.
    EXPECT_EQ(seen.boxOwner, nullptr);  // not the dialog that went away
    EXPECT_TRUE(seen.dialogGone);
}

TEST_F(Win32WindowSystemTest, MessageBoxesShowTheirTextAndIcon) {
    struct Case {
        UINT type;
        // Null for MB_OK, where the probe expects no icon handle.
        LPCWSTR icon;  // the system icon shown, or null for none
    };
    for (const Case& c :
         {Case{MB_ICONHAND, MAKEINTRESOURCEW(32513)},
          Case{MB_ICONINFORMATION, MAKEINTRESOURCEW(32516)}, Case{MB_OK, nullptr}}) {
        SCOPED_TRACE(c.type);
        // Started before AfxMessageBox, which blocks this thread until the probe posts IDOK.
        auto probe = std::async(std::launch::async, [] {
            const ::HWND box = win32probe::WaitForWindow(kDialogClass, L"KTP Test");
            if (box == nullptr) return std::tuple{false, std::wstring(), HICON{}};
            std::wstring text;
            for (const ChildWindow& child : win32probe::ChildrenOf(box)) {
                if (child.className == L"Static" && !child.text.empty()) text = child.text;
            }
            const HICON icon = win32probe::MessageBoxIcon(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return std::tuple{win32probe::WaitUntilGone(box), text, icon};
        });
        EXPECT_EQ(windows.AfxMessageBox(u"Card not found.", c.type), IDOK);
        const auto [dismissed, text, icon] = probe.get();
        EXPECT_TRUE(dismissed);
        EXPECT_EQ(text, L"Card not found.");
        // Compared with the shared system icon loaded with a null instance, or with null when the
        // case has none.
        EXPECT_EQ(icon, c.icon != nullptr ? LoadIconW(nullptr, c.icon) : nullptr);
    }
}

TEST_F(Win32WindowSystemTest, WaitCursorHoldsOverTheDialogUntilAnotherIsSet) {
    const HCURSOR wait = windows.LoadCursorW(kWaitCursorId);
    const HCURSOR arrow = windows.LoadCursorW(kArrowCursorId);
    const ::HCURSOR systemWait = LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));
    const ::HCURSOR systemArrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    std::vector<HCURSOR> previous;
    std::vector<::HCURSOR> shown;  // after the mouse moved over a combo box
    ProbeDialog dialog(windows);
    // Runs during creation; the dialog window already exists, so FindWindowW finds it by caption.
    dialog.onInit = [&](ProbeDialog& self) {
        const ::HWND box = FindWindowW(kDialogClass, L"KTP v3.02.09");
        const ::HWND combo = GetDlgItem(box, IDC_TEST);
        // Clears the cursor, sends the combo box the WM_SETCURSOR a mouse move over its client
        // area would bring, and records the cursor left in place.
        const auto mouseMovesOverCombo = [&] {
            SetCursor(nullptr);
            SendMessageW(combo, WM_SETCURSOR, reinterpret_cast<WPARAM>(combo),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            shown.push_back(GetCursor());
        };
        // SetCursor returns the cursor it replaced: first the arrow in place at the start, then
        // the wait cursor, which gives the expected arrow, wait.
        previous.push_back(windows.SetCursor(wait));
        mouseMovesOverCombo();
        previous.push_back(windows.SetCursor(arrow));
        mouseMovesOverCombo();
        // Ends the dialog here so DoModal returns without any probe thread.
        self.EndDialog(IDOK);
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(previous, (std::vector<HCURSOR>{arrow, wait}));
    // Held while it is set; afterwards the combo box's own (the arrow) comes back.
    EXPECT_EQ(shown, (std::vector<::HCURSOR>{systemWait, systemArrow}));
}

// Leaves every message to DefWindowProcW; the window only needs to exist.
LRESULT CALLBACK PlainWindowProc(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Win32WindowSystemTest, FindsAnotherWindowByTitleAndClassAndRaisesIt) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KtpSiblingTool";
    RegisterClassW(&windowClass);
    // Created without WS_VISIBLE; the lookups below still find it.
    const ::HWND sibling =
        CreateWindowExW(0, L"KtpSiblingTool", L"Sibling Tool", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(sibling, nullptr);
    // Wraps the raw handle value, the form FindWindowW's result is compared in.
    const HWND expected{reinterpret_cast<uintptr_t>(sibling)};

    struct Case {
        const char16_t* className;
        const char16_t* title;
        bool found;
    };
    // Title and class match regardless of case, but only whole: a wrong class or the partial title
    // "Sibling" finds nothing.
    for (const Case& c :
         {Case{nullptr, u"Sibling Tool", true}, Case{nullptr, u"SIBLING tool", true},
          Case{u"ktpsiblingtool", u"sibling tool", true},
          Case{u"OtherClass", u"Sibling Tool", false}, Case{nullptr, u"Sibling", false}}) {
        SCOPED_TRACE(std::string(c.title, c.title + std::char_traits<char16_t>::length(c.title)));
        // A miss comes back as the default HWND{}.
        EXPECT_EQ(windows.FindWindowW(c.className, c.title), c.found ? expected : HWND{});
    }
    EXPECT_EQ(windows.SetForegroundWindow(expected), TRUE);
    // Only the window is destroyed; the class stays registered.
    DestroyWindow(sibling);
}

}  // namespace
}  // namespace ktp
