#pragma once
// Starting the build's programs from a test that runs under Wine: their paths, their command
// lines, and a started program whose output goes to a file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"

#include "platform/windows_api.h"

namespace ktp::test {

// A build path as this process can start it: a cross build names its programs by their Unix
// paths, which Wine reaches through drive Z:.
inline std::wstring ProgramPath(const char* path) {
    std::string text = path;
    if (!text.empty() && text[0] == '/') text = "Z:" + text;
    return std::wstring(text.begin(), text.end());
}

// The arguments are UTF-8, as the tests spell them.
inline std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& args) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& arg : args) {
        const std::u16string wide = FromUtf8(arg);
        line += L" \"" + std::wstring(wide.begin(), wide.end()) + L"\"";
    }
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

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace ktp::test
