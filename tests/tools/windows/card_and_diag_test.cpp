// ktp-card.exe and ktp-diag.exe on one device root, run as a technician runs them on Windows
// (under Wine here): the card serves "SSI1:" on the root's named pipe, ktp-diag reads the card
// through it and stages a test in the root's registry, a power cycle starts the staged test.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_root.h"
#include "platform/registry/registry.h"
#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "support/temp_dir.h"
// After every header of ours.
#include <windows.h>

namespace ktp {
namespace {

using namespace std::chrono_literals;

// A build path as this process can start it: a cross build names its programs by their Unix
// paths, which Wine reaches through drive Z:.
std::wstring ProgramPath(const char* path) {
    std::string text = path;
    if (!text.empty() && text[0] == '/') text = "Z:" + text;
    return std::wstring(text.begin(), text.end());
}

std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& args) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& arg : args) line += L" \"" + std::wstring(arg.begin(), arg.end()) + L"\"";
    return line;
}

// A program started with its standard output and error going to one file.
class Program {
  public:
    Program(const char* path, const std::vector<std::string>& args,
            const std::filesystem::path& output) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        file_ = ::CreateFileW(output.wstring().c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = file_;
        startup.hStdError = file_;
        std::wstring line = CommandLine(ProgramPath(path), args);
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process_)) {
            ADD_FAILURE() << "cannot start " << path << ": " << ::GetLastError();
        }
    }
    ~Program() {
        if (process_.hProcess != nullptr) {
            ::TerminateProcess(process_.hProcess, 9);
            ::WaitForSingleObject(process_.hProcess, 10'000);
            ::CloseHandle(process_.hProcess);
            ::CloseHandle(process_.hThread);
        }
        if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit code, or -1 when it does not end within the time.
    long Wait(std::chrono::milliseconds time) {
        ::DWORD code = 0;
        if (process_.hProcess == nullptr ||
            ::WaitForSingleObject(process_.hProcess, static_cast<::DWORD>(time.count())) !=
                WAIT_OBJECT_0 ||
            !::GetExitCodeProcess(process_.hProcess, &code)) {
            return -1;
        }
        return static_cast<long>(code);
    }

  private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION process_{};
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Result {
    long status;
    std::string output;
};

class CardAndDiagTest : public ::testing::Test {
  protected:
    Result Run(const char* program, std::vector<std::string> args) {
        args.insert(args.begin() + (program == std::string(KTP_DIAG_BINARY) ? 0 : 1),
                    {"--root", root_.string()});
        const auto output = dir_.path() / ("out" + std::to_string(++runs_) + ".txt");
        long status = -1;
        {
            Program run(program, args, output);
            status = run.Wait(60s);
        }
        return {status, ReadFile(output)};
    }
    // ktp-diag status, once the card answers it (until then it reads no card: state 0).
    Result StatusOnceServed() {
        // Generous: a first start under Wine can take seconds.
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        Result status = Run(KTP_DIAG_BINARY, {"status"});
        while (status.output.find("\"CardState\": 1") == std::string::npos &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(250ms);
            status = Run(KTP_DIAG_BINARY, {"status"});
        }
        return status;
    }

    test::TempDir dir_;
    const std::filesystem::path root_ = dir_.path() / "root";
    int runs_ = 0;
};

TEST_F(CardAndDiagTest, DiagReadsTheCardOverItsPipeAndStagesInTheRootsRegistry) {
    const auto journal = dir_.path() / "journal.txt";
    Program card(KTP_CARD_BINARY, {"run", "--root", root_.string()}, journal);

    const Result status = StatusOnceServed();
    ASSERT_EQ(status.status, 0) << status.output;
    EXPECT_NE(status.output.find("\"result\": 0"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("\"CardState\": 1"), std::string::npos) << status.output;

    const Result staged = Run(KTP_DIAG_BINARY, {"stage", "1", "2", "36", "3", "60"});
    ASSERT_EQ(staged.status, 0) << staged.output;
    EXPECT_NE(staged.output.find("\"result\": 5"), std::string::npos) << staged.output;
    {
        std::string error;
        const auto registry = OpenDeviceRegistry(root_, RootUse::kRead, &error);
        ASSERT_NE(registry, nullptr) << error;
        EXPECT_EQ(test::Dword(*registry, test::kGlobalConfigKey, u"FCCtest"), 1u);
        EXPECT_EQ(test::Dword(*registry, test::kGlobalConfigKey, u"TestChan"), 36u);
    }

    // The power cycle restarts the driver, which takes the staged test.
    const Result cycled = Run(KTP_CARD_BINARY, {"power-cycle"});
    ASSERT_EQ(cycled.status, 0) << cycled.output;
    EXPECT_NE(cycled.output.find("\"channel\": 36"), std::string::npos) << cycled.output;
    const Result after = Run(KTP_DIAG_BINARY, {"status"});
    EXPECT_NE(after.output.find("\"CardState\": 4"), std::string::npos) << after.output;
    EXPECT_NE(ReadFile(journal).find("\"event\": \"power-cycle\""), std::string::npos);
}

// The device is unshared on Windows as well: a second simulator on the root is refused.
TEST_F(CardAndDiagTest, ASecondCardOnTheRootIsRefused) {
    Program card(KTP_CARD_BINARY, {"run", "--root", root_.string()}, dir_.path() / "first.txt");
    const Result status = StatusOnceServed();
    ASSERT_NE(status.output.find("\"CardState\": 1"), std::string::npos) << status.output;
    const Result second = Run(KTP_CARD_BINARY, {"run"});
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.output.find("already runs"), std::string::npos) << second.output;
}

}  // namespace
}  // namespace ktp
