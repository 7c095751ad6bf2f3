#pragma once
// A network interface's IPv4 address, set and taken away by the program: the card simulator
// gives the interface that plays the card's adapter (--netdev) the static address of its
// TCP/IP settings at a driver start, or takes it away again for DHCP.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ktp {

struct Ipv4Prefix {
    uint32_t address = 0;  // host byte order
    int prefixLength = 0;
    bool operator==(const Ipv4Prefix&) const = default;
};

// "10.0.0.255" and "255.255.0.0" -> 10.0.0.255/16. Nullopt for a malformed address or a
// mask whose ones are not contiguous.
std::optional<Ipv4Prefix> ParseAddressAndMask(const std::string& address, const std::string& mask);
std::string FormatPrefix(const Ipv4Prefix& prefix);  // "10.0.0.255/16"

// Whether this system lets the program control its interfaces: Linux only.
extern const bool kControlsInterfaces;
// Whether the system has a network interface of that name.
bool InterfaceExists(const std::string& name);

class InterfaceAddress {
  public:
    explicit InterfaceAddress(std::string interfaceName) : name_(std::move(interfaceName)) {}

    const std::string& name() const { return name_; }
    // Gives the interface this address (replacing the one set before, if other) and
    // brings its link up.
    bool SetStatic(const Ipv4Prefix& prefix, std::string* error);
    // Takes away the address set before; when this run set none, the stored one
    // (left over from an earlier run), if the interface holds it.
    bool RemoveStatic(const std::optional<Ipv4Prefix>& stored, std::string* error);
    std::optional<Ipv4Prefix> applied() const { return applied_; }
    // The interface's MAC address, if it has one.
    std::optional<std::array<uint8_t, 6>> HardwareAddress() const;

  private:
    std::string name_;
    std::optional<Ipv4Prefix> applied_;
};

}  // namespace ktp
