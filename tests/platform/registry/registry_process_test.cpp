// Several processes on one device root: seeding at once, writing at once, and a writer
// killed in the middle of its work.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/device_root.h"
#include "platform/registry/registry.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

std::optional<uint32_t> Dword(Registry& reg, std::u16string_view path, std::u16string_view name) {
    HKEY key = 0;
    if (reg.RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return {};
    uint8_t bytes[4];
    DWORD cb = 4, type = 0;
    const LONG rc = reg.RegQueryValueExW(key, name, &type, bytes, &cb);
    reg.RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || cb != 4) return {};
    return LoadLe32(bytes);
}

// Runs body in a child process; the child's exit status is body's result.
pid_t Spawn(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

void ExpectCleanExit(pid_t pid) {
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

class RegistryProcesses : public ::testing::Test {
  protected:
    test::TempDir dir_;
    std::filesystem::path root_ = dir_.path() / "handheld";
};

std::u16string Numbered(std::u16string_view prefix, int i) {
    std::u16string name(prefix);
    for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
    return name;
}

LONG SetDword(Registry& reg, HKEY key, std::u16string_view name, uint32_t value) {
    uint8_t bytes[4];
    StoreLe32(bytes, value);
    return reg.RegSetValueExW(key, name, REG_DWORD, bytes, 4);
}

// Processes that seed the same new root at once all end up on one hive: nobody's hive is
// replaced under a process that already writes to it.
TEST_F(RegistryProcesses, ConcurrentSeedingSharesOneHive) {
    constexpr int kProcesses = 6;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(Spawn([&, i] {
            std::string error;
            if (!PrepareDeviceRoot(root_, &error)) return 2;
            auto reg = Registry::Open(root_ / "registry.db", &error);
            HKEY key = 0;
            if (!reg || reg->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Seeders", &key) != 0) return 3;
            return SetDword(*reg, key, Numbered(u"P", i), static_cast<uint32_t>(i)) == 0 ? 0 : 4;
        }));
    }
    for (pid_t pid : children) ExpectCleanExit(pid);
    std::string error;
    auto reg = Registry::Open(root_ / "registry.db", &error);
    ASSERT_NE(reg, nullptr) << error;
    for (int i = 0; i < kProcesses; ++i) {
        EXPECT_EQ(Dword(*reg, u"Seeders", Numbered(u"P", i)), static_cast<uint32_t>(i)) << i;
    }
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 1u);
}

}  // namespace
}  // namespace ktp
