// Input with no sensible end handed to the tools: /dev/zero, a file far too large, a pipe
// that never stops. Each ends with the tool's one-line error and exit status 1, soon and
// without touching the hive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "root_tools.h"
#include "support/temp_dir.h"

namespace ktp::test {
namespace {

std::string WholeHive(const std::filesystem::path& root) {
    const ProgramResult run = RunOn(root, {kKtpReg, "query", "HKLM", "/s"});
    EXPECT_EQ(run.exitCode, 0) << run.Both();
    return run.out;
}

TEST(OversizedInput, EndsWithTheToolsOneLineErrorAndLeavesTheHiveAlone) {
    TempDir dir;
    const std::filesystem::path root = dir.path() / "handheld";
    ASSERT_EQ(MakeRoot(root).exitCode, 0);
    const std::string before = WholeHive(root);
    struct Case {
        const char* what;
        std::string command;
        std::string line;  // the whole of standard error
    };
    const std::string big = (dir.path() / "big").string();
    const std::string fifo = (dir.path() / "fifo").string();
    const Case cases[] = {
        {"reg file without end", "\"$KTP_REG\" import /dev/zero",
         "ktp-reg: /dev/zero: the file is larger than 64 MiB\n"},
        {"reg file too large", "truncate -s 65M " + big + " && \"$KTP_REG\" import " + big,
         "ktp-reg: " + big + " is larger than 64 MiB\n"},
        {"reg file from a pipe", "mkfifo " + fifo + " && \"$KTP_REG\" import " + fifo,
         "ktp-reg: " + fifo + " is a pipe; import reads a .reg file twice, so give it a file\n"},
        {"script without end", "\"$KTP_TERM\" --script /dev/zero",
         "ktp-term: /dev/zero is larger than 1 MiB\n"},
        {"script on standard input", "\"$KTP_TERM\" --script - </dev/zero",
         "ktp-term: standard input is larger than 1 MiB\n"},
        {"script too large", "truncate -s 2M " + big + " && \"$KTP_TERM\" --script " + big,
         "ktp-term: " + big + " is larger than 1 MiB\n"},
        {"script from an endless pipe",
         "mkfifo " + fifo + " && (yes exit >" + fifo +
             " 2>/dev/null &) && \"$KTP_TERM\" --script " + fifo,
         "ktp-term: " + fifo + " is larger than 1 MiB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(big);
        std::filesystem::remove(fifo);
        const ProgramResult run = ShellOn(root, c.command);
        EXPECT_EQ(run.exitCode, 1) << run.Both();
        EXPECT_EQ(run.err, c.line);
    }
    EXPECT_EQ(WholeHive(root), before);
}

// Memory runs out in the middle (an address-space limit, a 39 MB line that fits the bound):
// the one-line error and status 1, not an abort, and nothing of the file is stored.
TEST(OversizedInput, OutOfMemoryEndsWithTheToolsOneLineError) {
    TempDir dir;
    const std::filesystem::path root = dir.path() / "handheld";
    ASSERT_EQ(MakeRoot(root).exitCode, 0);
    const std::string before = WholeHive(root);
    const std::filesystem::path file = dir.path() / "long-line.reg";
    {
        std::ofstream out(file, std::ios::binary);
        out << "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Long]\n\"V\"=hex:";
        std::string run;
        for (size_t i = 0; i < 1000 * 1000; ++i) run += "00,";
        for (int i = 0; i < 13; ++i) out << run;
        out << "00\n";
    }
    const ProgramResult run =
        ShellOn(root, "exec prlimit --as=160000000 \"$KTP_REG\" import " + file.string());
    EXPECT_EQ(run.exitCode, 1) << run.Both();
    EXPECT_EQ(run.err, "ktp-reg: out of memory\n");
    EXPECT_EQ(WholeHive(root), before);
}

}  // namespace
}  // namespace ktp::test
