// The device root: where it is, and how a new one is seeded from the default registry.
#include "platform/device_root/device_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/device_root/device_root_lock.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "platform/registry/reg_file.h"
#include "support/hive_values.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

using test::Dword;

// Sets (or with nullopt removes) an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DeviceRoot, OptionThenEnvironmentThenDefault) {
    ScopedEnv home("HOME", "/home/tech");
    {
        ScopedEnv xdg("XDG_STATE_HOME", std::nullopt);
        ScopedEnv root("KTP_ROOT", std::nullopt);
        EXPECT_EQ(DefaultDeviceRoot(), "/home/tech/.local/state/ktp");
        EXPECT_EQ(ResolveDeviceRoot(""), "/home/tech/.local/state/ktp");
        EXPECT_EQ(ResolveDeviceRoot("/tmp/dev1"), "/tmp/dev1");
    }
    {
        ScopedEnv xdg("XDG_STATE_HOME", "/var/state");
        ScopedEnv root("KTP_ROOT", "/srv/handheld");
        EXPECT_EQ(DefaultDeviceRoot(), "/var/state/ktp");
        EXPECT_EQ(ResolveDeviceRoot(""), "/srv/handheld");
        EXPECT_EQ(ResolveDeviceRoot("/tmp/dev1"), "/tmp/dev1");
    }
    {
        ScopedEnv xdg("XDG_STATE_HOME", "relative/state");  // ignored, as XDG says
        ScopedEnv root("KTP_ROOT", "");
        EXPECT_EQ(ResolveDeviceRoot(""), "/home/tech/.local/state/ktp");
    }
}

class SeededRoot : public ::testing::Test {
  protected:
    std::unique_ptr<Registry> OpenHive() {
        std::string error;
        auto reg = SqliteRegistry::Open(root_ / "registry.db", &error);
        EXPECT_NE(reg, nullptr) << error;
        return reg;
    }
    test::TempDir dir_;
    std::filesystem::path root_ = dir_.path() / "a" / "handheld";
};

TEST_F(SeededRoot, NewRootHoldsTheDefaultDeviceRegistry) {
    std::string error;
    ASSERT_TRUE(PrepareDeviceRoot(root_, &error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "dev"));
    auto reg = OpenHive();
    ASSERT_NE(reg, nullptr);

    // What the utility reads and writes at start-up is there.
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 1u);
    EXPECT_TRUE(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms", u"DriverVersion").has_value());
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\TcpIp", u"EnableDHCP"), 1u);
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB9RN1\\Parms\\TcpIp", u"EnableDHCP"), 1u);
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs\\GlobalConfig", u"FCCtest"), 0u);
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs\\Config01", u"EAPType"), 0u);
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs\\ThirdPartyConfig", u"RadioMode"), 5u);
    HKEY key = 0;
    EXPECT_EQ(reg->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\NetworkPolicy", &key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(reg->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\NRX\\Supplicant", &key),
              ERROR_SUCCESS);
    uint8_t text[64];
    DWORD cb = sizeof(text), type = 0;
    ASSERT_EQ(reg->RegQueryValueExW(key, u"Driver", &type, text, &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text), cb / 2),
              std::u16string(u"NRXQB7TX\0", 9));
    reg->RegCloseKey(key);

    // Only the hive and dev/ are left in the root, no seed files.
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "dev" || name.rfind("registry.db", 0) == 0) << name;
        EXPECT_EQ(name.find("seed"), std::string::npos) << name;
    }
}

TEST_F(SeededRoot, ExistingHiveIsKept) {
    std::string error;
    ASSERT_TRUE(PrepareDeviceRoot(root_, &error)) << error;
    {
        auto reg = OpenHive();
        ASSERT_NE(reg, nullptr);
        ASSERT_TRUE(ImportRegFile(*reg,
                                  "REGEDIT4\n[HKLM\\Comm\\NRXQB7TX1\\Parms\\Configs]\n"
                                  "\"ActiveConfig\"=dword:00000007\n",
                                  &error))
            << error;
    }
    ASSERT_TRUE(PrepareDeviceRoot(root_, &error)) << error;
    auto reg = OpenHive();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 7u);
}

