/*
 * Simulates the card's driver behind the SSI1 device and writes every step to the journal. Start
 * re-reads the settings from the registry, applies the TCP/IP address to the adapter and, if the
 * stored test mode is non-zero, enters test mode through RunTest; Unload ends any test and removes
 * the static address. Handle first ends an overdue test, then dispatches by control code to the
 * status, test-command or configuration handlers. Each handler checks size and marker through
 * Framed and otherwise refuses with a journalled reason. RunTest sets the test state (test_,
 * testBegan_ and both deadlines) and EndTest clears it, telling radio_ and observer_ when they are
 * set.
 */
#include "cardsim/card_driver.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "base/text.h"
#include "card/control_codes.h"
#include "card/test_command.h"

namespace ktp::cardsim {
namespace {

// The txTestTime that means "no time limit".
constexpr int32_t kNoTimeLimit = 60000;

// Driver-defined bytes of the status record, as this driver fills them.
constexpr size_t kStationMac = 37;      // 6 bytes: the card's own MAC address
// Offsets into the AdapterStatus record; BuildStatus writes each u32 little-endian.
constexpr size_t kCurrentChannel = 70;  // u32
constexpr size_t kCurrentRate = 74;     // u32, units of 500 kbit/s
constexpr size_t kTxPower = 78;         // u32, power code
constexpr size_t kSignalDbm = 82;       // s32, signal of the associated access point
constexpr size_t kTestMode = 86;        // u32, the running test's mode, 0 for none
constexpr size_t kRadioOn = 90;         // 1 byte
constexpr size_t kFirmware = 95;        // 16 bytes, NUL-padded text
constexpr size_t kRegDomain = 119;      // u32
constexpr size_t kStartCount = 123;     // u32, driver starts since the simulator began
// Copied with its terminating NUL: 11 characters plus NUL take 12 of the 16 bytes.
constexpr char kFirmwareText[] = "5.4.2.0-sim";

// The channel and rate the radio uses in normal operation.
constexpr uint32_t kNormalChannel = 6;
// 108 in 500 kbit/s units is 54 Mbps.
constexpr uint32_t kNormalRate = 108;
constexpr int32_t kNormalSignalDbm = -52;

// Zero-fills the field and keeps at most fieldSize - 1 bytes, so the text always ends in a NUL; a
// 20-character name in a 16-byte field keeps 15. fieldSize must be at least 1.
void CopyText(const std::string& text, uint8_t* field, size_t fieldSize) {
    const size_t n = std::min(text.size(), fieldSize - 1);
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text.data(), n);
}

void AddTest(JournalEntry* entry, const TestSettings& test) {
    entry->Number("mode", test.mode)
        .Number("channel", test.channel)
        .Number("rate", test.rate)
        .Number("power", test.power)
        .Number("time", test.time);
}

}  // namespace

CardDriver::CardDriver(Registry& registry, Journal& journal, CardIdentity identity,
                       InterfaceAddress* adapter, TestObserver* observer)
    : registry_(registry),
      journal_(journal),
      identity_(identity),
      adapter_(adapter),
      observer_(observer) {}

// Not running means no card; any non-zero test mode means test mode.
uint32_t CardDriver::CardState() const {
    if (!running_) return AdapterStatus::kNoCard;
    return test_.mode != 0 ? AdapterStatus::kTestMode : kNormalOperation;
}

// The identity's version wins, then the installed version from the settings, then the built-in
// one.
uint32_t CardDriver::DriverVersion() const {
    return identity_.driverVersion.value_or(
        settings_.installedDriverVersion.value_or(kBuiltInDriverVersion));
}

void CardDriver::DescribeState(JournalEntry* entry) const {
    entry->Number("card_state", CardState());
    AddTest(entry, test_);
}

