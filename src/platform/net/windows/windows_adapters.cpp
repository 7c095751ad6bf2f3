#include "platform/net/windows/windows_adapters.h"

#include <cstring>
// After every header of ours.
#include <winsock2.h>
#include <iphlpapi.h>

namespace ktp {

DWORD WindowsAdapterList::GetAdaptersInfo(std::vector<AdapterInfo>* adapters) {
    adapters->clear();
    // The list can grow between the call that sizes it and the one that fills it: retry.
    std::vector<unsigned char> buffer(16 * sizeof(IP_ADAPTER_INFO));
    ULONG size = static_cast<ULONG>(buffer.size());
    ::DWORD result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 8 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (result == ERROR_NO_DATA) return ERROR_SUCCESS;  // no adapters: an empty list
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    for (auto* a = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); a != nullptr;
         a = a->Next) {
        AdapterInfo info;
        info.adapterName = a->AdapterName;
        info.ipAddress = a->IpAddressList.IpAddress.String;
        if (info.ipAddress == "0.0.0.0") info.ipAddress.clear();
        adapters->push_back(std::move(info));
    }
    return ERROR_SUCCESS;
}

}  // namespace ktp
