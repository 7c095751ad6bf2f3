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

#include "platform/windows_api.h"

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

TEST(WindowsDefaultRoot, LivesUnderLocalAppData) {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(DefaultDeviceRoot(), std::filesystem::path(local) / "KTP");
}

}  // namespace
}  // namespace ktp
