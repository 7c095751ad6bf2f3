#include "platform/net/interface_address.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/route_netlink.h"
#include "platform/linux/unique_fd.h"

namespace ktp {
namespace {

std::string Errno(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Sends one address request over route netlink and waits for the kernel's acknowledgement.
// Returns 0 or the kernel's error number.
int ChangeAddress(uint16_t type, uint16_t flags, unsigned interfaceIndex,
                  const Ipv4Prefix& prefix) {
    RouteNetlink netlink;
    if (!netlink.valid()) return netlink.openError();
    NetlinkRequest request(type, 1);
    ifaddrmsg header{};
    header.ifa_family = AF_INET;
    header.ifa_prefixlen = static_cast<unsigned char>(prefix.prefixLength);
    header.ifa_scope = RT_SCOPE_UNIVERSE;
    header.ifa_index = interfaceIndex;
    request.Add(header);
    const uint32_t address = htonl(prefix.address);
    request.AddU32(IFA_LOCAL, address);
    request.AddU32(IFA_ADDRESS, address);
    if (type == RTM_NEWADDR && prefix.prefixLength < 31) {
        const uint32_t hostBits =
            prefix.prefixLength == 0 ? 0xFFFFFFFFu : (1u << (32 - prefix.prefixLength)) - 1;
        request.AddU32(IFA_BROADCAST, htonl(prefix.address | hostBits));
    }
    return netlink.Acknowledged(request, flags);
}

int BringLinkUp(const std::string& name) {
    UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.valid()) return errno;
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (::ioctl(sock.get(), SIOCGIFFLAGS, &request) != 0) return errno;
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
    if (applied_ && !(*applied_ == prefix)) {
        ChangeAddress(RTM_DELADDR, 0, index, *applied_);  // gone already is fine
        applied_.reset();
    }
    const int rc = ChangeAddress(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, index, prefix);
    if (rc != 0) {
        *error = Errno("add " + FormatPrefix(prefix) + " to " + name_, rc);
        return false;
    }
    applied_ = prefix;
    if (const int up = BringLinkUp(name_); up != 0) {
        *error = Errno("bring " + name_ + " up", up);
        return false;
    }
    return true;
}

bool InterfaceAddress::RemoveStatic(const std::optional<Ipv4Prefix>& stored, std::string* error) {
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

const bool kControlsInterfaces = true;

std::optional<std::array<uint8_t, 6>> InterfaceAddress::HardwareAddress() const {
    UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.valid()) return std::nullopt;
    ifreq request{};
    std::strncpy(request.ifr_name, name_.c_str(), IFNAMSIZ - 1);
    if (::ioctl(sock.get(), SIOCGIFHWADDR, &request) != 0) return std::nullopt;
    if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return std::nullopt;
    std::array<uint8_t, 6> mac;
    std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
    return mac;
}

}  // namespace ktp
