#pragma once
// The application on the test platform of a new handheld's root (the registry seeded from
// the default device registry, the real stream-device client), the card simulator on its own
// threads with its own registry connection, the scripted window system, and a virtual clock for the
// dialog thread. The transmit generator gets fake sockets: the flood on a wire is the end-to-end
// test's business.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "platform/clock/clock.h"
#include "platform/host_platform/host_platform.h"
#include "platform/net/datagram_socket.h"
#include "platform/registry/registry.h"
#include "record/record_file.h"
#include "support/hive_values.h"
#include "support/journal_log.h"
#include "support/registry_keys.h"
#include "support/simulated_card.h"
#include "support/staged_test.h"
#include "support/test_platform.h"
#include "support/wait_until.h"
#include "ui/scripted_window_system.h"

namespace ktp::test {

// How long the app's tests wait for what another thread brings about.
inline constexpr std::chrono::milliseconds kAppWait = std::chrono::seconds(5);

// The dialog thread (the one that made the clock) sleeps in virtual time, and every sleep
// is recorded. After each of its 100 ms sleeps the generator's worker is given the real
// time it needs to reach the point the dialog thread looks for next, so that the
// generator's polls come out the same on every run. Other threads sleep a real millisecond.
class AppClock final : public Clock {
  public:
    void Sleep(uint32_t milliseconds) override {
        if (std::this_thread::get_id() != dialogThread_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        std::function<void(uint32_t)> hook;
        std::function<bool()> settled;
        {
            std::lock_guard lock(mutex_);
            now_ += milliseconds;
            sleeps_.push_back(milliseconds);
            hook = afterSleep_;
            settled = settled_;
        }
        // The generator polls its worker every 100 ms; its other sleeps come before the
        // worker exists.
        if (milliseconds == 100 && settled && !WaitUntil(settled, kAppWait)) {
            ADD_FAILURE() << "the generator's worker stalled";
        }
        if (hook) hook(milliseconds);
    }
    uint64_t NowMs() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Runs on the dialog thread after each of its sleeps.
    void AfterSleep(std::function<void(uint32_t milliseconds)> hook) {
        std::lock_guard lock(mutex_);
        afterSleep_ = std::move(hook);
    }
    void SettleOn(std::function<bool()> settled) {
        std::lock_guard lock(mutex_);
        settled_ = std::move(settled);
    }
    // The dialog thread's sleeps since the last call.
    std::vector<uint32_t> TakeSleeps() {
        std::lock_guard lock(mutex_);
        return std::exchange(sleeps_, {});
    }

  private:
    const std::thread::id dialogThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    uint64_t now_ = 0;
    std::vector<uint32_t> sleeps_;
    std::function<void(uint32_t)> afterSleep_;
    std::function<bool()> settled_;
};

// Sockets that accept everything; sends can be held to make a worker miss a stop request,
// and binds refused as for an address no adapter holds.
class FakeSockets final : public SocketFactory {
  public:
    std::atomic<int> startupResult{0};
    std::atomic<bool> bindsFail{false};
    std::atomic<int> open{0};
    std::atomic<long> sends{0};

    int Startup() override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !startupHeld_; });
        return startupResult;
    }
    // Workers that start their sockets meanwhile wait, having reported Running.
    void HoldStartup() {
        std::lock_guard lock(mutex_);
        startupHeld_ = true;
    }
    void ReleaseStartup() {
        std::lock_guard lock(mutex_);
        startupHeld_ = false;
        released_.notify_all();
    }
    std::unique_ptr<DatagramSocket> CreateUdpSocket() override {
        return std::make_unique<Socket>(*this);
    }
    // Returns once the worker sits in a held send: a stop request written after this can
    // no longer be seen by a send already under way, so the worker surely misses it.
    void HoldSends() {
        std::unique_lock lock(mutex_);
        held_ = true;
        parked_.wait_for(lock, std::chrono::seconds(5), [this] { return sendsParked_ > 0; });
    }
    void ReleaseSends() {
        std::lock_guard lock(mutex_);
        held_ = false;
        released_.notify_all();
    }

  private:
    class Socket final : public DatagramSocket {
      public:
        explicit Socket(FakeSockets& owner) : owner_(owner) { ++owner_.open; }
        ~Socket() override { --owner_.open; }
        int Bind(const Ipv4Endpoint&) override { return owner_.bindsFail ? -1 : 0; }
        long SendTo(const uint8_t*, size_t length, const Ipv4Endpoint&) override {
            {
                std::unique_lock lock(owner_.mutex_);
                if (owner_.held_) {
                    ++owner_.sendsParked_;
                    owner_.parked_.notify_all();
                    owner_.released_.wait(lock, [this] { return !owner_.held_; });
                    --owner_.sendsParked_;
                }
            }
            ++owner_.sends;
            // Keeps the flood from taking a whole core from the test.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return static_cast<long>(length);
        }

      private:
        FakeSockets& owner_;
    };

    std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable parked_;
    bool held_ = false;
    bool startupHeld_ = false;
    int sendsParked_ = 0;
};

