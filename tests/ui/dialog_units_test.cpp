// Dialog units to pixels.
#include "ui/dialog_units.h"

#include <gtest/gtest.h>

namespace ktp {
namespace {

// The expected widths match alphabetWidth / 52 rounded half up: 338 / 52 = 6.5 gives 7, while 337
// / 52 ≈ 6.48 gives 6. A zero width gives 0, and cy is always the height passed in.
TEST(DialogUnitsTest, BaseUnitsAreTheRoundedAverageCharacterWidth) {
    struct Case {
        int alphabetWidth;
        int expectedCx;
    } cases[] = {{312, 6}, {337, 6}, {338, 7}, {364, 7}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(BaseUnitsFromFont(c.alphabetWidth, 13).cx, c.expectedCx) << c.alphabetWidth;
        EXPECT_EQ(BaseUnitsFromFont(c.alphabetWidth, 13).cy, 13);
    }
}

// Width and height are differences of the two mapped edges, not the mapped size. In the third case
// the height is 159 - 137 = 22, although 14 * 13 / 8 = 22.75 alone would round to 23.
TEST(DialogUnitsTest, MapsEdgesWithRounding) {
    const DialogBaseUnits units{6, 13};
    struct Case {
        int x, y, cx, cy;
        PixelRect expected;
    } cases[] = {
        {0, 0, 136, 102, {0, 0, 204, 166}},  // 102 * 13 / 8 = 165.75
        {92, 85, 38, 14, {138, 138, 57, 23}},
        {5, 84, 73, 14, {8, 137, 109, 22}},  // 7.5 rounds up; 98 * 13 / 8 = 159.25
        {4, 8, 4, 8, {6, 13, 6, 13}},        // one character cell
    };
    for (const Case& c : cases) {
        const PixelRect r = MapDialogRect(c.x, c.y, c.cx, c.cy, units);
        EXPECT_EQ(r.x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(r.y, c.expected.y) << c.x << "," << c.y;
        EXPECT_EQ(r.cx, c.expected.cx) << c.x << "," << c.y;
        EXPECT_EQ(r.cy, c.expected.cy) << c.x << "," << c.y;
    }
}

// Bases 7 and 15 make most edges fractional. Because each edge is rounded once, the right and
// bottom edges of one control meet the next control's left and top for every x tried.
TEST(DialogUnitsTest, AdjacentControlsStayAdjacent) {
    const DialogBaseUnits units{7, 15};
    for (int x = 0; x < 40; ++x) {
        const PixelRect left = MapDialogRect(x, x, 5, 3, units);
        const PixelRect right = MapDialogRect(x + 5, x + 3, 5, 3, units);
        EXPECT_EQ(left.x + left.cx, right.x) << x;
        EXPECT_EQ(left.y + left.cy, right.y) << x;
    }
}

}  // namespace
}  // namespace ktp
