#include "driver/supplicant_driver_name.h"

#include "config/registry_access.h"
#include "driver/field_text.h"
#include "platform/platform.h"

namespace ktp {

namespace {

constexpr std::u16string_view kSupplicantKeyPath = u"SOFTWARE\\NRX\\Supplicant";
constexpr char kDefaultDriverName[] = "NRX";

}  // namespace

void GetSupplicantDriverName(Platform& platform, char* name) {
    if (name == nullptr) return;
    // The registry read needs its full room; the name's field is smaller, so read aside
    // and cut to the field.
    char stored[kRegStringSize] = {};
    CopyTextToField(name, kSupplicantDriverNameSize, "");
    if (ReadRegString(platform.registry, kSupplicantKeyPath, u"Driver", stored) == 0) {
        CopyTextToField(name, kSupplicantDriverNameSize, stored);
    }
    if (name[0] == '\0' || name[1] == '\0') {
        CopyTextToField(name, kSupplicantDriverNameSize, kDefaultDriverName);
    }
}

}  // namespace ktp
