// ktp-reg end to end: the real binary on a temporary device root.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

// Builds the argument vector execv needs: the binary first, then pointers into the strings of
// `args`, then the terminating null. The pointers stay valid only while `args` lives and is
// unchanged.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KTP_REG_BINARY));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Runs ktp-reg with no terminal and KTP_ROOT set as given (unset when empty).
test::ProgramResult RunTool(const std::vector<std::string>& args, const std::string& ktpRoot = "") {
    std::vector<std::string> argv = {KTP_REG_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // With a root given, the variable is passed to the child. Without one, the command is prefixed
    // with `env -u KTP_ROOT`, so a KTP_ROOT in the test's own environment cannot reach the tool.
    if (!ktpRoot.empty()) return test::RunProgram(argv, {"KTP_ROOT=" + ktpRoot});
    argv.insert(argv.begin(), {"env", "-u", "KTP_ROOT"});
    return test::RunProgram(argv);
}

// Runs ktp-reg on a terminal, answering its question with `answer`.
test::ProgramResult RunOnTerminal(const std::vector<std::string>& args, const std::string& answer) {
    std::vector<char*> argv = Argv(args);
    int master = -1;
    // forkpty makes the child's standard streams and controlling terminal a new pseudo-terminal,
    // so ktp-reg sees a terminal and asks. The parent talks to it through `master`.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return {-1, "", "forkpty failed"};
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit leaves the forked copy of the test process without
        // running its exit handlers, and 127 is the usual code for a program that could not be
        // run.
        _exit(127);
    }
    // Everything the child writes, standard output and error alike, arrives through the terminal,
    // so it all lands in r.out and r.err stays empty.
    test::ProgramResult r;
    bool answered = false;
    // The 20 s bound keeps a program that never asks, or never ends, from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{master, POLLIN, 0};
        // Each poll waits at most 1 s, so the deadline is checked again even while the program is
        // silent. Time-outs and poll errors both just loop.
        if (poll(&fd, 1, 1000) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof(buffer));
        if (n <= 0) break;  // the program ended and closed the terminal
        r.out.append(buffer, static_cast<size_t>(n));
        // The prompt is searched for in everything read so far, so it is found even when it
        // arrives split across reads. It is answered only once, and later output is still
        // collected.
        if (!answered && r.out.find("(Yes/No)?") != std::string::npos) {
            const std::string line = answer + "\n";
            if (write(master, line.data(), line.size()) < 0) break;
            answered = true;
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, rather than by exiting, is reported as -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Reads the file's bytes unchanged. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // Creates or truncates the file and writes the text byte for byte. A failure to write is not
    // reported.
    std::ofstream(path, std::ios::binary) << text;
}

// A registry file in version 5 format with CRLF line ends. Key Q has one value of each type, a
// default value and a dword given only two bytes. Below it are two sub-keys whose names differ in
// case.
const char* const kFixture =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Q]\r\n"
    "\"Text\"=\"hello world\"\r\n"
    "@=\"dflt\"\r\n"
    "\"Expand\"=hex(2):25,00,58,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
    "\"Dword\"=dword:0000ea60\r\n"
    "\"Qword\"=hex(b):00,00,00,00,01,00,00,00\r\n"
    "\"Bin\"=hex:de,ad,be,ef\r\n"
    "\"None\"=hex(0):\r\n"
    "\"Short\"=hex(4):01,02\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Q\\Sub1]\r\n"
    "\"Inner\"=dword:00000001\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Q\\sub2]\r\n";

// How query prints Q's values: four spaces before each field, in the fixture's order, the default
// as (Default). The dword too short for a number is shown by its raw bytes.
const std::string kValuesQ =
    "    Text    REG_SZ    hello world\n"
    "    (Default)    REG_SZ    dflt\n"
    "    Expand    REG_EXPAND_SZ    %X%\n"
    "    Multi    REG_MULTI_SZ    a\\0bc\n"
    "    Dword    REG_DWORD    0xea60\n"
    "    Qword    REG_QWORD    0x100000000\n"
    "    Bin    REG_BINARY    DEADBEEF\n"
    "    None    REG_NONE    \n"
    "    Short    REG_DWORD    0102\n";

