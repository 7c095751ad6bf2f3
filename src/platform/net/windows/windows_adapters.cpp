#include "platform/net/windows/windows_adapters.h"

#include <cstdint>
#include <cstring>
// After every header of ours.
#include <winsock2.h>
// The IP Helper after Winsock 2, or it brings the first Winsock in.
#include <iphlpapi.h>

namespace ktp {

namespace {

// The IP Helper's adapter table into buffer. The table can grow between the call that sizes
// it and the one that fills it: retried. No adapters is an empty table, not an error.
::DWORD ReadAdapterTable(std::vector<unsigned char>* buffer) {
    buffer->assign(16 * sizeof(IP_ADAPTER_INFO), 0);
    ULONG size = static_cast<ULONG>(buffer->size());
    ::DWORD result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 8 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer->resize(size);
        result = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer->data()), &size);
    }
    if (result == ERROR_NO_DATA) {
        buffer->clear();
        return ERROR_SUCCESS;
    }
    return result;
}

const IP_ADAPTER_INFO* FirstAdapter(const std::vector<unsigned char>& buffer) {
    return buffer.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data());
}

}  // namespace

DWORD WindowsAdapterList::GetAdaptersInfo(std::vector<AdapterInfo>* adapters) {
    adapters->clear();
    std::vector<unsigned char> buffer;
    const ::DWORD result = ReadAdapterTable(&buffer);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    for (const IP_ADAPTER_INFO* a = FirstAdapter(buffer); a != nullptr; a = a->Next) {
        AdapterInfo info;
        info.adapterName = a->AdapterName;
        info.ipAddress = a->IpAddressList.IpAddress.String;
        if (info.ipAddress == "0.0.0.0") info.ipAddress.clear();
        adapters->push_back(std::move(info));
    }
    return ERROR_SUCCESS;
}

bool AnAdapterHolds(uint32_t address) {
    std::vector<unsigned char> buffer;
    if (ReadAdapterTable(&buffer) != ERROR_SUCCESS) return false;
    for (const IP_ADAPTER_INFO* a = FirstAdapter(buffer); a != nullptr; a = a->Next) {
        for (const IP_ADDR_STRING* held = &a->IpAddressList; held != nullptr; held = held->Next) {
            if (::inet_addr(held->IpAddress.String) == ::htonl(address)) return true;
        }
    }
    return false;
}

}  // namespace ktp
