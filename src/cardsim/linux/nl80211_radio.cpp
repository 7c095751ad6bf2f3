// The card's radio and the air's monitor on a real 802.11 interface, through nl80211.
#include <linux/nl80211.h>
#include <net/if.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "cardsim/linux/monitor_capture.h"
#include "cardsim/linux/nl80211_session.h"
#include "cardsim/pcapng_writer.h"
#include "cardsim/radio.h"
#include "cardsim/radio_plan.h"
#include "cardsim/radiotap.h"

namespace ktp::cardsim {
namespace {

// The IBSS the card transmits in during a Tx test: its own, on the test's channel.
constexpr char kTestSsid[] = "KTP-TEST";
constexpr std::array<uint8_t, 6> kTestBssid = {0x02, 0x4B, 0x54, 0x54, 0x53, 0x54};
// How long an IBSS may take to come up (the kernel scans the channel first).
constexpr auto kJoinTimeout = std::chrono::seconds(10);

// Accepts the error either as a negative return or as a positive errno. A permission error also
// names the capability these calls need.
std::string Failed(const std::string& what, int rc) {
    const int error = rc < 0 ? -rc : rc;
    std::string text = what + ": " + std::strerror(error);
    if (error == EPERM || error == EACCES) text += " (needs CAP_NET_ADMIN)";
    return text;
}

std::string ChannelText(int32_t channel, uint32_t mhz) {
    return "channel " + std::to_string(channel) + " (" + std::to_string(mhz) + " MHz)";
}

// Whether the interface carries traffic: an IBSS is up once it has been created or joined.
bool LinkRunning(const std::string& name) {
    // Reads the kernel's operstate file. A missing file, or any word but up, counts as not
    // running.
    std::ifstream state("/sys/class/net/" + name + "/operstate");
    std::string word;
    return static_cast<bool>(state >> word) && word == "up";
}

// Opens the session and finds the interface; null with the reason otherwise.
std::optional<WirelessInterface> FindWireless(Nl80211Session& session, const std::string& name,
                                              unsigned* ifindex, std::string* error) {
    // Each failure names its own step: no nl80211, no interface of that name, or an interface that
    // nl80211 does not know.
    if (!session.Open(error)) {
        *error = "no wireless here: " + *error;
        return std::nullopt;
    }
    *ifindex = ::if_nametoindex(name.c_str());
    if (*ifindex == 0) {
        *error = name + ": no such network interface";
        return std::nullopt;
    }
    const std::optional<WirelessInterface> found = session.Interface(*ifindex);
    if (!found) *error = name + " is not a wireless interface (nl80211 does not know it)";
    return found;
}

// Down, the new type, up: the kernel changes an interface's type only while it is down.
int ChangeType(Nl80211Session& session, const std::string& name, unsigned ifindex, uint32_t type,
               bool monitorFcsFail) {
    // The first failing step ends the change, so a failed type change can leave the interface
    // down.
    if (const int rc = SetLinkUp(name, false); rc != 0) return -rc;
    if (const int rc = session.SetInterfaceType(ifindex, type, monitorFcsFail); rc != 0) return rc;
    if (const int rc = SetLinkUp(name, true); rc != 0) return -rc;
    return 0;
}

class Nl80211Radio final : public Radio {
  public:
    // normalType_ is the type found at opening and the type Normal restores. type_ follows the
    // type the interface has now.
    Nl80211Radio(std::string originalName, std::string name, unsigned ifindex,
                 WirelessInterface found)
        : originalName_(std::move(originalName)),
          name_(std::move(name)),
          ifindex_(ifindex),
          wiphy_(found.wiphy),
          normalType_(found.type),
          type_(found.type) {}

    // Puts the interface back: first its normal type, then the name it had before OpenRadio
    // renamed it, taking it down for the rename and up again afterwards.
    ~Nl80211Radio() override {
        Normal();
        if (originalName_ != name_) {
            SetLinkUp(name_, false);
            RenameLink(name_, originalName_);
            SetLinkUp(originalName_, true);
        }
    }

