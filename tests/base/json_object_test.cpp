// The JSON writer keeps text readable: UTF-8 goes through as it is, and bytes that are not
// UTF-8 still come out as valid UTF-8 that keeps their values.
#include "base/json_object.h"

#include <gtest/gtest.h>

#include <string>

namespace ktp {
namespace {

TEST(JsonQuoteTest, WritesUtf8ThroughAndEscapesTheRest) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"quote \" backslash \\ tab\tnew\nline\r", R"("quote \" backslash \\ tab\tnew\nline\r")"},
        {std::string("nul\0bell\x07 del\x7f", 14), R"("nul\u0000bell\u0007 del\u007f")"},
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\xA1",
         "\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\xA1\""},
        {"\xEF\xBF\xBF \xF4\x8F\xBF\xBF", "\"\xEF\xBF\xBF \xF4\x8F\xBF\xBF\""},  // the highest
        // One byte a character (narrow text): each stray byte as its own character.
        {"caf\xE9", R"("caf\u00e9")"},
        {"\x80 \xBF", R"("\u0080 \u00bf")"},    // continuation bytes alone
        {"\xC3", R"("\u00c3")"},                // cut off at the end
        {"\xE4\xB8 x", R"("\u00e4\u00b8 x")"},  // cut off before a space
        {"\xC0\xAF \xE0\x80\xAF", R"("\u00c0\u00af \u00e0\u0080\u00af")"},  // overlong
        {"\xED\xA0\x80", R"("\u00ed\u00a0\u0080")"},                        // a surrogate
        {"\xF4\x90\x80\x80 \xF5", R"("\u00f4\u0090\u0080\u0080 \u00f5")"},  // past U+10FFFF
        {"\xC3\xA9\xE9\xC3\xA9", "\"\xC3\xA9\\u00e9\xC3\xA9\""},  // mixed: resumes after a stray
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(JsonQuote(c.text), c.json);
    }
}

TEST(JsonObjectTest, KeysAndTextValuesAreQuotedAlike) {
    JsonObject object;
    object.Number("n", -5).Text("caf\xC3\xA9", "\xE9t\xC3\xA9").Bool("b", true);
    EXPECT_EQ(object.str(), "{\"n\": -5, \"caf\xC3\xA9\": \"\\u00e9t\xC3\xA9\", \"b\": true}");
}

}  // namespace
}  // namespace ktp
