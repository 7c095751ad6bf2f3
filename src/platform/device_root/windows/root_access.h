#pragma once
// Who may change a device root that is there already, from its owner and DACL: the Linux
// build's check for a root of the user's own that nobody else may write in.
#include <filesystem>
#include <string>

#include "platform/windows/user_security.h"

namespace ktp {

// Empty when `me` owns the root and the DACL lets nobody else change it (the system and the
// administrators aside, who may change anything anyway, as root may on Linux); else the
// refusal, naming the root, the trustee and the fix.
std::string RootNotPrivate(const std::filesystem::path& root, ::PSID owner, ::PACL dacl,
                           const UserSid& me);

}  // namespace ktp
