/*
 * Plays a whole card: a control server takes power-cycle, eject, insert, status, air and events
 * commands, and a driver device server passes driver requests to CardDriver while a card is
 * inserted. operationMutex_ serializes the card operations, and driverMutex_ guards the driver
 * across the request server, the test timer thread and status reads. The simulator is the driver's
 * TestObserver, so each test's begin and end become published events. When an air interface is
 * named, the begin and end also open and close an air tally, which the monitor thread ticks every
 * kAirTick and reports every kAirReportInterval. Stop, which the destructor also calls, shuts the
 * control server first, unloads the driver, then joins both threads.
 */
#include "cardsim/card_simulator.h"

#include <cstdio>

#include "cardsim/air_counters.h"
#include "cardsim/card_control.h"

namespace ktp::cardsim {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The transmitter is fed this often: the card's end is told within a tick of its instant
// anyway (the end reads the counters at once), and a tick is the model's time resolution.
constexpr std::chrono::milliseconds kAirTick{50};
// Air readings are journaled and published once per interval; a monitor more than this far behind
// its schedule restarts from now.
constexpr std::chrono::seconds kAirReportInterval{1};

// The card's MAC address when no interface lends it one (locally administered).
constexpr std::array<uint8_t, 6> kDefaultStationMac = {0x02, 0x00, 0x4B, 0x54, 0x50, 0x01};

// With no netdev there is no adapter: the driver gets null and the card keeps kDefaultStationMac.
std::unique_ptr<InterfaceAddress> AdapterFor(const CardOptions& options) {
    if (options.netdev.empty()) return nullptr;
    return std::make_unique<InterfaceAddress>(options.netdev);
}

// "02:00:4b:54:50:01"
std::string FormatMac(const std::array<uint8_t, 6>& mac) {
    // Eighteen bytes: six two-digit pairs, five colons and the terminating null.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// Card type and driver version come straight from the options; the MAC is the adapter's hardware
// address when it reports one, else the default.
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

// driver_'s initializer reads options_ and adapter_.get(), so those members must be initialized
// before driver_; the driver reports its tests to this object as its TestObserver.
CardSimulator::CardSimulator(CardOptions options, Registry& registry, Journal& journal)
    : options_(std::move(options)),
      journal_(journal),
      adapter_(AdapterFor(options_)),
      driver_(registry, journal, IdentityFor(options_, adapter_.get()), adapter_.get(), this),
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
        // When the control device is already served, the error names the root instead of repeating
        // the server's own wording.
        if (error->find("already being served") != std::string::npos) {
            *error = "a card simulator already runs on " + options_.root.string();
        }
        return false;
    }
    // The test timer runs even when the card starts ejected, since a later Insert can start a
    // test; the air monitor runs only when an air interface is named.
    testTimer_ = std::jthread([this](std::stop_token stop) { RunTestTimer(stop); });
    if (!options_.air.empty()) {
        airMonitor_ = std::jthread([this](std::stop_token stop) { RunAirMonitor(stop); });
    }
    // A card that starts ejected leaves inserted_ false and no driver loaded until Insert.
    if (options_.ejected) return true;
    std::lock_guard operation(operationMutex_);
    if (!LoadDriver(error)) {
        // Assigning an empty jthread requests stop on the running thread and joins it, so a failed
        // Start leaves no thread behind.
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
        // Only an inserted card has a driver to unload; "stop" reaches the observer as the running
        // test's end cause.
        if (inserted_) UnloadDriver("stop");
        inserted_ = false;
    }
    // The threads are joined last; request_stop wakes their stop-aware waits at once.
    if (testTimer_.joinable()) {
        testTimer_.request_stop();
        testTimer_.join();
    }
    if (airMonitor_.joinable()) {
        airMonitor_.request_stop();
        airMonitor_.join();
    }
}

// The driver starts before its device server so the first request finds it running, and
// DriverChanged wakes the timer to a deadline that Start may have set. If the server cannot start,
// the driver is unloaded again under cause "stop", so a failed load leaves no driver running.
bool CardSimulator::LoadDriver(std::string* error) {
    {
        std::lock_guard lock(driverMutex_);
        driver_.Start(SteadyClock::now());
        DriverChanged();
    }
    if (driverServer_.Start(error)) return true;
    std::lock_guard lock(driverMutex_);
    driver_.Unload("stop");
    DriverChanged();
    return false;
}

void CardSimulator::UnloadDriver(std::string_view cause) {
    // Stop serving first: the server thread takes driverMutex_ for each request.
    driverServer_.Stop();
    // The driver is unloaded under driverMutex_, so the timer and status readers see either the
    // running driver or none.
    std::lock_guard lock(driverMutex_);
    driver_.Unload(cause);
    DriverChanged();
}

