// What every program shares: --help and --version (also where there is no display), --root
// DIR, the same meaning for --name=value as for --name value, one line and exit status 1 for
// an option refused, and a reading verb that makes no root.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/card_process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

struct Program {
    std::string name;
    std::string path;
};

std::vector<Program> Programs() {
    std::vector<Program> programs = {{"ktp-term", KTP_TERM_BINARY},
                                     {"ktp-reg", KTP_REG_BINARY},
                                     {"ktp-diag", KTP_DIAG_BINARY},
                                     {"ktp-card", KTP_CARD_BINARY}};
#ifdef KTP_BINARY
    programs.push_back({"ktp", KTP_BINARY});
#endif
#ifdef KTP_HANDHELD_SCRIPT
    programs.push_back({"ktp-handheld", KTP_HANDHELD_SCRIPT});
#endif
    return programs;
}

// The program with no display and a root of `root` (that need not exist): nothing it does
// here may need a display, and what it does to the root shows.
test::ProgramResult RunBare(const std::string& path, const std::vector<std::string>& args,
                            const std::string& root = "/nonexistent/ktp-root") {
    std::vector<std::string> argv = {"env",
                                     "-u",
                                     "DISPLAY",
                                     "-u",
                                     "WAYLAND_DISPLAY",
                                     "-u",
                                     "QT_QPA_PLATFORM",
                                     "KTP_ROOT=" + root,
                                     path};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProgram(argv);
}

size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ProgramConventionsTest, SharedOptionsMeanTheSameInEveryProgram) {
    // err: what standard error holds in full ("NAME" stands for the program's name), or
    // empty when nothing may be said there.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--version"}, 0, ""},
        {{"--frob=1"}, 1, "NAME: unknown option '--frob' (see NAME --help)\n"},
        {{"-Q"}, 1, "NAME: unknown option '-Q' (see NAME --help)\n"},
        {{"--version=2"}, 1, "NAME: --version takes no value (see NAME --help)\n"},
        {{"--root="}, 1, "NAME: --root needs a directory\n"},
        {{"--root"}, 1, "NAME: --root needs a directory\n"},
        // The mistake is found wherever it stands, before anything else is done.
        {{"--root=/tmp", "--bogus"}, 1, "NAME: unknown option '--bogus' (see NAME --help)\n"},
    };
    for (const Program& program : Programs()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(program.name + " " + c.args.front());
            const test::ProgramResult run = RunBare(program.path, c.args);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.Both();
            std::string err = c.err;
            for (size_t at; (at = err.find("NAME")) != std::string::npos;) {
                err.replace(at, 4, program.name);
            }
            EXPECT_EQ(run.err, err);
        }
        SCOPED_TRACE(program.name);
        const test::ProgramResult help = RunBare(program.path, {"--help"});
        EXPECT_EQ(help.out.rfind("usage: " + program.name + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--root DIR"), std::string::npos) << help.out;

        const test::ProgramResult version = RunBare(program.path, {"--version"});
        const std::string prefix = program.name + " (KTP) 3.02.09, build ";
        EXPECT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
        EXPECT_GT(version.out.size(), prefix.size() + 1) << "no build named: " << version.out;
        EXPECT_EQ(LineCount(version.out), 1u) << version.out;
    }
#ifdef KTP_BINARY
    // Without a display the window cannot open: one line, not Qt's abort.
    const test::ProgramResult noDisplay = RunBare(KTP_BINARY, {});
    EXPECT_EQ(noDisplay.exitCode, 1) << noDisplay.err;
    EXPECT_EQ(LineCount(noDisplay.err), 1u) << noDisplay.err;
#endif
}

#ifdef KTP_BINARY
// With a display, an option ktp does not know still ends it before the dialog opens (which
// would wait here for a click until the time-out).
TEST(ProgramConventionsTest, KtpRefusesUnknownOptionsWithADisplayToo) {
    test::TempDir temp;
    const std::string root = (temp.path() / "root").string();
    for (const char* option : {"--bogus", "-x", "stray"}) {
        SCOPED_TRACE(option);
        const test::ProgramResult run =
            test::RunProgram({"timeout", "30", KTP_BINARY, option},
                             {"QT_QPA_PLATFORM=offscreen", "KTP_ROOT=" + root});
        EXPECT_EQ(run.exitCode, 1) << run.Both();
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("ktp: ", 0), 0u) << run.err;
        EXPECT_FALSE(std::filesystem::exists(root)) << "the dialog began on the root";
    }
}

