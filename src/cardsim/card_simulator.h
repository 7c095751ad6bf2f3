#pragma once
// The radio card simulator: a card that can be inserted, ejected and power-cycled, whose
// driver serves "SSI1:" (<root>/dev/SSI1) while the card is in, and a control socket
// (<root>/dev/card.ctl) for the technician's commands. Runs on its own threads, so a
// test can host it in-process; ktp-card is a thin front end.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cardsim/air_counters.h"
#include "cardsim/air_reading.h"
#include "cardsim/card_driver.h"
#include "cardsim/card_events.h"
#include "cardsim/card_radio.h"
#include "cardsim/journal.h"
#include "platform/device/device_server.h"
#include "platform/net/interface_address.h"

namespace ktp {
class Registry;
}

namespace ktp::cardsim {

struct CardOptions {
    std::filesystem::path root;  // the device root; its dev/ folder must exist
    int32_t cardType = 1;
    std::optional<uint32_t> driverVersion;
    std::string netdev;  // interface that plays the card's adapter; empty for none
    std::string air;     // interface whose arrivals are the card's transmissions; empty for none
    bool ejected = false;
    CardRadio* radio = nullptr;  // a real radio that plays the card's (--radio), or null
    // A client that holds a device (the driver's or card.ctl) this long without sending is
    // dropped, so that a stuck or hostile one cannot keep the card from everyone else.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(1);
};

class CardSimulator final : private TestObserver {
  public:
    CardSimulator(CardOptions options, Registry& registry, Journal& journal);
    ~CardSimulator();
    CardSimulator(const CardSimulator&) = delete;
    CardSimulator& operator=(const CardSimulator&) = delete;

    // Serves card.ctl and, unless started ejected, inserts the card (its driver starts).
    // Fails when another simulator already serves this root.
    bool Start(std::string* error);
    // Removes the card and both sockets.
    void Stop();

    // False with a reason when the card is not in the state the operation needs.
    bool PowerCycle(std::string* error);
    bool Eject(std::string* error);
    bool Insert(std::string* error);
    // {"inserted": ..., "card_state": ..., "mode": ..., ...}
    std::string StatusJson();
    // The latest complete second of the air of the test that runs, as card.ctl answers
    // `air`; false with the reason when there is none ("no air interface", "no test runs").
    bool AirJson(std::string* answer);
    // card.ctl's `events`: the events after number `after`, one JSON line each. For
    // kSubscribe (a new subscriber) a {"event": "state"} line: what runs now, and the number
    // to follow from.
    std::string EventsAfter(uint64_t after);

  private:
    DeviceResponse HandleDriverRequest(const DeviceRequest& request);
    DeviceResponse HandleControlRequest(const DeviceRequest& request);
    bool LoadDriver(std::string* error);
    void UnloadDriver(std::string_view cause);
    void RunTestTimer(std::stop_token stop);
    // Every tick while a test runs: what arrived on the air interface goes through the
    // card's transmitter; each second of it is journaled, answered and told.
    void RunAirMonitor(std::stop_token stop);
    // Under airMutex_: the air interface's counters now, into the running test's tally.
    void TickAirLocked(std::chrono::steady_clock::time_point steady, WallTime wall);
    void ReportAirLocked(const AirReading& reading);

    void TestBegan(const TestSettings& test, WallTime at,
                   std::optional<WallTime> deadline) override;
    void TestEnded(const TestSettings& test, WallTime began, WallTime at,
                   std::string_view cause) override;
    // After any change of the driver's state, under driverMutex_.
    void DriverChanged();

    CardOptions options_;
    Journal& journal_;
    std::unique_ptr<InterfaceAddress> adapter_;

    std::mutex operationMutex_;  // one card operation at a time (control socket, Stop)
    bool inserted_ = false;

    std::mutex driverMutex_;  // the driver's state: requests, the test timer, operations
    std::condition_variable_any driverChanged_;
    uint64_t generation_ = 0;
    CardDriver driver_;

    std::mutex airMutex_;  // the running test's air (taken under driverMutex_, never around it)
    std::optional<AirTally> airTally_;
    std::chrono::steady_clock::time_point airSecondEnds_;
    std::optional<AirReading> latestAir_;
    std::string airFailure_;  // why the air interface could not be read, while it cannot

    CardEvents events_;

    DeviceServer driverServer_;
    DeviceServer controlServer_;
    std::jthread testTimer_;
    std::jthread airMonitor_;
};

}  // namespace ktp::cardsim
