/*
 * Converts between UTF-8 and UTF-16 and compares names without regard to case. Both converters
 * size the output for the worst case, write through a raw pointer and then cut the string back.
 * Both copy runs of eight ASCII units in one step before going one code point at a time. FoldCase,
 * FoldedHash and LessFolded all use the header's per-unit FoldCase, so names that compare equal
 * also hash alike.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace ktp {

namespace {

// Whether the eight code units at p are all ASCII: one test for the eight.
bool EightAscii(const char16_t* p) {
    // memcpy avoids an unaligned load; low holds units 0-3 and high holds units 4-7. The mask puts
    // 0xFF80 in every 16-bit lane, so any unit of 0x80 or more, such as 0x00E9, leaves a bit set
    // whatever the byte order.
    uint64_t low = 0, high = 0;
    std::memcpy(&low, p, 8);
    std::memcpy(&high, p + 4, 8);
    return ((low | high) & 0xFF80FF80FF80FF80ull) == 0;
}

// Whether the eight bytes at p are all ASCII.
bool EightAscii(const char* p) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, p, 8);
    return (bytes & 0x8080808080808080ull) == 0;
}

template <typename Char>
bool AllAscii(std::basic_string_view<Char> text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        if (!EightAscii(text.data() + i)) return false;
    }
    uint32_t high = 0;
    // The unsigned cast keeps a byte such as 0xC3 from turning negative. OR-ing the tail leaves a
    // value below 0x80 only if every unit was below it, and empty text counts as ASCII.
    for (; i < text.size(); ++i) high |= static_cast<std::make_unsigned_t<Char>>(text[i]);
    return high < 0x80;
}

}  // namespace

bool IsAscii(std::u16string_view text) {
    return AllAscii(text);
}

bool IsAscii(std::string_view text) {
    return AllAscii(text);
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    AppendUtf8(&out, text);
    return out;
}

void AppendUtf8(std::string* out, std::u16string_view text) {
    // At most three bytes per code unit: written in place, then cut to what was written.
    const size_t start = out->size();
    // A surrogate pair is two units and four bytes, under the six reserved for it.
    out->resize(start + text.size() * 3);
    char* p = out->data() + start;
    for (size_t i = 0; i < text.size(); ++i) {
        // Most names are ASCII: eight units at a time where they are.
        while (i + 8 <= text.size() && EightAscii(text.data() + i)) {
            for (size_t k = 0; k < 8; ++k) p[k] = static_cast<char>(text[i + k]);
            p += 8;
            i += 8;
        }
        // The ASCII run may reach the end. Otherwise one code point is written from i, and the for
        // loop's ++i moves past it.
        if (i == text.size()) break;
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Example: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as
            // four bytes.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // A lone surrogate is kept as its own three-byte form so that names round-trip.
        if (cp < 0x80) {
            *p++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *p++ = static_cast<char>(0xC0 | (cp >> 6));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (cp >> 12));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (cp >> 18));
            *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out->resize(static_cast<size_t>(p - out->data()));
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    AppendFromUtf8(&out, text);
    return out;
}

void AppendFromUtf8(std::u16string* out, std::string_view text) {
    // At most one code unit per byte: decoded in place, then cut to what was written.
    const size_t start = out->size();
    out->resize(start + text.size());
    char16_t* p = out->data() + start;
    size_t i = 0;
    while (i < text.size()) {
        // Most names are ASCII: eight bytes at a time where they are.
        while (i + 8 <= text.size() && EightAscii(text.data() + i)) {
            for (size_t k = 0; k < 8; ++k) p[k] = static_cast<unsigned char>(text[i + k]);
            p += 8;
            i += 8;
        }
        if (i == text.size()) break;
        const auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        // A lead byte whose sequence would run past the end, or a byte that starts no sequence,
        // stays U+FFFD and consumes one byte.
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
            cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < text.size()) {
            cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            len = 4;
        }
        // Above the first plane a code point takes two units: 0x1F600 - 0x10000 = 0xF600 gives
        // 0xD800 + 0x3D and 0xDC00 + 0x200.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *p++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *p++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *p++ = static_cast<char16_t>(cp);
        }
        i += len;
    }
    out->resize(static_cast<size_t>(p - out->data()));
}

std::u16string FoldCase(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = FoldCase(c);
    return out;
}

uint64_t FoldedHash(std::u16string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    // Uses the FNV-1a 64-bit offset basis and prime, mixing in each folded unit whole, so "Key"
    // and "KEY" hash alike.
    for (char16_t c : text) hash = (hash ^ FoldCase(c)) * 0x100000001b3ull;
    return hash;
}

bool LessFolded(std::u16string_view a, std::u16string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;  // the usual case, with nothing to fold
        const char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
        if (x != y) return x < y;
    }
    // When one name is a prefix of the other, the shorter sorts first: "ab" before "AbC".
    return a.size() < b.size();
}

std::string DottedDecimal(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string HexWord(uint32_t value) {
    // Eleven bytes hold "0x", eight digits and the NUL. %08X pads with zeros, so 0x2A gives
    // "0x0000002A".
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace ktp
