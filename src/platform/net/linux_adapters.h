#pragma once
#include "platform/net/adapters.h"

namespace ktp {

// Adapter list from getifaddrs: adapter name = interface name, first IPv4 address.
class LinuxAdapterList final : public AdapterList {
public:
    DWORD GetAdaptersInfo(std::vector<AdapterInfo>* adapters) override;
};

}  // namespace ktp
