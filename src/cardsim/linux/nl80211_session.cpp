/*
 * Sends nl80211 requests to the kernel over a generic netlink socket and reads the answers, and
 * changes interface flags and names through ioctls on a short-lived socket. Open must succeed
 * first: it allocates sock_, connects it and resolves family_, and every request uses both. Each
 * request builds a message with genlmsg_put and its attributes, then hands it to Transact, which
 * runs the receive loop through the OnValid, OnDone and OnError callbacks sharing one Exchange.
 * Requests that read data pass a lambda, which Transact calls for each parsed reply. The nl80211
 * methods return 0 or a negative errno; the link helpers return 0 or a positive errno.
 */
#include "cardsim/linux/nl80211_session.h"

#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/linux/unique_fd.h"

namespace ktp::cardsim {
namespace {

using ReplyHandler = std::function<void(nlattr** attributes)>;

// Shared by the callbacks of one Transact: error keeps the read loop going while it is positive,
// and handler, when set, receives each parsed reply.
struct Exchange {
    int error = 1;  // 1 while the answer is still coming
    ReplyHandler* handler = nullptr;
};

// Parses the generic netlink payload of one reply into a table indexed by attribute number, so the
// handler sees null for every attribute the reply lacks.
int OnValid(nl_msg* message, void* arg) {
    auto* exchange = static_cast<Exchange*>(arg);
    if (exchange->handler == nullptr) return NL_SKIP;
    nlattr* attributes[NL80211_ATTR_MAX + 1] = {};
    auto* header = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(message)));
    nla_parse(attributes, NL80211_ATTR_MAX, genlmsg_attrdata(header, 0), genlmsg_attrlen(header, 0),
              nullptr);
    (*exchange->handler)(attributes);
    // NL_SKIP lets libnl go on to the next message, which a dump of several replies needs.
    return NL_SKIP;
}

// The kernel's error is already a negative errno and becomes Transact's result; NL_STOP ends this
// read.
int OnError(sockaddr_nl*, nlmsgerr* error, void* arg) {
    static_cast<Exchange*>(arg)->error = error->error;
    return NL_STOP;
}

// Both the end of a dump and a plain acknowledgement end the exchange with success.
int OnDone(nl_msg*, void* arg) {
    static_cast<Exchange*>(arg)->error = 0;
    return NL_STOP;
}

struct MessageDeleter {
    void operator()(nl_msg* m) const { nlmsg_free(m); }
};
using Message = std::unique_ptr<nl_msg, MessageDeleter>;

struct CallbackDeleter {
    void operator()(nl_cb* cb) const { nl_cb_put(cb); }
};

// Opens a datagram socket only to carry the ioctl, and UniqueFd closes it on return. Unlike the
// nl80211 methods, the result is 0 or a positive errno.
int Ioctl(unsigned long request, ifreq* data) {
    const UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return errno;
    return ::ioctl(fd.get(), request, data) == 0 ? 0 : errno;
}

}  // namespace

// Also frees the socket when Open failed after allocating it.
Nl80211Session::~Nl80211Session() {
    if (sock_ != nullptr) nl_socket_free(sock_);
}

bool Nl80211Session::Open(std::string* error) {
    sock_ = nl_socket_alloc();
    if (sock_ == nullptr) {
        *error = "out of memory for a netlink socket";
        return false;
    }
    if (const int rc = genl_connect(sock_); rc < 0) {
        *error = std::string("generic netlink: ") + nl_geterror(rc);
        return false;
    }
    // The family number goes into every request's header; a negative result means the kernel has
    // no nl80211 family.
    family_ = genl_ctrl_resolve(sock_, "nl80211");
    if (family_ < 0) {
        *error = "the kernel has no nl80211 (no wireless stack loaded)";
        return false;
    }
    return true;
}

namespace {

// Sends the message and reads every answer; 0 or a negative errno.
int Transact(nl_sock* sock, nl_msg* message, ReplyHandler handler = {}) {
    // A fresh callback set for each call, so each exchange has its own Exchange pointer;
    // CallbackDeleter drops the reference on every return path.
    std::unique_ptr<nl_cb, CallbackDeleter> cb(nl_cb_alloc(NL_CB_DEFAULT));
    if (!cb) return -ENOMEM;
    Exchange exchange;
    // handler is this function's parameter and lives until Transact returns, so the pointer stays
    // good for every callback. An empty handler leaves it null, and OnValid then ignores replies.
    if (handler) exchange.handler = &handler;
    nl_cb_set(cb.get(), NL_CB_VALID, NL_CB_CUSTOM, OnValid, &exchange);
    nl_cb_set(cb.get(), NL_CB_FINISH, NL_CB_CUSTOM, OnDone, &exchange);
    nl_cb_set(cb.get(), NL_CB_ACK, NL_CB_CUSTOM, OnDone, &exchange);
    nl_cb_err(cb.get(), NL_CB_CUSTOM, OnError, &exchange);
    // Any send failure is reported as -EIO, whatever libnl's code was.
    if (const int rc = nl_send_auto(sock, message); rc < 0) return -EIO;
    // Reads until a callback sets error to 0 or a negative errno. A receive failure before that
    // gives -EIO; one after an answer arrived keeps that answer.
    while (exchange.error > 0) {
        if (nl_recvmsgs(sock, cb.get()) < 0 && exchange.error > 0) return -EIO;
    }
    return exchange.error;
}

}  // namespace

