// Names between UTF-8 (the hive, the terminal) and UTF-16 (the registry calls), and the
// case folding that compares them.
#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ktp {
namespace {

TEST(Text, Utf8AndUtf16CarryEveryNameBothWays) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"NRXQB7TX1", u"NRXQB7TX1"},
        {"Caf\xC3\xA9", u"Caf\u00E9"},                         // two bytes
        {"\xE2\x82\xAC 5", u"\u20AC 5"},                       // three bytes
        {"\xF0\x9F\x93\xA1", std::u16string{0xD83D, 0xDCE1}},  // four bytes, a surrogate pair
        {"\xED\xA0\x80x", std::u16string{0xD800, u'x'}},       // a lone surrogate round-trips
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(FromUtf8(c.utf8), c.utf16);
        EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
        // Appended after what is there already.
        std::string narrow = "ab";
        AppendUtf8(&narrow, c.utf16);
        EXPECT_EQ(narrow, "ab" + c.utf8);
        std::u16string wide = u"ab";
        AppendFromUtf8(&wide, c.utf8);
        EXPECT_EQ(wide, u"ab" + c.utf16);
        // Inside ASCII text, wherever it falls among the runs taken eight at a time.
        const bool ascii =
            std::all_of(c.utf16.begin(), c.utf16.end(), [](char16_t u) { return u < 0x80; });
        for (size_t pad = 0; pad <= 9; ++pad) {
            const std::string before(pad, 'x'), after(17 - pad, 'y');
            const std::u16string wideBefore(pad, u'x'), wideAfter(17 - pad, u'y');
            EXPECT_EQ(FromUtf8(before + c.utf8 + after), wideBefore + c.utf16 + wideAfter);
            EXPECT_EQ(ToUtf8(wideBefore + c.utf16 + wideAfter), before + c.utf8 + after);
            EXPECT_EQ(IsAscii(wideBefore + c.utf16 + wideAfter), ascii);
            EXPECT_EQ(IsAscii(before + c.utf8 + after), ascii);
        }
    }
    EXPECT_FALSE(IsAscii(std::u16string(16, u'a') + u"\u0080"));
    EXPECT_FALSE(IsAscii(u"\u0100abcdefgh"));  // a high byte alone
}

TEST(Text, BrokenUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(FromUtf8(std::string{'a', '\xFF', 'b'}), u"a\uFFFDb");
    EXPECT_EQ(FromUtf8("a\xC3"), u"a\uFFFD");          // cut after the lead byte
    EXPECT_EQ(FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");  // cut three-byte sequence
}

TEST(Text, FoldedComparisonIgnoresCaseAsFoldCaseDoes) {
    struct Case {
        std::u16string a, b;
    };
    const Case cases[] = {
        {u"config01", u"Config02"},           {u"ABC", u"abd"}, {u"ab", u"ABC"},
        {u"\u00E9t\u00E9", u"\u00C9T\u00C9"}, {u"a", u"["},     {u"\u00F7", u"\u00D7"},
    };
    for (const Case& c : cases) {
        for (const auto& [x, y] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
            SCOPED_TRACE(ToUtf8(x) + " / " + ToUtf8(y));
            EXPECT_EQ(LessFolded(x, y), FoldCase(x) < FoldCase(y));
        }
    }
    EXPECT_FALSE(LessFolded(u"Parms", u"PARMS"));
    EXPECT_FALSE(LessFolded(u"PARMS", u"parms"));
}

}  // namespace
}  // namespace ktp
