#include "platform/device_root/windows/root_access.h"

namespace ktp {
namespace {

// What lets a trustee change a folder or what it holds.
constexpr ::DWORD kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                  FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                  WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool MayChangeAnything(::PSID sid) {
    return ::IsWellKnownSid(sid, ::WinLocalSystemSid) ||
           ::IsWellKnownSid(sid, ::WinBuiltinAdministratorsSid);
}

// The first trustee other than `me` (and those above) that the DACL lets change the folder;
// null when there is none.
::PSID OtherWriter(::PACL dacl, const UserSid& me) {
    for (::DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        const auto* allowed = static_cast<const ::ACCESS_ALLOWED_ACE*>(ace);
        // Deny entries only take away; inherit-only ones are for what is made inside.
        if ((allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE &&
             allowed->Header.AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) ||
            (allowed->Header.AceFlags & INHERIT_ONLY_ACE) != 0 ||
            (allowed->Mask & kChangeRights) == 0) {
            continue;
        }
        ::PSID sid = const_cast<::DWORD*>(&allowed->SidStart);
        if (!SameSid(me, sid) && !MayChangeAnything(sid)) return sid;
    }
    return nullptr;
}

}  // namespace

std::string RootNotPrivate(const std::filesystem::path& root, ::PSID owner, ::PACL dacl,
                           const UserSid& me) {
    const std::string name = "device root " + root.string();
    const std::string fix = "; make it private: icacls \"" + root.string() +
                            "\" /inheritance:r /grant:r \"%USERNAME%:(OI)(CI)F\"";
    if (owner == nullptr || !SameSid(me, owner)) {
        return name + " belongs to another user (" +
               (owner != nullptr ? SidText(SidBytes(owner)) : std::string("no owner")) +
               "); use a device root of your own (--root or KTP_ROOT)";
    }
    if (dacl == nullptr) return name + " has no access list, so anyone may change it" + fix;
    if (const ::PSID writer = OtherWriter(dacl, me); writer != nullptr) {
        return name + " can be changed by other users (" + SidText(SidBytes(writer)) +
               " may write in it)" + fix;
    }
    return {};
}

}  // namespace ktp
