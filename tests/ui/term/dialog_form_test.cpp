// The form: what it draws of the dialog, and what the keys do to it.
#include "ui/term/dialog_form.h"

#include <gtest/gtest.h>

#include "form_fixture.h"
#include "ui/scripted_window_system.h"

namespace ktp {
namespace {

using test::FormDialog;
using test::K;
using test::Selected;
using Code = Key::Code;
using Outcome = DialogForm::Outcome;

// A dialog running under the scripted window system, held open while the test types into
// a form of it.
class DialogFormTest : public ::testing::Test {
  protected:
    void Run(const std::function<void(FormDialog&, DialogForm&)>& body) {
        windows_.Play({UserAction::Call([&](Dialog& dialog) {
            DialogForm form(dialog);
            form.FocusFirstTabStop();
            body(static_cast<FormDialog&>(dialog), form);
        })});
        FormDialog dialog(windows_);
        result_ = dialog.DoModal();
    }
    // Each key a moment after the last, as a person types.
    Outcome Press(DialogForm& form, const Key& key) { return form.HandleKey(key, now_ += 200); }
    void Type(DialogForm& form, const std::string& text) {
        for (char c : text) Press(form, Key::Char(static_cast<char32_t>(c)));
    }
    void Pause() { now_ += 5000; }

