/*
 * Describes the process at the other end of a client's pipe and decides whether it runs as the
 * calling user. OpenPipeAsClient opens the pipe at identification level, so the server can learn
 * the client's identity but cannot act with it. IdentifyPipeServer then gets the server's process
 * id from the pipe, names that process by id and executable, looks up its user and compares it
 * with `me`. A failing step ends `who` with the system's error text and leaves `trusted` false.
 */
#include "platform/device/windows/pipe_server_check.h"

#include <filesystem>

#include "platform/system_error_text.h"

namespace ktp {
namespace {

std::string ErrorText(::DWORD code) {
    return SystemErrorText(static_cast<LONG>(code));
}

// "process 1234 (ktp-card.exe)", or without the name when it cannot be had.
std::string ProcessText(::ULONG pid) {
    std::string text = "process " + std::to_string(pid);
    const ::HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return text;
    wchar_t path[MAX_PATH] = {};
    ::DWORD size = MAX_PATH;
    if (::QueryFullProcessImageNameW(process, 0, path, &size)) {
        // `size` now holds the characters written, without the terminator, so the wstring holds
        // exactly the path; only its file name is shown.
        text += " (" + std::filesystem::path(std::wstring(path, size)).filename().string() + ")";
    }
    ::CloseHandle(process);
    return text;
}

}  // namespace

::HANDLE OpenPipeAsClient(const std::wstring& name) {
    return ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                         nullptr);
}

PipeServer IdentifyPipeServer(::HANDLE pipe, const UserSid& me) {
    PipeServer server;
    ::ULONG pid = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &pid)) {
        server.who = "a process that cannot be told (" + ErrorText(::GetLastError()) + ")";
        return server;
    }
    server.who = ProcessText(pid);
    UserSid user;
    ::DWORD code = ERROR_SUCCESS;
    if (!ProcessUser(pid, &user, &code)) {
        server.who += ", whose user cannot be told (" + ErrorText(code) + ")";
        return server;
    }
    // `trusted` is set only here, so it stays false on every early return above.
    server.trusted = SameSid(me, user.data());
    if (!server.trusted) {
        server.who += ", which runs as " + SidText(user) + ", not as you (" + SidText(me) + ")";
    }
    return server;
}

}  // namespace ktp
