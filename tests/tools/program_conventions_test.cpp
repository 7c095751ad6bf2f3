// What every program shares: --help and --version (also where there is no display), the
// same meaning for --name=value as for --name value, and one line for an unknown option.
#include <gtest/gtest.h>

#include <algorithm>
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
    bool ownsItsOptions = true;  // ktp's other options are Qt's
};

std::vector<Program> Programs() {
    std::vector<Program> programs = {{"ktp-term", KTP_TERM_BINARY},
                                     {"ktp-reg", KTP_REG_BINARY},
                                     {"ktp-diag", KTP_DIAG_BINARY},
                                     {"ktp-card", KTP_CARD_BINARY}};
#ifdef KTP_BINARY
    programs.push_back({"ktp", KTP_BINARY, false});
#endif
    return programs;
}

// The program with no display and no root of its own: nothing it does may need either.
test::ProgramResult RunBare(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"env",
                                     "-u",
                                     "DISPLAY",
                                     "-u",
                                     "WAYLAND_DISPLAY",
                                     "-u",
                                     "QT_QPA_PLATFORM",
                                     "KTP_ROOT=/nonexistent/ktp-root",
                                     path};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProgram(argv);
}

size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ProgramConventionsTest, HelpVersionAndUnknownOptions) {
    for (const Program& program : Programs()) {
        SCOPED_TRACE(program.name);
        const test::ProgramResult help = RunBare(program.path, {"--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_EQ(help.out.rfind("usage: " + program.name + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");

        const test::ProgramResult version = RunBare(program.path, {"--version"});
        EXPECT_EQ(version.exitCode, 0) << version.err;
        const std::string prefix = program.name + " (KTP) 3.02.09, build ";
        EXPECT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
        EXPECT_GT(version.out.size(), prefix.size() + 1) << "no build named: " << version.out;
        EXPECT_EQ(LineCount(version.out), 1u) << version.out;
        EXPECT_EQ(version.err, "");

        if (!program.ownsItsOptions) continue;
        const test::ProgramResult unknown = RunBare(program.path, {"--frob=1"});
        EXPECT_EQ(unknown.exitCode, 1) << unknown.out;
        EXPECT_EQ(unknown.err.rfind(program.name + ": ", 0), 0u) << unknown.err;
        EXPECT_NE(unknown.err.find("'--frob'"), std::string::npos) << unknown.err;
        EXPECT_EQ(LineCount(unknown.err), 1u) << unknown.err;
    }
#ifdef KTP_BINARY
    // Without a display the window cannot open: one line, not Qt's abort.
    const test::ProgramResult noDisplay = RunBare(KTP_BINARY, {});
    EXPECT_EQ(noDisplay.exitCode, 1) << noDisplay.err;
    EXPECT_EQ(LineCount(noDisplay.err), 1u) << noDisplay.err;
#endif
}

TEST(ProgramConventionsTest, EqualsSignJoinsAnOptionToItsValue) {
    test::TempDir temp;
    const std::string root = (temp.path() / "root").string();
    const std::string driverKey = "HKLM\\SOFTWARE\\NRX\\Supplicant";
    // ktp-reg: its own --root either way; reg.exe's switches after the verb as before.
    const test::ProgramResult spaced =
        test::RunProgram({KTP_REG_BINARY, "--root", root, "query", driverKey, "/v", "Driver"});
    const test::ProgramResult joined =
        test::RunProgram({KTP_REG_BINARY, "--root=" + root, "query", driverKey, "/v", "Driver"});
    EXPECT_EQ(spaced.exitCode, 0) << spaced.err;
    EXPECT_NE(spaced.out.find("NRXQB7TX"), std::string::npos) << spaced.out;
    EXPECT_EQ(joined.out, spaced.out);

    // ktp-card run and its client verbs.
    test::CardProcess card(KTP_CARD_BINARY, root, {"--card-type=3", "--driver-version=0x0201"});
    ASSERT_TRUE(card.started());
    ASSERT_TRUE(card.WaitServing()) << "ktp-card did not come up";
    const test::ProgramResult status =
        test::RunProgram({KTP_CARD_BINARY, "status", "--root=" + root});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_NE(status.out.find("\"card_type\": 3"), std::string::npos) << status.out;

    // ktp-diag's --root, and an option of one of its verbs.
    const test::ProgramResult diag =
        test::RunProgram({KTP_DIAG_BINARY, "--root=" + root, "status"});
    EXPECT_EQ(diag.exitCode, 0) << diag.err;
    EXPECT_NE(diag.out.find("\"CardState\": 1,"), std::string::npos) << diag.out;
    EXPECT_NE(diag.out.find("\"DriverVersion\": 513"), std::string::npos) << diag.out;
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
}

}  // namespace
}  // namespace ktp
