/*
 * Drives the simulated card's driver directly, with no device channel in between: each test builds
 * a CardDriver over a test registry and journal, starts it at a fixed time, and feeds it
 * DeviceRequests shaped as the channel delivers them, decoding the replies it sends. The helpers
 * here build those requests: the caller's buffer from offset 4 on, with the marker word first. The
 * tests cover what Start reads from the registry, the status reply's contents, how test commands
 * change the card state, how malformed requests are refused, and how a timed test and Unload end
 * the driver's activity.
 */
#include "cardsim/card_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "card/control_codes.h"
#include "support/hive_values.h"
#include "support/journal_log.h"
#include "support/registry_keys.h"
#include "support/staged_test.h"
#include "support/test_platform.h"

namespace ktp::cardsim {
namespace {

using test::kGlobalConfigKey;
using test::kOtherTcpIpKey;
using test::kParmsKey;
using test::kThirdPartyKey;
using test::SetDword;
using test::SetString;
using test::SetValue;
using test::StageTest;
using namespace std::chrono_literals;
using TimePoint = CardDriver::TimePoint;

// Key of profile index 3; with ActiveConfig 3 and no ConfigName stored, the status names the
// profile Config03.
constexpr char16_t kConfig03[] = u"Comm\\NRXQB7TX1\\Parms\\Configs\\Config03";

// A request as the device sees it: the caller's buffer from offset 4 (the marker) on.
// words: {offset in the caller's whole buffer, value}.
DeviceRequest Request(uint32_t code, uint32_t totalSize, uint32_t marker,
                      std::vector<std::pair<size_t, uint32_t>> words = {}) {
    // totalSize is the caller's full buffer size, so the device sees four bytes fewer. For
    // example, Request(CTL_CONFIG_CHANGED, 12, marker, {{8, v}}) gives an 8-byte buffer with the
    // marker at 0 and v at 4.
    DeviceRequest request;
    request.code = code;
    request.buffer.assign(totalSize - 4, 0);
    StoreLe32(request.buffer.data(), marker);
    for (const auto& [offset, value] : words) StoreLe32(request.buffer.data() + offset - 4, value);
    return request;
}

DeviceRequest StatusRequest() {
    return Request(CTL_GET_STATUS, kGetStatusRequestSize, 0);
}

DeviceRequest TestRequest(int32_t mode, int32_t channel, int32_t rate, int32_t power,
                          int32_t time) {
    // The test command's five words sit at caller offsets 8 to 24; negative values go in as their
    // unsigned form, so mode -1 is sent as 0xFFFFFFFF.
    return Request(CTL_TEST_COMMAND, kTestCommandRequestSize, CTL_SET_MARKER,
                   {{8, static_cast<uint32_t>(mode)},
                    {12, static_cast<uint32_t>(channel)},
                    {16, static_cast<uint32_t>(rate)},
                    {20, static_cast<uint32_t>(power)},
                    {24, static_cast<uint32_t>(time)}});
}

// Every response, even a refusal, is expected to be a sent reply that decodes within
// kMaxDeviceBuffer; a failure is recorded without stopping the test, and the reply then keeps its
// defaults.
DeviceReply Decode(const DeviceResponse& response) {
    DeviceReply reply;
    EXPECT_EQ(response.action, DeviceResponse::Action::kSend);
    EXPECT_TRUE(DecodeDeviceReply(response.message, kMaxDeviceBuffer, &reply));
    return reply;
}

bool Accepted(const DeviceResponse& response) {
    return Decode(response).result != 0;
}

void ExpectTest(const TestSettings& seen, const TestSettings& expected) {
    EXPECT_EQ(seen.mode, expected.mode);
    EXPECT_EQ(seen.channel, expected.channel);
    EXPECT_EQ(seen.rate, expected.rate);
    EXPECT_EQ(seen.power, expected.power);
    EXPECT_EQ(seen.time, expected.time);
}

class CardDriverTest : public ::testing::Test {
  protected:
    // Replaces any earlier driver_, so a second Driver or Started call in one test discards the
    // first driver and its state.
    CardDriver& Driver(CardIdentity identity = {}) {
        driver_ = std::make_unique<CardDriver>(root_.registry(), log_.journal, identity, nullptr);
        return *driver_;
    }
    CardDriver& Started(CardIdentity identity = {}) {
        CardDriver& driver = Driver(identity);
        driver.Start(t0_);
        return driver;
    }
    // Needs driver_ set by Driver or Started first. The reply buffer is the caller's size minus 4:
    // a zero marker word, then the AdapterStatus bytes. If the size is wrong, the status stays
    // default-constructed.
    AdapterStatus Status() {
        const DeviceReply reply = Decode(driver_->Handle(StatusRequest(), t0_));
        AdapterStatus status;
        EXPECT_NE(reply.result, 0u);
        EXPECT_EQ(reply.buffer.size(), kGetStatusRequestSize - 4);
        if (reply.buffer.size() == kGetStatusRequestSize - 4) {
            EXPECT_EQ(LoadLe32(reply.buffer.data()), 0u) << "marker word";
            std::memcpy(status.data(), reply.buffer.data() + 4, AdapterStatus::kSize);
        }
        return status;
    }

