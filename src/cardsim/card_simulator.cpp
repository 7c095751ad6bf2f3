#include "cardsim/card_simulator.h"

#include "cardsim/air_counters.h"
#include "cardsim/card_control.h"

namespace ktp::cardsim {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::seconds kAirReportInterval{1};

// The card's MAC address when no interface lends it one (locally administered).
constexpr std::array<uint8_t, 6> kDefaultStationMac = {0x02, 0x00, 0x4B, 0x54, 0x50, 0x01};

std::unique_ptr<InterfaceAddress> AdapterFor(const CardOptions& options) {
    if (options.netdev.empty()) return nullptr;
    return std::make_unique<InterfaceAddress>(options.netdev);
}

CardIdentity IdentityFor(const CardOptions& options, const InterfaceAddress* adapter) {
    CardIdentity identity;
    identity.cardType = options.cardType;
    identity.driverVersion = options.driverVersion;
    identity.stationMac = kDefaultStationMac;
    if (adapter != nullptr) {
        if (const auto mac = adapter->HardwareAddress()) identity.stationMac = *mac;
    }
    return identity;
}

}  // namespace

CardSimulator::CardSimulator(CardOptions options, Registry& registry, Journal& journal)
    : options_(std::move(options)),
      journal_(journal),
      adapter_(AdapterFor(options_)),
      driver_(registry, journal, IdentityFor(options_, adapter_.get()), adapter_.get()),
      driverServer_(
          DriverDevicePath(options_.root),
          [this](const DeviceRequest& r) { return HandleDriverRequest(r); }, options_.idleTimeout),
      controlServer_(
          CardControlPath(options_.root),
          [this](const DeviceRequest& r) { return HandleControlRequest(r); },
          options_.idleTimeout) {
    driver_.AttachRadio(options_.radio);
}

CardSimulator::~CardSimulator() {
    Stop();
}

bool CardSimulator::Start(std::string* error) {
    if (!controlServer_.Start(error)) {
        if (error->find("already being served") != std::string::npos) {
            *error = "a card simulator already runs on " + options_.root.string();
        }
        return false;
    }
    testTimer_ = std::jthread([this](std::stop_token stop) { RunTestTimer(stop); });
    if (!options_.air.empty()) {
        // The first reading is taken here, not in the thread: whatever reaches the air once
        // the card has started must count, however late the thread gets going.
        std::string airError;
        const std::optional<AirCounters> before = ReadReceiveCounters(options_.air, &airError);
        airMonitor_ =
            std::jthread([this, before](std::stop_token stop) { RunAirMonitor(stop, before); });
    }
    if (options_.ejected) return true;
    std::lock_guard operation(operationMutex_);
    if (!LoadDriver(error)) {
        controlServer_.Stop();
        testTimer_ = {};
        airMonitor_ = {};
        return false;
    }
    inserted_ = true;
    return true;
}

void CardSimulator::Stop() {
    controlServer_.Stop();  // no command can arrive while the card goes
    {
        std::lock_guard operation(operationMutex_);
        if (inserted_) UnloadDriver();
        inserted_ = false;
    }
    if (testTimer_.joinable()) {
        testTimer_.request_stop();
        testTimer_.join();
    }
    if (airMonitor_.joinable()) {
        airMonitor_.request_stop();
        airMonitor_.join();
    }
}

bool CardSimulator::LoadDriver(std::string* error) {
    {
        std::lock_guard lock(driverMutex_);
        driver_.Start(SteadyClock::now());
        ++driverStarts_;
        DriverChanged();
    }
    if (driverServer_.Start(error)) return true;
    std::lock_guard lock(driverMutex_);
    driver_.Unload();
    DriverChanged();
    return false;
}

void CardSimulator::UnloadDriver() {
    // Stop serving first: the server thread takes driverMutex_ for each request.
    driverServer_.Stop();
    std::lock_guard lock(driverMutex_);
    driver_.Unload();
    DriverChanged();
}

bool CardSimulator::PowerCycle(std::string* error) {
    std::lock_guard operation(operationMutex_);
    journal_.Record(JournalEntry("power-cycle").Bool("inserted", inserted_));
    if (!inserted_) return true;  // the handheld restarts without a card
    UnloadDriver();
    if (!LoadDriver(error)) {
        inserted_ = false;
        return false;
    }
    return true;
}

bool CardSimulator::Eject(std::string* error) {
    std::lock_guard operation(operationMutex_);
    if (!inserted_) {
        *error = "no card is inserted";
        return false;
    }
    UnloadDriver();
    inserted_ = false;
    journal_.Record(JournalEntry("eject").Number("card_state", AdapterStatus::kNoCard));
    return true;
}

bool CardSimulator::Insert(std::string* error) {
    std::lock_guard operation(operationMutex_);
    if (inserted_) {
        *error = "a card is already inserted";
        return false;
    }
    journal_.Record(JournalEntry("insert").Number("card_state", AdapterStatus::kNoCard));
    if (!LoadDriver(error)) return false;
    inserted_ = true;
    return true;
}

std::string CardSimulator::StatusJson() {
    JournalEntry status;
    {
        std::lock_guard operation(operationMutex_);
        status.Bool("inserted", inserted_);
    }
    std::lock_guard lock(driverMutex_);
    driver_.DescribeState(&status);
    status.Number("card_type", options_.cardType);
    if (adapter_) {
        status.Text("netdev", adapter_->name());
        if (const auto applied = adapter_->applied())
            status.Text("address", FormatPrefix(*applied));
    }
    return status.str();
}