// Query without /s: a blank line, the key, its values and a blank line, then each sub-key's full
// name on its own line with none of its values.
const std::string kQueryQ = "\nHKEY_LOCAL_MACHINE\\Q\n" + kValuesQ +
                            "\n"
                            "HKEY_LOCAL_MACHINE\\Q\\Sub1\n"
                            "HKEY_LOCAL_MACHINE\\Q\\sub2\n";

class KtpReg : public ::testing::Test {
  protected:
    // Each test gets a fresh temporary directory, and SetUp imports the fixture into it, so every
    // test starts from the same registry.
    void SetUp() override {
        WriteFile(dir_.path() / "fixture.reg", kFixture);
        const test::ProgramResult r =
            RunTool({"--root", root_, "import", (dir_.path() / "fixture.reg").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.out, "The operation completed successfully.\n");
    }
    // ktp-reg on the fixture's root.
    test::ProgramResult On(std::vector<std::string> args) {
        // An explicit --root is always given, and RunTool unsets KTP_ROOT, so only this root is
        // used.
        args.insert(args.begin(), {"--root", root_});
        return RunTool(args);
    }

    test::TempDir dir_;
    // Initialised from dir_, so dir_ must stay declared before root_: members are constructed in
    // declaration order.
    std::string root_ = (dir_.path() / "root").string();
};

TEST_F(KtpReg, QueryPrintsAsRegExeDoes) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The cases cover command and key names matched without regard to case, and a trailing
    // backslash. The header prints the key as typed (SUB1), while values print under their stored
    // names ("dword" finds Dword). /s lists each sub-key with its values, and /v with /s ends with
    // the match count.
    const Case cases[] = {
        {{"query", "HKLM\\Q"}, kQueryQ},
        {{"QUERY", "hkey_local_machine\\Q\\"}, kQueryQ},
        {{"query", "HKLM\\Q\\SUB1"},
         "\nHKEY_LOCAL_MACHINE\\Q\\SUB1\n    Inner    REG_DWORD    0x1\n\n"},
        {{"query", "HKLM\\Q\\sub2"}, "\nHKEY_LOCAL_MACHINE\\Q\\sub2\n"},
        {{"query", "HKLM\\Q", "/v", "dword"},
         "\nHKEY_LOCAL_MACHINE\\Q\n    Dword    REG_DWORD    0xea60\n\n"},
        {{"query", "HKLM\\Q", "-VE"},
         "\nHKEY_LOCAL_MACHINE\\Q\n    (Default)    REG_SZ    dflt\n\n"},
        {{"query", "HKLM\\Q", "/s"},
         "\nHKEY_LOCAL_MACHINE\\Q\n" + kValuesQ +
             "\n"
             "HKEY_LOCAL_MACHINE\\Q\\Sub1\n    Inner    REG_DWORD    0x1\n\n"
             "HKEY_LOCAL_MACHINE\\Q\\sub2\n\n"},
        {{"query", "HKLM\\Q", "/v", "Inner", "/s"},
         "\nHKEY_LOCAL_MACHINE\\Q\\Sub1\n    Inner    REG_DWORD    0x1\n\n"
         "End of search: 1 match(es) found.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const test::ProgramResult r = On(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(KtpReg, AddStoresEachTypeAndDeleteRemoves) {
    struct Case {
        std::vector<std::string> add;  // after "add HKLM\New\Key"
        std::string line;              // as query shows the value
    };
    // Decimal and hex input both print as lowercase hex (10 becomes 0xa). Binary input prints in
    // uppercase. /s sets the separator a multi-string is split on.
    const Case cases[] = {
        {{"/v", "Sz", "/d", "a b"}, "    Sz    REG_SZ    a b\n"},
        {{"/v", "Exp", "/t", "REG_EXPAND_SZ", "/d", "%PATH%"},
         "    Exp    REG_EXPAND_SZ    %PATH%\n"},
        {{"/v", "Multi", "/t", "REG_MULTI_SZ", "/d", "x\\0y"},
         "    Multi    REG_MULTI_SZ    x\\0y\n"},
        {{"/v", "Sep", "/t", "reg_multi_sz", "/s", ",", "/d", "p,q,r"},
         "    Sep    REG_MULTI_SZ    p\\0q\\0r\n"},
        {{"/v", "Dec", "/t", "REG_DWORD", "/d", "10"}, "    Dec    REG_DWORD    0xa\n"},
        {{"/v", "Max", "/t", "REG_DWORD", "/d", "0xFFFFFFFF"},
         "    Max    REG_DWORD    0xffffffff\n"},
        {{"/v", "Q", "/t", "REG_QWORD", "/d", "0x123456789"},
         "    Q    REG_QWORD    0x123456789\n"},
        {{"/v", "Bin", "/t", "REG_BINARY", "/d", "0aFF"}, "    Bin    REG_BINARY    0AFF\n"},
        {{"/v", "Nothing", "/t", "REG_NONE"}, "    Nothing    REG_NONE    \n"},
        {{"/ve", "/d", "dflt"}, "    (Default)    REG_SZ    dflt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.add));
        std::vector<std::string> args = {"add", "HKLM\\New\\Key"};
        args.insert(args.end(), c.add.begin(), c.add.end());
        test::ProgramResult r = On(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "The operation completed successfully.\n");
        // Each case starts with either /ve or /v and its name, so the value to query back is found
        // from the first one or two words.
        const std::vector<std::string> which = c.add[0] == "/ve"
                                                   ? std::vector<std::string>{"/ve"}
                                                   : std::vector<std::string>{"/v", c.add[1]};
        std::vector<std::string> query = {"query", "HKLM\\New\\Key"};
        query.insert(query.end(), which.begin(), which.end());
        r = On(query);
        EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\New\\Key\n" + c.line + "\n");
    }
    // /f overwrites an existing value without asking.
    EXPECT_EQ(
        On({"add", "HKLM\\New\\Key", "/v", "Dec", "/t", "REG_SZ", "/d", "now text", "/f"}).exitCode,
        0);
    EXPECT_EQ(On({"query", "HKLM\\New\\Key", "/v", "Dec"}).out,
              "\nHKEY_LOCAL_MACHINE\\New\\Key\n    Dec    REG_SZ    now text\n\n");

    EXPECT_EQ(On({"delete", "HKLM\\New\\Key", "/v", "Sz", "/f"}).exitCode, 0);
    // Querying a value that is gone exits 1.
    EXPECT_EQ(On({"query", "HKLM\\New\\Key", "/v", "Sz"}).exitCode, 1);
    // /va removes every value but keeps the key, so the query prints only its header.
    EXPECT_EQ(On({"delete", "HKLM\\New\\Key", "/va", "/f"}).exitCode, 0);
    EXPECT_EQ(On({"query", "HKLM\\New\\Key"}).out, "\nHKEY_LOCAL_MACHINE\\New\\Key\n");
    // Deleting a parent key removes its sub-keys with it.
    EXPECT_EQ(On({"delete", "HKLM\\New", "/f"}).exitCode, 0);
    EXPECT_EQ(On({"query", "HKLM\\New\\Key"}).exitCode, 1);
    // A key alone.
    EXPECT_EQ(On({"add", "HKLM\\Made\\Deep"}).exitCode, 0);
    EXPECT_EQ(On({"query", "HKLM\\Made"}).out,
              "\nHKEY_LOCAL_MACHINE\\Made\nHKEY_LOCAL_MACHINE\\Made\\Deep\n");
}

TEST_F(KtpReg, BadInputExitsOneWithOneLineAndChangesNothing) {
    WriteFile(dir_.path() / "bad.reg",
              "REGEDIT4\n[HKLM\\Q]\n\"Text\"=\"changed\"\n\"x\"=dword:zz\n");
    const std::string existing = (dir_.path() / "existing.reg").string();
    WriteFile(existing, "keep");
    // With no terminal, cases that need a confirmation (no /f or /y) fail instead of asking. Every
    // case must exit 1, print nothing on standard output and print a single error line starting
    // with "ktp-reg: ".
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frob"},
        {"query"},
        {"query", "HKCU\\Software"},
        {"query", "HKLM\\Missing"},
        {"query", "HKLM\\Q", "/v", "Nope"},
        {"query", "HKLM\\Q", "/x"},
        {"query", "HKLM\\Q", "extra"},
        {"query", "HKLM\\Q", "/v"},
        {"query", "HKLM\\Q", "/v", "Text", "/ve"},
        {"add", "HKLM\\Q", "/v", "N", "/t", "REG_FOO", "/d", "1"},
        {"add", "HKLM\\Q", "/v", "N", "/t", "REG_DWORD", "/d", "-1"},
        {"add", "HKLM\\Q", "/v", "N", "/t", "REG_DWORD", "/d", "0x100000000"},
        {"add", "HKLM\\Q", "/v", "N", "/t", "REG_DWORD", "/d", "12abc"},
        {"add", "HKLM\\Q", "/v", "N", "/t", "REG_DWORD"},
        {"add", "HKLM\\Q", "/v", "N", "/t", "REG_BINARY", "/d", "abc"},
        {"add", "HKLM\\Q", "/v", "N", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"},
        {"add", "HKLM\\Q", "/v", "Text", "/d", "overwritten"},  // exists, no /f, no terminal
        {"add", "HKLM\\Q", "/t", "REG_SZ"},
        {"delete", "HKLM\\Q"},  // no /f, no terminal
        {"delete", "HKLM\\Q", "/v", "Text"},
        {"delete", "HKLM\\Q", "/va"},
        {"delete", "HKLM\\Q", "/v", "Nope", "/f"},
        {"delete", "HKLM\\Missing", "/f"},
        {"delete", "HKLM", "/f"},
        {"import", (dir_.path() / "none.reg").string()},
        {"import", (dir_.path() / "bad.reg").string()},
        {"export", "HKLM\\Missing", (dir_.path() / "out.reg").string()},
        {"export", "HKLM\\Q", existing},  // exists, no /y, no terminal
        {"export", "HKLM\\Q"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const test::ProgramResult r = On(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("ktp-reg: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // --root with no path after it. Only the exit code is checked.
    EXPECT_EQ(RunTool({"--root"}).exitCode, 1);
    // After all the failures the registry still equals the fixture.
    EXPECT_EQ(On({"query", "HKLM\\Q"}).out, kQueryQ);
    EXPECT_EQ(ReadFile(existing), "keep");
    // Export of a missing key creates no file.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out.reg"));
    // The failed import names the file and the line.
    const test::ProgramResult r = On({"import", (dir_.path() / "bad.reg").string()});
    EXPECT_NE(r.err.find("bad.reg: line 4: "), std::string::npos) << r.err;
}

// The registry holds keys 512 levels deep: a tree that deep imports and deletes whole; one
// level more (or a key name past 255 characters) is refused with the bound named, and nothing
// of the file is applied.
TEST_F(KtpReg, KeysDeeperThanTheRegistryHoldsAreRefusedByName) {
    // chain(n) is a path n levels below HKEY_LOCAL_MACHINE: Q is level 1, then k1 to k(n-1). For
    // example, chain(3) is HKEY_LOCAL_MACHINE\Q\k1\k2.
    const auto chain = [](int levels) {
        std::string path = "HKEY_LOCAL_MACHINE\\Q";
        for (int i = 1; i < levels; ++i) path += "\\k" + std::to_string(i);
        return path;
    };
    const std::string deepest = (dir_.path() / "deepest.reg").string();
    WriteFile(deepest, "Windows Registry Editor Version 5.00\r\n\r\n[" + chain(512) +
                           "]\r\n\"Leaf\"=dword:00000001\r\n");
    EXPECT_EQ(On({"import", deepest}).exitCode, 0);
    // Deleting k1 removes all 510 levels below it in one call, leaving Q as in the fixture.
    const test::ProgramResult deleted = On({"delete", "HKLM\\Q\\k1", "/f"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(On({"query", "HKLM\\Q"}).out, kQueryQ);

    const std::string deeper = (dir_.path() / "deeper.reg").string();
    WriteFile(deeper, "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\Q\\New]\r\n\r\n[" +
                          chain(513) + "]\r\n");
    const std::string bound = "the registry holds keys at most 512 levels deep\n";
    const test::ProgramResult imported = On({"import", deeper});
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_EQ(imported.err, "ktp-reg: " + deeper +
                                ": line 5: the key is 513 levels below HKEY_LOCAL_MACHINE; " +
                                bound);
    const test::ProgramResult added = On({"add", chain(513), "/f"});
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_EQ(
        added.err,
        "ktp-reg: cannot create the key: the key is 513 levels below HKEY_LOCAL_MACHINE; " + bound);
    // A 256-character name one level below Q is refused, even though the depth is well within the
    // bound.
    const test::ProgramResult named = On({"add", "HKLM\\Q\\" + std::string(256, 'n'), "/f"});
    EXPECT_EQ(named.err,
              "ktp-reg: cannot create the key: a key name in the path is 256 characters long; the "
              "registry holds key names of at most 255\n");
    EXPECT_EQ(On({"query", "HKLM\\Q"}).out, kQueryQ);
}

TEST_F(KtpReg, ExportThenImportRestoresTheKey) {
    const std::string file = (dir_.path() / "q.reg").string();
    // The key is given in lowercase. The first two bytes of the export are checked before anything
    // is deleted.
    ASSERT_EQ(On({"export", "hklm\\q", file}).exitCode, 0);
    const std::string first = ReadFile(file);
    ASSERT_EQ(first.substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(On({"delete", "HKLM\\Q", "/f"}).exitCode, 0);
    ASSERT_EQ(On({"import", file}).exitCode, 0);
    // The same values and sub-keys, the values now set in the file's order (by name).
    auto sortedLines = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // Lines are compared sorted because import sets values in the file's order, which changes the
    // order query prints them in.
    EXPECT_EQ(sortedLines(On({"query", "HKLM\\Q"}).out), sortedLines(kQueryQ));
    ASSERT_EQ(On({"export", "HKLM\\Q", file, "/y"}).exitCode, 0);
    // Exporting the restored key again, over the file with /y, must give the same bytes.
    EXPECT_EQ(ReadFile(file), first);
}

// Export replaces a regular file or makes a new one; anything else at the name (as root,
// /dev/full itself) is refused, named, and left as it is, /y or not.
TEST_F(KtpReg, ExportReplacesOnlyARegularFile) {
    const std::filesystem::path keep = dir_.path() / "keep.txt";
    // The target of the link case. If it is still "keep" at the end, the export did not write
    // through the link.
    WriteFile(keep, "keep");
    struct Case {
        const char* name;
        const char* kind;  // as the refusal names it
        // Makes the object at the path. It returns false with errno set on failure.
        std::function<bool(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"pipe", "a pipe (FIFO)", [](const auto& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"link", "a symbolic link",
         [&](const auto& p) { return symlink(keep.c_str(), p.c_str()) == 0; }},
        {"dir", "a directory", [](const auto& p) { return mkdir(p.c_str(), 0700) == 0; }},
        // Needs the right to make devices (root): the /dev/full of a technician's sudo.
        {"full", "a character device",
         [](const auto& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path target = dir_.path() / c.name;
        if (!c.make(target)) {
            // Only EPERM is taken as a missing right. Any other failure to make the object fails
            // the test.
            if (errno == EPERM) {  // no right to make devices: this case cannot be shown
                std::cout << "not shown without the right to make devices: " << c.kind << "\n";
                continue;
            }
            ADD_FAILURE() << "cannot make the " << c.kind << ": " << std::strerror(errno);
            continue;
        }
        struct stat before {};
        // lstat, not stat, so a link is examined itself rather than its target.
        ASSERT_EQ(lstat(target.c_str(), &before), 0);
        // Each kind is refused both with /y and without it.
        for (const bool overwrite : {false, true}) {
            std::vector<std::string> args = {"export", "HKLM\\Q", target.string()};
            if (overwrite) args.push_back("/y");
            const test::ProgramResult r = On(args);
            EXPECT_EQ(r.exitCode, 1) << r.out;
            EXPECT_EQ(r.err, "ktp-reg: " + target.string() + " is " + c.kind +
                                 "; export writes only to a regular file or a new name\n");
            struct stat after {};
            ASSERT_EQ(lstat(target.c_str(), &after), 0);
            // The same inode and mode show that nothing was put in the object's place.
            EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        // No temporary file is left beside the target.
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".ktp-reg-new"));
    }
    EXPECT_EQ(ReadFile(keep), "keep") << "written through the link";
    // A planted link at the name the export is written under first is not followed either.
    const std::filesystem::path fresh = dir_.path() / "fresh.reg";
    // The link is planted at the temporary name with `.ktp-reg-new` appended and points at
    // keep.txt. The export is refused, keep.txt is untouched and fresh.reg is never made.
    ASSERT_EQ(symlink(keep.c_str(), (fresh.string() + ".ktp-reg-new").c_str()), 0);
    const test::ProgramResult planted = On({"export", "HKLM\\Q", fresh.string()});
    EXPECT_EQ(planted.exitCode, 1);
    EXPECT_NE(planted.err.find("is a symbolic link"), std::string::npos) << planted.err;
    EXPECT_EQ(ReadFile(keep), "keep");
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(KtpReg, AsksOnTheTerminalWithoutF) {
    test::ProgramResult r =
        RunOnTerminal({"--root", root_, "add", "HKLM\\Q", "/v", "Text", "/d", "new"}, "n");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("Value Text exists, overwrite (Yes/No)?"), std::string::npos) << r.out;
    EXPECT_NE(On({"query", "HKLM\\Q", "/v", "Text"}).out.find("hello world"), std::string::npos);

    r = RunOnTerminal({"--root", root_, "add", "HKLM\\Q", "/v", "Text", "/d", "new"}, "yes");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(On({"query", "HKLM\\Q", "/v", "Text"}).out.find("REG_SZ    new"), std::string::npos);

    r = RunOnTerminal({"--root", root_, "delete", "HKLM\\Q\\Sub1"}, "y");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Deleting a key without /f asks on the terminal, which is shown its full name.
    EXPECT_NE(r.out.find("Permanently delete the registry key HKEY_LOCAL_MACHINE\\Q\\Sub1"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(On({"query", "HKLM\\Q\\Sub1"}).exitCode, 1);
}

TEST_F(KtpReg, RootFromOptionElseEnvironment) {
    const std::string other = (dir_.path() / "other").string();
    // The value is written to `other` through KTP_ROOT alone.
    ASSERT_EQ(RunTool({"add", "HKLM\\Where", "/v", "Root", "/d", "env"}, other).exitCode, 0);
    // --root wins over KTP_ROOT.
    EXPECT_EQ(RunTool({"--root", root_, "query", "HKLM\\Where"}, other).exitCode, 1);
    // Here the root comes from --root alone, because RunTool unsets KTP_ROOT when no root is
    // given.
    EXPECT_EQ(RunTool({"--root", other, "query", "HKLM\\Where", "/v", "Root"}).out,
              "\nHKEY_LOCAL_MACHINE\\Where\n    Root    REG_SZ    env\n\n");
    // A new root is seeded with the default device registry.
    EXPECT_EQ(
        RunTool({"query", "HKLM\\SOFTWARE\\NRX\\Supplicant", "/v", "Driver"}, other).out,
        "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\NRX\\Supplicant\n    Driver    REG_SZ    NRXQB7TX\n\n");

    const test::ProgramResult help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: ktp-reg"), std::string::npos);
}

}  // namespace
}  // namespace ktp
