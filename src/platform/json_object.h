#pragma once
// A minimal JSON object writer: the diagnostic tool's results, the simulator's journal.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace ktp {

inline std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    // Bytes outside printable ASCII are shown as their code (narrow text
                    // here is one byte per character, not UTF-8).
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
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
    JsonObject& Bool(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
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
    std::string str() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

inline std::ostream& operator<<(std::ostream& out, const JsonObject& object) {
    return out << object.str();
}

}  // namespace ktp
