#pragma once
// Windows: what an object's security descriptor, read back from the system, says about who
// may open it, against the rule "the current user alone, nothing inherited".
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/user_security.h"

// After <windows.h>.
#include <aclapi.h>

namespace ktp::test {

// Empty when the descriptor's owner is the current user and its DACL is protected and holds
// one ACE, granting that user `rights`; else what differs.
inline std::string NotUserOnly(::PSECURITY_DESCRIPTOR descriptor, ::DWORD rights) {
    UserSid me;
    std::string error;
    if (!CurrentUser(&me, &error)) return error;
    ::SECURITY_DESCRIPTOR_CONTROL control = 0;
    ::DWORD revision = 0;
    ::PSID owner = nullptr;
    ::BOOL defaulted = FALSE, present = FALSE;
    ::PACL dacl = nullptr;
    if (!::GetSecurityDescriptorControl(descriptor, &control, &revision) ||
        !::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
        return "the descriptor cannot be read";
    }
    if (!SameSid(me, owner)) return "the owner is not the current user";
    if (!present || dacl == nullptr) return "no DACL: everyone may open it";
    if ((control & SE_DACL_PROTECTED) == 0) return "the DACL is not protected from inheritance";
    if (dacl->AceCount != 1) return std::to_string(dacl->AceCount) + " ACEs, not one";
    void* ace = nullptr;
    if (!::GetAce(dacl, 0, &ace)) return "the ACE cannot be read";
    const auto* allowed = static_cast<const ::ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) return "the ACE does not allow";
    if (!SameSid(me, &allowed->SidStart)) return "the ACE is for another trustee";
    if (allowed->Mask != rights) return "the ACE grants " + std::to_string(allowed->Mask);
    return {};
}

}  // namespace ktp::test