    bool Open(std::string* error) { return session_.Open(error); }

    const std::string& name() const override { return name_; }

    bool Apply(const TestSettings& test, uint32_t regDomain, std::string* error) override {
        // Each Apply starts from normal operation with zeroed receive counts, so one test's setup
        // and counts never carry into the next.
        Normal();
        {
            std::lock_guard lock(mutex_);
            received_ = {};
        }
        const std::optional<RadioPlan> plan = PlanRadio(test, error);
        if (!plan) return false;
        // A normal plan needs nothing more: the radio stays as Normal left it.
        if (plan->mode == RadioMode::kNormal) return true;

        const KernelRegDomain domain = KernelRegDomainFor(regDomain);
        const std::string domainText =
            std::string("regulatory domain ") + domain.cardName + " (" + domain.alpha2 + ")";
        // The domain is set before the channel's rules are read, so the checks below apply the
        // rules of the card's regulatory domain.
        if (const int rc = session_.SetRegDomain(domain.alpha2); rc != 0) {
            *error = Failed("the kernel did not take " + domainText, rc);
            return false;
        }
        const std::string channel = ChannelText(test.channel, plan->frequencyMhz);
        const ChannelRules rules = session_.Rules(wiphy_, plan->frequencyMhz);
        if (!rules.exists) {
            *error = channel + ": the radio has no such channel";
            return false;
        }
        if (rules.disabled) {
            *error = channel + " is not allowed in " + domainText;
            return false;
        }
        // No-initiating-radiation and radar channels block only transmitting plans. A listening
        // plan may still use them.
        if (plan->Transmits() && (rules.noInitiatingRadiation || rules.radar)) {
            *error = channel + " allows no transmission of the card's own in " + domainText +
                     (rules.radar ? " (radar detection is required there)" : " (listen only)");
            return false;
        }

        int rc = 0;
        if (plan->Transmits()) {
            // type_ is updated as soon as the type changes, so that Normal restores it even if the
            // IBSS join then fails.
            rc = ChangeType(session_, name_, ifindex_, NL80211_IFTYPE_ADHOC, false);
            if (rc == 0) type_ = NL80211_IFTYPE_ADHOC;
            if (rc == 0) {
                rc = session_.JoinIbss(ifindex_, kTestSsid, kTestBssid, plan->frequencyMhz,
                                       plan->rate100kbps);
            }
            if (rc != 0) {
                *error = Failed("the radio's driver refused to transmit on " + channel +
                                    " at a fixed rate (IBSS)",
                                rc);
                Normal();
                return false;
            }
            // Set before the wait, so the Normal that follows a timeout leaves the IBSS.
            joined_ = true;
            const auto deadline = std::chrono::steady_clock::now() + kJoinTimeout;
            // Polls every 20 ms for up to 10 s, because the IBSS comes up only after the kernel
            // has scanned the channel.
            while (!LinkRunning(name_) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!LinkRunning(name_)) {
                *error = "the radio did not come up on " + channel + " within 10 s";
                Normal();
                return false;
            }
        } else {
            // Listening plans use monitor mode. Only a receive plan passes frames with a failed
            // FCS and starts counting frames.
            const bool receive = plan->mode == RadioMode::kMonitorReceive;
            rc = ChangeType(session_, name_, ifindex_, NL80211_IFTYPE_MONITOR, receive);
            if (rc == 0) type_ = NL80211_IFTYPE_MONITOR;
            if (rc == 0) rc = session_.SetFrequency(ifindex_, plan->frequencyMhz);
            if (rc != 0) {
                *error = Failed(
                    "the radio's driver refused to listen on " + channel + " (monitor mode)", rc);
                Normal();
                return false;
            }
            if (receive && !StartCounting(error)) {
                Normal();
                return false;
            }
        }
        described_ = DescribePlan(*plan);
        return true;
    }