// Where the session has no XDG_RUNTIME_DIR, ktp gives Qt the private one Qt would default to
// instead of a warning on every start; one that is not private is not taken over.
TEST(ProgramConventionsTest, KtpStartsWithoutARuntimeDirectoryWarning) {
    test::TempDir temp;
    const std::string user = getpwuid(getuid())->pw_name;
    const std::filesystem::path runtime = temp.path() / ("runtime-" + user);
    const auto start = [&] {
        // The dialog waits for a click: its first seconds are enough.
        return test::RunProgram({"env", "-u", "XDG_RUNTIME_DIR", "timeout", "3", KTP_BINARY},
                                {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + temp.path().string(),
                                 "KTP_ROOT=" + (temp.path() / "root").string()});
    };
    const test::ProgramResult fresh = start();
    EXPECT_EQ(fresh.exitCode, 124) << fresh.Both();
    EXPECT_EQ(fresh.err.find("XDG_RUNTIME_DIR"), std::string::npos) << fresh.err;
    struct stat info {};
    ASSERT_EQ(lstat(runtime.c_str(), &info), 0) << runtime;
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    std::filesystem::permissions(runtime, std::filesystem::perms::all);
    const test::ProgramResult shared = start();
    ASSERT_EQ(lstat(runtime.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0777u) << "a directory others can change was made private";
    EXPECT_NE(shared.err.find("wrong permissions on runtime directory"), std::string::npos)
        << "Qt's own warning: " << shared.err;
}
#endif

TEST(ProgramConventionsTest, AReadingVerbOnAMissingRootSaysSoAndMakesNone) {
    test::TempDir temp;
    const std::string missing = (temp.path() / "typo").string();
    const std::vector<std::vector<std::string>> reads = {
        {KTP_REG_BINARY, "query", "HKLM\\SOFTWARE"},
        {KTP_REG_BINARY, "export", "HKLM\\SOFTWARE", (temp.path() / "out.reg").string()},
        {KTP_DIAG_BINARY, "status"},
        {KTP_DIAG_BINARY, "load-config"},
        {KTP_DIAG_BINARY, "log"},
        {KTP_DIAG_BINARY, "report"},
        {KTP_CARD_BINARY, "status"},
        {KTP_CARD_BINARY, "air"},
    };
    for (const auto& read : reads) {
        const std::string name = std::filesystem::path(read[0]).filename().string();
        SCOPED_TRACE(name + " " + read[1]);
        // Named by --root, and by KTP_ROOT alike.
        std::vector<std::string> byOption = {read[0], "--root=" + missing};
        byOption.insert(byOption.end(), read.begin() + 1, read.end());
        const test::ProgramResult viaOption =
            RunBare(byOption[0], {byOption.begin() + 1, byOption.end()});
        const test::ProgramResult viaEnvironment =
            RunBare(read[0], {read.begin() + 1, read.end()}, missing);
        for (const test::ProgramResult& run : {viaOption, viaEnvironment}) {
            EXPECT_EQ(run.exitCode, 1) << run.Both();
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, name + ": device root " + missing +
                                   " does not exist (check --root or KTP_ROOT; reading makes no "
                                   "root: the card simulator or a program that stages tests "
                                   "does)\n");
        }
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
}

TEST(ProgramConventionsTest, EqualsSignJoinsAnOptionToItsValue) {
    test::TempDir temp;
    const std::string root = (temp.path() / "root").string();
    const std::string driverKey = "HKLM\\SOFTWARE\\NRX\\Supplicant";
    // ktp-card run (which makes the root) and its client verbs.
    test::CardProcess card(KTP_CARD_BINARY, root, {"--card-type=3", "--driver-version=0x0201"});
    ASSERT_TRUE(card.started());
    ASSERT_TRUE(card.WaitServing()) << "ktp-card did not come up";

    // ktp-reg: its own --root either way; reg.exe's switches after the verb as before.
    const test::ProgramResult spaced =
        test::RunProgram({KTP_REG_BINARY, "--root", root, "query", driverKey, "/v", "Driver"});
    const test::ProgramResult joined =
        test::RunProgram({KTP_REG_BINARY, "--root=" + root, "query", driverKey, "/v", "Driver"});
    EXPECT_EQ(spaced.exitCode, 0) << spaced.err;
    EXPECT_NE(spaced.out.find("NRXQB7TX"), std::string::npos) << spaced.out;
    EXPECT_EQ(joined.out, spaced.out);
    const test::ProgramResult status =
        test::RunProgram({KTP_CARD_BINARY, "status", "--root=" + root});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_NE(status.out.find("\"card_type\": 3"), std::string::npos) << status.out;

    // ktp-diag's --root, and an option of one of its verbs.
    const test::ProgramResult diag =
        test::RunProgram({KTP_DIAG_BINARY, "--root=" + root, "status"});
    EXPECT_EQ(diag.exitCode, 0) << diag.err;
    EXPECT_NE(diag.out.find("\"CardState\": 1,"), std::string::npos) << diag.out;
    EXPECT_NE(diag.out.find("\"DriverVersion\": \"0x00000201\""), std::string::npos) << diag.out;
    const test::ProgramResult flood =
        test::RunProgram({KTP_DIAG_BINARY, "--root=" + root, "flood", "--seconds=soon"});
    EXPECT_EQ(flood.exitCode, 1);
    EXPECT_EQ(flood.err.rfind("ktp-diag: flood: --seconds needs a whole number", 0), 0u)
        << flood.err;

    // ktp-term --script=FILE: the script is read (and refused for its mistake, before
    // anything runs).
    const std::string script = (temp.path() / "lab.kts").string();
    std::ofstream(script) << "select Channel 37\n";
    const test::ProgramResult term =
        test::RunProgram({KTP_TERM_BINARY, "--script=" + script}, {"KTP_ROOT=" + root});
    EXPECT_EQ(term.exitCode, 1);
    EXPECT_NE(term.err.find("line 1: list \"Channel\" has no entry \"37\""), std::string::npos)
        << term.err;

    // ktp-term --root: the dialog opens on the card's root, not on $KTP_ROOT's (which has no
    // card, so an error box would end the script with status 2 there).
    std::ofstream(script, std::ios::trunc) << "cancel\n";
    const std::string elsewhere = (temp.path() / "elsewhere").string();
    const test::ProgramResult rooted = test::RunProgram(
        {KTP_TERM_BINARY, "--root=" + root, "--script", script}, {"KTP_ROOT=" + elsewhere});
    EXPECT_EQ(rooted.exitCode, 0) << rooted.Both();
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

}  // namespace
}  // namespace ktp
