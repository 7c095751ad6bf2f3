#pragma once
// The card's network driver as the simulator plays it: started from the registry, it
// answers the control requests on "SSI1:" with the framing, sizes and markers the
// utility uses, refuses anything else, and journals every request and state change.
// Not thread-safe: the simulator serializes every call.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utc_time.h"
#include "card/adapter_status.h"
#include "cardsim/card_radio.h"
#include "cardsim/driver_start_settings.h"
#include "cardsim/journal.h"
#include "platform/device/device_server.h"
#include "platform/net/interface_address.h"

namespace ktp {
class Registry;
}

namespace ktp::cardsim {

// Told of the card's tests as they begin and end (under the simulator's lock): `at` is the
// card's own instant, the one its journal writes.
class TestObserver {
  public:
    virtual ~TestObserver() = default;
    virtual void TestBegan(const TestSettings& test, WallTime at,
                           std::optional<WallTime> deadline) = 0;
    // cause: "timeout", "off", "command" (another test command), "power-cycle", "eject",
    // "stop" (the card service stopped).
    // `began`: when the test that ended began, which tells it from the next test of the same
    // driver start.
    virtual void TestEnded(const TestSettings& test, WallTime began, WallTime at,
                           std::string_view cause) = 0;
};

struct CardIdentity {
    int32_t cardType = 1;
    std::optional<uint32_t> driverVersion;  // else the installed driver's, else built in
    std::array<uint8_t, 6> stationMac{};
};

class CardDriver {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // CardState while the driver runs without a test (4 is test mode, 0 no driver).
    static constexpr uint32_t kNormalOperation = 1;
    // Reported when neither --driver-version nor the registry gives a version.
    static constexpr uint32_t kBuiltInDriverVersion = 0x02010400;
    // The access point the card is associated with in normal operation.
    static constexpr std::array<uint8_t, 6> kAccessPointMac = {0x02, 0x00, 0x4B, 0x54, 0x41, 0x50};

    // adapter: the interface that plays the card's adapter, or null.
    CardDriver(Registry& registry, Journal& journal, CardIdentity identity,
               InterfaceAddress* adapter, TestObserver* observer = nullptr);

    // Driver start: reads the global configuration and the adapter's TCP/IP settings and
    // comes up in the staged test mode (FCCtest non-zero) or in normal operation.
    void Start(TimePoint now);
    // A real radio that follows the driver's tests, or null (the simulated air).
    void AttachRadio(CardRadio* radio) { radio_ = radio; }
    // The card lost power or was removed (`cause`, as TestObserver names it): no driver
    // answers, the adapter loses its address.
    void Unload(std::string_view cause);
    DeviceResponse Handle(const DeviceRequest& request, TimePoint now);
    // Ends a test whose time-out has passed. True when it did.
    bool EndTestIfDue(TimePoint now);

    bool running() const { return running_; }
    uint32_t CardState() const;
    const TestSettings& test() const { return test_; }
    std::optional<TimePoint> testDeadline() const { return testDeadline_; }
    // The running test's start and time-out on the wall clock; nothing when none runs.
    std::optional<WallTime> testBegan() const { return testBegan_; }
    std::optional<WallTime> testDeadlineWall() const { return testDeadlineWall_; }
    uint32_t starts() const { return starts_; }
    const CardIdentity& identity() const { return identity_; }
    void BuildStatus(AdapterStatus* status) const;
    // card_state and the test's five fields.
    void DescribeState(JournalEntry* entry) const;

  private:
    DeviceResponse GetStatus(const DeviceRequest& request);
    DeviceResponse TestCommand(const DeviceRequest& request, TimePoint now);
    DeviceResponse ConfigNotification(const DeviceRequest& request, const char* event,
                                      uint32_t requestSize, uint32_t expectedValue);
    // Checks the buffer size and direction marker of a request; refuses it otherwise.
    bool Framed(const DeviceRequest& request, uint32_t requestSize, uint32_t marker,
                std::string* reason) const;
    DeviceResponse Refuse(const DeviceRequest& request, const std::string& reason);
    void RunTest(const TestSettings& test, TimePoint now, WallTime wall);
    // Ends the running test (if one runs) for `cause`.
    void EndTest(std::string_view cause, WallTime at);
    uint32_t DriverVersion() const;

    Registry& registry_;
    Journal& journal_;
    CardIdentity identity_;
    InterfaceAddress* adapter_;
    TestObserver* observer_;
    CardRadio* radio_ = nullptr;

    bool running_ = false;
    TestSettings test_;
    std::optional<TimePoint> testDeadline_;
    std::optional<WallTime> testBegan_;
    std::optional<WallTime> testDeadlineWall_;
    DriverStartSettings settings_;
    uint32_t ipAddress_ = 0;  // host byte order; 0 while the adapter has no static address
    uint32_t starts_ = 0;
};

}  // namespace ktp::cardsim