// Returns -EMSGSIZE from the enclosing function when an attribute does not fit, so it only suits
// methods that return int.
#define KTP_NLA_PUT(expression) \
    if ((expression) < 0) return -EMSGSIZE

std::optional<WirelessInterface> Nl80211Session::Interface(uint32_t ifindex) {
    Message message(nlmsg_alloc());
    genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, 0, NL80211_CMD_GET_INTERFACE,
                0);
    // Checked by hand because the macro would return an int here.
    if (nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, ifindex) < 0) return std::nullopt;
    std::optional<WirelessInterface> found;
    const int rc = Transact(sock_, message.get(), [&](nlattr** a) {
        // A reply lacking either the wiphy or the type leaves found empty.
        if (a[NL80211_ATTR_WIPHY] == nullptr || a[NL80211_ATTR_IFTYPE] == nullptr) return;
        found = WirelessInterface{nla_get_u32(a[NL80211_ATTR_WIPHY]),
                                  nla_get_u32(a[NL80211_ATTR_IFTYPE])};
    });
    // A kernel error discards anything found.
    return rc == 0 ? found : std::nullopt;
}

int Nl80211Session::SetInterfaceType(uint32_t ifindex, uint32_t type, bool monitorFcsFail) {
    Message message(nlmsg_alloc());
    genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, 0, NL80211_CMD_SET_INTERFACE,
                0);
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, ifindex));
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_IFTYPE, type));
    // Monitor flags go in a nested attribute: frames of other BSSs always, frames with a failed
    // FCS only when asked. Other interface types send no flags.
    if (type == NL80211_IFTYPE_MONITOR) {
        nlattr* flags = nla_nest_start(message.get(), NL80211_ATTR_MNTR_FLAGS);
        if (flags == nullptr) return -EMSGSIZE;
        if (monitorFcsFail) KTP_NLA_PUT(nla_put_flag(message.get(), NL80211_MNTR_FLAG_FCSFAIL));
        KTP_NLA_PUT(nla_put_flag(message.get(), NL80211_MNTR_FLAG_OTHER_BSS));
        nla_nest_end(message.get(), flags);
    }
    return Transact(sock_, message.get());
}

int Nl80211Session::JoinIbss(uint32_t ifindex, const std::string& ssid,
                             const std::array<uint8_t, 6>& bssid, uint32_t frequencyMhz,
                             uint32_t multicastRate100kbps) {
    Message message(nlmsg_alloc());
    genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, 0, NL80211_CMD_JOIN_IBSS, 0);
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, ifindex));
    KTP_NLA_PUT(
        nla_put(message.get(), NL80211_ATTR_SSID, static_cast<int>(ssid.size()), ssid.data()));
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_WIPHY_FREQ, frequencyMhz));
    // No HT: a plain 20 MHz channel.
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_WIPHY_CHANNEL_TYPE, NL80211_CHAN_NO_HT));
    // Keeps the IBSS on the given frequency.
    KTP_NLA_PUT(nla_put_flag(message.get(), NL80211_ATTR_FREQ_FIXED));
    // With both the channel and the BSSID fixed, the kernel creates the IBSS at once
    // instead of scanning for one to join first (seconds).
    KTP_NLA_PUT(nla_put(message.get(), NL80211_ATTR_MAC, 6, bssid.data()));
    // In 100 kbit/s units, e.g. 60 for 6 Mb/s.
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_MCAST_RATE, multicastRate100kbps));
    return Transact(sock_, message.get());
}

int Nl80211Session::LeaveIbss(uint32_t ifindex) {
    Message message(nlmsg_alloc());
    genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, 0, NL80211_CMD_LEAVE_IBSS, 0);
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, ifindex));
    return Transact(sock_, message.get());
}

int Nl80211Session::SetFrequency(uint32_t ifindex, uint32_t frequencyMhz) {
    Message message(nlmsg_alloc());
    genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, 0, NL80211_CMD_SET_WIPHY, 0);
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, ifindex));
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_WIPHY_FREQ, frequencyMhz));
    KTP_NLA_PUT(nla_put_u32(message.get(), NL80211_ATTR_WIPHY_CHANNEL_TYPE, NL80211_CHAN_NO_HT));
    return Transact(sock_, message.get());
}

// Reads the kernel's current regulatory domain. Gives nullopt when the request failed or when no
// reply named a global alpha2.
std::optional<std::string> Nl80211Session::RegDomain() {
    Message message(nlmsg_alloc());
    genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, 0, NL80211_CMD_GET_REG, 0);
    std::optional<std::string> alpha2;
    const int rc = Transact(sock_, message.get(), [&](nlattr** a) {
        // The global domain: the answer without a wiphy.
        if (a[NL80211_ATTR_REG_ALPHA2] != nullptr && a[NL80211_ATTR_WIPHY] == nullptr) {
            alpha2 = nla_get_string(a[NL80211_ATTR_REG_ALPHA2]);
        }
    });
    return rc == 0 ? alpha2 : std::nullopt;
}

