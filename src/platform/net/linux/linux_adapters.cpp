#include "platform/net/linux/linux_adapters.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/linux/route_netlink.h"

namespace ktp {

namespace {

// An interrupted dump (the list changed while the kernel walked it) is taken again.
constexpr int kDumpAttempts = 3;

struct Interface {
    int index;
    AdapterInfo info;
};

// Every interface in the kernel's order, then the first IPv4 address of each.
DumpResult ReadInterfaces(RouteNetlink& netlink, std::vector<Interface>* interfaces) {
    interfaces->clear();
    NetlinkRequest links(RTM_GETLINK, 1);
    ifinfomsg linkFamily{};
    linkFamily.ifi_family = AF_UNSPEC;
    links.Add(linkFamily);
    // Link counters are not needed: asked to leave them out, the kernel sends less.
    links.AddU32(IFLA_EXT_MASK, RTEXT_FILTER_SKIP_STATS);
    DumpResult result = netlink.Dump(links, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWLINK) return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
        Interface entry{info->ifi_index, {}};
        ForEachAttribute(
            message, sizeof(ifinfomsg), [&](unsigned short type, const void* data, size_t length) {
                if (type != IFLA_IFNAME) return;
                entry.info.adapterName.assign(static_cast<const char*>(data),
                                              strnlen(static_cast<const char*>(data), length));
            });
        if (!entry.info.adapterName.empty()) interfaces->push_back(std::move(entry));
    });
    if (result != DumpResult::kDone) return result;

    NetlinkRequest addresses(RTM_GETADDR, 2);
    ifaddrmsg addressFamily{};
    addressFamily.ifa_family = AF_INET;
    addresses.Add(addressFamily);
    return netlink.Dump(addresses, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWADDR) return;
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
        if (info->ifa_family != AF_INET) return;
        auto entry = std::find_if(interfaces->begin(), interfaces->end(), [&](const Interface& i) {
            return i.index == static_cast<int>(info->ifa_index);
        });
        if (entry == interfaces->end() || !entry->info.ipAddress.empty()) return;
        // The interface's own address is IFA_LOCAL; IFA_ADDRESS is the far end on a
        // point-to-point link and the same as IFA_LOCAL elsewhere.
        const void* local = nullptr;
        const void* address = nullptr;
        ForEachAttribute(message, sizeof(ifaddrmsg),
                         [&](unsigned short type, const void* data, size_t length) {
                             if (length != sizeof(in_addr)) return;
                             if (type == IFA_LOCAL) local = data;
                             if (type == IFA_ADDRESS) address = data;
                         });
        const void* own = local != nullptr ? local : address;
        char text[INET_ADDRSTRLEN] = {};
        if (own != nullptr && inet_ntop(AF_INET, own, text, sizeof text) != nullptr) {
            entry->info.ipAddress = text;
        }
    });
}

// Every interface with its first IPv4 address, read from the kernel now: two route-netlink
// dumps, links then IPv4 addresses, so that an interface without an address is listed too.
DWORD ReadAdapterList(std::vector<AdapterInfo>* adapters) {
    RouteNetlink netlink;
    if (!netlink.valid()) return static_cast<DWORD>(ERROR_GEN_FAILURE);
    std::vector<Interface> interfaces;
    DumpResult result = DumpResult::kInterrupted;
    for (int attempt = 0; attempt < kDumpAttempts && result == DumpResult::kInterrupted;
         ++attempt) {
        result = ReadInterfaces(netlink, &interfaces);
    }
    if (result != DumpResult::kDone) return static_cast<DWORD>(ERROR_GEN_FAILURE);
    adapters->clear();
    adapters->reserve(interfaces.size());
    for (Interface& entry : interfaces) adapters->push_back(std::move(entry.info));
    return static_cast<DWORD>(ERROR_SUCCESS);
}

}  // namespace

LinuxAdapterList::LinuxAdapterList() = default;
LinuxAdapterList::~LinuxAdapterList() = default;

bool LinuxAdapterList::WatchChanges() {
    // A child of fork shares the parent's socket; it must not take the parent's notices.
    const pid_t self = ::getpid();
    if (changes_ && changes_->valid() && owner_ == self) return true;
    known_ = false;
    owner_ = self;
    changes_ = std::make_unique<RouteNetlink>(SOCK_NONBLOCK);
    if (changes_->valid() && changes_->Subscribe(RTMGRP_LINK | RTMGRP_IPV4_IFADDR)) return true;
    changes_.reset();
    return false;
}

DWORD LinuxAdapterList::GetAdaptersInfo(std::vector<AdapterInfo>* adapters) {
    if (adapters == nullptr) return static_cast<DWORD>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(mutex_);
    // The kernel announces every change of a link or an IPv4 address on the watching socket
    // before the call that made it returns, so a list read since the last notice is still
    // the current one.
    const bool watching = WatchChanges();
    if (watching && changes_->TakeNotices()) known_ = false;
    if (watching && known_) {
        *adapters = list_;
        return static_cast<DWORD>(ERROR_SUCCESS);
    }
    std::vector<AdapterInfo> fresh;
    const DWORD rc = ReadAdapterList(&fresh);
    if (rc != static_cast<DWORD>(ERROR_SUCCESS)) return rc;
    if (watching) {
        list_ = fresh;
        known_ = true;
    }
    *adapters = std::move(fresh);
    return static_cast<DWORD>(ERROR_SUCCESS);
}

}  // namespace ktp
