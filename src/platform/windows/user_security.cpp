/*
 * Reads the user SID out of a process's access token and builds security descriptors that grant
 * that user alone. CurrentUser and ProcessUser both go through TokenUser: the first passes the
 * current process's pseudo-handle, and the second first opens the process with limited query
 * rights. UserOnlySecurity::Make takes the current SID, writes it as text into an SDDL string and
 * has the system turn that into a descriptor, which the object then owns.
 */
#include "platform/windows/user_security.h"

#include "platform/system_error_text.h"

// After <windows.h>.
#include <sddl.h>

namespace ktp {
namespace {

bool TokenUser(::HANDLE process, UserSid* sid, ::DWORD* code) {
    ::HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        *code = ::GetLastError();
        return false;
    }
    ::DWORD size = 0;
    ::GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
    // The first GetTokenInformation call only learns the size needed. A size still 0 means that
    // call failed outright, so the second call is skipped.
    std::vector<uint8_t> info(size);
    const bool ok =
        size != 0 && ::GetTokenInformation(token, ::TokenUser, info.data(), size, &size) != 0;
    *code = ok ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(token);
    // info is this function's own buffer, so the SID inside it stays readable after the token is
    // closed; SidBytes copies it out.
    if (!ok) return false;
    *sid = SidBytes(reinterpret_cast<const ::TOKEN_USER*>(info.data())->User.Sid);
    return true;
}

std::wstring WideSidText(const UserSid& sid) {
    wchar_t* text = nullptr;
    if (sid.empty() || !::ConvertSidToStringSidW(const_cast<uint8_t*>(sid.data()), &text)) {
        return L"an unknown user";
    }
    // ConvertSidToStringSidW allocates the text with LocalAlloc, hence the LocalFree once the text
    // is copied.
    std::wstring result(text);
    ::LocalFree(text);
    return result;
}

}  // namespace

bool CurrentUser(UserSid* sid, std::string* error) {
    ::DWORD code = ERROR_SUCCESS;
    if (TokenUser(::GetCurrentProcess(), sid, &code)) return true;
    *error =
        "cannot tell which user this program runs as: " + SystemErrorText(static_cast<LONG>(code));
    return false;
}

bool ProcessUser(::DWORD pid, UserSid* sid, ::DWORD* code) {
    const ::HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        *code = ::GetLastError();
        return false;
    }
    const bool ok = TokenUser(process, sid, code);
    ::CloseHandle(process);
    return ok;
}

UserSid SidBytes(const void* sid) {
    const auto* bytes = static_cast<const uint8_t*>(sid);
    return UserSid(bytes, bytes + ::GetLengthSid(const_cast<void*>(sid)));
}

std::string SidText(const UserSid& sid) {
    const std::wstring text = WideSidText(sid);
    return std::string(text.begin(), text.end());  // a SID's text is ASCII
}

bool SameSid(const UserSid& a, const void* b) {
    return !a.empty() && b != nullptr && ::IsValidSid(const_cast<void*>(b)) &&
           ::EqualSid(const_cast<uint8_t*>(a.data()), const_cast<void*>(b));
}

UserOnlySecurity::UserOnlySecurity(::PSECURITY_DESCRIPTOR descriptor) : descriptor_(descriptor) {
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    // Handles created with these attributes are not inherited by child processes.
    attributes_.bInheritHandle = FALSE;
}

std::unique_ptr<UserOnlySecurity> UserOnlySecurity::Make(::DWORD rights, bool inheritable,
                                                         std::string* error) {
    UserSid user;
    if (!CurrentUser(&user, error)) return nullptr;
    const std::wstring sid = WideSidText(user);
    // Sixteen wide characters hold "0x", up to eight hex digits and the terminator.
    wchar_t mask[16];
    ::swprintf(mask, sizeof mask / sizeof mask[0], L"0x%lx", static_cast<unsigned long>(rights));
    // O: the owner; D:P a protected DACL; OICI: inherited by files and folders made inside.
    const std::wstring sddl =
        L"O:" + sid + L"D:P(A;" + (inheritable ? L"OICI" : L"") + L";" + mask + L";;;" + sid + L")";
    ::PSECURITY_DESCRIPTOR descriptor = nullptr;
    // With rights 0x1F01FF and inheritable set, the text is O:<sid>D:P(A;OICI;0x1f01ff;;;<sid>):
    // the user is the owner, and the single allow entry is for the user.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        *error = "cannot make a security descriptor for the user alone: " +
                 SystemErrorText(static_cast<LONG>(::GetLastError()));
        return nullptr;
    }
    return std::unique_ptr<UserOnlySecurity>(new UserOnlySecurity(descriptor));
}

}  // namespace ktp
