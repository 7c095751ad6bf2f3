// Registry values of any type and size where the configuration and driver code read them:
// the input sets values (a key and a name of the seeded hive or of those the readers look
// for, a type, bytes), then the global configuration is loaded, checked, repaired and
// applied, and the active configuration, the profiles, the third-party summary, the
// supplicant's driver name and the simulated driver's start settings are read. Every input
// runs in a transaction that is rolled back, so each starts from the seeded hive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cardsim/driver_start_settings.h"
#include "config/config_index.h"
#include "config/global_config.h"
#include "config/global_config_fields.h"
#include "driver/active_config.h"
#include "driver/profile_record.h"
#include "driver/supplicant_driver_name.h"
#include "driver/third_party_summary.h"
#include "fuzz_support.h"
#include "platform/crt/crt.h"
#include "platform/device/channel_stream_devices.h"
#include "platform/platform.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "support/fake_net.h"

namespace ktp::fuzz {
namespace {

// Time stands still: nothing read here has a reason to wait.
class StillClock final : public Clock {
  public:
    void Sleep(uint32_t) override {}
    uint64_t NowMs() override { return 0; }
};

// What the readers look for that a new handheld's hive does not hold yet: the global
// configuration's two texts, the profiles' protected values, and profile keys.
constexpr std::u16string_view kMissingNames[] = {kCertPathName, kAdminPwdName, u"Save1",
                                                 u"Save2",      u"Save3",      u"Save4"};
constexpr int32_t kMissingConfigs[] = {2, 20, kDefaultConfigIndex};

// Every key below HKEY_LOCAL_MACHINE, and every value name found in any of them.
void Collect(Registry& reg, const std::u16string& path, std::vector<std::u16string>* keys,
             std::set<std::u16string>* names) {
    HKEY key = 0;
    if (reg.RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return;
    keys->push_back(path);
    std::u16string name;
    for (DWORD i = 0; reg.RegEnumValueW(key, i, &name, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
        names->insert(name);
    }
    std::vector<std::u16string> subKeys;
    for (DWORD i = 0; reg.RegEnumKeyExW(key, i, &name) == ERROR_SUCCESS; ++i) {
        subKeys.push_back(name);
    }
    reg.RegCloseKey(key);
    for (const auto& sub : subKeys)
        Collect(reg, path.empty() ? sub : path + u"\\" + sub, keys, names);
}

struct Rig {
    Rig() {
        std::string error;
        registry = SqliteRegistry::Open(SeededRoot() / "registry.db", &error);
        if (!registry) Fault("cannot open the seeded hive: " + error);
        std::set<std::u16string> found;
        Collect(*registry, u"", &keys, &found);
        for (const auto& field : kGlobalConfigFields) found.insert(std::u16string(field.name));
        for (const auto name : kMissingNames) found.insert(std::u16string(name));
        for (const int32_t index : kMissingConfigs) keys.push_back(ConfigKeyPath(index));
        names.assign(found.begin(), found.end());
        // No device is served: the readers that ask the driver find none, at once.
        devices = std::make_unique<ChannelStreamDevices>(SeededRoot() / "dev", clock,
                                                         std::chrono::milliseconds(10),
                                                         std::chrono::milliseconds(0));
        platform = std::make_unique<Platform>(
            Platform{*registry, *devices, adapters, sockets, clock, crt});
    }

    std::unique_ptr<Registry> registry;
    std::vector<std::u16string> keys;
    std::vector<std::u16string> names;
    StillClock clock;
    std::unique_ptr<ChannelStreamDevices> devices;
    test::ScriptedAdapterList adapters;
    test::NoSockets sockets;
    Crt crt;
    std::unique_ptr<Platform> platform;
};

// The values one input sets: records of key, name, type, length and data.
void SetValues(Rig& rig, const uint8_t* data, size_t size) {
    size_t at = 0;
    while (size - at >= 5) {
        const std::u16string& key = rig.keys[data[at] % rig.keys.size()];
        const std::u16string& name = rig.names[data[at + 1] % rig.names.size()];
        const DWORD type = data[at + 2] % 12;  // REG_NONE to REG_QWORD
        size_t length = data[at + 3];
        if (length == 0xFF) length = data[at + 4] * 64u;  // up to 16 KiB
        at += 5;
        length = std::min(length, size - at);
        HKEY handle = 0;
        if (rig.registry->RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, &handle) != ERROR_SUCCESS) {
            Fault("cannot open a key of the seeded hive");
        }
        rig.registry->RegSetValueExW(handle, name, type, data + at, static_cast<DWORD>(length));
        rig.registry->RegCloseKey(handle);
        at += length;
    }
}

void ReadEverything(Rig& rig) {
    Platform& platform = *rig.platform;
    GlobalConfigRecord config;
    LoadGlobalConfig(platform, &config);
    // What is loaded is checked, and stored again (the driver is not there to be told).
    GlobalConfigRecord repaired = config;
    ValidateGlobalConfig(&repaired, 1, 0);
    if (CheckGlobalConfig(&repaired) != 1) Fault("a repaired configuration fails its check");
    CheckGlobalConfig(&config);
    ApplyGlobalConfig(platform, &config);
    uint32_t index = 0;
    char name[kActiveConfigNameSize] = {};
    GetActiveConfig(platform, &index, name);
    if (name[kActiveConfigNameSize - 1] != '\0') Fault("active configuration name unterminated");
    ProfileRecord profile;
    for (uint32_t i : {index, 1u, 2u, 20u, 21u, static_cast<uint32_t>(kDefaultConfigIndex)}) {
        ReadProfile(platform, i, &profile);
    }
    ThirdPartySummary summary;
    ReadThirdPartySummary(platform, &summary);
    char driver[kSupplicantDriverNameSize] = {};
    GetSupplicantDriverName(platform, driver);
    if (driver[kSupplicantDriverNameSize - 1] != '\0') Fault("driver name unterminated");
    for (int32_t cardType : {1, 2, 3}) cardsim::ReadDriverStartSettings(*rig.registry, cardType);
    (void)cardsim::ReadStoredTxMax(*rig.registry);
}

}  // namespace
}  // namespace ktp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktp::fuzz;
    static Rig rig;
    if (rig.registry->BeginTransaction() != ktp::ERROR_SUCCESS) Fault("cannot begin");
    SetValues(rig, data, size);
    ReadEverything(rig);
    rig.registry->RollbackTransaction();
    return 0;
}
