#include "config/config_index.h"

#include <cstdio>

#include "base/text.h"

namespace ktp {
namespace {

// "%s\Config%02d": at least two digits, zero-padded.
std::u16string ProfileKeyPath(int32_t index) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(index));
    return std::u16string(kConfigsKeyPath) + u"\\Config" + FromUtf8(digits);
}

}  // namespace

std::u16string ConfigKeyPath(int32_t index) {
    switch (index) {
        case kGlobalConfigIndex:
            return std::u16string(kConfigsKeyPath) + u"\\GlobalConfig";
        case kThirdPartyConfigIndex:
            return std::u16string(kConfigsKeyPath) + u"\\ThirdPartyConfig";
        case kDefaultConfigIndex:
            return std::u16string(kConfigsKeyPath) + u"\\DefaultConfigSettings";
        default:
            return ProfileKeyPath(index);
    }
}

std::u16string ProtectedKeyPath(int32_t index) {
    switch (index) {
        case kGlobalConfigIndex:
            return std::u16string(kConfigsKeyPath) + u"\\GlobalConfig";
        case kDefaultConfigIndex:
            return std::u16string(kConfigsKeyPath) + u"\\DefaultConfigSettings";
        default:
            return ProfileKeyPath(index);
    }
}

}  // namespace ktp
