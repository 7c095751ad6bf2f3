#include "shown_text.h"

#include <cstdio>

#include "base/json_object.h"

namespace ktp::diag {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The code point of a well-formed sequence of `length` bytes at text[at].
uint32_t CodePoint(std::string_view text, size_t at, size_t length) {
    const auto byte = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(text[at + i]));
    };
    if (length == 1) return byte(0);
    uint32_t code = byte(0) & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = code << 6 | (byte(i) & 0x3F);
    return code;
}

bool ActsOnATerminal(uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

// Calls keep(sequence) for each character of text (U+FFFD for a byte that begins no
// well-formed sequence), or control(code) for one that acts on a terminal.
template <typename Keep, typename Control>
void ForEachCharacter(std::string_view text, Keep keep, Control control) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            keep(kReplacement);
            ++at;
            continue;
        }
        const uint32_t code = CodePoint(text, at, length);
        if (ActsOnATerminal(code)) {
            control(code);
        } else {
            keep(text.substr(at, length));
        }
        at += length;
    }
}

}  // namespace

std::string ShownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCharacter(
        text, [&](std::string_view c) { out += c; },
        [&](uint32_t code) {
            char shown[8];
            std::snprintf(shown, sizeof shown, code < 0x80 ? "\\x%02x" : "\\u%04x", code);
            out += shown;
        });
    return out;
}

std::string CsvCell(const JsonValue& value) {
    std::string text = ShownText(value.text);
    if (value.kind == JsonValue::Kind::kText && !text.empty() &&
        std::string_view("=+-@").find(text[0]) != std::string_view::npos) {
        text = "'" + text;
    }
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonLineShown(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    // Inside a string a control becomes its escape; between tokens, where it can only be
    // blank (a tab), a space.
    bool inString = false;
    bool escaped = false;
    ForEachCharacter(
        line,
        [&](std::string_view c) {
            out += c;
            if (!inString) {
                inString = c == "\"";
            } else if (escaped) {
                escaped = false;
            } else if (c == "\\") {
                escaped = true;
            } else if (c == "\"") {
                inString = false;
            }
        },
        [&](uint32_t code) {
            if (!inString) {
                out += ' ';
                return;
            }
            char text[8];
            std::snprintf(text, sizeof text, "\\u%04x", code);
            out += text;
            escaped = false;
        });
    return out;
}

}  // namespace ktp::diag
