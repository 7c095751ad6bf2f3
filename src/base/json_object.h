#pragma once
// A minimal JSON object writer: the diagnostic tool's results, the simulator's journal.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace ktp {

// The length of the well-formed UTF-8 sequence that starts at text[at], or 0 when none does
// (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
inline size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;   // the range of the second byte, which rules out the overlong
    unsigned char high = 0xBF;  // forms, surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

// A JSON string. UTF-8 text is written through as it is; a byte that belongs to no
// well-formed UTF-8 sequence (narrow text of one byte per character, say) is written as the
// character of that code, \u00XX, so that the output stays valid UTF-8 and loses nothing.
inline std::string JsonQuote(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    const auto plain = [](unsigned char c) {
        return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    };
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t at = 0; at < text.size();) {
        // A run of printable ASCII goes through in one piece.
        size_t run = at;
        while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
        out.append(text.substr(at, run - at));
        at = run;
        if (at == text.size()) break;
        const auto c = static_cast<unsigned char>(text[at]);
        const char* escape = c == '"'    ? "\\\""
                             : c == '\\' ? "\\\\"
                             : c == '\n' ? "\\n"
                             : c == '\r' ? "\\r"
                             : c == '\t' ? "\\t"
                                         : nullptr;
        const size_t length =
            escape != nullptr || c < 0x20 || c == 0x7F ? 0 : Utf8SequenceLength(text, at);
        if (escape != nullptr) {
            out += escape;
        } else if (length == 0) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out.append(text.substr(at, length));
        }
        at += length > 0 ? length : 1;
    }
    out += '"';
    return out;
}

// Writes {"a": 1, "b": "x"} with fields in the order they are added.
class JsonObject {
  public:
    JsonObject& Number(std::string_view key, int64_t value) {
        return Raw(key, std::to_string(value));
    }
    JsonObject& Text(std::string_view key, std::string_view value) {
        return Raw(key, JsonQuote(value));
    }
    JsonObject& Bool(std::string_view key, bool value) {
        return Raw(key, value ? "true" : "false");
    }
    JsonObject& Object(std::string_view key, const JsonObject& value) {
        return Raw(key, value.str());
    }
    JsonObject& Raw(std::string_view key, std::string_view json) {
        body_ += body_.empty() ? "" : ", ";
        body_ += JsonQuote(key);
        body_ += ": ";
        body_ += json;
        return *this;
    }
    // The other object's fields after this one's.
    JsonObject& Merge(const JsonObject& other) {
        if (!other.body_.empty()) body_ += (body_.empty() ? "" : ", ") + other.body_;
        return *this;
    }
    std::string str() const { return "{" + body_ + "}"; }

  private:
    std::string body_;
};

inline std::ostream& operator<<(std::ostream& out, const JsonObject& object) {
    return out << object.str();
}

}  // namespace ktp