// Settings are read anew on every start, so values stored after a configuration notification take
// effect here. starts_ is reported in the status record.
void CardDriver::Start(TimePoint now) {
    const WallTime wall = std::chrono::system_clock::now();
    settings_ = ReadDriverStartSettings(registry_, identity_.cardType);
    running_ = true;
    ++starts_;
    test_ = settings_.test;
    testDeadline_.reset();
    testBegan_.reset();
    testDeadlineWall_.reset();

    JournalEntry entry("driver-start", wall);
    // The entry records the stored test before RunTest runs, so it shows the stored mode even if
    // the radio then refuses it.
    DescribeState(&entry);
    entry.Number("card_type", identity_.cardType)
        .Text("driver_version", HexWord(DriverVersion()))
        .Text("active_config", settings_.activeConfigName);

    // The adapter takes its TCP/IP settings as the driver comes up.
    const TcpIpSettings& tcpIp = settings_.tcpIp;
    const std::optional<Ipv4Prefix> stored = ParseAddressAndMask(tcpIp.ipAddress, tcpIp.subnetMask);
    // The status record reports only a usable static address; with DHCP, or with an address that
    // does not parse, it reports 0.
    ipAddress_ = !tcpIp.enableDhcp && stored ? stored->address : 0;
    entry.Text("tcpip", tcpIp.enableDhcp ? "dhcp" : "static");
    if (adapter_ != nullptr) {
        std::string error;
        bool ok = true;
        if (tcpIp.enableDhcp) {
            // Under DHCP, the stored static address, possibly none, is removed from the adapter.
            ok = adapter_->RemoveStatic(stored, &error);
        } else if (!stored) {
            // A static setting that does not parse leaves the adapter as it was and journals why.
            ok = false;
            error = "static address \"" + tcpIp.ipAddress + "\" mask \"" + tcpIp.subnetMask +
                    "\" is not usable";
        } else {
            ok = adapter_->SetStatic(*stored, &error);
        }
        entry.Text("netdev", adapter_->name());
        if (const auto applied = adapter_->applied()) entry.Text("address", FormatPrefix(*applied));
        if (!ok) entry.Text("netdev_error", error);
    }
    journal_.Record(entry);
    // Test mode begins as the driver comes up: its time-out runs from now.
    if (test_.mode != 0) RunTest(test_, now, wall);
}

void CardDriver::Unload(std::string_view cause) {
    // EndTest must run while running_ is still true, because it does nothing once the driver is
    // stopped.
    EndTest(cause, std::chrono::system_clock::now());
    running_ = false;
    test_.mode = 0;
    if (adapter_ != nullptr) {
        std::string ignored;  // an interface that went away has no address to keep
        // The result is ignored.
        adapter_->RemoveStatic(std::nullopt, &ignored);
    }
}

// test_ is set first. If the radio refuses, mode becomes 0 with no start time or deadline, and the
// observer is not told.
void CardDriver::RunTest(const TestSettings& test, TimePoint now, WallTime wall) {
    test_ = test;
    testDeadline_.reset();
    testDeadlineWall_.reset();
    // A radio that cannot go where the test says leaves the card in normal operation.
    if (radio_ != nullptr && !radio_->TestBegins(test, settings_.regDomain)) {
        test_.mode = 0;
        return;
    }
    testBegan_ = wall;
    // 60000 is "None"; a time-out of zero or less cannot be meant as a limit either.
    if (test.time > 0 && test.time != kNoTimeLimit) {
        testDeadline_ = now + std::chrono::seconds(test.time);
        testDeadlineWall_ = wall + std::chrono::seconds(test.time);
    }
    if (observer_ != nullptr) observer_->TestBegan(test_, wall, testDeadlineWall_);
}

// Does nothing without a running test, so a second call is harmless. The ended settings are copied
// first so that the journal and the observer get them after test_.mode is cleared.
void CardDriver::EndTest(std::string_view cause, WallTime at) {
    if (!running_ || test_.mode == 0) return;
    const TestSettings ended = test_;
    // A missing start time falls back to the end time, giving a zero-length test.
    const WallTime began = testBegan_.value_or(at);
    test_.mode = 0;
    testDeadline_.reset();
    if (radio_ != nullptr) radio_->TestEnds();
    testBegan_.reset();
    testDeadlineWall_.reset();
    JournalEntry entry("test-end", at);
    // Written after the mode is cleared, so this shows the state the card returns to.
    entry.Number("card_state", CardState());
    AddTest(&entry, ended);
    entry.Text("cause", cause);
    journal_.Record(entry);
    if (observer_ != nullptr) observer_->TestEnded(ended, began, at, cause);
}