int Nl80211Session::SetRegDomain(const std::string& alpha2) {
    // When the domain is already set, nothing is sent and the wait below is skipped.
    if (RegDomain() == alpha2) return 0;
    Message message(nlmsg_alloc());
    genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, 0, NL80211_CMD_REQ_SET_REG,
                0);
    KTP_NLA_PUT(nla_put_string(message.get(), NL80211_ATTR_REG_ALPHA2, alpha2.c_str()));
    if (const int rc = Transact(sock_, message.get()); rc != 0) return rc;
    // The kernel reads its database and applies the domain after answering.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (RegDomain() == alpha2) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -ETIMEDOUT;
}

// Looks up one frequency in one wiphy's bands. Transact's result is not checked, so a failed dump
// returns whatever was found before it, and an absent frequency leaves exists false.
ChannelRules Nl80211Session::Rules(uint32_t wiphy, uint32_t frequencyMhz) {
    Message message(nlmsg_alloc());
    // A dump: the kernel answers with many messages, and the lambda handles each one.
    genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, NLM_F_DUMP,
                NL80211_CMD_GET_WIPHY, 0);
    ChannelRules rules;
    // With the split-dump flag the wiphy's description is spread over several messages, so the
    // bands may arrive in any of them.
    if (nla_put_u32(message.get(), NL80211_ATTR_WIPHY, wiphy) < 0 ||
        nla_put_flag(message.get(), NL80211_ATTR_SPLIT_WIPHY_DUMP) < 0) {
        return rules;
    }
    Transact(sock_, message.get(), [&](nlattr** a) {
        if (a[NL80211_ATTR_WIPHY_BANDS] == nullptr) return;
        // Messages for another wiphy are skipped; a message without a wiphy attribute is still
        // searched.
        if (a[NL80211_ATTR_WIPHY] != nullptr && nla_get_u32(a[NL80211_ATTR_WIPHY]) != wiphy) {
            return;
        }
        nlattr* band = nullptr;
        int bandsLeft = 0;
        nla_for_each_nested(band, a[NL80211_ATTR_WIPHY_BANDS], bandsLeft) {
            nlattr* bandAttributes[NL80211_BAND_ATTR_MAX + 1] = {};
            nla_parse(bandAttributes, NL80211_BAND_ATTR_MAX, static_cast<nlattr*>(nla_data(band)),
                      nla_len(band), nullptr);
            if (bandAttributes[NL80211_BAND_ATTR_FREQS] == nullptr) continue;
            nlattr* frequency = nullptr;
            int frequenciesLeft = 0;
            nla_for_each_nested(frequency, bandAttributes[NL80211_BAND_ATTR_FREQS],
                                frequenciesLeft) {
                nlattr* f[NL80211_FREQUENCY_ATTR_MAX + 1] = {};
                nla_parse(f, NL80211_FREQUENCY_ATTR_MAX, static_cast<nlattr*>(nla_data(frequency)),
                          nla_len(frequency), nullptr);
                if (f[NL80211_FREQUENCY_ATTR_FREQ] == nullptr ||
                    nla_get_u32(f[NL80211_FREQUENCY_ATTR_FREQ]) != frequencyMhz) {
                    continue;
                }
                // A later match overwrites these flags, so the last entry for the frequency wins.
                // For example, 5260 MHz listed with the radar flag gives exists and radar true and
                // disabled false.
                rules.exists = true;
                rules.disabled = f[NL80211_FREQUENCY_ATTR_DISABLED] != nullptr;
                rules.noInitiatingRadiation = f[NL80211_FREQUENCY_ATTR_NO_IR] != nullptr;
                rules.radar = f[NL80211_FREQUENCY_ATTR_RADAR] != nullptr;
            }
        }
    });
    return rules;
}

// Reads the flags first and writes them only when IFF_UP must change, so a link already in the
// wanted state costs one ioctl.
int SetLinkUp(const std::string& name, bool up) {
    ifreq request{};
    // request is zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays terminated;
    // longer names are cut.
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (const int rc = Ioctl(SIOCGIFFLAGS, &request); rc != 0) return rc;
    const bool isUp = (request.ifr_flags & IFF_UP) != 0;
    if (isUp == up) return 0;
    request.ifr_flags =
        static_cast<short>(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
    return Ioctl(SIOCSIFFLAGS, &request);
}

// Renaming to the same name succeeds without an ioctl. Otherwise the kernel gets both names, each
// cut as in SetLinkUp.
int RenameLink(const std::string& from, const std::string& to) {
    if (from == to) return 0;
    ifreq request{};
    std::strncpy(request.ifr_name, from.c_str(), IFNAMSIZ - 1);
    std::strncpy(request.ifr_newname, to.c_str(), IFNAMSIZ - 1);
    return Ioctl(SIOCSIFNAME, &request);
}

}  // namespace ktp::cardsim
