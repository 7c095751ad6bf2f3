#pragma once
// The platform's list of network adapters (the GetAdaptersInfo of the handheld).
#include <string>
#include <vector>

#include "platform/win32.h"

namespace ktp {

struct AdapterInfo {
    std::string adapterName;  // the interface name
    std::string ipAddress;    // its first IPv4 address, dotted decimal; empty when it has none
};

class AdapterList {
  public:
    virtual ~AdapterList() = default;
    // Fills the whole list, in the platform's order, however many adapters there are.
    // ERROR_SUCCESS, or a system error code when the list cannot be read.
    virtual DWORD GetAdaptersInfo(std::vector<AdapterInfo>* adapters) = 0;
};

}  // namespace ktp
