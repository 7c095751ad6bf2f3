#include "driver/adapter_status_query.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "card/card_layout.h"
#include "card/control_codes.h"
#include "card/driver_channel.h"
#include "config/registry_access.h"
#include "driver/active_config.h"
#include "driver/adapter_address.h"
#include "driver/field_text.h"
#include "driver/profile_record.h"
#include "driver/third_party_summary.h"
#include "platform/platform.h"
#include "platform/registry/registry.h"

namespace ktp {

namespace {

constexpr size_t kReplyOffset = 8;

static_assert(kGetStatusRequestSize == kReplyOffset + AdapterStatus::kSize);
static_assert(kActiveConfigNameSize == AdapterStatus::kActiveConfigNameSize);

bool ReportsPeer(const AdapterStatus& status) {
    const uint8_t* mac = status.PeerMac();
    return std::any_of(mac, mac + AdapterStatus::kPeerMacSize, [](uint8_t b) { return b != 0; });
}

}  // namespace

int QueryAdapterStatus(Platform& platform, AdapterStatus* status) {
    if (status == nullptr) return 1;
    status->Clear();

    // Cleared first, so a driver that answers with fewer bytes leaves zeros, never stale
    // stack contents.
    std::array<uint8_t, kGetStatusRequestSize> request{};
    DriverChannel channel(platform.devices);
    const bool answered =
        channel.SendRequest(false, CTL_GET_STATUS, request.data(), kGetStatusRequestSize) != 0;

    // Every registry read below sees one state of the hive, taken once. Opened only after
    // the request: the driver may read the registry while it answers.
    Registry::ReadScope snapshot(platform.registry);
    if (answered) {
        std::memcpy(status->data(), request.data() + kReplyOffset, AdapterStatus::kSize);
        // Only an associated adapter has an address worth reporting; a failed lookup
        // leaves the driver's bytes.
        if (ReportsPeer(*status)) GetAdapterIpv4(platform, status->IpAddress());
    } else {
        status->SetCardState(AdapterStatus::kNoCard);
        uint32_t driverVersion = 0;
        if (ReadRegDword(platform.registry, kParmsKeyPath, u"DriverVersion", &driverVersion) == 0) {
            status->SetDriverVersion(driverVersion);
        }
    }

    // The names from the registry go over the driver's with their terminator only; the
    // bytes behind it stay the driver's.
    uint32_t index = 0;
    GetActiveConfig(platform, &index, reinterpret_cast<char*>(status->ActiveConfigName()));
    if (index != 0) {
        ProfileRecord profile;
        ReadProfileStatusFields(platform, index, &profile);
        CopyTextAndTerminator(status->ClientName(), AdapterStatus::kClientNameSize,
                              reinterpret_cast<const char*>(profile.ClientName()));
        status->SetEapType(profile.EAPType());
    } else {
        ThirdPartySummary summary;
        if (ReadThirdPartySummary(platform, &summary) == 0) {
            CopyTextAndTerminator(status->ClientName(), AdapterStatus::kClientNameSize,
                                  reinterpret_cast<const char*>(summary.ClientName()));
        }
    }
    return 0;
}

}  // namespace ktp