bool CardSimulator::PowerCycle(std::string* error) {
    std::lock_guard operation(operationMutex_);
    // The journal records each power cycle, even one without a card.
    journal_.Record(JournalEntry("power-cycle").Bool("inserted", inserted_));
    if (!inserted_) return true;  // the handheld restarts without a card
    UnloadDriver("power-cycle");
    if (!LoadDriver(error)) {
        // A driver that fails to reload leaves the card counted as ejected, so a later Insert can
        // try again.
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
    UnloadDriver("eject");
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
    // Insert is journaled before the load; if the load fails, inserted_ stays false.
    journal_.Record(JournalEntry("insert").Number("card_state", AdapterStatus::kNoCard));
    if (!LoadDriver(error)) return false;
    inserted_ = true;
    return true;
}

// The two locks are taken one after the other, never together; control commands call this only
// after their own operation has returned, so operationMutex_ is free again.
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
    std::lock_guard lock(airMutex_);
    if (!airFailure_.empty()) {
        *answer = airFailure_;
        return false;
    }
    // The reading of an ended test is not the running one's.
    if (!airTally_ || !latestAir_ || latestAir_->driverStart != airTally_->driverStart()) {
        *answer = "no test runs";
        return false;
    }
    JsonObject fields;
    fields.Text("at", FormatUtc(latestAir_->at)).Merge(AirFields(*latestAir_));
    *answer = fields.str();
    return true;
}

// Example: the last event is 40. A subscriber that saw 37 gets events 38 to 40. One that sends 55,
// from a card service started earlier, gets a state line whose seq is 40, and it then asks for the
// events after 40.
std::string CardSimulator::EventsAfter(uint64_t after) {
    // A number beyond the last is a subscriber of an earlier card service: it starts anew.
    if (after != kSubscribe && after <= events_.last()) {
        return events_.After(after, kCardAnswerSize);
    }
    // A new subscriber learns what runs now, then follows from the number given.
    JournalEntry state("state");
    {
        std::lock_guard lock(driverMutex_);
        state.Number("seq", static_cast<int64_t>(events_.last()))
            .Text("kind", "simulated")
            .Text("mac", FormatMac(driver_.identity().stationMac));
        driver_.DescribeState(&state);
        state.Number("start", driver_.starts());
        if (const auto began = driver_.testBegan()) state.Text("began", FormatUtc(*began));
        if (const auto deadline = driver_.testDeadlineWall()) {
            state.Text("deadline", FormatUtc(*deadline));
        }
    }
    return state.str() + "\n";
}

// The driver calls this under driverMutex_, because each of its callers holds that lock, so
// driver_ is read without locking again. airMutex_ is taken inside, which makes the lock order
// driverMutex_ then airMutex_.
void CardSimulator::TestBegan(const TestSettings& test, WallTime at,
                              std::optional<WallTime> deadline) {
    JsonObject fields;
    fields.Number("start", driver_.starts())
        .Number("mode", test.mode)
        .Number("channel", test.channel)
        .Number("rate", test.rate)
        .Number("power", test.power)
        .Number("time", test.time);
    if (deadline) {
        fields.Text("deadline", FormatUtc(*deadline));
    } else {
        // A test without a time-out sends a JSON null deadline rather than leaving the field out.
        fields.Raw("deadline", "null");
    }
    if (!options_.air.empty()) {
        std::lock_guard lock(airMutex_);
        std::string error;
        // What reached the air before this instant belongs to no test.
        const std::optional<AirCounters> baseline = ReadReceiveCounters(options_.air, &error);
        const auto steady = SteadyClock::now();
        if (baseline) {
            airTally_.emplace(test, driver_.starts(), at, steady, *baseline);
            airSecondEnds_ = steady + kAirReportInterval;
        } else {
            // Counters that cannot be read at the test's start leave no tally, so the monitor
            // skips this test and AirJson answers that no test runs.
            airTally_.reset();
        }
        latestAir_.reset();
    }
    events_.Publish("test-mode", at, fields);
}

void CardSimulator::TestEnded(const TestSettings& test, WallTime began, WallTime at,
                              std::string_view cause) {
    if (!options_.air.empty()) {
        std::lock_guard lock(airMutex_);
        if (airTally_) {
            // The test's air ends at the card's instant: its last tick is taken now, and
            // whatever arrives later is no part of it.
            TickAirLocked(SteadyClock::now(), at);
            ReportAirLocked(airTally_->Read(at, true));
            // Clearing both makes AirJson answer that no test runs and makes the monitor skip its
            // ticks.
            airTally_.reset();
            latestAir_.reset();
        }
    }
    JsonObject fields;
    fields.Number("start", driver_.starts())
        .Number("mode", test.mode)
        .Number("channel", test.channel)
        .Number("rate", test.rate)
        .Text("began", FormatUtc(began))
        .Text("cause", cause);
    // The end event is published after the test's last air event, so subscribers see the final air
    // before the end.
    events_.Publish("test-end", at, fields);
}

