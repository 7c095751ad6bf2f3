/*
 * Builds the third-party configuration's summary. Four fields start at fixed defaults, and each
 * registry value that reads successfully then overwrites its field. A missing value therefore
 * keeps its default rather than zero, while ClientName stays empty.
 */
#include "driver/third_party_summary.h"

#include "config/config_index.h"
#include "config/registry_access.h"
#include "driver/field_text.h"
#include "platform/platform.h"

namespace ktp {

int ReadThirdPartySummary(Platform& platform, ThirdPartySummary* summary) {
    // 3 means no summary was given. Otherwise the result is 0, even when no value could be read.
    if (summary == nullptr) return 3;
    summary->Clear();
    // The defaults are set after Clear; setting them before would be wiped out.
    summary->SetPowerSave(ThirdPartySummary::kDefaultPowerSave);
    summary->SetTxPower(ThirdPartySummary::kDefaultTxPower);
    summary->SetBitRate(ThirdPartySummary::kDefaultBitRate);
    summary->SetRadioMode(ThirdPartySummary::kDefaultRadioMode);

    char clientName[kRegStringSize] = {};
    if (ReadConfigString(platform.registry, kThirdPartyConfigIndex, u"ClientName", clientName) ==
        0) {
        // At most 16 characters survive.
        CopyTextToField(summary->ClientName(), ThirdPartySummary::kClientNameSize, clientName);
    }

    // value is reused for every read and is only used when that read returns 0.
    uint32_t value = 0;
    if (ReadConfigDword(platform.registry, kThirdPartyConfigIndex, u"TxPower", &value) == 0) {
        summary->SetTxPower(value);
    }
    if (ReadConfigDword(platform.registry, kThirdPartyConfigIndex, u"PowerSave", &value) == 0) {
        summary->SetPowerSave(value);
    }
    if (ReadConfigDword(platform.registry, kThirdPartyConfigIndex, u"BitRate", &value) == 0) {
        summary->SetBitRate(value);
    }
    if (ReadConfigDword(platform.registry, kThirdPartyConfigIndex, u"RadioMode", &value) == 0) {
        summary->SetRadioMode(value);
    }
    return 0;
}

}  // namespace ktp
