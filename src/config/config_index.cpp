/*
 * Builds the registry key paths under kConfigsKeyPath for a configuration index. Three fixed
 * indices get named sub-keys, and every other index gets a Config key whose number has at least
 * two digits.
 */
#include "config/config_index.h"

#include <charconv>
#include <string_view>

#include "base/text.h"

namespace ktp {
namespace {

// "%s\Config%02d": at least two digits, zero-padded. Built by hand: every profile read
// makes one, and the status query makes several.
std::u16string ProfileKeyPath(int32_t index) {
    char digits[16];
    // An int32_t needs at most 11 characters, sign included, so the 16-byte buffer always has
    // room.
    const auto [end, ignored] = std::to_chars(digits, digits + sizeof digits, index);
    const std::string_view number(digits, static_cast<size_t>(end - digits));
    constexpr std::u16string_view kConfig = u"\\Config";
    std::u16string path;
    path.reserve(kConfigsKeyPath.size() + kConfig.size() + number.size() + 1);
    path.append(kConfigsKeyPath).append(kConfig);
    // For example, 5 gives "Config05", 12 gives "Config12", 123 gives "Config123" and -2 gives
    // "Config-2".
    if (number.size() < 2) path.push_back(u'0');  // a sign counts toward the width
    for (const char c : number) path.push_back(static_cast<char16_t>(c));
    return path;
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

// Unlike ConfigKeyPath, this has no named key for index 0, which becomes "Config00".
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
