// Scrambling of protected values (each step, the whole transform, its inverse) and their
// storage as 128-byte REG_BINARY values.
#include "config/protected_value.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "config_fixture.h"

namespace ktp {
namespace {

using test::CreateKey;
using test::GetValue;
using test::KeyExists;
using test::SetValue;
using Block = std::array<uint8_t, kProtectedValueSize>;

// Word w holds the value w, stored little-endian, so after a permutation each word's content names
// the position it came from.
Block WordsNumbered() {
    Block block{};
    for (uint32_t w = 0; w < 32; ++w) StoreLe32(block.data() + 4 * w, w);
    return block;
}

TEST(Scramble, WordSwapExchangesTheListedPairsAndUndoesItself) {
    Block block = WordsNumbered();
    SwapWords(block.data());
    // Within each 16-word half, even word 2k trades places with odd word (2k + 9) mod 16 of that
    // half; e.g. word 8 goes to (8 + 9) mod 16 = 1, and word 24 to 16 + 1 = 17. Each word is
    // checked from both sides, and a second swap must restore the block.
    const std::pair<uint32_t, uint32_t> pairs[] = {
        {0, 9},   {2, 11},  {4, 13},  {6, 15},  {8, 1},   {10, 3},  {12, 5},  {14, 7},
        {16, 25}, {18, 27}, {20, 29}, {22, 31}, {24, 17}, {26, 19}, {28, 21}, {30, 23}};
    for (const auto& [a, b] : pairs) {
        EXPECT_EQ(LoadLe32(block.data() + 4 * a), b);
        EXPECT_EQ(LoadLe32(block.data() + 4 * b), a);
    }
    SwapWords(block.data());
    EXPECT_EQ(block, WordsNumbered());
}

TEST(Scramble, RampAddsSeventeenTimesThePosition) {
    // Starting from zeros, byte i ends up as 17 * (i + 1) mod 256, so byte 14 is 17 * 15 = 255.
    Block block{};
    AddRamp(block.data());
    EXPECT_EQ(block[0], 17);
    EXPECT_EQ(block[1], 34);
    EXPECT_EQ(block[14], 255);
    EXPECT_EQ(block[15], 16);    // 272 mod 256
    EXPECT_EQ(block[127], 128);  // 17 * 128 = 2176 mod 256
    // Subtraction with the same wrap brings every byte back to zero.
    SubtractRamp(block.data());
    EXPECT_EQ(block, Block{});
}

TEST(Scramble, KnownAnswersFixTheStepOrder) {
    // Zero block. After the ramp, byte 36 (word 9) holds 17 * 37 mod 256 = 0x75 and byte
    // 37 holds 17 * 38 mod 256 = 0x86; the swap brings word 9 to word 0; the seed is
    // XORed in before the swap; then the stream mask. The generator gives, after
    // srand(0): 0x0026, 0x1E27; after srand(1): 0x0029, 0x4823.
    Crt crt;
    Block block{};
    // Seed 0 contributes nothing, so byte 0 is ramp byte 36 XOR the low byte of the first rand()
    // value, and byte 1 is ramp byte 37 XOR the low byte of the second.
    ScrambleProtected(crt, block.data(), 0);
    EXPECT_EQ(block[0], 0x75 ^ 0x26);
    EXPECT_EQ(block[1], 0x86 ^ 0x27);

    block = {};
    // Seed 1 changes byte 0's expectation by its low byte 0x01 beside the ramp value, and the mask
    // bytes come from the generator after srand(1).
    ScrambleProtected(crt, block.data(), 1);
    EXPECT_EQ(block[0], (0x75 ^ 0x01) ^ 0x29);
    EXPECT_EQ(block[1], 0x86 ^ 0x23);
}

TEST(Scramble, RoundTripsAnyBlockAndSeedWhateverTheGeneratorHeld) {
    std::mt19937 random(12345);
    Crt crt;
    for (int round = 0; round < 200; ++round) {
        Block plain;
        for (auto& b : plain) b = static_cast<uint8_t>(random());
        // Round 0 checks the all-zero block and round 1 uses kAdminPwdSeed; the other rounds use
        // random blocks and seeds.
        if (round == 0) plain.fill(0);
        const uint32_t seed = round == 1 ? kAdminPwdSeed : static_cast<uint32_t>(random());
        Block block = plain;
        ScrambleProtected(crt, block.data(), seed);
        // Every round requires the scrambled block to differ from its input.
        EXPECT_NE(block, plain);
        crt.srand(static_cast<uint32_t>(random()));  // earlier state must not matter
        crt.rand();
        // The Crt was reseeded and advanced since scrambling, so the round trip only holds if
        // unscrambling seeds the generator from the seed it is given.
        UnscrambleProtected(crt, block.data(), seed);
        ASSERT_EQ(block, plain) << "round " << round << " seed " << seed;
    }
}

class ProtectedValues : public test::ConfigTest {
  protected:
    // Every protected key below sits under this prefix; the index picks the last component, so
    // index 3 means Config03.
    const std::u16string base = u"Comm\\NRXQB7TX1\\Parms\\Configs\\";
};

TEST_F(ProtectedValues, WriteStoresScrambledAndReadGivesThePlainBlock) {
    CreateKey(registry(), base + u"Config03");
    Block plain{};
    std::memcpy(plain.data(), "\x05\0\0\0secret", 10);
    const Block original = plain;
    ASSERT_EQ(
        WriteProtectedValue(registry(), platform().crt, 3, u"Save2", plain.data(), kSave2Seed), 0);
    EXPECT_EQ(plain, original);  // the input block is left as it was

    const auto stored = GetValue(registry(), base + u"Config03", u"Save2");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, REG_BINARY);
    Block expected = plain;
    Crt independent;
    // The stored bytes must equal a scramble done with a fresh Crt, so the write's result cannot
    // depend on the platform generator's earlier state.
    ScrambleProtected(independent, expected.data(), kSave2Seed);
    EXPECT_EQ(stored->data, std::vector<uint8_t>(expected.begin(), expected.end()));

