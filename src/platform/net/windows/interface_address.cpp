// Windows gives a program no way to hand an adapter an address or to count what arrives on
// another the way the card simulator needs: no interface is controlled there.
#include "platform/net/interface_address.h"

namespace ktp {
namespace {

bool NotPlayed(std::string* error) {
    *error = "network interfaces are played only on Linux";
    return false;
}

}  // namespace

const bool kControlsInterfaces = false;

bool InterfaceExists(const std::string&) {
    return false;
}

bool InterfaceAddress::SetStatic(const Ipv4Prefix&, std::string* error) {
    return NotPlayed(error);
}

bool InterfaceAddress::RemoveStatic(const std::optional<Ipv4Prefix>&, std::string* error) {
    return NotPlayed(error);
}

std::optional<std::array<uint8_t, 6>> InterfaceAddress::HardwareAddress() const {
    return std::nullopt;
}

}  // namespace ktp
