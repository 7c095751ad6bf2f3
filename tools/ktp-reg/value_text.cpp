/*
 * Converts registry value data between the bytes a hive stores and the text that reg-style
 * commands print and accept. One table of type names serves both TypeName and ParseTypeName, and a
 * flag in it keeps /t from taking two of the named types. FormatData decodes UTF-16LE strings and
 * little-endian numbers, and falls back to uppercase hex for anything else. ParseData goes the
 * other way: it builds terminated UTF-16LE strings, little-endian numbers or raw bytes, and
 * reports bad text through its error string.
 */
#include "value_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "base/bytes.h"
#include "base/text.h"

namespace ktp::reg {

namespace {

struct NamedType {
    const char* name;
    DWORD type;
    bool accepted;  // by /t
};

// TypeName returns the first entry whose type matches. Entries with accepted false still get a
// name in output, but ParseTypeName rejects them.
constexpr NamedType kTypes[] = {
    {"REG_NONE", REG_NONE, true},           {"REG_SZ", REG_SZ, true},
    {"REG_EXPAND_SZ", REG_EXPAND_SZ, true}, {"REG_BINARY", REG_BINARY, true},
    {"REG_DWORD", REG_DWORD, true},         {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN, false},
    {"REG_LINK", REG_LINK, false},          {"REG_MULTI_SZ", REG_MULTI_SZ, true},
    {"REG_QWORD", REG_QWORD, true},
};

// Builds the digits from the lowest nibble upward by inserting each at the front, so 0x1A0 grows
// as "0", "a0", "1a0". The do-while makes zero give "0" rather than an empty string.
std::string Hex(uint64_t value, bool upper) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), (upper ? kUpper : kLower)[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}

// Pairs bytes as little-endian UTF-16 units and drops an odd trailing byte, so {0x41,0x00,0x42}
// yields just u"A".
std::u16string Units(const std::vector<uint8_t>& data) {
    std::u16string units;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return units;
}

// The two zero bytes are the UTF-16 terminator that each string carries in the hive.
void AppendUnits(std::vector<uint8_t>* data, std::u16string_view text) {
    AppendUtf16Le(data, text);
    data->push_back(0);
    data->push_back(0);
}

// Walks from the last byte down, so {0x78,0x56,0x34,0x12} gives 0x12345678. Callers pass only 4 or
// 8 bytes, which fits in 64 bits.
uint64_t LittleEndian(const std::vector<uint8_t>& data) {
    uint64_t value = 0;
    for (size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
    return value;
}

// Decimal, or hex with 0x; no sign, nothing after the digits, at most `max`.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t* value) {
    // Requiring a leading digit rejects the blanks and signs that strtoull would accept; for
    // example, it would turn "-1" into the largest value.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    // Hex needs at least one character after the 0x. A bare "0x" is parsed as decimal, stops at
    // the 'x' and then fails the end check.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    // errno catches ERANGE overflow. The *end test rejects trailing text such as "12abc".
    if (errno != 0 || end == nullptr || *end != '\0' || parsed > max) return false;
    *value = parsed;
    return true;
}

}  // namespace

std::string TypeName(DWORD type) {
    for (const auto& named : kTypes) {
        if (named.type == type) return named.name;
    }
    // Types missing from the table print as lowercase hex, for example 0x20 as "0x20".
    return "0x" + Hex(type, false);
}

bool ParseTypeName(const std::string& name, DWORD* type) {
    // Upper-casing first lets "reg_sz" match the table's "REG_SZ".
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const auto& named : kTypes) {
        if (named.accepted && upper == named.name) {
            *type = named.type;
            return true;
        }
    }
    return false;
}

