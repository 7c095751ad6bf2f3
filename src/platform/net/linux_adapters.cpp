#include "platform/net/linux_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>

namespace ktp {

DWORD LinuxAdapterList::GetAdaptersInfo(std::vector<AdapterInfo>* adapters) {
    if (adapters == nullptr) return static_cast<DWORD>(ERROR_INVALID_PARAMETER);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return static_cast<DWORD>(ERROR_GEN_FAILURE);
    adapters->clear();
    // getifaddrs lists an interface once per address (and once for its link layer); keep
    // one entry per interface, in first-seen order, with its first IPv4 address.
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_name == nullptr) continue;
        auto entry = std::find_if(adapters->begin(), adapters->end(), [&](const AdapterInfo& a) {
            return a.adapterName == it->ifa_name;
        });
        if (entry == adapters->end()) {
            adapters->push_back({it->ifa_name, {}});
            entry = adapters->end() - 1;
        }
        if (entry->ipAddress.empty() && it->ifa_addr != nullptr &&
            it->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
                entry->ipAddress = text;
            }
        }
    }
    freeifaddrs(list);
    return static_cast<DWORD>(ERROR_SUCCESS);
}

}  // namespace ktp
