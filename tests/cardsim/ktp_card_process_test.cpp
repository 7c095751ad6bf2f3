// ktp-card as a real process: run, control verbs, SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs ktp-card to completion and collects its output.
Result RunCard(const std::vector<std::string>& args) {
    ktp::test::TempDir capture;
    const std::string outFile = (capture.path() / "out").string();
    const std::string errFile = (capture.path() / "err").string();
    std::string command = KTP_CARD_BINARY;
    for (const auto& arg : args) command += " '" + arg + "'";
    command += " >" + outFile + " 2>" + errFile;
    Result result;
    const int status = std::system(command.c_str());
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [](const std::string& file) {
        std::string text;
        if (FILE* f = std::fopen(file.c_str(), "r")) {
            char chunk[512];
            size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, n);
            std::fclose(f);
        }
        return text;
    };
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    return result;
}

// Kills the child if a failed assertion leaves the test early.
struct ChildGuard {
    pid_t pid = 0;
    ~ChildGuard() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(KtpCardProcessTest, RunServesUntilSigtermThenRemovesItsSockets) {
    ktp::test::TempDir root;
    const std::filesystem::path journal = root.path() / "journal";
    const std::string rootArg = root.path().string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, journal.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {KTP_CARD_BINARY, "run", "--root", rootArg, "--card-type", "3"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, KTP_CARD_BINARY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ChildGuard guard{pid};

    const auto ssi1 = root.path() / "dev" / "SSI1";
    const auto ctl = root.path() / "dev" / "card.ctl";
    for (int i = 0; i < 100 && !std::filesystem::exists(ssi1); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(std::filesystem::exists(ssi1)) << "ktp-card did not come up";
    EXPECT_TRUE(std::filesystem::exists(root.path() / "registry.db")) << "root seeded";

    const Result status = RunCard({"status", "--root", rootArg});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_NE(status.out.find("\"card_state\": 1"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("\"card_type\": 3"), std::string::npos) << status.out;

    std::string firstLine;
    if (FILE* f = std::fopen(journal.c_str(), "r")) {
        char line[1024] = {};
        if (std::fgets(line, sizeof(line), f) != nullptr) firstLine = line;
        std::fclose(f);
    }
    // Each line is flushed as it is written, so a reader sees it while the simulator runs.
    EXPECT_EQ(firstLine.rfind("{\"event\": \"driver-start\", \"card_state\": 1", 0), 0u)
        << firstLine;

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int waitStatus = 0;
    ASSERT_EQ(waitpid(pid, &waitStatus, 0), pid);
    guard.pid = 0;
    EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) << waitStatus;
    EXPECT_FALSE(std::filesystem::exists(ssi1));
    EXPECT_FALSE(std::filesystem::exists(ctl));

    const Result gone = RunCard({"power-cycle", "--root", rootArg});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err.rfind("ktp-card: no card simulator answers", 0), 0u) << gone.err;
    EXPECT_EQ(std::count(gone.err.begin(), gone.err.end(), '\n'), 1) << "one line";
}

TEST(KtpCardProcessTest, BadCommandLinesFailWithOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"explode"},
        {"run", "--card-type", "three"},
        {"run", "--driver-version"},
        {"status", "--card-type", "1"},
        {"eject", "--ejected"},
    };
    for (const auto& args : cases) {
        const Result result = RunCard(args);
        EXPECT_EQ(result.exitCode, 1) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    const Result help = RunCard({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("power-cycle"), std::string::npos);
}

}  // namespace
