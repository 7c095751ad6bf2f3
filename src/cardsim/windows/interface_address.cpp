// Windows gives a program no way to hand an adapter an address or to count what arrives on
// another the way the simulator needs: the simulator plays no network interface there.
#include "cardsim/interface_address.h"

namespace ktp::cardsim {
namespace {

bool NotPlayed(std::string* error) {
    *error = "network interfaces are played only on Linux";
    return false;
}

}  // namespace

const bool kPlaysInterfaces = false;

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

}  // namespace ktp::cardsim
