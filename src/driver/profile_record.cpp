/*
 * Fills a ProfileRecord from a numbered profile's registry values, using three tables. Each table
 * pairs a value name with its byte offset, plus a size for strings or a seed for protected blocks.
 * ReadProfile clears the record, rejects indices outside 1 to 20, then walks the DWORD, string and
 * protected tables in that order. ReadProfileStatusFields takes only the EAPType and ClientName
 * entries from the same tables. A field is written only when its read succeeds, so anything
 * missing stays zero.
 */
#include "driver/profile_record.h"

#include <string_view>

#include "config/protected_value.h"
#include "config/registry_access.h"
#include "driver/field_text.h"
#include "platform/platform.h"

namespace ktp {

namespace {

// Only indices 1 to 20 are read. Index 0 and anything above 20 get an all-zero record.
constexpr uint32_t kFirstProfile = 1;
constexpr uint32_t kLastProfile = 20;

struct DwordField {
    std::u16string_view name;
    size_t offset;
};
// In the order they are read.
constexpr DwordField kDwordFields[] = {
    {u"TxPower", ProfileRecord::kTxPower},     {u"AuthType", ProfileRecord::kAuthType},
    {u"EAPType", ProfileRecord::kEapType},     {u"PowerSave", ProfileRecord::kPowerSave},
    {u"WEPType", ProfileRecord::kWepType},     {u"BitRate", ProfileRecord::kBitRate},
    {u"RadioMode", ProfileRecord::kRadioMode},
};

struct StringField {
    std::u16string_view name;
    size_t offset;
    size_t size;
};
constexpr StringField kStringFields[] = {
    {u"ConfigName", ProfileRecord::kConfigName, ProfileRecord::kConfigNameSize},
    {u"SSID", ProfileRecord::kSsid, ProfileRecord::kSsidSize},
    {u"ClientName", ProfileRecord::kClientName, ProfileRecord::kClientNameSize},
};

// Where the status query's fields stand in the tables above.
constexpr size_t kEapTypeField = 2;
constexpr size_t kClientNameField = 2;
// These asserts stop the build if reordering the tables moves EAPType or ClientName away from
// position 2.
static_assert(kDwordFields[kEapTypeField].offset == ProfileRecord::kEapType);
static_assert(kStringFields[kClientNameField].offset == ProfileRecord::kClientName);

// number picks the block through ProfileRecord::Save at offset 111 + (number - 1) * 128. For
// example, Save3 starts at 367 and Save4 ends at 623, the record size. seed goes to
// ReadProtectedValue for that block.
struct ProtectedField {
    std::u16string_view name;
    int number;
    uint32_t seed;
};
constexpr ProtectedField kProtectedFields[] = {
    {u"Save1", 1, kSave1Seed},
    {u"Save2", 2, kSave2Seed},
    {u"Save3", 3, kSave3Seed},
    {u"Save4", 4, kSave4Seed},
};

void ReadDwordField(Platform& platform, int32_t config, const DwordField& field,
                    ProfileRecord* record) {
    uint32_t value = 0;
    if (ReadConfigDword(platform.registry, config, field.name, &value) == 0) {
        // The value is stored as four little-endian bytes; EAPType at offset 91 fills bytes 91 to
        // 94.
        StoreLe32(record->data() + field.offset, value);
    }
}

// Stored strings longer than their fields are cut to fit, still terminated.
void ReadStringField(Platform& platform, int32_t config, const StringField& field,
                     ProfileRecord* record) {
    // The read gets the full registry string room; only the copy below is cut to the field.
    char text[kRegStringSize] = {};
    if (ReadConfigString(platform.registry, config, field.name, text) == 0) {
        // A 20-character ClientName keeps its first 16 characters, followed by a NUL.
        CopyTextToField(record->data() + field.offset, field.size, text);
    }
}

}  // namespace

void ReadProfile(Platform& platform, uint32_t index, ProfileRecord* record) {
    if (record == nullptr) return;
    record->Clear();
    // The record is cleared before the range check, so a rejected index returns zeros rather than
    // the caller's old contents.
    if (index < kFirstProfile || index > kLastProfile) return;
    // The cast cannot change the value, since the index is at most 20 here.
    const auto config = static_cast<int32_t>(index);

    for (const DwordField& field : kDwordFields) ReadDwordField(platform, config, field, record);
    for (const StringField& field : kStringFields) {
        ReadStringField(platform, config, field, record);
    }
    // A block that cannot be read leaves its field zero: ReadProtectedValue writes only
    // on success.
    for (const ProtectedField& field : kProtectedFields) {
        ReadProtectedValue(platform.registry, platform.crt, config, field.name,
                           record->Save(field.number), field.seed);
    }
}

void ReadProfileStatusFields(Platform& platform, uint32_t index, ProfileRecord* record) {
    if (record == nullptr) return;
    record->Clear();
    // The same clear and range rule as ReadProfile, so both readers agree on which indices yield
    // data.
    if (index < kFirstProfile || index > kLastProfile) return;
    const auto config = static_cast<int32_t>(index);
    // The status reports two fields: the protected blocks and the rest are not worth
    // reading for it.
    ReadDwordField(platform, config, kDwordFields[kEapTypeField], record);
    ReadStringField(platform, config, kStringFields[kClientNameField], record);
}

}  // namespace ktp
