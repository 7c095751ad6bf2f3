// Input with no sensible end handed to the tools: /dev/zero, a file far too large, a pipe
// that never stops. Each ends with the tool's one-line error and exit status 1, soon and
// without touching the hive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device_root/device_root.h"
#include "platform/registry/registry.h"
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

// Memory runs out in the middle (an address-space limit of 100 MB, a 39 MB line that fits the
// bound and takes some 140 MB to import): the one-line error and status 1, not an abort, and
// nothing of the file is stored.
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
        ShellOn(root, "exec prlimit --as=100000000 \"$KTP_REG\" import " + file.string());
    EXPECT_EQ(run.exitCode, 1) << run.Both();
    EXPECT_EQ(run.err, "ktp-reg: out of memory\n");
    EXPECT_EQ(WholeHive(root), before);
}

// The most memory ktp-reg import held at once, in KiB (-1 when it failed).
long ImportPeakKiB(const std::filesystem::path& root, const std::filesystem::path& file) {
    const std::string env = "KTP_ROOT=" + root.string();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        char* const args[] = {const_cast<char*>(kKtpReg), const_cast<char*>("import"),
                              const_cast<char*>(file.c_str()), nullptr};
        char* const envp[] = {const_cast<char*>(env.c_str()), nullptr};
        execve(kKtpReg, args, envp);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

// A huge REG_SZ is held a few times over at most on its way from the file to the hive (as
// UTF-16 it is twice the file already), not once for every copy made of it.
TEST(OversizedInput, HugeTextValueIsImportedInASmallMultipleOfItsFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory would be measured with the import's";
#endif
    TempDir dir;
    const std::filesystem::path root = dir.path() / "handheld";
    ASSERT_EQ(MakeRoot(root).exitCode, 0);
    const auto regFile = [&](const char* name, size_t textBytes) {
        const std::filesystem::path file = dir.path() / name;
        std::ofstream(file, std::ios::binary)
            << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Big]\r\n"
            << "\"Text\"=\"" << std::string(textBytes, 'a') << "\"\r\n";
        return file;
    };
    constexpr size_t kText = 16 * 1024 * 1024;
    const long small = ImportPeakKiB(root, regFile("small.reg", 10));
    const std::filesystem::path huge = regFile("huge.reg", kText);
    const long peak = ImportPeakKiB(root, huge);
    ASSERT_GT(small, 0);
    ASSERT_GT(peak, 0) << "the import failed";
    const long fileKiB = static_cast<long>(std::filesystem::file_size(huge) / 1024);
    EXPECT_LT(peak - small, 6 * fileKiB) << "peak " << peak << " KiB for a file of " << fileKiB
                                         << " KiB (" << small << " KiB for a small one)";

    std::string error;
    const auto registry = OpenDeviceRegistry(root, RootUse::kRead, &error);
    ASSERT_NE(registry, nullptr) << error;
    HKEY key = 0;
    ASSERT_EQ(registry->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Big", &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(registry->RegQueryValueExW(key, u"Text", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, kText * 2 + 2);
    registry->RegCloseKey(key);
}

}  // namespace
}  // namespace ktp::test
