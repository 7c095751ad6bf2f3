// The template in character cells: labels beside their lists, nothing overlapping, texts
// with the room they need, list names taken from the labels.
#include "ui/term/form_layout.h"

#include <gtest/gtest.h>

#include "form_fixture.h"

namespace ktp {
namespace {

using test::kFormTemplate;

TEST(FormLayoutTest, LabelsShareTheirListsRowsAndNothingOverlaps) {
    const FormLayout layout = LayOutForm(kFormTemplate);
    EXPECT_EQ(layout.rows, 13);  // 102 units, 8 to a row, rounded up
    EXPECT_EQ(layout.cols, 34);
    ASSERT_EQ(layout.controls.size(), kFormTemplate.items.size());

    // label index, list index: a label whose box starts half a row lower than its list's
    // ("Connection Rate:" at 36 beside the list at 34) still shares the list's row.
    for (const auto& [label, list] : {std::pair{2, 3}, {4, 5}, {6, 7}, {9, 8}}) {
        EXPECT_EQ(layout.controls[label].box.row, layout.controls[list].box.row)
            << "label " << label;
    }
    EXPECT_EQ(layout.controls[0].box.row, layout.controls[1].box.row) << "the two buttons";
    EXPECT_EQ(layout.controls[1].box, (CellRect{10, 1, 1, 18}));  // "[ Commit Changes ]"

    for (size_t a = 0; a < layout.controls.size(); ++a) {
        for (size_t b = a + 1; b < layout.controls.size(); ++b) {
            const CellRect& x = layout.controls[a].box;
            const CellRect& y = layout.controls[b].box;
            const bool apart =
                x.row != y.row || x.col + x.width <= y.col || y.col + y.width <= x.col;
            EXPECT_TRUE(apart) << "controls " << a << " and " << b << " overlap";
        }
        const CellRect& box = layout.controls[a].box;
        EXPECT_LE(box.col + box.width, layout.cols) << "control " << a;
        EXPECT_LT(box.row, layout.rows) << "control " << a;
    }
}

TEST(FormLayoutTest, TextsGetTheRoomTheyNeedUpToTheNextControl) {
    const FormLayout layout = LayOutForm(kFormTemplate);
    // "Test:" has a 17-unit box, four cells; its text runs on to the list's blank.
    EXPECT_LT(layout.controls[2].box.width, 5);
    EXPECT_EQ(layout.controls[2].textRoom, 16);
    for (int label : {2, 4, 6, 9}) {
        EXPECT_GE(layout.controls[label].textRoom,
                  static_cast<int>(kFormTemplate.items[label].text.size()));
    }
    // Nothing to the right of the domain label: it may run to the edge of the form.
    EXPECT_EQ(layout.controls[10].textRoom, 34 - layout.controls[10].box.col);
    // The lists open as far down as the template's heights reach.
    EXPECT_EQ(layout.controls[3].listRows, 6);
    EXPECT_EQ(layout.controls[8].listRows, 4);
    EXPECT_EQ(layout.controls[0].listRows, 0);
}

TEST(FormLayoutTest, ListNamesAreTheLabelsBesideThemWithoutTheColon) {
    EXPECT_EQ(ListName(kFormTemplate, 3), u"Test");
    EXPECT_EQ(ListName(kFormTemplate, 5), u"Channel");
    EXPECT_EQ(ListName(kFormTemplate, 7), u"Connection Rate");
    EXPECT_EQ(ListName(kFormTemplate, 8), u"Tx Timeout");  // its label follows it in the template
    EXPECT_EQ(ListName(kFormTemplate, 0), u"");            // a button has no label beside it
    EXPECT_EQ(ListName(kFormTemplate, 99), u"");
}

}  // namespace
}  // namespace ktp