std::string FormatData(DWORD type, const std::vector<uint8_t>& data) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            const std::u16string units = Units(data);
            // Stops at the first NUL unit. Data with no terminator shows all of its units.
            return ToUtf8(units.substr(0, units.find(u'\0')));
        }
        case REG_MULTI_SZ: {
            std::string out;
            const std::u16string units = Units(data);
            size_t pos = 0;
            // Stops at an empty string (the list's closing NUL) or at the end of the data. The
            // strings are joined by a backslash and a zero, so units "a\0b\0\0" print as a\0b.
            while (pos < units.size() && units[pos] != u'\0') {
                size_t end = units.find(u'\0', pos);
                if (end == std::u16string::npos) end = units.size();
                if (!out.empty()) out += "\\0";
                out += ToUtf8(units.substr(pos, end - pos));
                pos = end + 1;
            }
            return out;
        }
        case REG_DWORD:
            // A number of the wrong size breaks out to the hex dump below.
            if (data.size() == 4) return "0x" + Hex(LittleEndian(data), false);
            break;
        case REG_DWORD_BIG_ENDIAN:
            if (data.size() == 4) {
                // The first byte is the most significant, so {0x12,0x34,0x56,0x78} prints
                // 0x12345678.
                return "0x" + Hex(static_cast<uint32_t>(data[0] << 24 | data[1] << 16 |
                                                        data[2] << 8 | data[3]),
                                  false);
            }
            break;
        case REG_QWORD:
            if (data.size() == 8) return "0x" + Hex(LittleEndian(data), false);
            break;
        default:
            break;
    }
    // Two uppercase hex digits per byte, so {0x0A,0xFF} gives "0AFF". Empty data gives "".
    std::string out;
    for (uint8_t b : data) {
        out += "0123456789ABCDEF"[b >> 4];
        out += "0123456789ABCDEF"[b & 0xF];
    }
    return out;
}

bool ParseData(DWORD type, const std::string& text, const std::string& separator,
               std::vector<uint8_t>* data, std::string* error) {
    // The output starts empty, so bytes never pile up across calls.
    data->clear();
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            AppendUnits(data, FromUtf8(text));
            return true;
        case REG_MULTI_SZ: {
            if (separator.empty()) {
                *error = "the REG_MULTI_SZ separator is empty";
                return false;
            }
            size_t pos = 0;
            // Each separator-delimited piece becomes one terminated string. An empty text adds no
            // strings, only the closing terminator. An empty piece, such as "a||b" with "|", is
            // refused.
            while (pos < text.size()) {
                size_t end = text.find(separator, pos);
                if (end == std::string::npos) end = text.size();
                if (end == pos) {
                    *error = "REG_MULTI_SZ data holds an empty string";
                    return false;
                }
                AppendUnits(data, FromUtf8(text.substr(pos, end - pos)));
                // After the last piece, pos lands on the text's end. With "a|", the separator
                // moves pos to the end while end is not the end, and that is reported as a
                // trailing separator.
                pos = end == text.size() ? end : end + separator.size();
                if (pos == text.size() && end != text.size()) {
                    *error = "REG_MULTI_SZ data ends with a separator";
                    return false;
                }
            }
            // An extra NUL unit after the last string's own terminator ends the list.
            data->push_back(0);
            data->push_back(0);
            return true;
        }
        case REG_DWORD:
        case REG_QWORD: {
            const size_t size = type == REG_DWORD ? 4 : 8;
            uint64_t value = 0;
            // The bound is set by the size. For example, 4294967296 is refused for REG_DWORD but
            // taken for REG_QWORD.
            if (!ParseNumber(text, size == 4 ? 0xFFFFFFFFull : ~0ull, &value)) {
                *error = "'" + text + "' is not a " + TypeName(type) +
                         " (decimal, or hex with 0x, at most " +
                         (size == 4 ? "0xffffffff" : "0xffffffffffffffff") + ")";
                return false;
            }
            // Low byte first, so 258 as a REG_DWORD becomes 02 01 00 00.
            for (size_t i = 0; i < size; ++i)
                data->push_back(static_cast<uint8_t>(value >> (8 * i)));
            return true;
        }
        default: {  // REG_BINARY, REG_NONE: hex digits, two per byte
            // Maps a hex digit of either case to 0–15, and anything else to -1.
            auto digit = [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c))
                           ? (std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10)
                           : -1;
            };
            const bool allHex =
                std::all_of(text.begin(), text.end(), [&](char c) { return digit(c) >= 0; });
            // An empty text passes this check and yields zero bytes.
            if (!allHex || text.size() % 2 != 0) {
                *error = "'" + text + "' is not binary data (an even number of hex digits)";
                return false;
            }
            for (size_t i = 0; i < text.size(); i += 2) {
                // The high nibble comes first, so "0aFF" gives {0x0A, 0xFF}.
                data->push_back(static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
            }
            return true;
        }
    }
}

}  // namespace ktp::reg
