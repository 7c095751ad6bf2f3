#include "config/global_config.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "card/control_codes.h"
#include "card/driver_channel.h"
#include "config/config_index.h"
#include "config/protected_value.h"
#include "config/registry_access.h"
#include "config/text_conversion.h"
#include "platform/platform.h"
#include "platform/registry/registry.h"

namespace ktp {
namespace {

using Record = GlobalConfigRecord;

constexpr size_t kNone = kNoGlobalConfigField;

// One write of SaveGlobalConfig: a 32-bit field (its table index), certPath or the
// password block.
struct SaveStep {
    size_t field;  // kNone for the two named below
    bool certPath;
    bool adminPwd;
};

constexpr auto kSaveSteps = [] {
    std::array<SaveStep, kGlobalConfigSaveOrder.size()> steps{};
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto name = kGlobalConfigSaveOrder[i];
        steps[i] = {GlobalConfigFieldIndex(name), name == kCertPathName, name == kAdminPwdName};
    }
    return steps;
}();

// Table indices of the checked fields, in checking order.
constexpr auto kCheckFields = [] {
    std::array<size_t, kGlobalConfigCheckOrder.size()> fields{};
    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i] = GlobalConfigFieldIndex(kGlobalConfigCheckOrder[i]);
    }
    return fields;
}();

// Every 32-bit field but "polledIRQ" is saved exactly once, and every name resolves.
constexpr bool SaveOrderIsComplete() {
    for (const auto& step : kSaveSteps) {
        if ((step.field != kNone) + step.certPath + step.adminPwd != 1) return false;
    }
    for (size_t i = 0; i < kGlobalConfigFields.size(); ++i) {
        size_t seen = 0;
        for (const auto& step : kSaveSteps) seen += step.field == i;
        if (seen != (kGlobalConfigFields[i].name == kPolledIrqName ? 0u : 1u)) return false;
    }
    return true;
}
static_assert(SaveOrderIsComplete());

// Exactly the fields with a rule are checked.
constexpr bool CheckOrderIsComplete() {
    for (const size_t field : kCheckFields) {
        if (field == kNone || kGlobalConfigFields[field].check.rule == FieldRule::kNone) {
            return false;
        }
    }
    size_t ruled = 0;
    for (const auto& field : kGlobalConfigFields) ruled += field.check.rule != FieldRule::kNone;
    return ruled == kCheckFields.size();
}
static_assert(CheckOrderIsComplete());

constexpr std::string_view kDefaultAdminPwd = "TRIVEK";

// A stored value as it was read, to be written back unchanged.
struct StoredValue {
    DWORD type = REG_SZ;
    std::vector<uint8_t> data;
};

// A stored certPath longer than the field loads cut (or, beyond what a string read takes,
// as empty). Saving such a record unchanged must not cut the stored path as well: the
// stored value, when it is longer than the field and loads as exactly what the record
// holds.
std::optional<StoredValue> LongerStoredCertPath(Registry& registry, std::string_view recordPath) {
    HKEY key = 0;
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, ConfigKeyPath(kGlobalConfigIndex), &key) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD byteCount = 0;
    StoredValue stored;
    bool read = registry.RegQueryValueExW(key, kCertPathName, nullptr, nullptr, &byteCount) ==
                ERROR_SUCCESS;
    if (read && byteCount > Record::kCertPathSize * 2) {
        stored.data.resize(byteCount);
        read = registry.RegQueryValueExW(key, kCertPathName, &stored.type, stored.data.data(),
                                         &byteCount) == ERROR_SUCCESS;
        stored.data.resize(byteCount);
    }
    registry.RegCloseKey(key);
    if (!read || stored.data.empty()) return std::nullopt;

    std::u16string wide(byteCount / 2, u'\0');
    LoadUtf16Le(stored.data.data(), wide.size(), wide.data());
    const size_t length = std::min(wide.find(u'\0'), wide.size());
    if (length <= Record::kCertPathSize - 1) return std::nullopt;
    std::string loaded;  // what LoadGlobalConfig took from it
    if (byteCount <= kRegStringBytes && length < kRegStringSize) {
        loaded.resize(Record::kCertPathSize - 1);
        NarrowText(wide.data(), loaded.size(), loaded.data(), loaded.size() + 1);
    }
    if (loaded != recordPath) return std::nullopt;
    return stored;
}

// Writes certPath: the record's text, or for a loaded record the longer stored path it was
// cut from, written back as it was so that every apply stores every field.
void WriteCertPath(Registry& registry, const std::string& recordPath, CertPathOrigin origin) {
    const std::optional<StoredValue> longer = origin == CertPathOrigin::kLoaded
                                                  ? LongerStoredCertPath(registry, recordPath)
                                                  : std::nullopt;
    if (!longer) {
        WriteConfigString(registry, kGlobalConfigIndex, kCertPathName, recordPath.c_str());
        return;
    }
    HKEY key = 0;
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, ConfigKeyPath(kGlobalConfigIndex), &key) !=
        ERROR_SUCCESS) {
        return;
    }
    registry.RegSetValueExW(key, kCertPathName, longer->type, longer->data.data(),
                            static_cast<DWORD>(longer->data.size()));
    registry.RegCloseKey(key);
}

