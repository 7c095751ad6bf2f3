#pragma once
#include <cstdint>
#include <vector>

#include "platform/net/adapters.h"

namespace ktp {

// Adapter list from the IP Helper's GetAdaptersInfo: adapter name = the adapter's name as
// the system gives it, first IPv4 address (empty where the system says 0.0.0.0: none),
// adapters in the system's order.
class WindowsAdapterList final : public AdapterList {
  public:
    DWORD GetAdaptersInfo(std::vector<AdapterInfo>* adapters) override;
};

// Whether an adapter holds the IPv4 address (host order) among any of its addresses.
bool AnAdapterHolds(uint32_t address);

}  // namespace ktp
