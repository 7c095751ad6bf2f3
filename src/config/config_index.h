#pragma once
// Key naming inside the driver's configuration tree. A ConfigIndex selects one sub-key of
// kConfigsKeyPath; protected values use a shorter rule of their own.
#include <cstdint>
#include <string>
#include <string_view>

#include "card/card_layout.h"

namespace ktp {

constexpr int32_t kGlobalConfigIndex = -1;     // GlobalConfig
constexpr int32_t kThirdPartyConfigIndex = 0;  // ThirdPartyConfig
constexpr int32_t kDefaultConfigIndex = 100;   // DefaultConfigSettings

// -1 GlobalConfig, 0 ThirdPartyConfig, 100 DefaultConfigSettings, any other n Config%02d.
std::u16string ConfigKeyPath(int32_t index);

// -1 GlobalConfig, 100 DefaultConfigSettings, any other n (0 included) Config%02d.
std::u16string ProtectedKeyPath(int32_t index);

}  // namespace ktp
