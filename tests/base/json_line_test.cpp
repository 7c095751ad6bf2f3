// The reader of the utility's JSON lines that ktp-diag log uses.
#include "base/json_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ktp {
namespace {

TEST(JsonLineTest, ReadsNestedFieldsAndEscapesAndRefusesWhatIsNotOneObject) {
    const auto fields =
        ParseJsonLine(R"( {"a": "x\"y\\z\n\u00e9\ud83d\ude00", "card": {"type": -3, "on": true}, )"
                      R"("none": null, "e": 1.5e3} )");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("a").text, "x\"y\\z\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(fields->at("card.type").text, "-3");
    EXPECT_EQ(fields->at("card.type").kind, JsonValue::Kind::kNumber);
    EXPECT_EQ(fields->at("card.on").kind, JsonValue::Kind::kBool);
    EXPECT_EQ(fields->at("none").kind, JsonValue::Kind::kNull);
    EXPECT_EQ(fields->at("e").text, "1.5e3");
    for (const char* bad : {"", "{", "{\"a\": }", "{\"a\": 1} {}", "[1]", "{\"a\": \"\\q\"}",
                            "{\"a\": \"open}", "{\"a\": -}", "{\"a\" 1}", "{\"a\": 1,}"}) {
        EXPECT_FALSE(ParseJsonLine(bad)) << bad;
    }
}

// A first half of a surrogate pair with no second half is kept as it stands, whatever
// comes after it; only a real pair makes one character.
TEST(JsonLineTest, AHalfPairStaysAloneWhateverFollowsIt) {
    const struct {
        const char* line;
        const char* text;
    } cases[] = {
        {R"({"a": "\ud999x"})", "\xED\xA6\x99x"},
        {R"({"a": "\ud999\u0012"})", "\xED\xA6\x99\x12"},
        {R"({"a": "\ud999\ud83d\ude00"})", "\xED\xA6\x99\xF0\x9F\x98\x80"},
        {R"({"a": "\ud999"})", "\xED\xA6\x99"},
    };
    for (const auto& c : cases) {
        const auto fields = ParseJsonLine(c.line);
        ASSERT_TRUE(fields) << c.line;
        EXPECT_EQ(fields->at("a").text, c.text) << c.line;
    }
    EXPECT_FALSE(ParseJsonLine(R"({"a": "\ud999\u00"})")) << "a cut escape";
}

// The journal's flat lines, field by field: each value as its own (a null after a text is
// empty, not the text before), and a line with an object inside or a fault is not one.
TEST(JsonLineTest, FlatFieldsAreHandedOverInOrderEachOnItsOwn) {
    std::vector<std::pair<std::string, std::string>> seen;
    const auto collect = [&](std::string_view name, const JsonValue& value) {
        seen.emplace_back(name, value.text);
    };
    EXPECT_TRUE(ForEachFlatField(
        R"({"event": "sample", "at": "2024-06-01T10:00:01.000Z", "none": null, "n": -7})",
        collect));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"event", "sample"}, {"at", "2024-06-01T10:00:01.000Z"}, {"none", ""}, {"n", "-7"}};
    EXPECT_EQ(seen, expected);
    for (const char* bad : {R"({"a": {"b": 1}})", R"({"a": 1} x)", R"({"a": 1,})", ""}) {
        EXPECT_FALSE(ForEachFlatField(bad, collect)) << bad;
    }
}

}  // namespace
}  // namespace ktp
