// A dialog driven by the scripted window system: start, message map, ends, deferred input.
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/scripted_window_system.h"

namespace ktp {
namespace {

constexpr int IDC_GO = 1020;
constexpr int IDC_LIST = 1005;
constexpr int IDC_LABEL = 1099;

constexpr DialogItemTemplate kItems[] = {
    {IDOK, DialogControlKind::kDefPushButton, WS_VISIBLE | WS_TABSTOP, 92, 85, 38, 14, u"Exit"},
    {IDC_GO, DialogControlKind::kPushButton, WS_VISIBLE | WS_TABSTOP, 5, 84, 73, 14, u"Go"},
    {IDC_STATIC, DialogControlKind::kStaticText, WS_VISIBLE | WS_GROUP, 5, 2, 17, 8, u"Test:"},
    {IDC_LIST,
     DialogControlKind::kDropDownList,
     WS_VISIBLE | WS_TABSTOP | CBS_SORT,
     75,
     2,
     55,
     60,
     {}},
    {IDC_LABEL, DialogControlKind::kStaticText, WS_VISIBLE, 18, 67, 112, 13, u"Label"},
};
constexpr DialogTemplate kTemplate{
    146, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 136, 102, u"Caption", u"System", 8, kItems};

// A dialog shaped like the ones the application writes: it fills its list at start, has one
// handler of its own and overrides OnOK to work on after the dialog has ended.
class SampleDialog : public Dialog {
  public:
    using Dialog::Dialog;
    std::vector<std::string> log;
    bool endAtInit = false;

  protected:
    BOOL OnInitDialog() override {
        Dialog::OnInitDialog();
        Control* list = GetDlgItem(IDC_LIST);
        for (int k = 0; k < 3; ++k) {
            const char16_t* texts[] = {u"Off", u"Tx", u"Rx"};
            list->SendMessageW(CB_INSERTSTRING, static_cast<WPARAM>(k), texts[k]);
        }
        list->SendMessageW(CB_SETCURSEL, 1);
        log.push_back("init");
        if (endAtInit) EndDialog(7);
        return TRUE;
    }
    void OnOK() override {
        Dialog::OnOK();
        log.push_back(IsEnded() ? "ok after end" : "ok before end");
        windows().AfxMessageBox(u"Bye", MB_OK | MB_ICONINFORMATION);
        log.push_back("ok done");
    }
    const MessageMap* GetMessageMap() const override {
        static const MessageMapEntry entries[] = {
            OnBnClicked(IDC_GO, &SampleDialog::OnGo),
            OnCbnSelchange(IDC_LIST, &SampleDialog::OnListChanged),
        };
        static const MessageMap map{Dialog::GetMessageMap(), entries};
        return &map;
    }

  private:
    void OnGo() {
        const LRESULT selection = GetDlgItem(IDC_LIST)->SendMessageW(CB_GETCURSEL);
        log.push_back("go " + std::to_string(selection));
        windows().SetCursor(windows().LoadCursorW(IDC_WAIT));
        windows().AfxMessageBox(u"Working", MB_OK | MB_ICONHAND);
        windows().SetCursor(windows().LoadCursorW(IDC_ARROW));
        log.push_back("go done");
    }
    void OnListChanged() {
        log.push_back("changed " + std::to_string(GetDlgItem(IDC_LIST)->CurSel()));
    }
};

class DialogTest : public testing::Test {
  protected:
    ScriptedWindowSystem windows_;
    SampleDialog dialog_{kTemplate, windows_};

