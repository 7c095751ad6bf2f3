/*
 * Converts text between one byte per character and UTF-16 code units, and between code units and
 * little-endian bytes.
 */
#include "config/text_conversion.h"

#include "base/bytes.h"

namespace ktp {

bool WidenText(const char* source, size_t sourceSize, char16_t* dest, size_t destUnits) {
    if (source == nullptr) return true;
    // A null or zero-sized destination fails before anything is written.
    if (dest == nullptr || destUnits == 0) return false;
    size_t i = 0;
    for (; i < sourceSize && source[i] != '\0'; ++i) {
        // Reaching the last destination unit while text remains ends the output there: with 4
        // units, "abcde" becomes "abc" and the result is false.
        if (i + 1 == destUnits) {
            dest[i] = 0;
            return false;
        }
        // Sign extension keeps bytes 0x80..0xFF recoverable as their low byte.
        dest[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(source[i])));
    }
    dest[i] = 0;
    return true;
}

bool NarrowText(const char16_t* source, size_t sourceUnits, char* dest, size_t destSize) {
    if (source == nullptr) return true;
    if (dest == nullptr || destSize == 0) return false;
    size_t i = 0;
    for (; i < sourceUnits && source[i] != 0; ++i) {
        if (i + 1 == destSize) {
            dest[i] = '\0';
            return false;
        }
        // Masking to the low byte undoes WidenText: 0xFFE9 gives 0xE9 back.
        dest[i] = static_cast<char>(source[i] & 0xFF);
    }
    dest[i] = '\0';
    return true;
}

void StoreUtf16Le(const char16_t* units, size_t count, uint8_t* bytes) {
    for (size_t i = 0; i < count; ++i) {
        StoreLe16(bytes + 2 * i, units[i]);
    }
}

void LoadUtf16Le(const uint8_t* bytes, size_t count, char16_t* units) {
    for (size_t i = 0; i < count; ++i) {
        // The low byte comes first, as the registry's data holds it.
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
}

}  // namespace ktp