    Block read{};
    // Reading with the same seed must give back the plain block.
    ASSERT_EQ(ReadProtectedValue(registry(), platform().crt, 3, u"Save2", read.data(), kSave2Seed),
              0);
    EXPECT_EQ(read, plain);
}

TEST_F(ProtectedValues, IndexZeroNamesConfig00) {
    CreateKey(registry(), base + u"Config00");
    Block plain{};
    plain[0] = 9;
    ASSERT_EQ(
        WriteProtectedValue(registry(), platform().crt, 0, u"Save1", plain.data(), kSave1Seed), 0);
    EXPECT_TRUE(GetValue(registry(), base + u"Config00", u"Save1"));
    // Protected values for index 0 go to Config00, not to ThirdPartyConfig, which ConfigKeyPath
    // uses for that index.
    EXPECT_FALSE(KeyExists(registry(), base + u"ThirdPartyConfig"));
}

TEST_F(ProtectedValues, OnlyExactly128StoredBytesAreRead) {
    // Lengths on both sides of 128, including an empty and a very long value, must all fail.
    for (const size_t length : {0u, 1u, 127u, 129u, 140u, 141u, 4000u}) {
        SetValue(registry(), base + u"GlobalConfig", u"adminPWD", REG_BINARY,
                 std::vector<uint8_t>(length, 0x5A));
        Block out;
        out.fill(0xEE);
        // Index -1 reads from GlobalConfig; each length returns 1 and leaves the 0xEE fill in the
        // output.
        EXPECT_EQ(ReadProtectedValue(registry(), platform().crt, -1, u"adminPWD", out.data(),
                                     kAdminPwdSeed),
                  1)
            << length;
        Block untouched;
        untouched.fill(0xEE);
        EXPECT_EQ(out, untouched) << length;
    }
}

TEST_F(ProtectedValues, MissingKeyOrNullBlockFails) {
    Block block{};
    const auto before = Snapshot();
    // Config04 does not exist yet, so both calls return 1, and the unchanged snapshot shows the
    // failed write did not create the key.
    EXPECT_EQ(
        WriteProtectedValue(registry(), platform().crt, 4, u"Save1", block.data(), kSave1Seed), 1);
    EXPECT_EQ(ReadProtectedValue(registry(), platform().crt, 4, u"Save1", block.data(), kSave1Seed),
              1);
    EXPECT_EQ(Snapshot(), before);
    CreateKey(registry(), base + u"Config04");
    // With the key present, a null block still fails in both directions.
    EXPECT_EQ(WriteProtectedValue(registry(), platform().crt, 4, u"Save1", nullptr, kSave1Seed), 1);
    EXPECT_EQ(ReadProtectedValue(registry(), platform().crt, 4, u"Save1", nullptr, kSave1Seed), 1);
}

}  // namespace
}  // namespace ktp