// The steady clock decides whether the test is due, and the wall clock stamps the end; returns
// true only when this call ended the test.
bool CardDriver::EndTestIfDue(TimePoint now) {
    if (!running_ || !testDeadline_ || now < *testDeadline_) return false;
    EndTest("timeout", std::chrono::system_clock::now());
    return true;
}

// A 139-byte status request reaches the device as 135 bytes, and the first word of those must
// equal the marker.
bool CardDriver::Framed(const DeviceRequest& request, uint32_t requestSize, uint32_t marker,
                        std::string* reason) const {
    // The device sees the request buffer from its marker on: 4 bytes less than the whole.
    const size_t expected = requestSize - 4;
    if (request.buffer.size() != expected) {
        *reason = "size " + std::to_string(request.buffer.size()) + ", expected " +
                  std::to_string(expected);
        return false;
    }
    const uint32_t seen = LoadLe32(request.buffer.data());
    if (seen != marker) {
        *reason = "marker " + HexWord(seen) + ", expected " + HexWord(marker);
        return false;
    }
    return true;
}

DeviceResponse CardDriver::Refuse(const DeviceRequest& request, const std::string& reason) {
    JournalEntry entry("refused");
    entry.Number("card_state", CardState())
        .Text("code", HexWord(request.code))
        .Number("size", static_cast<int64_t>(request.buffer.size()))
        .Text("reason", reason);
    journal_.Record(entry);
    return DeviceResponse::Refuse();
}

DeviceResponse CardDriver::Handle(const DeviceRequest& request, TimePoint now) {
    if (!running_) return Refuse(request, "driver not running");
    // Ending an overdue test first means a status or command after the deadline already sees
    // normal operation.
    EndTestIfDue(now);  // the timer may not have run yet
    switch (request.code) {
        case CTL_GET_STATUS:
            return GetStatus(request);
        case CTL_TEST_COMMAND:
            return TestCommand(request, now);
        case CTL_CONFIG_CHANGED:
            return ConfigNotification(request, "config-changed", kConfigChangedRequestSize,
                                      kConfigChangedValue);
        case CTL_CONFIG_SPECIAL:
            return ConfigNotification(request, "config-special", kConfigSpecialRequestSize,
                                      SPECIAL_CONFIG_MARKER);
        default:
            return Refuse(request, "unknown control code");
    }
}

DeviceResponse CardDriver::GetStatus(const DeviceRequest& request) {
    std::string reason;
    // A status request is a query, so its marker must be 0.
    if (!Framed(request, kGetStatusRequestSize, 0, &reason)) return Refuse(request, reason);
    AdapterStatus status;
    BuildStatus(&status);
    // The reply keeps the request's layout after the marker: a zero word, then the record.
    std::vector<uint8_t> reply(4 + AdapterStatus::kSize, 0);  // marker word, then the record
    std::memcpy(reply.data() + 4, status.data(), AdapterStatus::kSize);
    JournalEntry entry("status");
    entry.Number("card_state", CardState());
    journal_.Record(entry);
    return DeviceResponse::Reply(1, reply);
}

DeviceResponse CardDriver::TestCommand(const DeviceRequest& request, TimePoint now) {
    std::string reason;
    if (!Framed(request, kTestCommandRequestSize, CTL_SET_MARKER, &reason)) {
        return Refuse(request, reason);
    }
    ktp::TestCommand command;
    // Device byte 4 is request byte 8 (the device buffer starts at request offset 4), which is
    // TestCommand::kOffsetInRequest.
    std::memcpy(command.data(), request.buffer.data() + 4, ktp::TestCommand::kSize);
    const TestSettings test{command.Mode(), command.Channel(), command.Rate(), command.Power(),
                            command.Time()};
    // Only modes 0 to 3 are accepted; 0 switches the test off.
    if (test.mode < 0 || test.mode > 3) {
        return Refuse(request, "mode " + std::to_string(test.mode) + " is not a test mode");
    }
    if (test.mode != 0 && CardState() != AdapterStatus::kTestMode) {
        // Test mode is entered only at driver start; the off command is always welcome.
        return Refuse(request, "not in test mode");
    }
    const WallTime wall = std::chrono::system_clock::now();
    // Mode 0 ends any test with cause "off". A new test first ends the running one with cause
    // "command", so the observer sees the end before the next begin.
    if (test.mode == 0) {
        EndTest("off", wall);
        test_ = test;  // remembered as sent, mode 0
    } else {
        EndTest("command", wall);
        RunTest(test, now, wall);
    }
    JournalEntry entry("test-command", wall);
    DescribeState(&entry);
    journal_.Record(entry);
    return DeviceResponse::Reply(1);
}

