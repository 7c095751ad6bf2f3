// ktp-diag flood refuses bad arguments with one line and starts nothing.
#include <gtest/gtest.h>

#include <chrono>

#include "diag_process.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

TEST(FloodVerbTest, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {"--seconds"},
        {"--seconds", "abc"},
        {"--seconds", "-1"},
        {"--seconds", "1.5"},
        {"--seconds", "99999999999"},
        {"--fast"},
        {"--seconds", "2", "extra"},
    };
    test::TempDir temp;
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<std::string> command{"flood"};
        command.insert(command.end(), args.begin(), args.end());
        test::DiagProcess diag(temp.path() / "root", command);
        ASSERT_TRUE(diag.started());
        const auto result = diag.Wait(std::chrono::seconds(10));
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.lines.empty()) << "nothing started, nothing reported";
        EXPECT_EQ(result.errors.rfind("ktp-diag: flood: ", 0), 0u) << result.errors;
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1);
    }
}

}  // namespace
}  // namespace ktp
