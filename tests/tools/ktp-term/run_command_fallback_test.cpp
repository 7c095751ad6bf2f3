// The run command's set-up where no network namespace can be made: it says so on the
// terminal, starts the simulator without an interface as before, and the dialog opens; the
// root and the simulator's files are private whatever the umask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "handheld_session.h"
#include "support/run_program.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using test::Contains;

TEST(RunCommandFallbackTest, WithoutNamespacesSaysSoAndStartsTheCardWithoutAnInterface) {
    if (test::RunProgram({"tmux", "-V"}).exitCode != 0) {
        GTEST_SKIP() << "tmux is not installed (scripts/deps.sh test installs it)";
    }
    // An unshare that fails as it does where user namespaces are switched off.
    test::TempDir bin;
    const std::filesystem::path unshare = bin.path() / "unshare";
    std::ofstream(unshare) << "#!/bin/sh\n"
                              "echo 'unshare: unshare failed: Operation not permitted' >&2\n"
                              "exit 1\n";
    ::chmod(unshare.c_str(), 0755);

    // Under a umask that keeps nothing private, too.
    test::HandheldSession handheld("PATH='" + bin.path().string() +
                                   "':\"$PATH\" sh -c 'umask 000 && exec \"$0\" \"$@\"'");
    test::TmuxSession& tmux = handheld.tmux();
    ASSERT_TRUE(tmux.ok()) << tmux.why();
    ASSERT_NE(tmux.WaitFor({"KTP v3.02.09", "Esc: cancel"}, 20s), "")
        << tmux.Last() << handheld.Messages();
    tmux.Keys({"Escape"});
    // Back from the dialog's screen, the terminal still shows what the script said.
    const std::string after = tmux.WaitFor({"[exited 0]"});
    ASSERT_NE(after, "") << tmux.Last();
    EXPECT_TRUE(Contains(after, "no private network namespace here")) << after;
    EXPECT_TRUE(Contains(after, "(unshare -rn: unshare: unshare failed: Operation not permitted)"))
        << after;
    EXPECT_TRUE(Contains(after, "a Tx test transmits nothing")) << after;

    const std::vector<std::string> starts = test::EventLines(handheld.Journal(), "driver-start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_FALSE(Contains(starts[0], "\"netdev\"")) << starts[0];
    EXPECT_TRUE(handheld.Records().empty()) << "a cancel before any commit is no test";

    // The root as every program makes it, and the simulator's files the user's alone.
    const auto mode = [](const std::filesystem::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 01000000u;
    };
    EXPECT_EQ(mode(handheld.root()), 0700u);
    for (const char* file : {"card-journal.log", "ktp-card.log", "ktp-card.pid"}) {
        EXPECT_EQ(mode(handheld.root() / file), 0600u) << file;
    }
}

}  // namespace
}  // namespace ktp
