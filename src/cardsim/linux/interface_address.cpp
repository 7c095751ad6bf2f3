/*
 * Gives the card's adapter a static IPv4 address by sending rtnetlink requests directly, brings
 * the link up through ioctl, and reads the Ethernet hardware address the same way.
 * InterfaceAddress keeps in applied_ the prefix it last added. SetStatic therefore removes a
 * different earlier prefix before adding the new one, and RemoveStatic removes what was added, or
 * else the prefix the caller stored. Each request opens its own socket and waits for the kernel's
 * acknowledgement before it returns.
 */
#include "cardsim/interface_address.h"

#include <linux/netlink.h>
#include <netinet/in.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/device/linux/unix_socket.h"

namespace ktp::cardsim {
namespace {

std::string Errno(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Appends a kernel structure or attribute to a netlink message, aligned as netlink wants.
void Append(std::vector<uint8_t>* message, const void* data, size_t size) {
    const size_t at = message->size();
    // Pads with zeros to netlink's 4-byte alignment, so a 6-byte item takes 8 bytes.
    message->resize(at + NLMSG_ALIGN(size), 0);
    std::memcpy(message->data() + at, data, size);
}

void AppendAttribute(std::vector<uint8_t>* message, uint16_t type, uint32_t networkOrderValue) {
    rtattr attribute{};
    // rta_len counts the attribute header and the unpadded value. Append pads afterwards, so an
    // IPv4 address takes 4 + 4 = 8 bytes.
    attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(sizeof(networkOrderValue)));
    attribute.rta_type = type;
    Append(message, &attribute, sizeof(attribute));
    Append(message, &networkOrderValue, sizeof(networkOrderValue));
}

// Sends one address request over rtnetlink and waits for the kernel's acknowledgement.
// Returns 0 or the kernel's error number.
int ChangeAddress(uint16_t type, uint16_t flags, unsigned interfaceIndex,
                  const Ipv4Prefix& prefix) {
    UniqueFd sock(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!sock.valid()) return errno;

    // Room for the header is reserved first and filled in last, once the message's total length is
    // known.
    std::vector<uint8_t> message(NLMSG_HDRLEN, 0);
    ifaddrmsg header{};
    header.ifa_family = AF_INET;
    header.ifa_prefixlen = static_cast<unsigned char>(prefix.prefixLength);
    header.ifa_scope = RT_SCOPE_UNIVERSE;
    header.ifa_index = interfaceIndex;
    Append(&message, &header, sizeof(header));
    const uint32_t address = htonl(prefix.address);
    AppendAttribute(&message, IFA_LOCAL, address);
    AppendAttribute(&message, IFA_ADDRESS, address);
    if (type == RTM_NEWADDR && prefix.prefixLength < 31) {
        const uint32_t hostBits =
            prefix.prefixLength == 0 ? 0xFFFFFFFFu : (1u << (32 - prefix.prefixLength)) - 1;
        AppendAttribute(&message, IFA_BROADCAST, htonl(prefix.address | hostBits));
    }
    nlmsghdr top{};
    top.nlmsg_len = static_cast<uint32_t>(message.size());
    top.nlmsg_type = type;
    top.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
    top.nlmsg_seq = 1;
    std::memcpy(message.data(), &top, sizeof(top));

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(sock.get(), message.data(), message.size(), 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) < 0) {
        return errno;
    }
    std::vector<uint8_t> reply(8192);
    for (;;) {
        const ssize_t n = ::recv(sock.get(), reply.data(), reply.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (static_cast<size_t>(n) < NLMSG_HDRLEN + sizeof(nlmsgerr)) return EPROTO;
        nlmsghdr answer;
        std::memcpy(&answer, reply.data(), sizeof(answer));
        // Replies other than NLMSG_ERROR are skipped. The acknowledgement arrives as NLMSG_ERROR,
        // where an error of 0 means success.
        if (answer.nlmsg_type != NLMSG_ERROR) continue;
        nlmsgerr result;
        std::memcpy(&result, reply.data() + NLMSG_HDRLEN, sizeof(result));
        // The kernel reports a negative errno, so it is negated here and 0 still means success.
        return -result.error;
    }
}

int BringLinkUp(const std::string& name) {
    UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.valid()) return errno;
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (::ioctl(sock.get(), SIOCGIFFLAGS, &request) != 0) return errno;
    // A link that is already up needs no second ioctl.
    if ((request.ifr_flags & IFF_UP) != 0) return 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    return ::ioctl(sock.get(), SIOCSIFFLAGS, &request) == 0 ? 0 : errno;
}

}  // namespace

bool InterfaceExists(const std::string& name) {
    return ::if_nametoindex(name.c_str()) != 0;
}

bool InterfaceAddress::SetStatic(const Ipv4Prefix& prefix, std::string* error) {
    const unsigned index = ::if_nametoindex(name_.c_str());
    if (index == 0) {
        *error = Errno("interface " + name_, errno);
        return false;
    }
    // A different earlier prefix is removed first, so the interface does not end up holding both.
    // The same prefix is simply replaced through NLM_F_REPLACE.
    if (applied_ && !(*applied_ == prefix)) {
        ChangeAddress(RTM_DELADDR, 0, index, *applied_);  // gone already is fine
        applied_.reset();
    }
    const int rc = ChangeAddress(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, index, prefix);
    if (rc != 0) {
        *error = Errno("add " + FormatPrefix(prefix) + " to " + name_, rc);
        return false;
    }
    // Recorded before the link is brought up, so if that step fails, RemoveStatic can still take
    // the address off.
    applied_ = prefix;
    if (const int up = BringLinkUp(name_); up != 0) {
        *error = Errno("bring " + name_ + " up", up);
        return false;
    }
    return true;
}

bool InterfaceAddress::RemoveStatic(const std::optional<Ipv4Prefix>& stored, std::string* error) {
    // applied_ is cleared even when the removal then fails, so a later call falls back to the
    // stored prefix.
    const std::optional<Ipv4Prefix> target = applied_ ? applied_ : stored;
    applied_.reset();
    if (!target) return true;
    const unsigned index = ::if_nametoindex(name_.c_str());
    if (index == 0) {
        *error = Errno("interface " + name_, errno);
        return false;
    }
    const int rc = ChangeAddress(RTM_DELADDR, 0, index, *target);
    // EADDRNOTAVAIL: the interface does not hold it, which is what we want.
    if (rc != 0 && rc != EADDRNOTAVAIL) {
        *error = Errno("remove " + FormatPrefix(*target) + " from " + name_, rc);
        return false;
    }
    return true;
}

const bool kPlaysInterfaces = true;

std::optional<std::array<uint8_t, 6>> InterfaceAddress::HardwareAddress() const {
    UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.valid()) return std::nullopt;
    ifreq request{};
    std::strncpy(request.ifr_name, name_.c_str(), IFNAMSIZ - 1);
    if (::ioctl(sock.get(), SIOCGIFHWADDR, &request) != 0) return std::nullopt;
    // Only an Ethernet-type address is six bytes long, so any other link type gives no address.
    if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return std::nullopt;
    std::array<uint8_t, 6> mac;
    std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
    return mac;
}

}  // namespace ktp::cardsim
