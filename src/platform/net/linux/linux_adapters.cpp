#include "platform/net/linux/linux_adapters.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace ktp {

namespace {

// An interrupted dump (the list changed while the kernel walked it) is taken again.
constexpr int kDumpAttempts = 3;

class NetlinkSocket {
  public:
    NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

enum class DumpResult { kDone, kInterrupted, kFailed };

// The kernel fills each read of a dump up to the reader's room, at most 32 KiB.
constexpr size_t kReadSize = 32 * 1024;

// Asks for one dump and hands each of its messages to visit. The request is the netlink
// header followed by `body`; buffer has kReadSize bytes.
template <typename Body, typename Visit>
DumpResult Dump(int fd, char* buffer, uint16_t type, uint32_t sequence, const Body& body,
                Visit visit) {
    struct {
        nlmsghdr header;
        Body body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.body = body;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
        return DumpResult::kFailed;
    }
    bool interrupted = false;
    for (;;) {
        // MSG_TRUNC: the whole length comes back, so a read cut short is seen, not parsed.
        const ssize_t n = ::recv(fd, buffer, kReadSize, MSG_TRUNC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || static_cast<size_t>(n) > kReadSize) return DumpResult::kFailed;
        auto left = static_cast<unsigned int>(n);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_seq != sequence) continue;
            if ((message->nlmsg_flags & NLM_F_DUMP_INTR) != 0) interrupted = true;
            if (message->nlmsg_type == NLMSG_DONE) {
                return interrupted ? DumpResult::kInterrupted : DumpResult::kDone;
            }
            if (message->nlmsg_type == NLMSG_ERROR) return DumpResult::kFailed;
            visit(message);
        }
    }
}

// Calls visit(type, payload, length) for each attribute of a message whose fixed part is
// `fixed` bytes long.
template <typename Visit>
void ForEachAttribute(const nlmsghdr* message, size_t fixed, Visit visit) {
    if (message->nlmsg_len < NLMSG_LENGTH(fixed)) return;
    auto left = static_cast<unsigned int>(message->nlmsg_len - NLMSG_LENGTH(fixed));
    for (auto* attribute = reinterpret_cast<const rtattr*>(
             reinterpret_cast<const char*>(NLMSG_DATA(message)) + NLMSG_ALIGN(fixed));
         RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        visit(attribute->rta_type, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
    }
}

struct Interface {
    int index;
    AdapterInfo info;
};

// Every interface in the kernel's order, then the first IPv4 address of each.
DumpResult ReadInterfaces(int fd, char* buffer, std::vector<Interface>* interfaces) {
    interfaces->clear();
    // Link counters are not needed: asked to leave them out, the kernel sends less.
    struct LinkRequest {
        ifinfomsg info;
        rtattr maskHeader;
        uint32_t mask;
    };
    LinkRequest links{};
    links.info.ifi_family = AF_UNSPEC;
    links.maskHeader.rta_type = IFLA_EXT_MASK;
    links.maskHeader.rta_len = RTA_LENGTH(sizeof(uint32_t));
    links.mask = RTEXT_FILTER_SKIP_STATS;
    DumpResult result = Dump(fd, buffer, RTM_GETLINK, 1, links, [&](const nlmsghdr* message) {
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

    ifaddrmsg addresses{};
    addresses.ifa_family = AF_INET;
    return Dump(fd, buffer, RTM_GETADDR, 2, addresses, [&](const nlmsghdr* message) {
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
    const NetlinkSocket socket;
    if (socket.get() < 0) return static_cast<DWORD>(ERROR_GEN_FAILURE);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
    std::vector<Interface> interfaces;
    DumpResult result = DumpResult::kInterrupted;
    for (int attempt = 0; attempt < kDumpAttempts && result == DumpResult::kInterrupted;
         ++attempt) {
        result = ReadInterfaces(socket.get(), buffer.get(), &interfaces);
    }
    if (result != DumpResult::kDone) return static_cast<DWORD>(ERROR_GEN_FAILURE);
    adapters->clear();
    adapters->reserve(interfaces.size());
    for (Interface& entry : interfaces) adapters->push_back(std::move(entry.info));
    return static_cast<DWORD>(ERROR_SUCCESS);
}

}  // namespace

LinuxAdapterList::LinuxAdapterList() = default;

LinuxAdapterList::~LinuxAdapterList() {
    if (changes_ >= 0) ::close(changes_);
}

bool LinuxAdapterList::WatchChanges() {
    // A child of fork shares the parent's socket; it must not take the parent's notices.
    const pid_t self = ::getpid();
    if (changes_ >= 0 && owner_ == self) return true;
    if (changes_ >= 0) ::close(changes_);
    known_ = false;
    owner_ = self;
    changes_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (changes_ < 0) return false;
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(changes_, reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
        ::close(changes_);
        changes_ = -1;
        return false;
    }
    return true;
}

bool LinuxAdapterList::TakeChanges() {
    bool changed = false;
    char notice[64];  // only whether one came counts; the rest of it is dropped
    for (;;) {
        const ssize_t n = ::recv(changes_, notice, sizeof notice, MSG_DONTWAIT);
        if (n >= 0) {
            changed = true;
        } else if (errno == ENOBUFS) {
            changed = true;  // notices were lost: something changed
        } else if (errno != EINTR) {
            return changed;  // EAGAIN: none left
        }
    }
}

DWORD LinuxAdapterList::GetAdaptersInfo(std::vector<AdapterInfo>* adapters) {
    if (adapters == nullptr) return static_cast<DWORD>(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(mutex_);
    // The kernel announces every change of a link or an IPv4 address on the watching socket
    // before the call that made it returns, so a list read since the last notice is still
    // the current one.
    const bool watching = WatchChanges();
    if (watching && TakeChanges()) known_ = false;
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
