#pragma once
#include <cstdint>
#include <vector>

#include "platform/net/adapters.h"

namespace ktp {

// Adapter list from the IP Helper's GetAdaptersAddresses: adapter name = the adapter's
// friendly name, the one a person sees and the handheld gives its card ("NRXQB7TX1"; Wine
// takes it from the Linux interface's name, where GetAdaptersInfo names adapters by a
// GUID), first IPv4 address (empty when it has none), adapters in the system's order.
class WindowsAdapterList final : public AdapterList {
  public:
    DWORD GetAdaptersInfo(std::vector<AdapterInfo>* adapters) override;
};

// Whether an adapter holds the IPv4 address (host order) among any of its addresses.
bool AnAdapterHolds(uint32_t address);

}  // namespace ktp