    INT_PTR Run(std::vector<UserAction> actions) {
        windows_.Play(std::move(actions));
        return dialog_.DoModal();
    }
};

TEST_F(DialogTest, MessageMapRoutesClicksAndSelectionsToHandlers) {
    const INT_PTR result = Run({
        UserAction::Click(IDC_GO), UserAction::Select(IDC_LIST, 2),
        UserAction::Select(IDC_LIST, u"Off"), UserAction::Click(IDC_GO),
        UserAction::Click(IDOK),  // the base class's entry, to the override
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog_.log,
              (std::vector<std::string>{"init", "go 1", "go done", "changed 2", "changed 0", "go 0",
                                        "go done", "ok after end", "ok done"}));
    EXPECT_EQ(windows_.ScriptError(), "");
    EXPECT_EQ(windows_.RemainingActions(), 0u);
}

TEST_F(DialogTest, CancelEndsWithoutOnOK) {
    EXPECT_EQ(Run({UserAction::Cancel(), UserAction::Click(IDOK)}), IDCANCEL);
    EXPECT_EQ(dialog_.log, (std::vector<std::string>{"init"}));
    EXPECT_TRUE(windows_.Events().empty());
    EXPECT_EQ(windows_.RemainingActions(), 1u);  // nothing after the end is played
}

TEST_F(DialogTest, RecordsBoxesAndCursorsInOrderAndRunsTheHookBeforeTheAcknowledgement) {
    std::vector<std::string> seenByHook;
    windows_.OnMessageBox([&](const UiEvent& box) {
        seenByHook.push_back(std::to_string(box.type) + " " + dialog_.log.back());
    });
    Run({UserAction::Click(IDC_GO), UserAction::Click(IDOK)});
    EXPECT_EQ(windows_.Events(), (std::vector<UiEvent>{
                                     UiEvent::Cursor(IDC_WAIT),
                                     UiEvent::MessageBox(u"Working", MB_OK | MB_ICONHAND),
                                     UiEvent::Cursor(IDC_ARROW),
                                     UiEvent::MessageBox(u"Bye", MB_OK | MB_ICONINFORMATION),
                                 }));
    EXPECT_EQ(windows_.Cursors(), (std::vector<WORD>{IDC_WAIT, IDC_ARROW}));
    EXPECT_EQ(windows_.MessageBoxes().size(), 2u);
    // Each box is seen while its handler waits for it.
    EXPECT_EQ(seenByHook, (std::vector<std::string>{"16 go 1", "64 ok after end"}));
}

TEST_F(DialogTest, InputDuringAHandlerWaitsUntilItReturns) {
    // The user presses Escape, then clicks Go, while the first box of "Go" is up.
    int boxes = 0;
    windows_.OnMessageBox([&](const UiEvent&) {
        if (++boxes == 1) {
            dialog_.UserCommand(IDC_GO, BN_CLICKED);
            dialog_.UserCancel();
        }
    });
    EXPECT_EQ(Run({UserAction::Click(IDC_GO)}), IDCANCEL);
    EXPECT_EQ(dialog_.log,
              (std::vector<std::string>{"init", "go 1", "go done", "go 1", "go done"}));
    EXPECT_EQ(boxes, 2);
}

TEST_F(DialogTest, ControlsFollowTheTemplateAndReflectTheLastRun) {
    EXPECT_EQ(dialog_.GetDlgItem(IDC_LIST), nullptr);  // no controls before the first run
    Run({UserAction::Select(IDC_LIST, 2), UserAction::Click(IDOK)});
    ASSERT_EQ(dialog_.Controls().size(), std::size(kItems));
    EXPECT_EQ(dialog_.GetDlgItem(IDC_STATIC)->WindowText(), u"Test:");
    EXPECT_EQ(dialog_.GetDlgItem(IDC_LABEL)->WindowText(), u"Label");
    EXPECT_EQ(dialog_.GetDlgItem(IDC_LIST)->CurSel(), 2);
    EXPECT_EQ(dialog_.GetDlgItem(4242), nullptr);

    // A second run starts from the template again.
    dialog_.log.clear();
    windows_.Play({UserAction::Call([](Dialog& d) {
                       EXPECT_EQ(d.GetDlgItem(IDC_LIST)->CurSel(), 1);
                       EXPECT_EQ(d.GetDlgItem(IDC_LIST)->ItemCount(), 3);
                   }),
                   UserAction::Cancel()});
    EXPECT_EQ(dialog_.DoModal(), IDCANCEL);
    EXPECT_EQ(windows_.DialogsRun(), 2);
}

TEST_F(DialogTest, EndDialogDuringInitEndsBeforeAnyInput) {
    dialog_.endAtInit = true;
    EXPECT_EQ(Run({UserAction::Click(IDC_GO)}), 7);
    EXPECT_EQ(dialog_.log, (std::vector<std::string>{"init"}));
    EXPECT_EQ(windows_.RemainingActions(), 1u);
}

TEST_F(DialogTest, ScriptMistakesEndTheRunWithAReason) {
    struct Case {
        UserAction action;
        std::string error;
    } cases[] = {
        {UserAction::Select(IDC_LABEL, 0), "script step 1: no list with id 1099"},
        {UserAction::Select(IDC_LIST, 3),
         "script step 1: list 1005 has no entry 3 (entries: Off, Tx, Rx)"},
        {UserAction::Select(IDC_LIST, u"Freq"),
         "script step 1: list 1005 has no entry \"Freq\" (entries: Off, Tx, Rx)"},
        {UserAction::Click(IDC_LIST), "script step 1: no button with id 1005"},
        {UserAction::Call([](Dialog&) {}), "the script ran out with dialog 146 still open"},
    };
    for (const Case& c : cases) {
        ScriptedWindowSystem windows;
        SampleDialog dialog(kTemplate, windows);
        windows.Play({c.action});
        EXPECT_EQ(dialog.DoModal(), -1) << c.error;
        EXPECT_EQ(windows.ScriptError(), c.error);
        EXPECT_EQ(dialog.log, (std::vector<std::string>{"init"})) << c.error;
    }
}

class SampleApp : public Application {
  public:
    using Application::Application;
    int starts = 0;
    BOOL InitInstance() override {
        ++starts;
        windows().AfxMessageBox(u"Hello", MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
};

TEST(ApplicationTest, RunCallsStartUpOnceAndNamesTheMessageBoxes) {
    ScriptedWindowSystem windows;
    SampleApp app(windows);
    EXPECT_EQ(windows.AppName(), u"ktp_ui_tests");  // the program file's name
    EXPECT_EQ(RunApplication(app), 0);
    EXPECT_EQ(app.starts, 1);
    EXPECT_EQ(windows.MessageBoxes().size(), 1u);

    SampleApp named(windows, u"Named");
    EXPECT_EQ(windows.AppName(), u"Named");
}

}  // namespace
}  // namespace ktp
