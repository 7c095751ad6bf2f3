/*
 * Checks that GuardedMain passes on the status the body returns and turns anything thrown out of
 * the body into status 1 and a single line on the given stream. Out of memory gets its own
 * wording, another std::exception adds its what() after "unexpected failure:", and a thrown
 * non-exception gets the bare phrase.
 */
#include "cli/guarded_main.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ktp::cli {
namespace {

TEST(GuardedMain, AFailureThatEscapesEndsWithItsOneLineAndStatusOne) {
    struct Case {
        const char* what;
        std::function<int()> body;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"status passed on", [] { return 3; }, 3, ""},
        {"out of memory", []() -> int { throw std::bad_alloc(); }, 1, "prog: out of memory\n"},
        {"other exception", []() -> int { throw std::runtime_error("disk on fire"); }, 1,
         "prog: unexpected failure: disk on fire\n"},
        {"not an exception", []() -> int { throw 42; }, 1, "prog: unexpected failure\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream err;
        EXPECT_EQ(GuardedMain("prog", c.body, err), c.status);
        EXPECT_EQ(err.str(), c.line);
    }
}

// A bad_alloc escaping a thread other than the body's cannot reach the body's caller, yet the
// process must still exit with status 1 and the same one line on stderr; EXPECT_EXIT runs this in
// a child process and matches that stderr.
TEST(GuardedMainDeathTest, OutOfMemoryOnAnotherThreadEndsTheProgramTheSameWay) {
    EXPECT_EXIT(GuardedMain("prog",
                            [] {
                                std::thread([] { throw std::bad_alloc(); }).join();
                                return 0;
                            }),
                ::testing::ExitedWithCode(1), "^prog: out of memory\n$");
}

}  // namespace
}  // namespace ktp::cli
