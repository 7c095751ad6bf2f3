#pragma once
// Reads back one line of a JSON-lines file the utility wrote (the test record): an object
// whose values are text, numbers, true/false, null or objects of those. Nested fields are
// named by their path ("card.type"); every value keeps its text (numbers as written).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ktp {

struct JsonValue {
    enum class Kind { kText, kNumber, kBool, kNull };
    Kind kind = Kind::kNull;
    std::string text;  // text unescaped (UTF-8); numbers and true/false as written
};

using JsonFields = std::map<std::string, JsonValue, std::less<>>;

// Nothing when the line is not one such object (trailing blanks allowed).
std::optional<JsonFields> ParseJsonLine(std::string_view line);

// For the many lines of a journal: each field of a flat object (no objects inside) handed to
// `field` as it is read, with nothing kept. False when the line is not such an object; the
// fields before the fault have been handed over by then.
bool ForEachFlatField(
    std::string_view line,
    const std::function<void(std::string_view name, const JsonValue& value)>& field);

}  // namespace ktp