TEST_F(SeededRoot, UnwritablePlaceIsReported) {
    const auto file = dir_.path() / "plain-file";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::string error;
    EXPECT_FALSE(PrepareDeviceRoot(file / "root", &error));
    EXPECT_NE(error.find("plain-file"), std::string::npos) << error;
}

// One program at a time may stage on a root: the lock stays held whatever happens to the
// file that names its holder, and what that file says is shown, never obeyed.
TEST_F(SeededRoot, LockHoldsWhenItsFileIsDeletedOrWrittenOver) {
    std::string error;
    ASSERT_TRUE(PrepareDeviceRoot(root_, &error)) << error;
    auto holder = DeviceRootLock::Take(root_, &error);
    ASSERT_NE(holder, nullptr) << error;
    EXPECT_EQ(DeviceRootLock::Take(root_, &error), nullptr);
    EXPECT_NE(error.find("is in use by ktp_device_root_tests (pid "), std::string::npos) << error;

    // Taken for a stale lock and deleted: a second changer is still refused.
    ASSERT_TRUE(std::filesystem::remove(root_ / "ktp.lock"));
    EXPECT_EQ(DeviceRootLock::Take(root_, &error), nullptr) << "let in beside the holder";
    EXPECT_NE(error.find("is in use by another program"), std::string::npos) << error;

    // Escape sequences planted in the file reach the message escaped.
    std::ofstream(root_ / "ktp.lock", std::ios::binary)
        << "ktp-term\x1b]0;owned\x07\x1b[2J (pid 1)\x9b\n";
    EXPECT_EQ(DeviceRootLock::Take(root_, &error), nullptr);
    EXPECT_NE(error.find("is in use by ktp-term\\x1b]0;owned\\x07\\x1b[2J (pid 1)\\x9b; only one"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find('\x1b'), std::string::npos);

    holder.reset();
    auto next = DeviceRootLock::Take(root_, &error);
    EXPECT_NE(next, nullptr) << "free again once the holder let go: " << error;
}

// A root whose absolute path has exactly `length` characters, below dir.
std::filesystem::path RootOfLength(const std::filesystem::path& dir, size_t length) {
    std::filesystem::path root = std::filesystem::absolute(dir);
    while (root.string().size() + 1 < length) {
        const size_t room = length - root.string().size() - 1;
        root /= std::string(room > 200 ? 150 : room, 'r');  // names of at most 255
    }
    return root;
}

// The hive's storage takes paths of bounded length: a root too long for it is refused with
// the bound named, before anything is made; the longest it takes works.
TEST_F(SeededRoot, RootTooLongForTheHiveIsRefusedNamingTheBound) {
    const size_t longest =
        SqliteRegistry::MaxPathLength() - std::string("/registry.db.seed-XXXXXX").size();
    std::string error;
    for (const size_t length : {longest + 1, size_t{500}}) {
        const std::filesystem::path tooLong = RootOfLength(dir_.path() / "long", length);
        ASSERT_EQ(tooLong.string().size(), length);
        EXPECT_EQ(OpenDeviceRegistry(tooLong, RootUse::kExclusive, &error), nullptr);
        EXPECT_EQ(error, "device root " + tooLong.string() + " is too long (" +
                             std::to_string(length) +
                             " characters as an absolute path); the registry hive takes a root "
                             "of at most " +
                             std::to_string(longest) + ", so use a shorter one");
        EXPECT_FALSE(std::filesystem::exists(tooLong));
    }
    const std::filesystem::path fits = RootOfLength(dir_.path() / "fits", longest);
    auto reg = OpenDeviceRegistry(fits, RootUse::kExclusive, &error);
    ASSERT_NE(reg, nullptr) << error;
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 1u);
}

}  // namespace
}  // namespace ktp
