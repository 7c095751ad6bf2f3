// Opens a registry as a program of the same user in another session would: its "Local\"
// objects are another session's namespace, its "Global\" ones the machine's. The session is
// stood for by giving this process a session id of its own (2) and that session's object
// directory, before anything here names an object (the system looks the directory up once).
//
// usage: other_session_open KEY   (the key below HKEY_CURRENT_USER that stands for
// HKEY_LOCAL_MACHINE); exits 0 once it is open, 1 with the reason on stderr.
#include <cstdio>
#include <string>

#include "platform/registry/windows/win32_registry.h"

#include "platform/windows_api.h"

// After <windows.h>.
#include <winternl.h>

extern "C" NTSTATUS NTAPI NtCreateDirectoryObject(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
extern "C" NTSTATUS NTAPI NtCreateSymbolicLinkObject(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                                     PUNICODE_STRING);

namespace {

constexpr ACCESS_MASK kAllAccess = STANDARD_RIGHTS_REQUIRED | 0xF;

// A directory (no target) or a symbolic link of the object namespace; kept for the process's
// life, as the namespace keeps it no longer than its last handle.
bool Make(const wchar_t* path, const wchar_t* target) {
    UNICODE_STRING name;
    ::RtlInitUnicodeString(&name, path);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_OPENIF, nullptr, nullptr);
    HANDLE handle = nullptr;
    NTSTATUS status = 0;
    if (target == nullptr) {
        status = ::NtCreateDirectoryObject(&handle, kAllAccess, &attributes);
    } else {
        UNICODE_STRING to;
        ::RtlInitUnicodeString(&to, target);
        status = ::NtCreateSymbolicLinkObject(&handle, kAllAccess, &attributes, &to);
    }
    if (status < 0) std::fwprintf(stderr, L"cannot make %ls: %lx\n", path, status);
    return status >= 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: other_session_open KEY\n", stderr);
        return 2;
    }
    if (!Make(L"\\Sessions\\2", nullptr) || !Make(L"\\Sessions\\2\\BaseNamedObjects", nullptr) ||
        !Make(L"\\Sessions\\2\\BaseNamedObjects\\Local", L"\\Sessions\\2\\BaseNamedObjects") ||
        !Make(L"\\Sessions\\2\\BaseNamedObjects\\Global", L"\\BaseNamedObjects")) {
        return 2;
    }
    ::NtCurrentTeb()->ProcessEnvironmentBlock->SessionId = 2;
    std::string error;
    const std::wstring key = argv[1];
    if (!ktp::Win32Registry::Open(std::u16string(key.begin(), key.end()), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
