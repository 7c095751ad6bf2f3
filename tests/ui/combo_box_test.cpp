// Combo-box and static-text messages on a control, as the dialog code sends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/dialog.h"
#include "ui/scripted_window_system.h"

namespace ktp {
namespace {

constexpr DialogItemTemplate kList{1010,
                                   DialogControlKind::kDropDownList,
                                   WS_VISIBLE | WS_TABSTOP | CBS_SORT | WS_VSCROLL,
                                   75,
                                   18,
                                   55,
                                   58,
                                   {}};
constexpr DialogItemTemplate kLabel{
    1099, DialogControlKind::kStaticText, WS_VISIBLE | SS_LEFT, 18, 67, 112, 13, u"Reg. Domain"};
constexpr DialogTemplate kTemplate{};

class ComboBoxTest : public testing::Test {
  protected:
    ScriptedWindowSystem windows_;
    Dialog dialog_{kTemplate, windows_};
    Control list_{dialog_, kList};
    Control label_{dialog_, kLabel};

    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (int k = 0; k < list_.ItemCount(); ++k) texts.push_back(list_.ItemText(k));
        return texts;
    }
    static WPARAM Pos(int position) { return static_cast<WPARAM>(position); }
};

TEST_F(ComboBoxTest, InsertsAtTheGivenPositionAndNeverSorts) {
    EXPECT_EQ(list_.SendMessageW(CB_INSERTSTRING, Pos(0), u"Off"), 0);
    EXPECT_EQ(list_.SendMessageW(CB_INSERTSTRING, Pos(1), std::u16string(u"Tx")), 1);
    EXPECT_EQ(list_.SendMessageW(CB_INSERTSTRING, Pos(-1), u"Rx"), 2);  // -1 appends
    EXPECT_EQ(list_.SendMessageW(CB_INSERTSTRING, Pos(1), u"Freq"), 1);
    EXPECT_EQ(list_.SendMessageW(CB_INSERTSTRING, Pos(5), u"late"), CB_ERR);  // past the end
    EXPECT_EQ(list_.SendMessageW(CB_INSERTSTRING, ~WPARAM{0} >> 1, u"huge"), CB_ERR);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Off", u"Freq", u"Tx", u"Rx"}));
    EXPECT_EQ(list_.SendMessageW(CB_GETCOUNT), 4);

    EXPECT_EQ(list_.SendMessageW(CB_RESETCONTENT), CB_OKAY);
    EXPECT_EQ(list_.SendMessageW(CB_GETCOUNT), 0);
}

TEST_F(ComboBoxTest, ItemDataBelongsToItsEntry) {
    for (int k = 0; k < 3; ++k) {
        list_.SendMessageW(CB_INSERTSTRING, Pos(k), u"entry");
        EXPECT_EQ(list_.SendMessageW(CB_SETITEMDATA, Pos(k), 100 + k), CB_OKAY);
    }
    list_.SendMessageW(CB_INSERTSTRING, Pos(0), u"first");
    EXPECT_EQ(list_.SendMessageW(CB_GETITEMDATA, Pos(0)), 0);
    EXPECT_EQ(list_.SendMessageW(CB_GETITEMDATA, Pos(1)), 100);
    EXPECT_EQ(list_.SendMessageW(CB_GETITEMDATA, Pos(3)), 102);
    EXPECT_EQ(list_.SendMessageW(CB_SETITEMDATA, Pos(4), 7), CB_ERR);
    EXPECT_EQ(list_.SendMessageW(CB_GETITEMDATA, Pos(-1)), CB_ERR);
}

TEST_F(ComboBoxTest, CurrentSelection) {
    EXPECT_EQ(list_.SendMessageW(CB_GETCURSEL), CB_ERR);  // nothing selected yet
    for (int k = 0; k < 4; ++k) list_.SendMessageW(CB_INSERTSTRING, Pos(k), u"entry");
    EXPECT_EQ(list_.SendMessageW(CB_GETCURSEL), CB_ERR);  // filling selects nothing

    EXPECT_EQ(list_.SendMessageW(CB_SETCURSEL, 2, 0), 2);    // the handheld's way of writing it
    EXPECT_EQ(list_.SendMessageW(CB_SETCURSEL, Pos(3)), 3);  // the last one set stays
    EXPECT_EQ(list_.SendMessageW(CB_GETCURSEL), 3);

    // An entry inserted before the selection leaves the same entry selected.
    list_.SendMessageW(CB_INSERTSTRING, Pos(0), u"new");
    EXPECT_EQ(list_.SendMessageW(CB_GETCURSEL), 4);
    list_.SendMessageW(CB_INSERTSTRING, Pos(-1), u"after");
    EXPECT_EQ(list_.SendMessageW(CB_GETCURSEL), 4);

    // -1 and positions past the end clear the selection and report CB_ERR.
    for (int bad : {-1, 6, 1000}) {
        list_.SendMessageW(CB_SETCURSEL, Pos(1));
        EXPECT_EQ(list_.SendMessageW(CB_SETCURSEL, Pos(bad)), CB_ERR) << bad;
        EXPECT_EQ(list_.SendMessageW(CB_GETCURSEL), CB_ERR) << bad;
    }

    list_.SendMessageW(CB_SETCURSEL, Pos(1));
    list_.SendMessageW(CB_RESETCONTENT);
    EXPECT_EQ(list_.SendMessageW(CB_GETCURSEL), CB_ERR);
}

TEST_F(ComboBoxTest, ComboMessagesToOtherControlsFail) {
    EXPECT_EQ(label_.SendMessageW(CB_INSERTSTRING, Pos(0), u"x"), CB_ERR);
    EXPECT_EQ(label_.SendMessageW(CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(label_.SendMessageW(CB_GETCOUNT), CB_ERR);
    // A message that no control here understands is answered with 0, as by default.
    EXPECT_EQ(list_.SendMessageW(0x0400), 0);
    // CB_INSERTSTRING needs a text.
    EXPECT_EQ(list_.SendMessageW(CB_INSERTSTRING, Pos(0), 0), CB_ERR);
    const char16_t* none = nullptr;
    EXPECT_EQ(list_.SendMessageW(CB_INSERTSTRING, Pos(0), none), CB_ERR);
    EXPECT_EQ(list_.ItemCount(), 0);
}

TEST_F(ComboBoxTest, StaticTextStartsWithTheTemplateText) {
    EXPECT_EQ(label_.WindowText(), u"Reg. Domain");
    EXPECT_EQ(label_.SetWindowTextW(u"Reg Domain WW"), TRUE);
    EXPECT_EQ(label_.WindowText(), u"Reg Domain WW");
}

}  // namespace
}  // namespace ktp