bool CardSimulator::AirJson(std::string* answer) {
    if (options_.air.empty()) {
        *answer = "no air interface";
        return false;
    }
    uint64_t start = 0;
    std::optional<TestSettings> test;
    {
        std::lock_guard lock(driverMutex_);
        if (driver_.CardState() == AdapterStatus::kTestMode) test = driver_.test();
        start = driverStarts_;
    }
    std::lock_guard lock(airMutex_);
    if (!airFailure_.empty()) {
        *answer = airFailure_;
        return false;
    }
    // A reading of an earlier test (the card was power-cycled since) is not this one's.
    const bool current =
        test && latestAir_ && latestAirStart_ == start && latestAir_->test.mode == test->mode &&
        latestAir_->test.channel == test->channel && latestAir_->test.rate == test->rate;
    if (!current) {
        *answer = "no test runs";
        return false;
    }
    if (auto json = AirAnswer(*latestAir_)) {
        *answer = std::move(*json);
        return true;
    }
    *answer = "no airtime model for rate " + std::to_string(test->rate);
    return false;
}

DeviceResponse CardSimulator::HandleDriverRequest(const DeviceRequest& request) {
    std::lock_guard lock(driverMutex_);
    const auto deadline = driver_.testDeadline();
    DeviceResponse response = driver_.Handle(request, SteadyClock::now());
    // The test timer only needs waking when the time it waits for has changed.
    if (driver_.testDeadline() != deadline) DriverChanged();
    return response;
}

DeviceResponse CardSimulator::HandleControlRequest(const DeviceRequest& request) {
    std::string error;
    bool ok = true;
    std::string answer;
    switch (static_cast<CardCommand>(request.code)) {
        case CardCommand::kPowerCycle:
            ok = PowerCycle(&error);
            break;
        case CardCommand::kEject:
            ok = Eject(&error);
            break;
        case CardCommand::kInsert:
            ok = Insert(&error);
            break;
        case CardCommand::kStatus:
            break;
        case CardCommand::kAir:
            ok = AirJson(&answer);
            if (!ok) error = answer;
            break;
        default:
            ok = false;
            error = "unknown command " + std::to_string(request.code);
    }
    if (ok && answer.empty()) answer = StatusJson();
    const std::string& text = ok ? answer : error;
    return DeviceResponse::Reply(ok ? 1 : 0,
                                 std::span(reinterpret_cast<const uint8_t*>(text.data()),
                                           std::min<size_t>(text.size(), kCardAnswerSize)));
}

void CardSimulator::DriverChanged() {
    ++generation_;
    driverChanged_.notify_all();
}

void CardSimulator::RunTestTimer(std::stop_token stop) {
    std::unique_lock lock(driverMutex_);
    while (!stop.stop_requested()) {
        const uint64_t seen = generation_;
        const auto changed = [&] { return generation_ != seen; };
        if (const auto deadline = driver_.testDeadline()) {
            driverChanged_.wait_until(lock, stop, *deadline, changed);
        } else {
            driverChanged_.wait(lock, stop, changed);
        }
        if (!stop.stop_requested()) driver_.EndTestIfDue(SteadyClock::now());
    }
}

void CardSimulator::RunAirMonitor(std::stop_token stop, std::optional<AirCounters> previous) {
    std::mutex sleepMutex;
    std::condition_variable_any woken;
    std::string error;
    AirTally tally;  // of the running test
    uint64_t tallyStart = 0;
    auto next = SteadyClock::now();
    while (!stop.stop_requested()) {
        next += kAirReportInterval;
        {
            std::unique_lock lock(sleepMutex);
            woken.wait_until(lock, stop, next, [] { return false; });
        }
        if (stop.stop_requested()) break;

        const std::optional<AirCounters> now = ReadReceiveCounters(options_.air, &error);
        if (!now) {
            std::lock_guard lock(airMutex_);
            // Said once, not every second, until the interface is back.
            if (airFailure_.empty()) {
                journal_.Record(
                    JournalEntry("air-error").Text("air", options_.air).Text("error", error));
            }
            airFailure_ = "the air interface cannot be read: " + error;
            previous.reset();
            continue;
        }
        std::optional<TestSettings> test;
        uint64_t start = 0;
        {
            std::lock_guard lock(driverMutex_);
            if (driver_.CardState() == AdapterStatus::kTestMode) test = driver_.test();
            start = driverStarts_;
        }
        std::optional<AirReading> reading;
        if (test && previous) {
            // A power cycle between two readings began a new test, even with the same settings.
            if (start != tallyStart) tally.Reset();
            tallyStart = start;
            reading = tally.Add(std::chrono::system_clock::now(), *test,
                                {now->frames - previous->frames, now->bytes - previous->bytes});
            journal_.Record(AirJournalEntry(*reading, options_.air));
        } else if (!test) {
            tally.Reset();
            tallyStart = 0;
        }
        {
            std::lock_guard lock(airMutex_);
            airFailure_.clear();
            latestAir_ = reading;
            latestAirStart_ = start;
        }
        previous = now;
    }
}

}  // namespace ktp::cardsim
