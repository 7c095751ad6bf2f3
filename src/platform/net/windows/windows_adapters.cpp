#include "platform/net/windows/windows_adapters.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"

#include "platform/windows_api.h"

namespace ktp {

namespace {

// The IP Helper's adapter addresses (IPv4 only) into buffer. The table can grow between the
// call that sizes it and the one that fills it: retried. No adapters is an empty table, not
// an error.
::DWORD ReadAdapterTable(std::vector<unsigned char>* buffer) {
    constexpr ULONG kFlags =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    ::DWORD result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 8 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer->assign(size, 0);
        result =
            ::GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                   reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer->data()), &size);
    }
    if (result == ERROR_NO_DATA) {
        buffer->clear();
        return ERROR_SUCCESS;
    }
    return result;
}

const IP_ADAPTER_ADDRESSES* FirstAdapter(const std::vector<unsigned char>& buffer) {
    return buffer.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
}

// The IPv4 address in host order, 0 for any other family.
uint32_t Ipv4Of(const SOCKET_ADDRESS& address) {
    if (address.lpSockaddr == nullptr || address.lpSockaddr->sa_family != AF_INET) return 0;
    return ::ntohl(reinterpret_cast<const sockaddr_in*>(address.lpSockaddr)->sin_addr.s_addr);
}

std::string FriendlyName(const IP_ADAPTER_ADDRESSES& adapter) {
    if (adapter.FriendlyName == nullptr) return adapter.AdapterName;
    const std::wstring_view name(adapter.FriendlyName);
    return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size()));
}

}  // namespace

DWORD WindowsAdapterList::GetAdaptersInfo(std::vector<AdapterInfo>* adapters) {
    adapters->clear();
    std::vector<unsigned char> buffer;
    const ::DWORD result = ReadAdapterTable(&buffer);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    for (const IP_ADAPTER_ADDRESSES* a = FirstAdapter(buffer); a != nullptr; a = a->Next) {
        AdapterInfo info;
        info.adapterName = FriendlyName(*a);
        for (const IP_ADAPTER_UNICAST_ADDRESS* held = a->FirstUnicastAddress; held != nullptr;
             held = held->Next) {
            if (const uint32_t address = Ipv4Of(held->Address); address != 0) {
                info.ipAddress = DottedDecimal(address);
                break;
            }
        }
        adapters->push_back(std::move(info));
    }
    return ERROR_SUCCESS;
}

bool AnAdapterHolds(uint32_t address) {
    std::vector<unsigned char> buffer;
    if (ReadAdapterTable(&buffer) != ERROR_SUCCESS) return false;
    for (const IP_ADAPTER_ADDRESSES* a = FirstAdapter(buffer); a != nullptr; a = a->Next) {
        for (const IP_ADAPTER_UNICAST_ADDRESS* held = a->FirstUnicastAddress; held != nullptr;
             held = held->Next) {
            if (Ipv4Of(held->Address) == address) return true;
        }
    }
    return false;
}

}  // namespace ktp
