#pragma once
// Narrow text (one byte per character) inside the system, UTF-16 in the registry.
//
// Both conversions stop at the source's terminator or at the end of the source's room,
// whichever comes first, and never write past the destination: a text that does not fit
// is cut and still terminated. Both return true when the whole text fit (nothing was cut).
// A null source copies nothing and leaves the destination as it was.
#include <cstddef>
#include <cstdint>

namespace ktp {

// Each byte becomes one code unit by sign extension (0x80..0xFF -> 0xFF80..0xFFFF), so
// that NarrowText gives the same bytes back.
bool WidenText(const char* source, size_t sourceSize, char16_t* dest, size_t destUnits);

// Each code unit becomes its low byte.
bool NarrowText(const char16_t* source, size_t sourceUnits, char* dest, size_t destSize);

// UTF-16 code units to and from the little-endian bytes the registry holds (count units,
// 2 * count bytes).
void StoreUtf16Le(const char16_t* units, size_t count, uint8_t* bytes);
void LoadUtf16Le(const uint8_t* bytes, size_t count, char16_t* units);

}  // namespace ktp
