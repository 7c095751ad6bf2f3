#pragma once
// The application object: start-up, and the objects that live for the whole run (the
// in-memory global configuration, the workflow's variables, the transmit generator).
// Nothing of them is saved as a whole; all of them start afresh with each run.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/card_news.h"
#include "app/monitor/monitor.h"
#include "app/monitor/panel.h"
#include "app/monitor/recorder.h"
#include "config/global_config_record.h"
#include "record/journal.h"
#include "traffic/counting_sockets.h"
#include "traffic/tx_generator.h"
#include "ui/application.h"

namespace ktp {

struct Platform;
class TestRecordFile;

class TestApp final : public Application, private CardListener {
  public:
    // No application name: message boxes take the framework's default caption. Every
    // test of the run goes into `records`, the handheld's test record.
    TestApp(Platform& platform, WindowSystem& windows, TestRecordFile& records);
    ~TestApp() override;

    // Files a test that an earlier run left open, then yields to the sibling
    // manufacturing tool, refuses to run without a card, repairs a test mode left staged
    // by an earlier run, or runs the test dialog. Always FALSE.
    BOOL InitInstance() override;

    Platform& platform() const { return platform_; }
    GlobalConfigRecord& GlobalConfig() { return globalConfig_; }
    // The type of the card last seen answering: start-up's status query, then each
    // commit's first one. The network restores use it, so the adapter that staging moved
    // to the test address is the one put back on DHCP.
    int32_t CurrentCardType() const { return currentCardType_; }
    void SetCurrentCardType(int32_t cardType) { currentCardType_ = cardType; }
    // Set by an accepted Freq commit and never cleared in this run.
    bool FreqTestRan() const { return freqTestRan_ != 0; }
    void SetFreqTestRan() { freqTestRan_ = 1; }
    TxGenerator& Generator() { return txGenerator_; }
    // The generator's start and stop, one at a time: the dialog's thread and the monitor's
    // (which stops the flood of a test the card ended) both use them.
    int StartGenerator();
    int StopGenerator();
    TestRecorder& Recorder() { return recorder_; }
    const TestRecorder& Recorder() const { return recorder_; }
    TestPanel& Panel() { return panel_; }
    TestMonitor& Monitor() { return monitor_; }
    // The live panel's lines now (empty: nothing to show).
    std::vector<std::string> PanelLines() const;
    // The handheld's device root, as the record names it.
    const std::filesystem::path& DeviceRoot() const { return deviceRoot_; }

    // The front-end's wiring before the run: the monitor's rounds once a second during the
    // dialog (tests drive its rounds themselves), and a card service that tells the card's
    // news (through CardNews) and power-cycles it with `powerCycleCommand`.
    void MonitorEverySecond(bool on) { monitorEverySecond_ = on; }
    void CardServiceLinked(std::string powerCycleCommand);
    void SetPowerCycleCommand(std::string command) {
        panel_.SetPowerCycleCommand(std::move(command));
    }
    // The card's news, as the link hands it over (tests hand it over themselves).
    CardListener& CardNews() { return *this; }

  private:
    // The card left test `id` without a word of its own (its status, its silence): the
    // flood stops and the end is filed.
    bool EndTestByCard(uint64_t id, std::string_view end);
    void CardTestBegan(const CardTestBegin& begin) override;
    void CardTestEnded(const CardTestEnd& end) override;
    void CardAirSecond(const CardAir& air) override;
    void CardSilence(std::optional<WallTime> since) override;
    void CardRound(WallTime now) override;
    void CardService(const std::string& kind, const std::string& mac) override;
    // The datagrams the open test had offered at `at`, from the rounds' counts about it.
    uint64_t OfferedAt(WallTime at);

    Platform& platform_;
    std::filesystem::path deviceRoot_;
    GlobalConfigRecord globalConfig_;
    int32_t currentCardType_ = 0;
    uint32_t freqTestRan_ = 0;
    // The generator's sockets, counted for the record; they outlive its workers.
    CountingSocketFactory sockets_;
    TxGenerator txGenerator_;
    std::mutex generatorMutex_;
    TestRecorder recorder_;
    TestPanel panel_;
    TestJournal journal_;
    TestMonitor monitor_;
    bool monitorEverySecond_ = false;
    std::atomic<bool> cardLinked_{false};
    std::mutex offeredMutex_;
    std::deque<std::pair<WallTime, uint64_t>> offeredRounds_;
};

}  // namespace ktp
