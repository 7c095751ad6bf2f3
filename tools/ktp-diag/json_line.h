#pragma once
// Reads back one line of a JSON-lines file the utility wrote (the test record): an object
// whose values are text, numbers, true/false, null or objects of those. Nested fields are
// named by their path ("card.type"); every value keeps its text (numbers as written).
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ktp::diag {

struct JsonValue {
    enum class Kind { kText, kNumber, kBool, kNull };
    Kind kind = Kind::kNull;
    std::string text;  // text unescaped (UTF-8); numbers and true/false as written
};

using JsonFields = std::map<std::string, JsonValue, std::less<>>;

// Nothing when the line is not one such object (trailing blanks allowed).
std::optional<JsonFields> ParseJsonLine(std::string_view line);

}  // namespace ktp::diag
