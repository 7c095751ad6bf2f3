#pragma once
// Protected values: 128-byte REG_BINARY values stored scrambled with a seed that belongs
// to the value name. The stream mask uses the handheld's srand/rand, so values scrambled
// by other software on the device read back.
#include <cstdint>
#include <string_view>

namespace ktp {

class Registry;
class Crt;

constexpr uint32_t kProtectedValueSize = 128;

constexpr uint32_t kAdminPwdSeed = 0x74C3A9E2u;  // "adminPWD" in GlobalConfig
constexpr uint32_t kSave1Seed = 0x3E7C19A4u;     // "Save1" in a profile key
constexpr uint32_t kSave2Seed = 0x5BD2E60Fu;     // "Save2"
constexpr uint32_t kSave3Seed = 0x91A4C273u;     // "Save3"
constexpr uint32_t kSave4Seed = 0x2F6B8D15u;     // "Save4"

// Transform the 128-byte block in place. Both reseed crt and leave it changed.
void ScrambleProtected(Crt& crt, uint8_t* block, uint32_t seed);
void UnscrambleProtected(Crt& crt, uint8_t* block, uint32_t seed);

// The four steps, each on 128 bytes in place (ScrambleProtected runs them in this order,
// UnscrambleProtected backwards with the ramp subtracted).
void AddRamp(uint8_t* bytes);
void SubtractRamp(uint8_t* bytes);
void MaskWithSeed(uint8_t* bytes, uint32_t seed);
void SwapWords(uint8_t* bytes);                                // its own inverse
void MaskWithStream(Crt& crt, uint8_t* bytes, uint32_t seed);  // its own inverse

// Key named by ProtectedKeyPath(index). 0 success, 1 failure (missing key or value, or a
// stored length other than exactly 128 bytes); block128 is written only on success.
int ReadProtectedValue(Registry& registry, Crt& crt, int32_t index, std::u16string_view name,
                       uint8_t* block128, uint32_t seed);
// block128 (plain) is left unchanged.
int WriteProtectedValue(Registry& registry, Crt& crt, int32_t index, std::u16string_view name,
                        const uint8_t* block128, uint32_t seed);

}  // namespace ktp