    ScriptedWindowSystem windows_;
    INT_PTR result_ = 0;
    uint64_t now_ = 10000;
};

TEST_F(DialogFormTest, DrawsCaptionLabelsCurrentEntriesAndButtons) {
    Run([&](FormDialog& dialog, DialogForm& form) {
        dialog.UserSelect(test::kIdcChannel, 15);  // "36"
        Canvas canvas(20, 60);
        form.Draw(canvas, 0, 0);
        EXPECT_EQ(form.FrameRows(), 15);
        EXPECT_EQ(form.FrameCols(), 36);
        EXPECT_NE(canvas.Line(0).find(" KTP v3.02.09 "), std::string::npos) << canvas.Text();
        EXPECT_NE(canvas.Line(1).find("Test:            [Off"), std::string::npos) << canvas.Text();
        EXPECT_NE(canvas.Line(3).find("Channel:         [36 "), std::string::npos) << canvas.Text();
        EXPECT_NE(canvas.Line(5).find("Connection Rate: [1 Mbps"), std::string::npos);
        EXPECT_NE(canvas.Line(7).find("Tx Timeout:      [None"), std::string::npos);
        EXPECT_NE(canvas.Line(9).find("Reg Domain WW"), std::string::npos);
        EXPECT_NE(canvas.Line(11).find("[ Commit Changes ]    [ Exit ]"), std::string::npos)
            << canvas.Text();
        // The focus (Exit, the first tab stop) shows in reverse video.
        const size_t exitCol = canvas.Line(11).find("[ Exit ]");
        EXPECT_EQ(canvas.At(11, static_cast<int>(exitCol)).style, CellStyle::kReverse);
        EXPECT_EQ(canvas.At(11, 2).style, CellStyle::kNormal);
        EXPECT_EQ(canvas.At(14, 0).ch, kCornerBottomLeft);
    });
    EXPECT_EQ(result_, -1);  // the script ran out with the dialog open
}

TEST_F(DialogFormTest, FocusMovesInTabOrderAndByPosition) {
    Run([&](FormDialog&, DialogForm& form) {
        EXPECT_EQ(form.Focus(), 0);  // Exit
        const std::vector<std::pair<Key, int>> steps = {
            {K(Code::kTab), 1},                          // Commit Changes
            {K(Code::kTab), 3},                          // Test
            {K(Code::kDown), 5},                         // Channel, below
            {K(Code::kDown), 7},                         // Connection Rate
            {K(Code::kDown), 8},                         // Tx Timeout
            {K(Code::kDown), 0},                         // Exit, the nearer button below
            {K(Code::kLeft), 1},                         // Commit Changes, left of it on its row
            {K(Code::kLeft), 1},                         // nothing further left
            {K(Code::kUp), 8},                           // back up to the lists
            {K(Code::kBackTab), 7},                      // tab order backwards
            {K(Code::kTab), 8},     {K(Code::kTab), 0},  // round to the start
        };
        for (const auto& [key, focus] : steps) {
            EXPECT_EQ(Press(form, key), Outcome::kNone);
            EXPECT_EQ(form.Focus(), focus);
        }
    });
}

TEST_F(DialogFormTest, ArrowsAndTypingChooseEntriesOfAClosedList) {
    Run([&](FormDialog& dialog, DialogForm& form) {
        Press(form, K(Code::kTab));
        Press(form, K(Code::kTab));
        Press(form, K(Code::kDown));  // Channel
        EXPECT_EQ(Press(form, K(Code::kRight)), Outcome::kSelected);
        EXPECT_EQ(Selected(dialog, test::kIdcChannel), u"2");
        EXPECT_EQ(Press(form, K(Code::kLeft)), Outcome::kSelected);
        EXPECT_EQ(Press(form, K(Code::kLeft)), Outcome::kNone) << "already the first";
        EXPECT_EQ(Selected(dialog, test::kIdcChannel), u"1");
        Press(form, K(Code::kEnd));
        EXPECT_EQ(Selected(dialog, test::kIdcChannel), u"165");

        // Digits typed together make one search: "3", then "36"; a pause starts anew.
        Type(form, "36");
        EXPECT_EQ(Selected(dialog, test::kIdcChannel), u"36");
        Pause();
        Type(form, "149");
        EXPECT_EQ(Selected(dialog, test::kIdcChannel), u"149");
        Pause();
        Type(form, "7");
        EXPECT_EQ(Selected(dialog, test::kIdcChannel), u"7");
        Type(form, "9");  // no "79": a new search for "9"
        EXPECT_EQ(Selected(dialog, test::kIdcChannel), u"9");

        Press(form, K(Code::kDown));  // Connection Rate
        Type(form, "5");
        EXPECT_EQ(Selected(dialog, test::kIdcRate), u"5.5 Mbps");
        Pause();
        Type(form, "m");  // without regard to case
        EXPECT_EQ(Selected(dialog, test::kIdcRate), u"MCS 0(8)");
        Type(form, "m");  // the same letter again steps on
        EXPECT_EQ(Selected(dialog, test::kIdcRate), u"MCS 1(9)");

        Press(form, K(Code::kDown));  // Tx Timeout: a space continues a search
        Type(form, "1 m");
        EXPECT_EQ(Selected(dialog, test::kIdcTimeout), u"1 min");
        Pause();
        Type(form, "x");
        EXPECT_EQ(Selected(dialog, test::kIdcTimeout), u"1 min") << "no entry begins with x";
        EXPECT_EQ(dialog.commits, 0);
    });
}

TEST_F(DialogFormTest, AnOpenListMovesItsHighlightUntilEnterChooses) {
    Run([&](FormDialog& dialog, DialogForm& form) {
        Press(form, K(Code::kBackTab));  // Tx Timeout
        EXPECT_EQ(Press(form, K(Code::kEnter)), Outcome::kNone);
        ASSERT_TRUE(form.ListOpen());
        Press(form, K(Code::kDown));
        Press(form, K(Code::kDown));
        Press(form, K(Code::kPageDown));  // a page is the four entries the list shows
        EXPECT_EQ(form.Highlight(), 6);
        EXPECT_EQ(Selected(dialog, test::kIdcTimeout), u"None") << "nothing chosen yet";

        Canvas canvas(24, 80);
        form.Draw(canvas, 0, 0);
        // Entries 3 to 6 shown below the box, the highlighted one in reverse.
        EXPECT_NE(canvas.Line(9).find("1 min"), std::string::npos) << canvas.Text();
        EXPECT_NE(canvas.Line(12).find("4 min"), std::string::npos) << canvas.Text();
        EXPECT_EQ(canvas.At(12, 21).style, CellStyle::kReverse);

        EXPECT_EQ(Press(form, K(Code::kEnter)), Outcome::kSelected);
        EXPECT_FALSE(form.ListOpen());
        EXPECT_EQ(Selected(dialog, test::kIdcTimeout), u"4 min");

        // Escape closes an open list unchosen; it does not cancel the dialog.
        Press(form, K(Code::kF4));
        Type(form, "3");
        EXPECT_EQ(Press(form, K(Code::kEscape)), Outcome::kNone);
        EXPECT_FALSE(form.ListOpen());
        EXPECT_EQ(Selected(dialog, test::kIdcTimeout), u"4 min");
        EXPECT_FALSE(dialog.IsEnded());
    });
}

TEST_F(DialogFormTest, EnterOrSpaceClicksButtonsAndEscapeCancels) {
    int commits = -1;
    Run([&](FormDialog& dialog, DialogForm& form) {
        Press(form, K(Code::kTab));  // Commit Changes
        EXPECT_EQ(Press(form, K(Code::kEnter)), Outcome::kCommand);
        EXPECT_EQ(Press(form, Key::Char(U' ')), Outcome::kCommand);
        Type(form, "q");  // no effect on a button
        commits = dialog.commits;
        EXPECT_FALSE(dialog.IsEnded());
        EXPECT_EQ(Press(form, K(Code::kEscape)), Outcome::kCommand);
        EXPECT_TRUE(dialog.IsEnded());
    });
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(result_, IDCANCEL);

    Run([&](FormDialog&, DialogForm& form) {
        EXPECT_EQ(Press(form, K(Code::kEnter)), Outcome::kCommand);  // Exit has the focus
    });
    EXPECT_EQ(result_, IDOK);
}

TEST_F(DialogFormTest, WithoutFocusAKeyOnlyBringsTheFocus) {
    Run([&](FormDialog& dialog, DialogForm&) {
        DialogForm unfocused(dialog);  // as when OnInitDialog put the focus elsewhere
        EXPECT_EQ(unfocused.Focus(), -1);
        EXPECT_EQ(unfocused.HandleKey(K(Code::kEnter), 0), Outcome::kNone);
        EXPECT_EQ(unfocused.Focus(), 0);
        EXPECT_FALSE(dialog.IsEnded()) << "Enter clicked a button the user never saw focused";
    });
}

}  // namespace
}  // namespace ktp
