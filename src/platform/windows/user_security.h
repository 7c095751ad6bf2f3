#pragma once
// The user a process runs as, and security descriptors that let that user alone in: the
// device pipes, the device root and the registry's batch lock are each one user's own.
#include <memory>
#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace ktp {

// A SID's bytes.
using UserSid = std::vector<uint8_t>;

// The user this process runs as (its token's), or the reason it cannot be had.
bool CurrentUser(UserSid* sid, std::string* error);
// The user the process with this id runs as; false with the system's error code when the
// process or its token cannot be opened (another user's process, as a rule).
bool ProcessUser(::DWORD pid, UserSid* sid, ::DWORD* code);
// The bytes of a SID that the system handed out.
UserSid SidBytes(const void* sid);
// "S-1-5-21-...".
std::string SidText(const UserSid& sid);
bool SameSid(const UserSid& a, const void* b);

// A security descriptor owned by the current user whose protected DACL (nothing inherited
// from the parent) grants that user `rights` and nobody else anything; with `inheritable`,
// what is made inside a directory given it inherits the same.
class UserOnlySecurity {
  public:
    static std::unique_ptr<UserOnlySecurity> Make(::DWORD rights, bool inheritable,
                                                  std::string* error);
    ~UserOnlySecurity() { ::LocalFree(descriptor_); }
    UserOnlySecurity(const UserOnlySecurity&) = delete;
    UserOnlySecurity& operator=(const UserOnlySecurity&) = delete;

    ::SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
    ::PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }

  private:
    explicit UserOnlySecurity(::PSECURITY_DESCRIPTOR descriptor);

    ::PSECURITY_DESCRIPTOR descriptor_;
    ::SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace ktp