    void Normal() override {
        // The capture stops first, so frames seen while the interface changes type are not
        // counted.
        capture_.Stop();
        if (joined_) session_.LeaveIbss(ifindex_);
        joined_ = false;
        // If the change back fails, type_ keeps the current type, so the next Normal tries again.
        if (type_ != normalType_ &&
            ChangeType(session_, name_, ifindex_, normalType_, false) == 0) {
            type_ = normalType_;
        }
        described_ = "normal operation";
    }

    std::string Describe() const override { return described_; }

    ReceiveCounts Received() const override {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    bool StartCounting(std::string* error) {
        return capture_.Start(
            ifindex_,
            [this](std::span<const uint8_t> packet, std::chrono::system_clock::time_point) {
                const std::optional<RadiotapFrame> frame = ParseRadiotap(packet);
                if (!frame) return;
                std::lock_guard lock(mutex_);
                // Each frame that parses as radiotap counts once, either as bad FCS or as good.
                // Frames that do not parse are not counted at all.
                ++(frame->badFcs ? received_.badFcs : received_.good);
            },
            error);
    }

    Nl80211Session session_;
    std::string originalName_;
    std::string name_;
    unsigned ifindex_;
    uint32_t wiphy_;
    uint32_t normalType_;
    uint32_t type_;
    bool joined_ = false;
    std::string described_ = "normal operation";
    MonitorCapture capture_;
    mutable std::mutex mutex_;
    ReceiveCounts received_;
};

// Names the capture after the UTC second it starts, the test's mode and its channel. A transmit
// test on channel 6 gives air-<stamp>-tx-ch6.pcapng; any mode other than 1 or 3 is named freq.
std::string CaptureName(const TestSettings& test) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const char* mode = test.mode == 1 ? "tx" : test.mode == 3 ? "rx" : "freq";
    return std::string("air-") + stamp + "-" + mode + "-ch" + std::to_string(test.channel) +
           ".pcapng";
}

class Nl80211Air final : public RadioAir {
  public:
    Nl80211Air(std::string name, unsigned ifindex) : name_(std::move(name)), ifindex_(ifindex) {}

    bool Open(const WirelessInterface& found, std::string* error) {
        if (!session_.Open(error)) return false;
        // An interface not yet in monitor mode is switched to it, with frames that fail FCS passed
        // through. An interface already in monitor mode is only brought up.
        if (found.type != NL80211_IFTYPE_MONITOR) {
            if (const int rc = ChangeType(session_, name_, ifindex_, NL80211_IFTYPE_MONITOR, true);
                rc != 0) {
                *error = Failed("put " + name_ + " in monitor mode", rc);
                return false;
            }
        } else if (const int rc = SetLinkUp(name_, true); rc != 0) {
            *error = Failed("bring " + name_ + " up", rc);
            return false;
        }
        // Capture runs from opening onwards. Seen drops every frame until a test is followed.
        return capture_.Start(
            ifindex_,
            [this](std::span<const uint8_t> packet, std::chrono::system_clock::time_point when) {
                Seen(packet, when);
            },
            error);
    }

    bool Follow(const TestSettings& test, const std::filesystem::path& captureDir,
                std::string* error) override {
        std::lock_guard lock(mutex_);
        // The earlier test stops being followed and its capture file closes before anything else.
        // Mode 0 ends the call there, leaving nothing followed.
        following_ = false;
        writer_.reset();
        if (test.mode == 0) return true;
        const std::optional<uint32_t> mhz = ChannelFrequencyMhz(test.channel);
        if (!mhz) {
            *error = "channel " + std::to_string(test.channel) + " is not an 802.11 channel";
            return false;
        }
        if (const int rc = session_.SetFrequency(ifindex_, *mhz); rc != 0) {
            *error = Failed(
                "tune the air's monitor " + name_ + " to " + ChannelText(test.channel, *mhz), rc);
            return false;
        }
        // Counts start again for each followed test, and only frames on this frequency are added
        // to them.
        counts_.Reset();
        followedMhz_ = *mhz;
        captureFile_ = captureDir / CaptureName(test);
        writer_ = std::make_unique<PcapngWriter>(*captureFile_, PcapngWriter::Limits{});
        // A capture that cannot be written leaves no file, but the test is still followed and
        // counted, and the call returns true.
        if (!writer_->ok()) {
            *error = "cannot write the capture " + captureFile_->string();
            writer_.reset();
            captureFile_.reset();
        }
        following_ = true;
        return true;
    }

