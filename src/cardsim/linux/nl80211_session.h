#pragma once
// The few nl80211 requests the card's radio needs, through libnl-genl. Each returns 0 or a
// negative errno as the kernel answered.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct nl_sock;

namespace ktp::cardsim {

struct WirelessInterface {
    uint32_t wiphy = 0;
    uint32_t type = 0;  // enum nl80211_iftype
};

struct ChannelRules {
    bool exists = false;  // the radio has the frequency at all
    bool disabled = false;
    bool noInitiatingRadiation = false;
    bool radar = false;
};

class Nl80211Session {
  public:
    Nl80211Session() = default;
    ~Nl80211Session();
    Nl80211Session(const Nl80211Session&) = delete;
    Nl80211Session& operator=(const Nl80211Session&) = delete;

    // Connects to the kernel's nl80211 family; false with the reason when it has none.
    bool Open(std::string* error);

    std::optional<WirelessInterface> Interface(uint32_t ifindex);
    int SetInterfaceType(uint32_t ifindex, uint32_t type, bool monitorFcsFail);
    int JoinIbss(uint32_t ifindex, const std::string& ssid, const std::array<uint8_t, 6>& bssid,
                 uint32_t frequencyMhz, uint32_t multicastRate100kbps);
    int LeaveIbss(uint32_t ifindex);
    // The monitor's channel (20 MHz, no HT).
    int SetFrequency(uint32_t ifindex, uint32_t frequencyMhz);
    // Asks for the regulatory domain and waits (up to about two seconds) until the kernel
    // has it; -ETIMEDOUT when it did not take it.
    int SetRegDomain(const std::string& alpha2);
    std::optional<std::string> RegDomain();
    ChannelRules Rules(uint32_t wiphy, uint32_t frequencyMhz);

  private:
    nl_sock* sock_ = nullptr;
    int family_ = 0;
};

// Interface flags and names through the classic ioctls. 0 or errno.
int SetLinkUp(const std::string& name, bool up);
int RenameLink(const std::string& from, const std::string& to);

}  // namespace ktp::cardsim
