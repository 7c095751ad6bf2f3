// The driver and a radio that follows its tests: when the radio is told to move, what a
// refusal does to the card, and what the journal says when a test ends.
#include "cardsim/radio_card.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/bytes.h"
#include "card/control_codes.h"
#include "cardsim/card_driver.h"
#include "support/hive_values.h"
#include "support/journal_log.h"
#include "support/registry_keys.h"
#include "support/staged_test.h"
#include "support/test_platform.h"

namespace ktp::cardsim {
namespace {

using namespace std::chrono_literals;

// Matches a fragment rather than the whole line, so each test pins only the fields it cares about
// and tolerates the rest of the journal line.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// State shared between the fixture and FakeRadio: applied gets one entry per Apply call in call
// order, normals counts Normal calls, and refusal and received are set by the test beforehand to
// steer what the fake answers.
struct RadioLog {
    std::vector<std::pair<TestSettings, uint32_t>> applied;  // test, RegDomain
    int normals = 0;
    std::string refusal;  // non-empty: Apply refuses with it
    ReceiveCounts received;
};

// Holds a reference to a RadioLog owned by the fixture, so the log must outlive it. Because all
// its state lives in the log, assigning a fresh log resets the fake.
class FakeRadio final : public Radio {
  public:
    explicit FakeRadio(RadioLog& log) : log_(log) {}
    const std::string& name() const override { return name_; }
    // The call is recorded before the refusal is checked, so a refused test still shows in
    // applied. error is written only on refusal, and the result is true exactly when refusal is
    // empty.
    bool Apply(const TestSettings& test, uint32_t regDomain, std::string* error) override {
        log_.applied.emplace_back(test, regDomain);
        if (!log_.refusal.empty()) *error = log_.refusal;
        return log_.refusal.empty();
    }
    void Normal() override { ++log_.normals; }
    std::string Describe() const override { return "as told"; }
    // Hands back whatever counts the test put in log_.received; the driver reports them in the
    // radio-rx event when a test ends.
    ReceiveCounts Received() const override { return log_.received; }

  private:
    RadioLog& log_;
    std::string name_ = "NRXQB7TX1";
};

// Remembers every mode it is told to follow. Any non-zero mode sets the capture file to a fixed
// name under the given directory. A mode-0 follow leaves that file set, so the path still appears
// in the report at the test's end.
class FakeAir final : public RadioAir {
  public:
    bool Follow(const TestSettings& test, const std::filesystem::path& dir, std::string*) override {
        followed.push_back(test.mode);
        if (test.mode != 0) file = dir / "air-tx-ch36.pcapng";
        return true;
    }
    // A single entry for rate 12 at 5180 MHz with 40 frames, 38 data frames and 1 bad FCS, the
    // figures the last test expects in the radio-air event.
    AirSnapshot Snapshot() const override { return {{{12, 5180}, {40, 38, 4000, 1}}}; }
    std::optional<std::filesystem::path> CaptureFile() const override { return file; }
    std::vector<int32_t> followed;
    std::optional<std::filesystem::path> file;
};

class RadioCardTest : public ::testing::Test {
  protected:
    // Start applies whatever test is staged in the registry at that moment, so Stage must come
    // first. The card is attached before Start. air_ is a non-owning view of the air the card now
    // owns, or nullptr without air.
    CardDriver& Started(bool withAir = false) {
        // The air is always built but handed over only when withAir is set; otherwise it is
        // destroyed when Started returns.
        auto airOwned = std::make_unique<FakeAir>();
        air_ = withAir ? airOwned.get() : nullptr;
        radio_ = std::make_unique<RadioCard>(std::make_unique<FakeRadio>(log_),
                                             withAir ? std::move(airOwned) : nullptr, "/records",
                                             journal_.journal);
        driver_ = std::make_unique<CardDriver>(root_.registry(), journal_.journal, CardIdentity{},
                                               nullptr);
        driver_->AttachRadio(radio_.get());
        driver_->Start(t0_);
        return *driver_;
    }
    // StageTest gets 0 and 60000 for its last two settings, a time the tests here never reach.
    // RegDomain goes to the global config key, and Apply receives it as its second argument.
    void Stage(uint32_t mode, uint32_t channel, uint32_t rate, uint32_t regDomain) {
        test::StageTest(root_.registry(), mode, channel, rate, 0, 60000);
        test::SetDword(root_.registry(), test::kGlobalConfigKey, u"RegDomain", regDomain);
    }

    test::TestPlatform root_;
    test::JournalLog journal_;
    RadioLog log_;
    FakeAir* air_ = nullptr;
    std::unique_ptr<RadioCard> radio_;
    std::unique_ptr<CardDriver> driver_;
    // The single origin for Start and for every way a test is ended, so timings such as t0_ + 11s
    // are relative to the start.
    const CardDriver::TimePoint t0_ = std::chrono::steady_clock::now();
};

TEST_F(RadioCardTest, DriverStartPutsTheRadioWhereTheStagedTestSays) {
    Stage(1, 36, 12, 0);
    CardDriver& driver = Started();
    ASSERT_EQ(log_.applied.size(), 1u);
    EXPECT_EQ(log_.applied[0].first.channel, 36);
    EXPECT_EQ(log_.applied[0].first.rate, 12);
    // The streamed text only labels a failure; the plan test maps card domain 0 to FCC.
    EXPECT_EQ(log_.applied[0].second, 0u) << "FCC";
    EXPECT_EQ(driver.CardState(), AdapterStatus::kTestMode);
    const auto lines = journal_.Events("radio");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines[0],
                         "\"channel\": 36, \"rate\": 12, \"netdev\": \"NRXQB7TX1\", "
                         "\"radio\": \"as told\""))
        << lines[0];
}