    AirSnapshot Snapshot() const override { return counts_.Snapshot(); }

    std::optional<std::filesystem::path> CaptureFile() const override {
        std::lock_guard lock(mutex_);
        return captureFile_;
    }

  private:
    void Seen(std::span<const uint8_t> packet, std::chrono::system_clock::time_point when) {
        const std::optional<RadiotapFrame> frame = ParseRadiotap(packet);
        if (!frame) return;
        std::lock_guard lock(mutex_);
        // A frame still queued from the channel before is not this test's.
        if (!following_ || frame->frequencyMhz != followedMhz_) return;
        counts_.Add(*frame);
        if (writer_) writer_->Add(packet, when);
    }

    Nl80211Session session_;
    std::string name_;
    unsigned ifindex_;
    mutable std::mutex mutex_;
    bool following_ = false;
    uint32_t followedMhz_ = 0;
    RadioAirCounts counts_;
    std::unique_ptr<PcapngWriter> writer_;
    std::optional<std::filesystem::path> captureFile_;
    MonitorCapture capture_;  // last: its thread stops before the rest goes
};

}  // namespace

std::unique_ptr<Radio> OpenRadio(const std::string& interfaceName, const std::string& adapterName,
                                 std::string* error) {
    unsigned ifindex = 0;
    std::optional<WirelessInterface> found;
    {
        Nl80211Session probe;
        found = FindWireless(probe, interfaceName, &ifindex, error);
        if (!found) return nullptr;
    }
    // The interface takes the adapter's name, which must be free. It goes down for the rename and
    // comes back up if the rename fails.
    if (interfaceName != adapterName) {
        if (::if_nametoindex(adapterName.c_str()) != 0) {
            *error = "an interface named " + adapterName + " exists already";
            return nullptr;
        }
        if (const int rc = SetLinkUp(interfaceName, false); rc != 0) {
            *error = Failed("take " + interfaceName + " down", rc);
            return nullptr;
        }
        if (const int rc = RenameLink(interfaceName, adapterName); rc != 0) {
            *error = Failed("rename " + interfaceName + " to " + adapterName, rc);
            SetLinkUp(interfaceName, true);
            return nullptr;
        }
    }
    // If the link will not come up, the rename is undone before giving up.
    if (const int rc = SetLinkUp(adapterName, true); rc != 0) {
        *error = Failed("bring " + adapterName + " up", rc);
        RenameLink(adapterName, interfaceName);
        return nullptr;
    }
    // From here on, the radio's destructor undoes the rename and the type change, including when
    // Open fails and the radio is dropped.
    auto radio = std::make_unique<Nl80211Radio>(interfaceName, adapterName, ifindex, *found);
    if (!radio->Open(error)) return nullptr;
    return radio;
}

std::unique_ptr<RadioAir> OpenRadioAir(const std::string& interfaceName, std::string* error) {
    Nl80211Session probe;
    unsigned ifindex = 0;
    const std::optional<WirelessInterface> found =
        FindWireless(probe, interfaceName, &ifindex, error);
    if (!found) return nullptr;
    auto air = std::make_unique<Nl80211Air>(interfaceName, ifindex);
    // The air interface keeps its own name. Only its type and its up state are changed.
    if (!air->Open(*found, error)) return nullptr;
    return air;
}

}  // namespace ktp::cardsim
