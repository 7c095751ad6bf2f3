// The test record as the tools read it back: every field the utility files is found under the
// name the reader asks for, the card's fields by their path.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "record/record.h"
#include "record/record_file.h"
#include "record/record_reader.h"
#include "record/schema.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

using namespace std::chrono;

// Every field of a TestRecord and a TestEnding is set, filed as one closed test, read back from
// the file, and then checked as text under its record_field name.
TEST(RecordFieldsTest, EveryFieldFiledIsReadBackUnderItsName) {
    const WallTime at = sys_days{2024y / 6 / 1} + 10h;
    TestRecord record;
    record.committed = at;
    record.cardType = 3;
    // Filed as eight hex digits with a 0x prefix, as expected below.
    record.driverVersion = 0x02010400;
    record.adapter = "NRXQB7TX1";
    record.mac = "02:00:4b:54:50:01";
    record.cardKind = std::string(card_kind::kSimulated);
    record.regDomain = "ETSI";
    record.mode = "Tx";
    record.channel = 36;
    record.rate = "6 Mbps";
    record.rateCode = 12;
    record.power = 50;
    record.timeout = "10 sec";
    record.time = 10;
    record.frequencyMhz = 5180;
    record.ktpVersion = "3.02.09";
    record.ktpBuild = "v3.02.09-4-gabc1234";
    record.deviceRoot = "/home/lab";
    TestEnding ending;
    ending.ended = at + 12s;
    ending.end = std::string(test_end::kTimeout);
    ending.message = "Tx timed out";
    ending.endCause = "the card's 10 s time-out";
    ending.testModeEntered = at + 1s;
    ending.testModeLeft = at + 11s;
    ending.timing = std::string(test_timing::kCard);
    // Filed in seconds with three decimals: 10000 ms gives "10.000".
    ending.inTestModeMs = 10000;
    ending.timeoutFired = true;
    ending.datagrams = 900;
    ending.datagramsAfterTest = 4;
    ending.sendErrors = 1;
    ending.floodStarted = at + 2s;
    ending.floodStopped = at + 12s;
    ending.generatorFailure = "no route";
    ending.airFrames = 880;
    ending.airDrops = 2;
    ending.rxFrames = 7;
    ending.transmittingS = 9.5;
    ending.startupS = 0.25;
    // Four decimals in the record (0.9900). transmittingS 9.5 and startupS 0.25 get three (9.500
    // and 0.250).
    ending.dutyCycle = 0.99;
    ending.carrier = true;
    ending.noFramesInTest = true;

    test::TempDir dir;
    TestRecordFile file(TestRecordPath(dir.path()));
    // CommitFields and EndFields render the two halves, and AppendClosed writes them as one closed
    // test; on failure, error() gives the reason.
    ASSERT_TRUE(file.AppendClosed(CommitFields(record), EndFields(ending))) << file.error();
    std::ostringstream warnings;
    std::vector<RecordedTest> tests;
    std::string error;
    // nullopt reads every test in the file; a clean file leaves warnings empty.
    ASSERT_TRUE(ReadTestRecord(file.path(), std::nullopt, "test", warnings, &tests, &error))
        << error;
    EXPECT_EQ(warnings.str(), "");
    ASSERT_EQ(tests.size(), 1u);
    const JsonFields& f = tests[0].fields;

    using namespace record_field;
    // kDutyVerdict and kDutyCorrectionDb are not set above, yet they are expected, so they are
    // filed from the figures given.
    const std::pair<std::string_view, std::string_view> expected[] = {
        {kCommitted, "2024-06-01T10:00:00.000Z"},
        {kCardType, "3"},
        {kCardDriverVersion, "0x02010400"},
        {kCardAdapter, "NRXQB7TX1"},
        {kCardRegDomain, "ETSI"},
        {kCardMac, "02:00:4b:54:50:01"},
        {kCardKind, "simulated"},
        {kMode, "Tx"},
        {kChannel, "36"},
        {kRate, "6 Mbps"},
        {kRateCode, "12"},
        {kPower, "50"},
        {kTimeout, "10 sec"},
        {kTime, "10"},
        {kFrequencyMhz, "5180"},
        {kKtpVersion, "3.02.09"},
        {kKtpBuild, "v3.02.09-4-gabc1234"},
        {kDeviceRoot, "/home/lab"},
        {kEnded, "2024-06-01T10:00:12.000Z"},
        {kEnd, "timeout"},
        {kMessage, "Tx timed out"},
        {kEndCause, "the card's 10 s time-out"},
        {kTestModeEntered, "2024-06-01T10:00:01.000Z"},
        {kTestModeLeft, "2024-06-01T10:00:11.000Z"},
        {kInTestModeS, "10.000"},
        {kTimeoutFired, "true"},
        {kTiming, "card"},
        {kDatagrams, "900"},
        {kDatagramsAfterTest, "4"},
        {kSendErrors, "1"},
        {kFloodStarted, "2024-06-01T10:00:02.000Z"},
        {kFloodStopped, "2024-06-01T10:00:12.000Z"},
        {kGeneratorFailure, "no route"},
        {kAirFrames, "880"},
        {kAirDrops, "2"},
        {kRxFrames, "7"},
        {kTransmittingS, "9.500"},
        {kStartupS, "0.250"},
        {kDutyCycle, "0.9900"},
        {kDutyVerdict, "continuous"},
        {kDutyCorrectionDb, "0.00"},  // a continuous transmitter needs none
        {kCarrier, "true"},
        {kNoFramesInTest, "true"},
    };
    // FieldText is compared as exact text. The size check after the loop means every filed field
    // must be listed here, so a new field needs a new entry.
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(FieldText(f, name), text) << name;
    }
    // Nothing is filed that the reader has no name for.
    EXPECT_EQ(f.size(), std::size(expected));
}

}  // namespace
}  // namespace ktp
