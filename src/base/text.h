#pragma once
// UTF-8 <-> UTF-16 for names that cross the stand-ins (registry key and value names,
// window titles). Registry value *data* never pass through here: they stay raw bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace ktp {

std::string ToUtf8(std::u16string_view text);
// The same, added to the end of *out.
void AppendUtf8(std::string* out, std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// The same, added to the end of *out.
void AppendFromUtf8(std::u16string* out, std::string_view text);
// Whether every code unit of text is ASCII (below 0x80), eight at a time.
bool IsAscii(std::u16string_view text);
bool IsAscii(std::string_view text);

// Case folding for registry and window names: compares case-insensitively the way the
// handheld does for the names this system uses (ASCII and Latin-1 letters).
std::u16string FoldCase(std::u16string_view text);
inline char16_t FoldCase(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)
               ? static_cast<char16_t>(c - 0x20)
               : c;
}
// Whether FoldCase(a) sorts before FoldCase(b), without making either.
bool LessFolded(std::u16string_view a, std::u16string_view b);
// A hash of FoldCase(text) that every process computes alike (FNV-1a over the code units):
// names for system objects that two spellings of one key or path must share.
uint64_t FoldedHash(std::u16string_view text);

// An IPv4 address in host order as dotted decimal text ("10.0.0.255").
std::string DottedDecimal(uint32_t address);

// A 32-bit word as the driver's numbers are shown everywhere: "0x02010400".
std::string HexWord(uint32_t value);

}  // namespace ktp
