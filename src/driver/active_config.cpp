#include "driver/active_config.h"

#include "config/config_index.h"
#include "config/registry_access.h"
#include "driver/field_text.h"
#include "platform/platform.h"

namespace ktp {

namespace {

constexpr char kThirdPartyConfigName[] = "ThirdPartyConfig";

}  // namespace

int GetActiveConfig(Platform& platform, uint32_t* index, char* name) {
    uint32_t active = 0;
    if (ReadRegDword(platform.registry, kConfigsKeyPath, u"ActiveConfig", &active) != 0) {
        if (index != nullptr) *index = 0;
        if (name != nullptr) {
            CopyTextAndTerminator(name, kActiveConfigNameSize, kThirdPartyConfigName);
        }
        return 0;
    }
    if (index != nullptr) *index = active;
    if (active == 0) {
        // The third-party key's own ConfigName is not consulted.
        if (name != nullptr) {
            CopyTextAndTerminator(name, kActiveConfigNameSize, kThirdPartyConfigName);
        }
        return 0;
    }
    // The stored index is used as it is, whatever key it maps to.
    char configName[kRegStringSize] = {};
    if (ReadConfigString(platform.registry, static_cast<int32_t>(active), u"ConfigName",
                         configName) == 0 &&
        name != nullptr) {
        CopyTextAndTerminator(name, kActiveConfigNameSize, configName);
    }
    return 0;
}

}  // namespace ktp