// Sends one configuration notification: the set marker, then the value word.
static_assert(kConfigChangedRequestSize == kConfigSpecialRequestSize);
bool SendConfigNotification(DriverChannel& channel, uint32_t code, uint32_t value) {
    uint8_t buffer[kConfigChangedRequestSize] = {};
    StoreLe32(buffer + 8, value);
    return channel.SendRequest(true, code, buffer, sizeof buffer) != 0;
}

// Text positions from the length up to 119 become zero. A length above 120 lies outside
// the block's text; it is taken as 120, so nothing is cleared and the block stays as read.
void ClearPasswordTail(Record* record) {
    const uint32_t length = record->adminPWDLength();
    if (length == 0 || length >= Record::kAdminPwdMaxLength) return;
    uint8_t* text = record->adminPWD() + 4;
    std::fill(text + length, text + Record::kAdminPwdMaxLength, uint8_t{0});
}

}  // namespace

int LoadGlobalConfig(Platform& platform, GlobalConfigRecord* record) {
    if (record == nullptr) return 3;
    std::fill(record->data(), record->data() + Record::kSize, uint8_t{0});
    for (const auto& field : kGlobalConfigFields) record->SetWord(field.offset, field.defaultValue);
    record->SetAdminPWD(kDefaultAdminPwd);

    // One snapshot for the whole load: the record comes from one state of the key, and the
    // snapshot is taken once instead of once per value.
    Registry::ReadScope snapshot(platform.registry);
    for (const auto& field : kGlobalConfigFields) {
        uint32_t word = 0;
        if (ReadConfigDword(platform.registry, kGlobalConfigIndex, field.name, &word) == 0) {
            record->SetWord(field.offset, word);
        }
    }
    char certPath[kRegStringSize];
    if (ReadConfigString(platform.registry, kGlobalConfigIndex, kCertPathName, certPath) == 0) {
        // A longer stored path is cut to what the field holds.
        record->SetCertPath(std::string_view(certPath).substr(0, Record::kCertPathSize - 1));
    }
    ReadProtectedValue(platform.registry, platform.crt, kGlobalConfigIndex, kAdminPwdName,
                       record->adminPWD(), kAdminPwdSeed);
    return 0;
}

void SaveGlobalConfig(Platform& platform, const GlobalConfigRecord* record,
                      CertPathOrigin certPath) {
    if (record == nullptr) return;
    Registry& registry = platform.registry;
    HKEY key = 0;
    if (registry.RegCreateKeyExW(HKEY_LOCAL_MACHINE, ConfigKeyPath(kGlobalConfigIndex), &key) ==
        ERROR_SUCCESS) {
        registry.RegCloseKey(key);
    }
    for (const auto& step : kSaveSteps) {
        if (step.field != kNone) {
            const GlobalConfigField& field = kGlobalConfigFields[step.field];
            WriteConfigDword(registry, kGlobalConfigIndex, field.name, record->Word(field.offset));
        } else if (step.certPath) {
            // The field may lack its terminator; the text is bounded to 64 characters.
            WriteCertPath(registry, std::string(record->certPath()), certPath);
        } else {
            WriteProtectedValue(registry, platform.crt, kGlobalConfigIndex, kAdminPwdName,
                                record->adminPWD(), kAdminPwdSeed);
        }
    }
}

int ValidateGlobalConfig(GlobalConfigRecord* record, int repair, int stop) {
    if (record == nullptr) return 0;
    for (const size_t index : kCheckFields) {
        const GlobalConfigField& field = kGlobalConfigFields[index];
        if (FieldPasses(field.check, record->Word(field.offset))) continue;
        if (repair != 0) record->SetWord(field.offset, field.check.repair);
        if (stop != 0) return 0;
    }
    return 1;
}

int CheckGlobalConfig(const GlobalConfigRecord* record) {
    if (record == nullptr) return 0;
    GlobalConfigRecord copy = *record;  // a check never repairs, so it may work on a copy
    return ValidateGlobalConfig(&copy, 0, 1);
}

int ApplyGlobalConfig(Platform& platform, GlobalConfigRecord* record, CertPathOrigin certPath) {
    if (record == nullptr) return 3;
    DriverChannel channel(platform.devices);
    if (record->Frag() == SPECIAL_CONFIG_MARKER) {
        return SendConfigNotification(channel, CTL_CONFIG_SPECIAL, SPECIAL_CONFIG_MARKER) ? 0 : 1;
    }
    ClearPasswordTail(record);
    if (CheckGlobalConfig(record) == 0) return 3;
    SaveGlobalConfig(platform, record, certPath);
    SendConfigNotification(channel, CTL_CONFIG_CHANGED, kConfigChangedValue);
    return 0;
}

}  // namespace ktp
