// The device root on Windows: its registry is a private key seeded once from the default
// registry, the process's HKEY_LOCAL_MACHINE is sent there, and its lock refuses a second
// program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device_root/device_root.h"
#include "platform/device_root/device_root_lock.h"
#include "platform/device_root/device_root_names.h"
#include "platform/registry/windows/win32_registry.h"
#include "support/hive_values.h"
#include "support/under_wine.h"
#include "support/user_only_acl.h"
// <windows.h> after every header of ours.
#include "platform/device_root/windows/root_access.h"

#include "platform/windows_api.h"

// After <windows.h>.
#include <sddl.h>

namespace {
// Taken outside namespace ktp, where HKEY names the interface's handle number.
const ::HKEY kCurrentUser = HKEY_CURRENT_USER;
const ::HKEY kLocalMachine = HKEY_LOCAL_MACHINE;
}  // namespace

namespace ktp {
namespace {

using test::Dword;

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// A fresh root directory, removed with its registry key.
class WindowsRoot : public ::testing::Test {
  protected:
    WindowsRoot() {
        static std::atomic<int> serial = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("ktp-root-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(++serial));
    }
    ~WindowsRoot() override {
        ::RegOverridePredefKey(kLocalMachine, nullptr);
        ::RegDeleteTreeW(kCurrentUser, Wide(RootKeyPath(root_)).c_str());
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::unique_ptr<Registry> Open() {
        std::string error;
        auto reg = OpenDeviceRegistry(root_, RootUse::kExclusive, &error);
        EXPECT_NE(reg, nullptr) << error;
        return reg;
    }
    std::filesystem::path root_;
};

TEST_F(WindowsRoot, NewRootIsSeededOnceAndKeepsItsChanges) {
    {
        auto reg = Open();
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 1u);
        EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\TcpIp", u"EnableDHCP"), 1u);
        test::SetDword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig", 7);
    }
    auto reg = Open();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 7u);
    // The process's own HKEY_LOCAL_MACHINE is the root's key now.
    ::HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(kLocalMachine, L"Comm\\NRXQB7TX1\\Parms\\Configs", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    ::DWORD value = 0, size = sizeof value;
    EXPECT_EQ(::RegQueryValueExW(key, L"ActiveConfig", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    ::RegCloseKey(key);
}

// A Machine key without the seeded mark is what an interrupted seeding leaves: it is
// seeded anew, and what it held goes.
TEST_F(WindowsRoot, InterruptedSeedingIsDoneAgain) {
    {
        std::string error;
        auto partial = Win32Registry::Open(MachineKeyPath(root_), &error);
        ASSERT_NE(partial, nullptr) << error;
        test::SetDword(*partial, u"Comm\\Half", u"Written", 1);
    }
    auto reg = Open();
    ASSERT_NE(reg, nullptr);
    EXPECT_FALSE(test::KeyExists(*reg, u"Comm\\Half"));
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 1u);
}

// A program that only reads never seeds a root's registry, and one in use (its test record
// holds something) is not seeded anew by any program: the default registry would pass for
// the handheld's own.
TEST_F(WindowsRoot, ReadersNeverSeedAndARootInUseIsNotSeededAnew) {
    std::filesystem::create_directories(root_);
    std::string error;
    EXPECT_EQ(OpenDeviceRegistry(root_, RootUse::kRead, &error), nullptr);
    EXPECT_EQ(error, "the registry of device root " + root_.string() +
                         " is missing; a program that only reads never seeds one (a program "
                         "that changes the registry seeds a new device root)");
    const std::filesystem::path record = root_ / "test-record.jsonl";
    std::ofstream(record) << "{\"mode\": \"Tx\"}\n";
    EXPECT_EQ(OpenDeviceRegistry(root_, RootUse::kExclusive, &error), nullptr);
    EXPECT_NE(error.find("is missing, and the root is in use (it holds " + record.string() + ")"),
              std::string::npos)
        << error;
    std::filesystem::remove(record);
    auto reg = Open();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 1u);
}

TEST_F(WindowsRoot, LockRefusesASecondHolderAndNamesTheFirst) {
    std::string error;
    ASSERT_TRUE(PrepareDeviceRoot(root_, &error)) << error;
    auto first = DeviceRootLock::Take(root_, &error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(DeviceRootLock::Take(root_, &error), nullptr);
    EXPECT_NE(error.find("in use by ktp_device_root_tests (pid " +
                         std::to_string(::GetCurrentProcessId()) + ")"),
              std::string::npos)
        << error;
    first.reset();
    EXPECT_NE(DeviceRootLock::Take(root_, &error), nullptr) << error;
}

// The trustees other than the user that an ACL lets in at all, as SIDs' texts.
std::string OthersLetIn(::PACL dacl, const UserSid& me) {
    if (dacl == nullptr) return "everyone (no DACL)";
    std::string others;
    for (::DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return "an ACE that cannot be read";
        const auto* allowed = static_cast<const ::ACCESS_ALLOWED_ACE*>(ace);
        ::PSID sid = const_cast<::DWORD*>(&allowed->SidStart);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || SameSid(me, sid) ||
            ::IsWellKnownSid(sid, ::WinLocalSystemSid)) {
            continue;
        }
        others += SidText(SidBytes(sid)) + " ";
    }
    return others;
}

// The root's ACL read back: the parent's may let other local users in, the root's does not.
// Wine keeps no ACL of a file: it answers from the Unix mode it set from ours (the owner and
// the system; nobody else), so the exact ACL is checked on Windows alone.
TEST_F(WindowsRoot, ANewRootIsTheUsersAlone) {
    UserSid me;
    std::string error;
    ASSERT_TRUE(CurrentUser(&me, &error)) << error;
    ASSERT_TRUE(PrepareDeviceRoot(root_, &error)) << error;
    ::PSID owner = nullptr;
    ::PACL dacl = nullptr;
    ::PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(root_.c_str(), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor),
              static_cast<::DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(SameSid(me, owner));
    EXPECT_EQ(OthersLetIn(dacl, me), "");
    if (!test::UnderWine()) {
        EXPECT_EQ(test::NotUserOnly(descriptor, FILE_ALL_ACCESS), "");
    }
    ::LocalFree(descriptor);
}

// A root that is there already is judged from its owner and ACL as the Linux build judges
// its mode: the user's own, and nobody but the user (and the system and the administrators,
// who may change anything anyway) may change it; reading is no one's harm. ME stands for the
// user's SID. (The descriptors are the system's own parse of each: Wine could not keep them
// on a folder.)
TEST(WindowsRootAccess, ARootOthersMayChangeIsRefused) {
    UserSid me;
    std::string error;
    ASSERT_TRUE(CurrentUser(&me, &error)) << error;
    const std::filesystem::path root = "C:\\ktp";
    struct Case {
        const char* sddl;
        std::string refusal;  // empty: accepted
    };
    const std::string fix =
        "; make it private: icacls \"C:\\ktp\" /inheritance:r /grant:r \"%USERNAME%:(OI)(CI)F\"";
    const Case cases[] = {
        {"O:MED:P(A;OICI;FA;;;ME)(A;OICI;0x1301bf;;;WD)",
         "device root C:\\ktp can be changed by other users (S-1-1-0 may write in it)" + fix},
        {"O:MED:(A;OICI;FA;;;ME)(A;;0x4;;;BU)",
         "device root C:\\ktp can be changed by other users (S-1-5-32-545 may write in it)" + fix},
        {"O:ME",  // no DACL at all

         "device root C:\\ktp has no access list, so anyone may change it" + fix},
        {"O:BUD:P(A;OICI;FA;;;ME)",
         "device root C:\\ktp belongs to another user (S-1-5-32-545); use a device root of your "
         "own (--root or KTP_ROOT)"},
        // What a root made before it had an ACL of its own got below %LOCALAPPDATA%, and
        // what C:\ gives the users; an entry for what is made inside only, or one that denies.
        {"O:MED:(A;OICI;FA;;;ME)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
         "(A;OICIIO;FA;;;WD)(D;;FA;;;AU)",
         ""},
    };
    for (const Case& c : cases) {
        std::string sddl = c.sddl;
        for (size_t at; (at = sddl.find("ME")) != std::string::npos;) {
            sddl.replace(at, 2, SidText(me));
        }
        SCOPED_TRACE(sddl);
        const std::wstring wide(sddl.begin(), sddl.end());
        ::PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            wide.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
        ::PSID owner = nullptr;
        ::PACL dacl = nullptr;
        ::BOOL present = FALSE, defaulted = FALSE;
        ASSERT_TRUE(::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
        ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
        EXPECT_EQ(RootNotPrivate(root, owner, present ? dacl : nullptr, me), c.refusal);
        ::LocalFree(descriptor);
    }
}

TEST(WindowsDefaultRoot, LivesUnderLocalAppData) {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(DefaultDeviceRoot(), std::filesystem::path(local) / "KTP");
}

}  // namespace
}  // namespace ktp