    test::TestPlatform root_;
    test::JournalLog log_;
    std::unique_ptr<CardDriver> driver_;
    // Every time handed to the driver is t0_ plus an offset, so deadlines are checked against
    // chosen instants and never against the real clock.
    const TimePoint t0_ = std::chrono::steady_clock::now();
};

TEST_F(CardDriverTest, DriverStartTakesTheStagedTestFromGlobalConfig) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char16_t*, uint32_t>> stored;
        uint32_t cardState;
        TestSettings test;
    };
    // Card state 1 is normal operation and 4 a staged test. The stored settings are read even when
    // FCCtest is 0, as the last case shows; only the state depends on FCCtest.
    const Case cases[] = {
        {"nothing stored: normal operation, defaults", {}, 1, {0, 1, 2, 0, 60000}},
        {"Tx staged",
         {{u"FCCtest", 1},
          {u"TestChan", 36},
          {u"TestRate", 12},
          {u"TestPwr", 50},
          {u"txTestTime", 60000}},
         4,
         {1, 36, 12, 50, 60000}},
        {"Rx staged with a channel flag bit",
         {{u"FCCtest", 3},
          {u"TestChan", 0x1024},
          {u"TestRate", 108},
          {u"TestPwr", 10},
          {u"txTestTime", 30}},
         4,
         {3, 0x1024, 108, 10, 30}},
        {"settings staged but FCCtest 0",
         {{u"FCCtest", 0}, {u"TestChan", 36}, {u"TestRate", 12}},
         1,
         {0, 36, 12, 0, 60000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh platform and journal for each case, so values stored for one case are not seen
        // by the next.
        test::TestPlatform root;
        for (const auto& [name, value] : c.stored)
            SetDword(root.registry(), kGlobalConfigKey, name, value);
        test::JournalLog log;
        CardDriver driver(root.registry(), log.journal, {}, nullptr);
        driver.Start(t0_);
        EXPECT_EQ(driver.CardState(), c.cardState);
        ExpectTest(driver.test(), c.test);
        const std::string line = log.Last();
        EXPECT_NE(line.find("\"event\": \"driver-start\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"card_state\": " + std::to_string(c.cardState)), std::string::npos);
        // to_string writes the channel in decimal, so the case with 0x1024 looks for 4132 in the
        // journal line.
        EXPECT_NE(line.find("\"channel\": " + std::to_string(c.test.channel)), std::string::npos);
        EXPECT_NE(line.find("\"time\": " + std::to_string(c.test.time)), std::string::npos);
    }
}

TEST_F(CardDriverTest, ValuesThatAreNotDwordsAreIgnoredAtStart) {
    // A string FCCtest and a two-byte DWORD TestChan are both skipped, leaving state 1 and the
    // default channel 1.
    SetString(root_.registry(), kGlobalConfigKey, u"FCCtest", u"1");
    SetValue(root_.registry(), kGlobalConfigKey, u"TestChan", REG_DWORD,
             {36, 0});  // two bytes only
    CardDriver& driver = Started();
    EXPECT_EQ(driver.CardState(), 1u);
    EXPECT_EQ(driver.test().channel, 1);
}

TEST_F(CardDriverTest, StatusNamesTheActiveConfigurationAsTheDriverSeesIt) {
    struct Case {
        const char* what;
        std::function<void(Registry&)> setup;
        std::string configName;
        std::string clientName;
        uint32_t eapType;
    };
    // Without ActiveConfig the driver reports the third-party configuration, with its client name
    // cut to 16 characters. An index past the profiles is still named Config100, and
    // DefaultConfigSettings is not read, so the client name stays empty.
    const Case cases[] = {
        {"no ActiveConfig: third-party configuration, client name cut to 16",
         [](Registry& r) { SetString(r, kThirdPartyKey, u"ClientName", u"ABCDEFGHIJKLMNOPQRST"); },
         "ThirdPartyConfig", "ABCDEFGHIJKLMNOP", 0},
        {"profile 3 with its name",
         [](Registry& r) {
             SetDword(r, kConfigsKeyPath, u"ActiveConfig", 3);
             SetString(r, kConfig03, u"ConfigName", u"Lab bench");
             SetString(r, kConfig03, u"ClientName", u"HH-03");
             SetDword(r, kConfig03, u"EAPType", 25);
         },
         "Lab bench", "HH-03", 25},
        {"profile 3 without ConfigName: its key name",
         [](Registry& r) { SetDword(r, kConfigsKeyPath, u"ActiveConfig", 3); }, "Config03", "", 0},
        {"index past the profiles: its name, nothing read",
         [](Registry& r) {
             SetDword(r, kConfigsKeyPath, u"ActiveConfig", 100);
             SetString(r, u"Comm\\NRXQB7TX1\\Parms\\Configs\\DefaultConfigSettings", u"ClientName",
                       u"DEFAULT");
         },
         "Config100", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestPlatform root;
        c.setup(root.registry());
        test::JournalLog log;
        CardDriver driver(root.registry(), log.journal, {}, nullptr);
        driver.Start(t0_);
        AdapterStatus status;
        // BuildStatus fills the status directly, without going through Handle and the request
        // checks.
        driver.BuildStatus(&status);
        // Both names are NUL-terminated byte strings inside the status.
        EXPECT_STREQ(reinterpret_cast<const char*>(status.ActiveConfigName()),
                     c.configName.c_str());
        EXPECT_STREQ(reinterpret_cast<const char*>(status.ClientName()), c.clientName.c_str());
        EXPECT_EQ(status.EapType(), c.eapType);
    }
}

TEST_F(CardDriverTest, StatusCarriesCardTypeVersionAndAdapterAddress) {
    SetDword(root_.registry(), kParmsKey, u"DriverVersion", 0x02050001);
    // Card type 2 keeps its TCP/IP settings under the other adapter's key.
    SetDword(root_.registry(), kOtherTcpIpKey, u"EnableDHCP", 0);
    SetString(root_.registry(), kOtherTcpIpKey, u"IPAddress", u"10.0.0.255");
    SetString(root_.registry(), kOtherTcpIpKey, u"Subnetmask", u"255.255.0.0");

    CardIdentity typeTwo;
    typeTwo.cardType = 2;
    Started(typeTwo);
    AdapterStatus status = Status();
    EXPECT_EQ(status.CardState(), 1u);
    EXPECT_EQ(status.CardType(), 2);
    EXPECT_EQ(status.DriverVersion(), 0x02050001u) << "the installed driver's version";
    const uint8_t address[4] = {10, 0, 0, 255};
    EXPECT_EQ(std::memcmp(status.IpAddress(), address, 4), 0);
    EXPECT_EQ(std::memcmp(status.PeerMac(), CardDriver::kAccessPointMac.data(), 6), 0)
        << "associated in normal operation";

    CardIdentity withVersion;
    withVersion.driverVersion = 0x07000000;
    // This replaces the type-2 driver. The identity's driverVersion overrides the stored one, and
    // the default card type 1 does not read the address stored under the other key.
    Started(withVersion);
    status = Status();
    EXPECT_EQ(status.CardType(), 1);
    EXPECT_EQ(status.DriverVersion(), 0x07000000u) << "--driver-version wins";
    EXPECT_EQ(LoadLe32(status.IpAddress()), 0u) << "card type 1's adapter is on DHCP";
}

TEST_F(CardDriverTest, TestCommandSwitchesTheTestAndModeZeroEndsIt) {
    // A staged test puts the card in state 4 from the start, and then the peer address is zero.
    StageTest(root_.registry(), 1, 36, 12, 50, 60000);
    CardDriver& driver = Started();
    ASSERT_EQ(driver.CardState(), 4u);
    EXPECT_EQ(LoadLe32(Status().PeerMac()), 0u) << "no association during a test";

    EXPECT_TRUE(Accepted(driver.Handle(TestRequest(3, 0x2006, 22, 1, 60000), t0_)));
    EXPECT_EQ(driver.CardState(), 4u);
    ExpectTest(driver.test(), {3, 0x2006, 22, 1, 60000});
    const std::string line = log_.Last();
    EXPECT_NE(line.find("\"event\": \"test-command\""), std::string::npos) << line;
    // The channel 0x2006 appears in the journal in decimal, as 8198.
    EXPECT_NE(line.find("\"mode\": 3, \"channel\": 8198, \"rate\": 22, \"power\": 1"),
              std::string::npos)
        << line;

    EXPECT_TRUE(Accepted(driver.Handle(TestRequest(0, 1, 2, 0, 60000), t0_)));
    EXPECT_EQ(driver.CardState(), CardDriver::kNormalOperation);
    EXPECT_NE(LoadLe32(Status().PeerMac()), 0u);

    // Back in normal operation a test cannot start without a driver start; off is
    // still accepted (the utility sends it on every exit).
    EXPECT_FALSE(Accepted(driver.Handle(TestRequest(1, 36, 12, 50, 60000), t0_)));
    EXPECT_NE(log_.Last().find("not in test mode"), std::string::npos) << log_.Last();
    EXPECT_TRUE(Accepted(driver.Handle(TestRequest(0, 1, 2, 0, 60000), t0_)));
    EXPECT_EQ(driver.CardState(), CardDriver::kNormalOperation);
}

TEST_F(CardDriverTest, RefusesRequestsWithWrongSizeMarkerOrValue) {
    const uint32_t kSet = CTL_SET_MARKER;
    struct Case {
        const char* what;
        DeviceRequest request;
    };
    // A request is refused for any of these: a size other than the exact one, a marker that
    // doesn't match its code (0 for a status query, CTL_SET_MARKER for the rest), test modes 4 and
    // -1, a config-changed value other than kConfigChangedValue, a config-special value other than
    // SPECIAL_CONFIG_MARKER, an unknown code, or an empty buffer.
    const Case cases[] = {
        {"status one byte short", Request(CTL_GET_STATUS, kGetStatusRequestSize - 1, 0)},
        {"status one byte long", Request(CTL_GET_STATUS, kGetStatusRequestSize + 1, 0)},
        {"status with the set marker", Request(CTL_GET_STATUS, kGetStatusRequestSize, kSet)},
        {"test command short", Request(CTL_TEST_COMMAND, kTestCommandRequestSize - 1, kSet)},
        {"test command long", Request(CTL_TEST_COMMAND, kTestCommandRequestSize + 4, kSet)},
        {"test command as a query", Request(CTL_TEST_COMMAND, kTestCommandRequestSize, 0)},
        {"test mode 4", TestRequest(4, 36, 12, 50, 60000)},
        {"test mode -1", TestRequest(-1, 36, 12, 50, 60000)},
        {"config changed as a query", Request(CTL_CONFIG_CHANGED, 12, 0, {{8, 0xFFFFFFFF}})},
        {"config changed, other value", Request(CTL_CONFIG_CHANGED, 12, kSet, {{8, 1}})},
        {"config changed, long", Request(CTL_CONFIG_CHANGED, 16, kSet, {{8, 0xFFFFFFFF}})},
        {"config special, other value", Request(CTL_CONFIG_SPECIAL, 12, kSet, {{8, 0xFFFFFFFF}})},
        {"config special, short", Request(CTL_CONFIG_SPECIAL, 8, kSet)},
        {"unknown code", Request(0xFFFEDA41u, 12, kSet)},
        {"empty buffer", DeviceRequest{CTL_GET_STATUS, {}}},
    };
    // The test is staged before start so that after each refusal the running test and state 4 show
    // that nothing was changed.
    StageTest(root_.registry(), 1, 36, 12, 50, 60000);
    CardDriver& driver = Started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceReply reply = Decode(driver.Handle(c.request, t0_));
        EXPECT_EQ(reply.result, 0u);
        EXPECT_TRUE(reply.buffer.empty());
        const std::string line = log_.Last();
        EXPECT_NE(line.find("\"event\": \"refused\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"reason\""), std::string::npos) << line;
        EXPECT_EQ(driver.CardState(), 4u);
        ExpectTest(driver.test(), {1, 36, 12, 50, 60000});
    }
}

TEST_F(CardDriverTest, ConfigurationNotificationsAreAcceptedAndJournaled) {
    CardDriver& driver = Started();
    // Told of a change, the driver reads what is stored now; its running state stays.
    StageTest(root_.registry(), 1, 36, 12, 50, 60);
    SetDword(root_.registry(), kGlobalConfigKey, u"TxMax", 80);
    EXPECT_TRUE(Accepted(driver.Handle(
        Request(CTL_CONFIG_CHANGED, 12, CTL_SET_MARKER, {{8, kConfigChangedValue}}), t0_)));
    EXPECT_NE(log_.Last().find("\"event\": \"config-changed\""), std::string::npos);
    EXPECT_NE(log_.Last().find("\"card_state\": 1, \"value\": \"0xFFFFFFFF\", \"stored_mode\": 1, "
                               "\"stored_channel\": 36, \"stored_rate\": 12, \"stored_power\": 50, "
                               "\"stored_time\": 60, \"stored_tx_max\": 80"),
              std::string::npos)
        << log_.Last();
    EXPECT_TRUE(Accepted(driver.Handle(
        Request(CTL_CONFIG_SPECIAL, 12, CTL_SET_MARKER, {{8, SPECIAL_CONFIG_MARKER}}), t0_)));
    EXPECT_NE(log_.Last().find("\"event\": \"config-special\""), std::string::npos);
    EXPECT_EQ(driver.CardState(), 1u);
}

TEST_F(CardDriverTest, FiniteTestTimeEndsTheTestByItself) {
    struct Case {
        int32_t time;
        bool ends;
    };
    // The time counts in seconds: 2 gives a deadline of t0_ + 2s, while 60000, 0 and -5 set no
    // deadline and the test keeps running.
    const Case cases[] = {{2, true}, {60000, false}, {0, false}, {-5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        test::TestPlatform root;
        StageTest(root.registry(), 1, 36, 12, 50, static_cast<uint32_t>(c.time));
        test::JournalLog log;
        CardDriver driver(root.registry(), log.journal, {}, nullptr);
        driver.Start(t0_);
        EXPECT_EQ(driver.testDeadline().has_value(), c.ends);
        EXPECT_FALSE(driver.EndTestIfDue(t0_ + 1999ms));
        // EndTestIfDue returns true only when it ends the test. It is false at 1999 ms and true
        // exactly at 2 s, and after that the card is back in state 1.
        EXPECT_EQ(driver.EndTestIfDue(t0_ + 2s), c.ends);
        EXPECT_EQ(driver.CardState(), c.ends ? 1u : 4u);
        if (c.ends) {
            EXPECT_NE(log.Last().find("\"event\": \"test-end\""), std::string::npos);
        }
    }

    // A live command's time counts from the command.
    StageTest(root_.registry(), 1, 36, 12, 50, 60000);
    CardDriver& driver = Started();
    const TimePoint later = t0_ + 100s;
    // A live command's deadline counts from the time passed to Handle: with time 10 sent at later,
    // the test ends at later + 10s and not before.
    ASSERT_TRUE(Accepted(driver.Handle(TestRequest(1, 6, 2, 0, 10), later)));
    EXPECT_FALSE(driver.EndTestIfDue(later + 9s));
    EXPECT_TRUE(driver.EndTestIfDue(later + 10s));
}

TEST_F(CardDriverTest, UnloadedDriverAnswersNothing) {
    StageTest(root_.registry(), 1, 36, 12, 50, 5);
    CardDriver& driver = Started();
    // Unload moves the card to kNoCard and clears the 5-second deadline. A status request
    // afterwards still gets a reply, but its result is 0.
    driver.Unload("eject");
    EXPECT_EQ(driver.CardState(), AdapterStatus::kNoCard);
    EXPECT_FALSE(driver.testDeadline().has_value());
    EXPECT_FALSE(Accepted(driver.Handle(StatusRequest(), t0_)));
}

}  // namespace
}  // namespace ktp::cardsim
