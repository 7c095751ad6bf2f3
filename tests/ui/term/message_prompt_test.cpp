// Message boxes in the terminal: the icon as a word, the text wrapped to fit.
#include "ui/term/message_prompt.h"

#include <gtest/gtest.h>

namespace ktp {
namespace {

// Breaks fall at spaces, which are dropped there, as the double space before "Please" shows, and
// also at newlines; empty text gives one empty line, and a word longer than the width is cut into
// width-long pieces.
TEST(MessagePromptTest, WrapsBetweenWordsAtLineBreaksAndCutsOverlongWords) {
    const struct {
        std::u16string text;
        int width;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"short", 10, {u"short"}},
        {u"", 10, {u""}},
        {u"Cannot use rates 1,2,5.5 or 11 in A mode",
         20,
         {u"Cannot use rates", u"1,2,5.5 or 11 in A", u"mode"}},
        {u"exactly ten", 11, {u"exactly ten"}},
        {u"Found previous KTP running!  Please suspend",
         28,
         {u"Found previous KTP running!", u"Please suspend"}},
        {u"one\ntwo words", 20, {u"one", u"two words"}},
        {u"abcdefghij", 4, {u"abcd", u"efgh", u"ij"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapText(c.text, c.width), c.lines);
    }
}

TEST(MessagePromptTest, ShowsCaptionIconWordTextAndOkButton) {
    Canvas canvas(24, 80);
    DrawMessagePrompt(canvas, u"ktp-term", u"Must use N to support MCS rates", MB_OK | MB_ICONHAND);
    const std::string text = canvas.Text();
    EXPECT_NE(text.find(" ktp-term "), std::string::npos) << text;
    // MB_ICONHAND is shown as the word "Error"; the caption appears with a space on each side.
    EXPECT_NE(text.find("Error"), std::string::npos) << text;
    EXPECT_NE(text.find("Must use N to support MCS rates"), std::string::npos) << text;
    EXPECT_NE(text.find("[ OK ]"), std::string::npos) << text;

    EXPECT_EQ(IconWord(MB_OK | MB_ICONINFORMATION), u"Information");
    // Without an icon flag there is no word.
    EXPECT_EQ(IconWord(MB_OK), u"");

    // On a narrow terminal the long instruction wraps inside the screen.
    Canvas narrow(24, 40);
    DrawMessagePrompt(narrow, u"ktp-term",
                      u"Power Cycle Device to put into test mode and keep this program running",
                      MB_OK | MB_ICONINFORMATION);
    const std::string wrapped = narrow.Text();
    // At 40 columns the instruction is split between "test" and "mode", and each part stays on one
    // line.
    EXPECT_NE(wrapped.find("Power Cycle Device to put into test"), std::string::npos) << wrapped;
    EXPECT_NE(wrapped.find("mode and keep this program running"), std::string::npos) << wrapped;
}

}  // namespace
}  // namespace ktp
