/*
 * Describes each 32-bit field of GlobalConfigRecord once: its registry value name, byte offset,
 * default, and an optional check with the word a repair writes. FieldPasses judges a word against
 * a check, and GlobalConfigFieldIndex and FindGlobalConfigField find a row by its exact name, at
 * compile time or at run time. Two name lists fix the save order and the check order.
 * global_config.cpp turns both into table indices, and its static_asserts require that every row
 * but "polledIRQ" is saved once and that exactly the ruled rows are checked.
 */
#pragma once
// The 32-bit fields of GlobalConfigRecord: value name, offset, default and the range rule
// that ValidateGlobalConfig applies, with the value a repair writes. Load, save and
// validation walk this table; certPath and adminPWD are handled by name beside it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/global_config_record.h"

namespace ktp {

// The rule only selects how FieldPasses reads the word; a row's check is built by one of the
// helpers below.
enum class FieldRule : uint8_t {
    kNone,           // copied, never interpreted
    kUnsignedRange,  // low <= word <= high, word taken unsigned
    kSignedRange,    // low <= word <= high, word taken signed
    kOneOf,          // word equals one of allowed
};

// low and high are int64_t, so one pair holds unsigned bounds as large as 7200000 and signed
// bounds below zero. Only kOneOf uses allowed and allowedCount. repair is the word a repairing
// validation writes into a failing field.
struct FieldCheck {
    FieldRule rule = FieldRule::kNone;
    int64_t low = 0;
    int64_t high = 0;
    std::array<uint32_t, 6> allowed{};
    size_t allowedCount = 0;
    uint32_t repair = 0;
};

constexpr FieldCheck NoCheck() {
    return {};
}
// Both bounds are inclusive. The uint32_t bounds widen into int64_t unchanged.
constexpr FieldCheck UnsignedRange(uint32_t low, uint32_t high, uint32_t repair) {
    return {FieldRule::kUnsignedRange, low, high, {}, 0, repair};
}
constexpr FieldCheck SignedRange(int32_t low, int32_t high, uint32_t repair) {
    return {FieldRule::kSignedRange, low, high, {}, 0, repair};
}
template <size_t N>
constexpr FieldCheck OneOf(const uint32_t (&values)[N], uint32_t repair) {
    // Six is the size of allowed, so a longer list stops compilation instead of writing past the
    // array.
    static_assert(N <= 6);
    // allowedCount is N, so the zero-filled tail of allowed is never compared; a zero must be
    // listed explicitly, as TxDiversity's {0, 1, 3} does.
    FieldCheck check{FieldRule::kOneOf, 0, 0, {}, N, repair};
    for (size_t i = 0; i < N; ++i) check.allowed[i] = values[i];
    return check;
}

// offset is a byte offset into the record for Word and SetWord. defaultValue is what
// LoadGlobalConfig puts in before it reads any stored value.
struct GlobalConfigField {
    std::u16string_view name;
    uint32_t offset;
    uint32_t defaultValue;
    FieldCheck check;
};

// True when the word satisfies the field's rule (always for fields without one).
constexpr bool FieldPasses(const FieldCheck& check, uint32_t word) {
    switch (check.rule) {
        case FieldRule::kNone:
            return true;
        case FieldRule::kUnsignedRange:
            // The word is compared as its unsigned value widened to 64 bits, so 0xFFFFFFFF is
            // 4294967295 and fails RTS's 0..2347.
            return word >= check.low && word <= check.high;
        case FieldRule::kSignedRange: {
            // The same bits are taken as int32_t here, so 0xFFFFFFFF is -1 and fails RxDiversity's
            // 0..3, while 2 passes.
            const auto value = static_cast<int32_t>(word);
            return value >= check.low && value <= check.high;
        }
        case FieldRule::kOneOf:
            for (size_t i = 0; i < check.allowedCount; ++i) {
                if (check.allowed[i] == word) return true;
            }
            return false;
    }
    // Reached only for a rule value that none of the cases above lists.
    return false;
}

// Every 32-bit field, in record order ("polledIRQ" included: loaded, never saved).
inline constexpr std::array<GlobalConfigField, 45> kGlobalConfigFields{{
    {u"Frag", GlobalConfigRecord::Offset::Frag, 2346, UnsignedRange(256, 2346, 2346)},
    {u"RTS", GlobalConfigRecord::Offset::RTS, 2347, UnsignedRange(0, 2347, 2347)},
    {u"RxDiversity", GlobalConfigRecord::Offset::RxDiversity, 3, SignedRange(0, 3, 3)},
    {u"TxDiversity", GlobalConfigRecord::Offset::TxDiversity, 3, OneOf({0, 1, 3}, 3)},
    {u"RoamTrigger", GlobalConfigRecord::Offset::RoamTrigger, 70, SignedRange(50, 90, 70)},
    {u"RoamDelta", GlobalConfigRecord::Offset::RoamDelta, 10, SignedRange(1, 35, 10)},
    {u"RoamPeriod", GlobalConfigRecord::Offset::RoamPeriod, 10, SignedRange(2, 60, 10)},
    {u"Preamble", GlobalConfigRecord::Offset::Preamble, 0, SignedRange(0, 2, 0)},
    {u"GShortSlot", GlobalConfigRecord::Offset::GShortSlot, 0, SignedRange(0, 2, 0)},
    {u"BTCoexist", GlobalConfigRecord::Offset::BTCoexist, 0, SignedRange(0, 1, 0)},
    {u"PingPayload", GlobalConfigRecord::Offset::PingPayload, 32,
     OneOf({32, 64, 128, 256, 512, 1024}, 32)},
    {u"PingTimeout", GlobalConfigRecord::Offset::PingTimeout, 5000, UnsignedRange(0, 30000, 5000)},
    {u"PingDelay", GlobalConfigRecord::Offset::PingDelay, 1000, UnsignedRange(0, 7200000, 1000)},
    {u"RadioState", GlobalConfigRecord::Offset::RadioState, 1, NoCheck()},
    {u"displayPWDS", GlobalConfigRecord::Offset::displayPWDS, 1, NoCheck()},
    {u"AdminOverride", GlobalConfigRecord::Offset::AdminOverride, 0, NoCheck()},
    {u"TxMax", GlobalConfigRecord::Offset::TxMax, 100, NoCheck()},
    {u"FCCtest", GlobalConfigRecord::Offset::FCCtest, 0, NoCheck()},
    {u"TestChan", GlobalConfigRecord::Offset::TestChan, 1, NoCheck()},
    {u"TestRate", GlobalConfigRecord::Offset::TestRate, 2, NoCheck()},
    {u"TestPwr", GlobalConfigRecord::Offset::TestPwr, 0, NoCheck()},
    {u"RegDomain", GlobalConfigRecord::Offset::RegDomain, 3, NoCheck()},
    {u"LEDused", GlobalConfigRecord::Offset::LEDused, 0, NoCheck()},
    {u"txTestTime", GlobalConfigRecord::Offset::txTestTime, 60000, NoCheck()},
    {u"WME", GlobalConfigRecord::Offset::WME, 0, NoCheck()},
    {u"CCXfeatures", GlobalConfigRecord::Offset::CCXfeatures, 0, NoCheck()},
    {u"bLRS", GlobalConfigRecord::Offset::bLRS, 0x0000FFFF, NoCheck()},
    {u"avgWindow", GlobalConfigRecord::Offset::avgWindow, 8, NoCheck()},
    {u"probeDelay", GlobalConfigRecord::Offset::probeDelay, 10, NoCheck()},
    {u"polledIRQ", GlobalConfigRecord::Offset::polledIRQ, 0, NoCheck()},
    {u"keepAlive", GlobalConfigRecord::Offset::keepAlive, 9, NoCheck()},
    {u"trayIcon", GlobalConfigRecord::Offset::trayIcon, 1, NoCheck()},
    {u"aggScanTimer", GlobalConfigRecord::Offset::aggScanTimer, 1, NoCheck()},
    {u"authTimeout", GlobalConfigRecord::Offset::authTimeout, 8, UnsignedRange(3, 60, 8)},
    {u"autoProfile", GlobalConfigRecord::Offset::autoProfile, 0, NoCheck()},
    {u"OPMK", GlobalConfigRecord::Offset::OPMK, 0, NoCheck()},
    {u"defAdhocChannel", GlobalConfigRecord::Offset::defAdhocChannel, 1, NoCheck()},
    {u"silentRunning", GlobalConfigRecord::Offset::silentRunning, 0, NoCheck()},
    {u"scanDFSTime", GlobalConfigRecord::Offset::scanDFSTime, 120, UnsignedRange(20, 500, 120)},
    {u"TxMaxA", GlobalConfigRecord::Offset::TxMaxA, 100, NoCheck()},
    {u"adminFiles", GlobalConfigRecord::Offset::adminFiles, 0, NoCheck()},
    {u"DFSchannels", GlobalConfigRecord::Offset::DFSchannels, 0, NoCheck()},
    {u"interferenceMode", GlobalConfigRecord::Offset::interferenceMode, 1, UnsignedRange(0, 3, 1)},
    {u"AuthServerType", GlobalConfigRecord::Offset::AuthServerType, 0, NoCheck()},
    {u"TTLSInnerMethod", GlobalConfigRecord::Offset::TTLSInnerMethod, 0, NoCheck()},
}};

// certPath and adminPWD are not table rows; their names sit in the save order beside the 32-bit
// names. polledIRQ is a row, and it is named here so the save-order check can leave it out.
inline constexpr std::u16string_view kCertPathName = u"certPath";
inline constexpr std::u16string_view kAdminPwdName = u"adminPWD";
inline constexpr std::u16string_view kPolledIrqName = u"polledIRQ";

// One past the last index, so it never names a real row and serves as the not-found result.
constexpr size_t kNoGlobalConfigField = kGlobalConfigFields.size();

// The table index of the 32-bit field of that value name (exact spelling), or
// kNoGlobalConfigField.
constexpr size_t GlobalConfigFieldIndex(std::u16string_view name) {
    // A linear search over the 45 rows. Because it is constexpr, it also runs at compile time when
    // global_config.cpp builds its save and check steps. A name that differs only in case, such as
    // "frag", is not found.
    for (size_t i = 0; i < kGlobalConfigFields.size(); ++i) {
        if (kGlobalConfigFields[i].name == name) return i;
    }
    return kNoGlobalConfigField;
}

// The 32-bit field of that value name (exact spelling), or null.
inline const GlobalConfigField* FindGlobalConfigField(std::u16string_view name) {
    const size_t index = GlobalConfigFieldIndex(name);
    // The pointer is into the static table and stays valid for the whole run.
    return index == kNoGlobalConfigField ? nullptr : &kGlobalConfigFields[index];
}

// The order SaveGlobalConfig writes in; every field but "polledIRQ", once each.
inline constexpr std::array<std::u16string_view, 46> kGlobalConfigSaveOrder{
    u"Frag",        u"RTS",         u"RxDiversity",      u"TxDiversity",    u"RoamTrigger",
    u"RoamDelta",   u"RoamPeriod",  u"Preamble",         u"GShortSlot",     u"PingPayload",
    u"PingTimeout", u"PingDelay",   u"FCCtest",          u"TestChan",       u"TestPwr",
    u"TestRate",    u"RadioState",  u"AdminOverride",    u"LEDused",        u"RegDomain",
    u"TxMax",       u"BTCoexist",   u"txTestTime",       u"displayPWDS",    u"WME",
    u"CCXfeatures", u"DFSchannels", u"trayIcon",         u"aggScanTimer",   u"authTimeout",
    u"autoProfile", u"OPMK",        u"defAdhocChannel",  u"silentRunning",  u"scanDFSTime",
    u"TxMaxA",      u"adminFiles",  u"interferenceMode", u"AuthServerType", u"TTLSInnerMethod",
    u"keepAlive",   kCertPathName,  kAdminPwdName,       u"bLRS",           u"avgWindow",
    u"probeDelay",
};

// The order ValidateGlobalConfig checks in; a stopping validation depends on it.
inline constexpr std::array<std::u16string_view, 16> kGlobalConfigCheckOrder{
    u"Frag",        u"RTS",         u"PingTimeout", u"PingDelay",
    u"authTimeout", u"scanDFSTime", u"RxDiversity", u"TxDiversity",
    u"RoamTrigger", u"RoamDelta",   u"RoamPeriod",  u"Preamble",
    u"GShortSlot",  u"BTCoexist",   u"PingPayload", u"interferenceMode",
};

}  // namespace ktp
