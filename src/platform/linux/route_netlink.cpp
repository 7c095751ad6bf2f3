/*
 * Builds route netlink requests and exchanges them with the kernel. NetlinkRequest grows a byte
 * buffer that begins with room for the header and appends aligned parts, and Finish fills in that
 * header with the final length. RouteNetlink owns the socket: Send finishes and sends a request,
 * Acknowledged waits for the kernel's error reply, Dump passes each part of a multi-part answer to
 * a visitor until it ends, and TakeNotices drains subscribed notices.
 */
#include "platform/linux/route_netlink.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace ktp {
namespace {

// The kernel fills each read of a dump up to the reader's room, at most 32 KiB.
constexpr size_t kDumpReadSize = 32 * 1024;

}  // namespace

NetlinkRequest::NetlinkRequest(uint16_t type, uint32_t sequence)
    : type_(type), sequence_(sequence), bytes_(NLMSG_HDRLEN, 0) {}

void NetlinkRequest::Append(const void* data, size_t size) {
    const size_t at = bytes_.size();
    // The buffer grows by the aligned size, and resize zeroes the padding; for example, 6 bytes of
    // data take 8.
    bytes_.resize(at + NLMSG_ALIGN(size), 0);
    std::memcpy(bytes_.data() + at, data, size);
}

void NetlinkRequest::AddAttribute(uint16_t type, const void* data, size_t size) {
    rtattr attribute{};
    // RTA_LENGTH counts the attribute header plus its data but not the padding, so a 4-byte value
    // gives 8.
    attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    attribute.rta_type = type;
    Append(&attribute, sizeof attribute);
    Append(data, size);
}

const std::vector<uint8_t>& NetlinkRequest::Finish(uint16_t flags) {
    nlmsghdr header{};
    // The length covers the whole buffer, including the padding after the last part.
    header.nlmsg_len = static_cast<uint32_t>(bytes_.size());
    header.nlmsg_type = type_;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = sequence_;
    std::memcpy(bytes_.data(), &header, sizeof header);
    return bytes_;
}

RouteNetlink::RouteNetlink(int socketFlags)
    : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | socketFlags, NETLINK_ROUTE)) {
    // The errno is kept so the failure can be reported later; the object still exists with an
    // invalid socket.
    if (!fd_.valid()) openError_ = errno;
}

bool RouteNetlink::Subscribe(uint32_t groups) {
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    // Binding with nonzero groups subscribes this socket to those notice groups.
    return ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool RouteNetlink::TakeNotices() {
    bool changed = false;
    char notice[64];  // only whether one came counts; the rest of it is dropped
    // The loop drains every queued notice and retries on EINTR, so a single call reports whether
    // anything arrived since the last one.
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), notice, sizeof notice, MSG_DONTWAIT);
        if (n >= 0) {
            changed = true;
        } else if (errno == ENOBUFS) {
            changed = true;  // notices were lost: something changed
        } else if (errno != EINTR) {
            return changed;  // EAGAIN: none left
        }
    }
}

bool RouteNetlink::Send(NetlinkRequest& request, uint16_t flags) {
    const std::vector<uint8_t>& bytes = request.Finish(flags);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd_.get(), bytes.data(), bytes.size(), 0,
                    reinterpret_cast<const sockaddr*>(&kernel),
                    sizeof kernel) == static_cast<ssize_t>(bytes.size());
}

int RouteNetlink::Acknowledged(NetlinkRequest& request, uint16_t extraFlags) {
    if (!Send(request, static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | extraFlags))) {
        return errno;
    }
    // Acknowledgement replies are small; the loop skips any other message until the error reply
    // comes.
    std::vector<uint8_t> reply(8192);
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), reply.data(), reply.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (static_cast<size_t>(n) < NLMSG_HDRLEN + sizeof(nlmsgerr)) return EPROTO;
        nlmsghdr answer;
        std::memcpy(&answer, reply.data(), sizeof answer);
        if (answer.nlmsg_type != NLMSG_ERROR) continue;
        nlmsgerr result;
        std::memcpy(&result, reply.data() + NLMSG_HDRLEN, sizeof result);
        // The kernel sends a negative errno, or zero for success, so this returns 0 or a positive
        // errno.
        return -result.error;
    }
}

DumpResult RouteNetlink::Dump(NetlinkRequest& request,
                              const std::function<void(const nlmsghdr*)>& visit) {
    if (!Send(request, NLM_F_REQUEST | NLM_F_DUMP)) return DumpResult::kFailed;
    // The buffer is allocated on the first dump and reused by later ones.
    if (!dumpBuffer_) dumpBuffer_ = std::make_unique_for_overwrite<char[]>(kDumpReadSize);
    char* const buffer = dumpBuffer_.get();
    bool interrupted = false;
    for (;;) {
        // MSG_TRUNC: the whole length comes back, so a read cut short is seen, not parsed.
        const ssize_t n = ::recv(fd_.get(), buffer, kDumpReadSize, MSG_TRUNC);
        if (n < 0 && errno == EINTR) continue;
        // A zero-length read, or a length beyond the buffer (reported because of MSG_TRUNC), fails
        // the whole dump.
        if (n <= 0 || static_cast<size_t>(n) > kDumpReadSize) return DumpResult::kFailed;
        auto left = static_cast<unsigned int>(n);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            // Messages from other requests on this socket are skipped by their sequence number.
            if (message->nlmsg_seq != request.sequence()) continue;
            // The interrupted flag stays set for the rest of the dump, so the caller learns the
            // data may be inconsistent only once the dump ends.
            if ((message->nlmsg_flags & NLM_F_DUMP_INTR) != 0) interrupted = true;
            if (message->nlmsg_type == NLMSG_DONE) {
                return interrupted ? DumpResult::kInterrupted : DumpResult::kDone;
            }
            if (message->nlmsg_type == NLMSG_ERROR) return DumpResult::kFailed;
            visit(message);
        }
    }
}

}  // namespace ktp