class AppFixture : public ::testing::Test {
  protected:
    AppFixture() {
        app_ = std::make_unique<TestApp>(platform(), windows_, records_);
        clock_.SettleOn([this] { return GeneratorSettled(); });
    }
    ~AppFixture() override {
        sockets_.ReleaseSends();
        sockets_.ReleaseStartup();
        app_.reset();  // ends the generator's workers before the sockets go
        card_.reset();
    }

    const std::filesystem::path& root() const { return device_.root(); }
    TestApp& app() { return *app_; }
    Platform& platform() { return device_.platform(); }
    Registry& registry() { return device_.registry(); }

    // Inserts a card of this type; its driver starts from the registry as it stands.
    void InsertCard(int32_t cardType) {
        cardsim::CardOptions options;
        options.cardType = cardType;
        card_ = std::make_unique<SimulatedCard>(root(), options, &journal_);
    }
    void PowerCycle() { card_->PowerCycle(); }
    void EjectCard() { card_->Eject(); }
    // The simulator's card state (4: test mode).
    std::string CardStatus() { return card_ ? card_->simulator().StatusJson() : ""; }

    // Plays the script into the dialog that start-up opens, and runs start-up.
    BOOL RunApp(std::vector<UserAction> script) {
        windows_.Play(std::move(script));
        const BOOL result = app_->InitInstance();
        EXPECT_EQ(windows_.ScriptError(), "");
        EXPECT_EQ(windows_.RemainingActions(), 0u);
        return result;
    }
    // Power-cycles the card when the dialog says the user may do so.
    void PowerCycleWhenAsked() {
        windows_.OnMessageBox([this](const UiEvent& box) {
            if (box.text == u"Click Ok to continue once the power cycle is complete") PowerCycle();
        });
    }

    // The lines of the handheld's test record.
    std::vector<std::string> RecordLines() const { return FileLines(records_.path()); }
    TestRecordFile& Records() { return records_; }

    AppClock clock_;
    FakeSockets sockets_;
    ScriptedWindowSystem windows_;
    JournalLog journal_;

  private:
    // The generator's worker has reached what the dialog thread waits for: its first word
    // after a start, its acknowledgement of a stop.
    bool GeneratorSettled() {
        TxGenerator& generator = app_->Generator();
        const uint32_t state = generator.state();
        if (generator.active()) return state != TxGenerator::Idle;
        return state != TxGenerator::Idle || sockets_.open == 0;
    }

    // The host's own adapter list, as the utility reads it.
    std::unique_ptr<AdapterList> adapters_ = HostPlatform::NewAdapterList();
    TestPlatform device_{
        {.adapters = adapters_.get(), .sockets = &sockets_, .clock = &clock_, .seeded = true}};
    TestRecordFile records_{TestRecordPath(device_.root())};
    std::unique_ptr<TestApp> app_;
    std::unique_ptr<SimulatedCard> card_;
};

}  // namespace ktp::test

namespace ktp::test {

// What the user sees, in the scripted window system's record.
inline UiEvent ErrorBox(std::u16string_view text) {
    return UiEvent::MessageBox(std::u16string(text), MB_OK | MB_ICONHAND);
}
inline UiEvent InfoBox(std::u16string_view text) {
    return UiEvent::MessageBox(std::u16string(text), MB_OK | MB_ICONINFORMATION);
}
inline const UiEvent kWait = UiEvent::Cursor(IDC_WAIT);
inline const UiEvent kArrow = UiEvent::Cursor(IDC_ARROW);

// n sleeps of ms each, to build the expected record of a handler's waits.
inline std::vector<uint32_t> Sleeps(std::initializer_list<std::pair<uint32_t, int>> runs) {
    std::vector<uint32_t> sleeps;
    for (const auto& [ms, times] : runs) sleeps.insert(sleeps.end(), times, ms);
    return sleeps;
}

// The handler's own waits, then a generator start: 5 x 500 ms before the worker exists,
// then its 100 ms polls (none when the worker had already begun at the first look, one
// otherwise: thread scheduling decides that, not the workflow).
inline ::testing::AssertionResult WaitsThenGeneratorStart(const std::vector<uint32_t>& sleeps,
                                                          std::vector<uint32_t> expected) {
    expected.insert(expected.end(), 5, 500);
    for (int polls : {0, 1}) {
        std::vector<uint32_t> withPolls = expected;
        withPolls.insert(withPolls.end(), polls, 100);
        if (sleeps == withPolls) return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "sleeps were:";
    for (uint32_t ms : sleeps) failure << " " << ms;
    return failure;
}

}  // namespace ktp::test