DeviceResponse CardDriver::ConfigNotification(const DeviceRequest& request, const char* event,
                                              uint32_t requestSize, uint32_t expectedValue) {
    std::string reason;
    if (!Framed(request, requestSize, CTL_SET_MARKER, &reason)) return Refuse(request, reason);
    // The value word follows the marker: device bytes 4-7, which are request bytes 8-11 of the
    // 12-byte request.
    const uint32_t value = LoadLe32(request.buffer.data() + 4);
    if (value != expectedValue) {
        return Refuse(request, "value " + HexWord(value) + ", expected " + HexWord(expectedValue));
    }
    // The new values take effect at the next driver start; nothing changes now. Told of a
    // change, the driver reads what was stored, and the journal says what it found.
    JournalEntry entry(event);
    entry.Number("card_state", CardState()).Text("value", HexWord(value));
    // Only config-changed reports what is stored; config-special just journals its marker.
    if (request.code == CTL_CONFIG_CHANGED) {
        const TestSettings stored = ReadStoredTest(registry_);
        entry.Number("stored_mode", stored.mode)
            .Number("stored_channel", stored.channel)
            .Number("stored_rate", stored.rate)
            .Number("stored_power", stored.power)
            .Number("stored_time", stored.time)
            .Number("stored_tx_max", ReadStoredTxMax(registry_));
    }
    journal_.Record(entry);
    return DeviceResponse::Reply(1);
}

void CardDriver::BuildStatus(AdapterStatus* status) const {
    // Clearing first leaves every field not written below at zero, such as the peer MAC during a
    // test.
    status->Clear();
    uint8_t* bytes = status->data();
    status->SetCardState(CardState());
    CopyText(settings_.activeConfigName, status->ActiveConfigName(),
             AdapterStatus::kActiveConfigNameSize);
    std::memcpy(bytes + kStationMac, identity_.stationMac.data(), 6);
    for (int i = 0; i < 4; ++i) {  // first octet first
        // For example, ipAddress_ 0xC0A80105 is written as bytes C0 A8 01 05.
        status->IpAddress()[i] = static_cast<uint8_t>(ipAddress_ >> (24 - 8 * i));
    }
    CopyText(settings_.clientName, status->ClientName(), AdapterStatus::kClientNameSize);

    const bool testing = test_.mode != 0;
    // No association while a regulatory test runs.
    if (!testing) std::memcpy(status->PeerMac(), kAccessPointMac.data(), 6);
    // During a test, the status shows the test's channel, rate and power; otherwise channel 6,
    // rate 108 and power 0.
    StoreLe32(bytes + kCurrentChannel,
              testing ? static_cast<uint32_t>(test_.channel) : kNormalChannel);
    StoreLe32(bytes + kCurrentRate, testing ? static_cast<uint32_t>(test_.rate) : kNormalRate);
    StoreLe32(bytes + kTxPower, static_cast<uint32_t>(testing ? test_.power : 0));
    // During a test there is no association, so the signal reads 0.
    StoreLe32Signed(bytes + kSignalDbm, testing ? 0 : kNormalSignalDbm);
    StoreLe32(bytes + kTestMode, static_cast<uint32_t>(test_.mode));
    bytes[kRadioOn] = 1;
    status->SetEapType(settings_.eapType);
    std::memcpy(bytes + kFirmware, kFirmwareText, sizeof(kFirmwareText));
    status->SetDriverVersion(DriverVersion());
    status->SetCardType(identity_.cardType);
    StoreLe32(bytes + kRegDomain, settings_.regDomain);
    // Counts every start since the simulator began, not only the starts of this card.
    StoreLe32(bytes + kStartCount, starts_);
}

}  // namespace ktp::cardsim
