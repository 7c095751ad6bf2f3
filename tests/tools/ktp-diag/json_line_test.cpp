// The reader of the utility's JSON lines that ktp-diag log uses.
#include "json_line.h"

#include <gtest/gtest.h>

namespace ktp {
namespace {

// The first line mixes quote, backslash and newline escapes, a surrogate pair, a nested object,
// null and an exponent; nested keys come back joined by a dot, and numbers keep their text as
// written.
TEST(JsonLineTest, ReadsNestedFieldsAndEscapesAndRefusesWhatIsNotOneObject) {
    const auto fields = diag::ParseJsonLine(
        R"( {"a": "x\"y\\z\n\u00e9\ud83d\ude00", "card": {"type": -3, "on": true}, )"
        R"("none": null, "e": 1.5e3} )");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("a").text, "x\"y\\z\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(fields->at("card.type").text, "-3");
    EXPECT_EQ(fields->at("card.type").kind, diag::JsonValue::Kind::kNumber);
    EXPECT_EQ(fields->at("card.on").kind, diag::JsonValue::Kind::kBool);
    EXPECT_EQ(fields->at("none").kind, diag::JsonValue::Kind::kNull);
    EXPECT_EQ(fields->at("e").text, "1.5e3");
    // Empty, unclosed, a missing value, a second object after the first, an array, an unknown
    // escape, an open string, a lone minus, a missing colon and a trailing comma must each give no
    // fields at all.
    for (const char* bad : {"", "{", "{\"a\": }", "{\"a\": 1} {}", "[1]", "{\"a\": \"\\q\"}",
                            "{\"a\": \"open}", "{\"a\": -}", "{\"a\" 1}", "{\"a\": 1,}"}) {
        EXPECT_FALSE(diag::ParseJsonLine(bad)) << bad;
    }
}

}  // namespace
}  // namespace ktp
