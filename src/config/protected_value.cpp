/*
 * Scrambles and unscrambles 128-byte blocks in four reversible steps and stores them as REG_BINARY
 * values. ScrambleProtected runs ramp, seed mask, word swap and stream mask on a copy;
 * UnscrambleProtected runs the inverses in reverse order, so the same seed and crt round-trip a
 * block. The write and read functions open the protected key, transform a local copy, and return 0
 * or 1.
 */
#include "config/protected_value.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/bytes.h"
#include "config/config_index.h"
#include "platform/crt/crt.h"
#include "platform/registry/registry.h"

namespace ktp {
namespace {

constexpr uint32_t kWordCount = kProtectedValueSize / 4;
// A stored value is queried with this much room, so that a slightly longer one is still
// read (and then refused by its length) rather than failing the query.
constexpr DWORD kQueryRoom = 140;

using Block = std::array<uint8_t, kProtectedValueSize>;

}  // namespace

void AddRamp(uint8_t* bytes) {
    for (uint32_t i = 0; i < kProtectedValueSize; ++i) {
        // Byte i gains 17 * (i + 1) modulo 256: byte 0 gains 17, byte 15 gains 272, which wraps to
        // 16.
        bytes[i] = static_cast<uint8_t>(bytes[i] + 17 * (i + 1));
    }
}

void SubtractRamp(uint8_t* bytes) {
    for (uint32_t i = 0; i < kProtectedValueSize; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] - 17 * (i + 1));
    }
}

void MaskWithSeed(uint8_t* bytes, uint32_t seed) {
    // XOR with the same seed twice restores each word, so this step is its own inverse.
    for (uint32_t w = 0; w < kWordCount; ++w)
        StoreLe32(bytes + 4 * w, LoadLe32(bytes + 4 * w) ^ seed);
}

void SwapWords(uint8_t* bytes) {
    // In each half of 16 words, even word e trades places with word (e + 9) mod 16.
    for (uint32_t half = 0; half < kWordCount; half += 16) {
        for (uint32_t e = 0; e < 16; e += 2) {
            uint8_t* a = bytes + 4 * (half + e);
            // Even e pairs with the odd partners 9, 11, 13, 15, 1, 3, 5, 7, each used once, so no
            // word moves twice and running the loop again undoes it; e = 8 gives 17 mod 16 = 1.
            uint8_t* b = bytes + 4 * (half + (e + 9) % 16);
            std::swap_ranges(a, a + 4, b);
        }
    }
}

void MaskWithStream(Crt& crt, uint8_t* bytes, uint32_t seed) {
    // Reseeding makes the rand sequence depend only on the seed, so the same call with the same
    // seed XORs the same bytes back out.
    crt.srand(seed);
    for (uint32_t i = 0; i < kProtectedValueSize; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ (crt.rand() & 0xFF));
    }
}

void ScrambleProtected(Crt& crt, uint8_t* block, uint32_t seed) {
    Block work;
    std::memcpy(work.data(), block, work.size());
    AddRamp(work.data());
    MaskWithSeed(work.data(), seed);
    SwapWords(work.data());
    MaskWithStream(crt, work.data(), seed);
    std::memcpy(block, work.data(), work.size());
}

void UnscrambleProtected(Crt& crt, uint8_t* block, uint32_t seed) {
    Block work;
    std::memcpy(work.data(), block, work.size());
    MaskWithStream(crt, work.data(), seed);
    SwapWords(work.data());
    MaskWithSeed(work.data(), seed);
    SubtractRamp(work.data());
    std::memcpy(block, work.data(), work.size());
}

int WriteProtectedValue(Registry& registry, Crt& crt, int32_t index, std::u16string_view name,
                        const uint8_t* block128, uint32_t seed) {
    if (block128 == nullptr) return 1;
    HKEY key = 0;
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProtectedKeyPath(index), &key) !=
        ERROR_SUCCESS) {
        return 1;
    }
    Block scratch;
    // Scrambling a local copy is what keeps the caller's block plain.
    std::memcpy(scratch.data(), block128, scratch.size());
    ScrambleProtected(crt, scratch.data(), seed);
    const LONG set =
        registry.RegSetValueExW(key, name, REG_BINARY, scratch.data(), kProtectedValueSize);
    registry.RegCloseKey(key);
    return set != ERROR_SUCCESS ? 1 : 0;
}

int ReadProtectedValue(Registry& registry, Crt& crt, int32_t index, std::u16string_view name,
                       uint8_t* block128, uint32_t seed) {
    if (block128 == nullptr) return 1;
    HKEY key = 0;
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProtectedKeyPath(index), &key) !=
        ERROR_SUCCESS) {
        return 1;
    }
    DWORD type = REG_BINARY;
    DWORD byteCount = kQueryRoom;
    uint8_t scratch[kQueryRoom];
    if (registry.RegQueryValueExW(key, name, &type, scratch, &byteCount) != ERROR_SUCCESS) {
        registry.RegCloseKey(key);
        return 1;
    }
    registry.RegCloseKey(key);
    // Any length other than 128 fails, and block128 stays untouched.
    if (byteCount != kProtectedValueSize) return 1;
    UnscrambleProtected(crt, scratch, seed);
    std::memcpy(block128, scratch, kProtectedValueSize);
    return 0;
}

}  // namespace ktp
