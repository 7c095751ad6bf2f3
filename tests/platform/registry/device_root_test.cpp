// The device root: where it is, and how a new one is seeded from the default registry.
#include "platform/device_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/registry/reg_file.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "support/hive_values.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

using test::Dword;

// Sets (or with nullopt removes) an environment variable for one scope.
class ScopedEnv {
  public:
    // The previous value is saved before anything changes so the destructor can put it back; a
    // variable that was unset leaves old_ empty and is unset again.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Objects in a block are destroyed in reverse order, so nested ScopedEnv objects for one name
    // restore the outer value and then the original.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Precedence: an explicit path wins, then a non-empty KTP_ROOT, then XDG_STATE_HOME plus "ktp",
// then HOME plus ".local/state/ktp".
TEST(DeviceRoot, OptionThenEnvironmentThenDefault) {
    // HOME is pinned for the whole test so the last fallback is a known path,
    // /home/tech/.local/state/ktp.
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
        // An empty KTP_ROOT counts as unset and the relative XDG_STATE_HOME is passed over, so
        // resolution falls through to the HOME path.
        ScopedEnv root("KTP_ROOT", "");
        EXPECT_EQ(ResolveDeviceRoot(""), "/home/tech/.local/state/ktp");
    }
}

// root_ lies two levels below the temporary directory, neither of which exists yet, so preparing
// it must make the parents too; dir_ is declared first so it exists before root_'s initializer
// reads it.
class SeededRoot : public ::testing::Test {
  protected:
    // A gtest ASSERT cannot be used in a function that returns a value, so failure is recorded
    // with EXPECT and a null pointer comes back for the caller to ASSERT on.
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
    // A key that is not part of the seed stays absent in the new hive.
    EXPECT_EQ(reg->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\NetworkPolicy", &key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(reg->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\NRX\\Supplicant", &key),
              ERROR_SUCCESS);
    uint8_t text[64];
    DWORD cb = sizeof(text), type = 0;
    ASSERT_EQ(reg->RegQueryValueExW(key, u"Driver", &type, text, &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The expected text is nine units including its NUL, so the stored REG_SZ counts its
    // terminator and cb comes back as 18 bytes.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text), cb / 2),
              std::u16string(u"NRXQB7TX\0", 9));
    reg->RegCloseKey(key);

    // Only the hive and dev/ are left in the root, no seed files.
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        const std::string name = entry.path().filename().string();
        // rfind(prefix, 0) == 0 is a starts-with test, so files SQLite keeps beside the hive, such
        // as registry.db-journal, also pass.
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
    // Preparing a root that already holds a hive must not seed it again: the imported 7 survives
    // where a fresh seed gives 1.
    ASSERT_TRUE(PrepareDeviceRoot(root_, &error)) << error;
    auto reg = OpenHive();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 7u);
}

// A plain file stands where a directory is needed, so the root below it cannot be made and the
// error must name the path at fault.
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

}  // namespace
}  // namespace ktp