DeviceResponse CardSimulator::HandleDriverRequest(const DeviceRequest& request) {
    std::lock_guard lock(driverMutex_);
    // The deadline is taken before Handle, so comparing it afterwards shows whether the request
    // began, ended or changed a test.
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
        case CardCommand::kEvents: {
            uint64_t after = 0;
            // Little-endian: byte k holds bits 8k to 8k+7, so the bytes 05 01 followed by six zero
            // bytes read as 261.
            if (request.buffer.size() == sizeof after) {
                for (size_t k = 0; k < sizeof after; ++k) {
                    after |= static_cast<uint64_t>(request.buffer[k]) << (8 * k);
                }
                answer = EventsAfter(after);
            } else {
                ok = false;
                error = "events takes the last number seen, 8 bytes";
            }
            // Nothing new is an empty answer, not the status.
            if (ok && answer.empty()) {
                // Success with no buffer lets the reader find no lines and stop asking.
                return DeviceResponse::Reply(1);
            }
            break;
        }
        default:
            ok = false;
            error = "unknown command " + std::to_string(request.code);
    }
    // Commands with no text of their own (power-cycle, eject, insert, status) answer with the
    // status JSON.
    if (ok && answer.empty()) answer = StatusJson();
    const std::string& text = ok ? answer : error;
    // Text longer than kCardAnswerSize is cut. EventsAfter already keeps event answers within that
    // size as whole lines, and the reader asks again when an answer leaves no room for another
    // event.
    return DeviceResponse::Reply(ok ? 1 : 0,
                                 std::span(reinterpret_cast<const uint8_t*>(text.data()),
                                           std::min<size_t>(text.size(), kCardAnswerSize)));
}

// Every caller holds driverMutex_, which is the lock the timer's predicate reads generation_
// under.
void CardSimulator::DriverChanged() {
    ++generation_;
    driverChanged_.notify_all();
}

void CardSimulator::RunTestTimer(std::stop_token stop) {
    // The timer holds driverMutex_ except while it waits, so the deadline it reads and
    // EndTestIfDue see the same driver.
    std::unique_lock lock(driverMutex_);
    while (!stop.stop_requested()) {
        const uint64_t seen = generation_;
        const auto changed = [&] { return generation_ != seen; };
        if (const auto deadline = driver_.testDeadline()) {
            // It wakes at the deadline, on a new generation (a request changed the deadline, or
            // the driver loaded or unloaded), or on stop. EndTestIfDue then ends the test only if
            // its time-out has truly passed.
            driverChanged_.wait_until(lock, stop, *deadline, changed);
        } else {
            driverChanged_.wait(lock, stop, changed);
        }
        if (!stop.stop_requested()) driver_.EndTestIfDue(SteadyClock::now());
    }
}

void CardSimulator::RunAirMonitor(std::stop_token stop) {
    // The local mutex and condition variable serve only as a sleep that stop can interrupt; the
    // predicate never holds, so only time or stop wakes it.
    std::mutex sleepMutex;
    std::condition_variable_any woken;
    auto next = SteadyClock::now();
    while (!stop.stop_requested()) {
        next += kAirTick;
        {
            std::unique_lock lock(sleepMutex);
            woken.wait_until(lock, stop, next, [] { return false; });
        }
        if (stop.stop_requested()) break;
        // A monitor that fell behind (a stalled process) goes on from now, not in a burst.
        const auto steady = SteadyClock::now();
        // Example: next was 10:00.000 and the thread woke at 10:01.300, which is past next plus
        // one second, so next becomes now instead of 26 ticks running back to back.
        if (steady > next + kAirReportInterval) next = steady;
        std::lock_guard lock(airMutex_);
        if (!airTally_) continue;
        const WallTime wall = std::chrono::system_clock::now();
        TickAirLocked(steady, wall);
        if (airTally_ && steady >= airSecondEnds_) {
            airSecondEnds_ += kAirReportInterval;
            // After a long stall the next report comes a full interval from now rather than in a
            // burst of catch-up reports.
            if (airSecondEnds_ < steady) airSecondEnds_ = steady + kAirReportInterval;
            ReportAirLocked(airTally_->Read(wall, false));
        }
    }
}

void CardSimulator::TickAirLocked(SteadyClock::time_point steady, WallTime wall) {
    std::string error;
    // A failed read leaves the tally untouched and sets airFailure_, which AirJson answers until a
    // later read succeeds and clears it.
    const std::optional<AirCounters> now = ReadReceiveCounters(options_.air, &error);
    if (!now) {
        // Said once, not every tick, until the interface is back.
        if (airFailure_.empty()) {
            journal_.Record(
                JournalEntry("air-error").Text("air", options_.air).Text("error", error));
        }
        airFailure_ = "the air interface cannot be read: " + error;
        return;
    }
    airFailure_.clear();
    airTally_->Tick(*now, steady, wall);
}

// Each reading goes to the journal and to subscribers as an "air" event, and becomes what AirJson
// answers.
void CardSimulator::ReportAirLocked(const AirReading& reading) {
    journal_.Record(AirJournalEntry(reading, options_.air));
    events_.Publish("air", reading.at, AirFields(reading));
    latestAir_ = reading;
}

}  // namespace ktp::cardsim
