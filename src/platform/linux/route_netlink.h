#pragma once
// The one route-netlink client of the Linux implementations: requests the kernel
// acknowledges, dumps of its tables, and notices of changes.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace ktp {

// One request: the netlink header, then the message's fixed part and its attributes, each
// aligned as netlink wants. The client fills in the header when it sends.
class NetlinkRequest {
  public:
    NetlinkRequest(uint16_t type, uint32_t sequence);

    template <typename Fixed>
    void Add(const Fixed& fixed) {
        Append(&fixed, sizeof fixed);
    }
    void AddAttribute(uint16_t type, const void* data, size_t size);
    void AddU32(uint16_t type, uint32_t value) { AddAttribute(type, &value, sizeof value); }

    uint32_t sequence() const { return sequence_; }
    // The bytes to send, with the header's length, type, flags and sequence.
    const std::vector<uint8_t>& Finish(uint16_t flags);

  private:
    void Append(const void* data, size_t size);

    uint16_t type_;
    uint32_t sequence_;
    std::vector<uint8_t> bytes_;
};

enum class DumpResult { kDone, kInterrupted, kFailed };

class RouteNetlink {
  public:
    // Opens the socket (SOCK_CLOEXEC, plus socketFlags); valid() says whether it could.
    explicit RouteNetlink(int socketFlags = 0);

    bool valid() const { return fd_.valid(); }
    // The errno of a socket that could not be opened.
    int openError() const { return openError_; }

    // Hears of the changes of groups (RTMGRP_*) from now on; false when it cannot.
    bool Subscribe(uint32_t groups);
    // Whether any notice came since the last call; takes them all without waiting. Notices
    // lost to a full socket count as a change.
    bool TakeNotices();

    // Sends the request with extraFlags and waits for the kernel's acknowledgement: 0, or
    // the kernel's error number.
    int Acknowledged(NetlinkRequest& request, uint16_t extraFlags = 0);

    // Asks for a dump and hands each of its messages to visit, up to its end. kInterrupted:
    // the table changed while the kernel walked it, so the dump may be inconsistent.
    DumpResult Dump(NetlinkRequest& request, const std::function<void(const nlmsghdr*)>& visit);

  private:
    bool Send(NetlinkRequest& request, uint16_t flags);

    UniqueFd fd_;
    int openError_ = 0;
    std::unique_ptr<char[]> dumpBuffer_;
};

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

}  // namespace ktp
