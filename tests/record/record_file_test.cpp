// The test record's file: finished tests only ever appended, the open one beside it, and
// what an earlier run left open filed as it ended.
#include "record/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/device_root/device_root.h"
#include "record/journal.h"
#include "record/record.h"
#include "support/journal_log.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

using namespace std::chrono;

// A selection with every committed field set. The expected line still carries "kind": "unknown"
// inside "card", a field this selection never sets.
TestRecord Selection() {
    TestRecord record;
    record.committed = sys_days{2024y / 6 / 1} + 10h;
    record.cardType = 3;
    // This is written out as the hex text "0x02010400", not as a number.
    record.driverVersion = 0x02010400;
    record.adapter = "NRXQB7TX1";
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
    // The quotes in this root must come out escaped in the line, as \"ktp\".
    record.deviceRoot = "/home/lab/\"ktp\"";
    return record;
}

// JoinFields merges two JSON objects into one line: the commit's fields first, then the end's
// fields, in the order each part lists them.
TEST(TestRecordTest, LineHoldsTheCommitThenTheEnd) {
    TestEnding ending;
    // This becomes "2024-06-01T10:00:12.005Z": UTC with three decimals of seconds.
    ending.ended = sys_days{2024y / 6 / 1} + 10h + 12s + 5ms;
    ending.end = "failed";
    ending.message = "Failed to stop Tx!!!!";
    ending.testModeEntered = sys_days{2024y / 6 / 1} + 10h + 1s;
    ending.inTestModeMs = 10951;  // written to the millisecond
    ending.datagrams = 81234;
    ending.sendErrors = 2;
    // testModeLeft and the air figures are unset here. The line shows test_mode_left as null,
    // timeout_fired as false, and no air_frames or duty fields at all.
    EXPECT_EQ(JoinFields(CommitFields(Selection()), EndFields(ending)),
              "{\"committed\": \"2024-06-01T10:00:00.000Z\", \"card\": {\"type\": 3, "
              "\"driver_version\": \"0x02010400\", \"adapter\": \"NRXQB7TX1\", \"reg_domain\": "
              "\"ETSI\", \"kind\": \"unknown\"}, \"mode\": \"Tx\", \"channel\": 36, \"rate\": \"6 "
              "Mbps\", "
              "\"rate_code\": 12, \"power\": 50, \"timeout\": \"10 sec\", \"time\": 10, "
              "\"frequency_mhz\": 5180, \"ktp_version\": \"3.02.09\", \"ktp_build\": "
              "\"v3.02.09-4-gabc1234\", \"device_root\": \"/home/lab/\\\"ktp\\\"\", "
              "\"ended\": \"2024-06-01T10:00:12.005Z\", \"end\": \"failed\", \"message\": "
              "\"Failed to stop Tx!!!!\", \"test_mode_entered\": \"2024-06-01T10:00:01.000Z\", "
              "\"test_mode_left\": null, \"in_test_mode_s\": 10.951, \"timeout_fired\": false, "
              "\"timing\": \"seen\", "
              "\"datagrams\": 81234, \"send_errors\": 2}");
    // The card's time-out, with the air: both times, and the air's figures last.
    TestEnding timedOut;
    timedOut.ended = sys_days{2024y / 6 / 1} + 10h + 12s;
    timedOut.end = "timeout";
    timedOut.testModeEntered = sys_days{2024y / 6 / 1} + 10h + 1s;
    timedOut.testModeLeft = sys_days{2024y / 6 / 1} + 10h + 11s + 400ms;
    // 10400 ms is written as 10.400, so the trailing zeros of three decimals are kept.
    timedOut.inTestModeMs = 10400;
    timedOut.timeoutFired = true;
    timedOut.datagrams = 900000;
    timedOut.sendErrors = 0;
    timedOut.airFrames = 880000;
    // The line rounds this to 0.9533 and adds the verdict "not continuous" and a correction of
    // 0.21 dB.
    timedOut.dutyCycle = 0.953301;  // 6 Mbps: below the 98 % of a continuous transmitter
    EXPECT_EQ(EndFields(timedOut),
              "{\"ended\": \"2024-06-01T10:00:12.000Z\", \"end\": \"timeout\", "
              "\"test_mode_entered\": \"2024-06-01T10:00:01.000Z\", \"test_mode_left\": "
              "\"2024-06-01T10:00:11.400Z\", \"in_test_mode_s\": 10.400, \"timeout_fired\": true, "
              "\"timing\": \"seen\", "
              "\"datagrams\": 900000, \"send_errors\": 0, \"air_frames\": 880000, "
              "\"duty_cycle\": 0.9533, \"duty_verdict\": \"not continuous\", "
              "\"duty_correction_db\": 0.21}");
    // What is not an object joins to nothing rather than to a line no one can read.
    EXPECT_EQ(JoinFields("{\"committed\": \"2024-06-0", EndFields(ending)), "");
    // An empty first part is not an object either, so the result is empty.
    EXPECT_EQ(JoinFields("", "{}"), "");
    // An empty object adds no fields, so the line is the end's fields alone, with no stray comma.
    EXPECT_EQ(JoinFields("{}", "{\"end\": \"killed\"}"), "{\"end\": \"killed\"}");
}

