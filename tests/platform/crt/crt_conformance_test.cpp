// KTP's own srand/rand against the Windows C runtime's, run where that runtime is the real
// one (Windows, or Wine): values other software scrambled read back only if the two agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/crt/crt.h"

namespace ktp {
namespace {

TEST(CrtConformance, SameSeedsGiveTheRuntimesSequence) {
    for (const unsigned seed : {0u, 1u, 2u, 12345u, 0x7FFFu, 0x80000000u, 0xFFFFFFFFu}) {
        Crt crt;
        crt.srand(seed);
        std::srand(seed);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(crt.rand(), std::rand()) << "seed " << seed << ", call " << i;
        }
    }
}

TEST(CrtConformance, UnseededGeneratorStartsAsIfSeededWithOne) {
    // A fresh thread sees the runtime's unseeded state (the runtime keeps it per thread).
    int runtimeFirst = -1;
    std::thread([&] { runtimeFirst = std::rand(); }).join();
    Crt crt;
    EXPECT_EQ(crt.rand(), runtimeFirst);
}

}  // namespace
}  // namespace ktp
