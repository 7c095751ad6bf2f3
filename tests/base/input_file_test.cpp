/*
 * Checks that ReadInputFile reads a named file, or standard input for "-", only up to a byte
 * bound, and says why it refused. ReadBounded stops a stream that never ends at the bound. A
 * missing file gives its own message, which names the file with the caller's description.
 */
#include "base/input_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace ktp {
namespace {

TEST(InputFile, ReadsUpToTheBoundAndRefusesOneByteMore) {
    test::TempDir dir;
    struct Case {
        size_t size;
        bool fits;
    };
    for (const Case c :
         {Case{0, true}, Case{kMiB, true}, Case{kMiB + 1, false}, Case{3 * kMiB, false}}) {
        SCOPED_TRACE(c.size);
        const std::string bytes(c.size, 'x');
        const auto file = dir.path() / "input";
        std::ofstream(file, std::ios::binary) << bytes;
        // The same bytes are offered as standard input, so the "-" name reads them from this
        // stream.
        std::istringstream standardInput(bytes);
        for (const std::string& name : {file.string(), std::string("-")}) {
            // The text starts as "old", so a successful read must leave exactly the input, with
            // nothing kept from before.
            std::string text = "old", error;
            EXPECT_EQ(ReadInputFile(name, "the input", standardInput, kMiB, &text, &error), c.fits)
                << name;
            if (c.fits) {
                EXPECT_EQ(text, bytes);
            } else {
                // The name "-" is reported as "standard input", and any other name as the path
                // itself.
                EXPECT_EQ(error, (name == "-" ? "standard input" : name) + " is larger than 1 MiB");
            }
        }
    }
}

TEST(InputFile, DeviceWithoutEndStopsAtTheBound) {
    std::ifstream zero("/dev/zero", std::ios::binary);
    ASSERT_TRUE(zero);
    std::string text, error;
    EXPECT_FALSE(ReadBounded(zero, "/dev/zero", kMiB, &text, &error));
    EXPECT_EQ(error, "/dev/zero is larger than 1 MiB");
    // A refused read leaves the text empty here, even though the stream had bytes up to the bound.
    EXPECT_TRUE(text.empty());
}

TEST(InputFile, MissingFileSaysItCannotBeRead) {
    std::istringstream none;
    std::string text, error;
    EXPECT_FALSE(ReadInputFile("/nonexistent/script", "the script", none, kMiB, &text, &error));
    EXPECT_EQ(error, "cannot read the script /nonexistent/script");
}

}  // namespace
}  // namespace ktp