// Each test gets a fresh temporary directory with the record file's path inside it.
class TestRecordFileTest : public ::testing::Test {
  protected:
    std::vector<std::string> Lines() const { return test::FileLines(file_.path()); }

    test::TempDir dir_;
    // dir_ is declared first, so it exists before file_ asks for its path.
    TestRecordFile file_{TestRecordPath(dir_.path())};
};

TEST_F(TestRecordFileTest, AppendsEachClosedTestAndKeepsOnlyTheOpenOneBeside) {
    // A line from an earlier run must survive every later append.
    std::ofstream(file_.path()) << "{\"earlier\": 1}\n";
    EXPECT_FALSE(file_.Close("{\"end\": \"exit\"}")) << "nothing is open";

    ASSERT_TRUE(file_.Open("{\"mode\": \"Rx\"}"));
    // Open writes the committed fields into the open file, apart from the record itself.
    EXPECT_EQ(test::FileLines(file_.openPath()), std::vector<std::string>{"{\"mode\": \"Rx\"}"});
    ASSERT_TRUE(file_.Close("{\"end\": \"exit\"}"));
    // Close appends the joined line and removes the open file.
    EXPECT_FALSE(std::filesystem::exists(file_.openPath()));
    ASSERT_TRUE(file_.Open("{\"mode\": \"Tx\"}"));
    ASSERT_TRUE(file_.Close("{\"end\": \"cancel\"}"));

    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"{\"earlier\": 1}", "{\"mode\": \"Rx\", \"end\": \"exit\"}",
                                        "{\"mode\": \"Tx\", \"end\": \"cancel\"}"}));
    // error() is empty at the end, even though the first Close failed.
    EXPECT_EQ(file_.error(), "");
}

TEST_F(TestRecordFileTest, TestLeftOpenIsFiledOnceAndAnUnreadableOneDropped) {
    {
        TestRecordFile killedRun(file_.path());
        ASSERT_TRUE(killedRun.Open("{\"mode\": \"Tx\"}"));
    }
    // CloseLeftOpen joins the open file's fields with this end and appends the result. The second
    // call finds no open file and fails.
    EXPECT_TRUE(file_.CloseLeftOpen("{\"end\": \"killed\"}"));
    EXPECT_FALSE(file_.CloseLeftOpen("{\"end\": \"killed\"}")) << "filed twice";
    EXPECT_EQ(Lines(), std::vector<std::string>{"{\"mode\": \"Tx\", \"end\": \"killed\"}"});

    // A cut-short object joins to nothing, so nothing is appended. The open file is still removed,
    // and error() says why.
    std::ofstream(file_.openPath()) << "{\"mode\": \"T";  // cut short
    EXPECT_FALSE(file_.CloseLeftOpen("{\"end\": \"killed\"}"));
    EXPECT_FALSE(std::filesystem::exists(file_.openPath()));
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_NE(file_.error(), "");
}

TEST_F(TestRecordFileTest, UnwritableRecordSaysSoWithItsPath) {
    // The "missing" directory does not exist, so Open cannot write. Close then fails too, with
    // nothing open.
    TestRecordFile nowhere(dir_.path() / "missing" / "test-record.jsonl");
    EXPECT_FALSE(nowhere.Open("{\"mode\": \"Tx\"}"));
    EXPECT_FALSE(nowhere.Close("{\"end\": \"exit\"}"));
    // The path is built with the platform's separator, so the check holds on either system.
    const std::string path = (std::filesystem::path("missing") / "test-record.jsonl").string();
    EXPECT_NE(nowhere.error().find(path), std::string::npos) << nowhere.error();
}

// A root whose hive is gone is seeded anew only while none of these holds anything: the
// device root must know every file the dialog keeps there.
TEST(TestRecordFilesTest, DeviceRootKnowsEveryFileTheDialogKeeps) {
    // The root need not exist: only the file names are compared.
    const std::filesystem::path root = "handheld";
    TestRecordFile record(TestRecordPath(root));
    for (const std::filesystem::path& file :
         {record.path(), record.openPath(), TestJournalPath(root)}) {
        // The record, its open file and the journal must each be named in kDeviceRootHistory.
        EXPECT_NE(std::find(std::begin(kDeviceRootHistory), std::end(kDeviceRootHistory),
                            file.filename().string()),
                  std::end(kDeviceRootHistory))
            << file;
    }
}

}  // namespace
}  // namespace ktp