// With nothing staged, the driver never calls Apply and files no radio event.
TEST_F(RadioCardTest, NoTestStagedLeavesTheRadioAlone) {
    Started();
    EXPECT_TRUE(log_.applied.empty());
    EXPECT_TRUE(journal_.Events("radio").empty());
}

// The refusal is set before Started because Apply runs inside Start. The driver then stays in
// normal operation and journals "refused" with the radio's error text verbatim.
TEST_F(RadioCardTest, ARefusedTestLeavesTheCardInNormalOperationAndSaysWhy) {
    Stage(1, 14, 12, 0);
    log_.refusal = "channel 14 (2484 MHz) is not allowed in regulatory domain FCC (US)";
    CardDriver& driver = Started();
    EXPECT_EQ(driver.CardState(), CardDriver::kNormalOperation);
    const auto radio = journal_.Events("radio");
    ASSERT_EQ(radio.size(), 1u);
    EXPECT_TRUE(Contains(radio[0], "\"radio\": \"refused\", \"radio_error\": \"" + log_.refusal))
        << radio[0];
    // No test began, so the Unload below files no test-end event and no second radio line.
    EXPECT_FALSE(driver.testBegan());
    // Nothing ran, so there is nothing to end.
    driver.Unload("power-cycle");
    EXPECT_EQ(journal_.Events("radio").size(), 1u);
    EXPECT_TRUE(journal_.Events("test-end").empty());
}

TEST_F(RadioCardTest, EveryWayATestEndsPutsTheRadioBackToNormal) {
    // Each case ends a running receive test a different way. For the time-out case the staged time
    // is 10 and EndTestIfDue is called 11 s after the start, past it.
    const struct {
        const char* how;
        uint32_t time;
        std::function<void(CardDriver&, CardDriver::TimePoint)> end;
    } cases[] = {
        {"Exit's off command", 60000,
         [](CardDriver& d, CardDriver::TimePoint t) {
             DeviceRequest off;
             off.code = CTL_TEST_COMMAND;
             // Zero-filled, kTestCommandRequestSize - 4 bytes long, with CTL_SET_MARKER stored
             // little-endian in the first four bytes.
             off.buffer.assign(kTestCommandRequestSize - 4, 0);
             StoreLe32(off.buffer.data(), CTL_SET_MARKER);
             d.Handle(off, t);
         }},
        {"the time-out", 10,
         [](CardDriver& d, CardDriver::TimePoint t) { d.EndTestIfDue(t + 11s); }},
        {"the card going", 60000, [](CardDriver& d, CardDriver::TimePoint) { d.Unload("eject"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The log is cleared between cases so counts from the previous case do not carry over.
        // journal_ is not cleared, which is why the checks read back() of each event list.
        log_ = {};
        test::StageTest(root_.registry(), 3, 149, 12, 0, c.time);
        // Set after the reset and before the start: 41 good and 2 bad frames must reach the
        // radio-rx line.
        log_.received = {41, 2};
        CardDriver& driver = Started();
        // Starting alone must not call Normal; only ending the test does.
        EXPECT_EQ(log_.normals, 0);
        c.end(driver, t0_);
        EXPECT_EQ(log_.normals, 1);
        const auto rx = journal_.Events("radio-rx");
        ASSERT_FALSE(rx.empty());
        EXPECT_TRUE(Contains(rx.back(),
                             "\"mode\": 3, \"channel\": 149, \"rate\": 12, \"good\": "
                             "41, \"bad_fcs\": 2"))
            << rx.back();
        // The latest radio event is the move back to mode 0.
        EXPECT_TRUE(Contains(journal_.Events("radio").back(), "\"mode\": 0"));
        // Ended once: a later unload has nothing more to say.
        driver.Unload("power-cycle");
        EXPECT_EQ(log_.normals, 1);
    }
}

// The capture path is the "/records" directory given to RadioCard joined with FakeAir's file name.
// The radio-air event is filed once, at the test's end.
TEST_F(RadioCardTest, TheAirFollowsEachTestAndReportsWhatItCarried) {
    Stage(1, 36, 12, 0);
    CardDriver& driver = Started(true);
    EXPECT_EQ(air_->followed, (std::vector<int32_t>{1}));
    EXPECT_TRUE(
        Contains(journal_.Events("radio")[0], "\"capture\": \"/records/air-tx-ch36.pcapng\""));
    driver.Unload("power-cycle");
    // Follow(0) comes from ending the test. The mode-1 capture file is still reported below
    // because FakeAir keeps it.
    EXPECT_EQ(air_->followed, (std::vector<int32_t>{1, 0}));
    const auto air = journal_.Events("radio-air");
    ASSERT_EQ(air.size(), 1u);
    EXPECT_TRUE(Contains(air[0],
                         "\"frames\": 40, \"data_frames\": 38, \"bad_fcs\": 1, "
                         "\"by_rate_mhz\": {\"12@5180\": 40}, \"capture\": "
                         "\"/records/air-tx-ch36.pcapng\""))
        << air[0];
}

}  // namespace
}  // namespace ktp::cardsim
