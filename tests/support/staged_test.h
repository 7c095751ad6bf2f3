#pragma once
// A test staged in the registry for the next driver start, as the utility leaves it.
#include <cstdint>

#include "support/hive_values.h"
#include "support/registry_keys.h"

namespace ktp::test {

// The five test fields of the GlobalConfig key.
inline void StageTest(Registry& registry, uint32_t mode, uint32_t channel, uint32_t rate,
                      uint32_t power, uint32_t time) {
    SetDword(registry, kGlobalConfigKey, u"FCCtest", mode);
    SetDword(registry, kGlobalConfigKey, u"TestChan", channel);
    SetDword(registry, kGlobalConfigKey, u"TestRate", rate);
    SetDword(registry, kGlobalConfigKey, u"TestPwr", power);
    SetDword(registry, kGlobalConfigKey, u"txTestTime", time);
}

}  // namespace ktp::test
