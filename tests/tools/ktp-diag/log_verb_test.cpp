// ktp-diag log on a device root's test record, as a technician (table) or another tool
// (JSON lines, CSV) reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utc_time.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

const std::string kExitTx =
    R"({"committed": "2024-06-01T10:00:00.000Z", "card": {"type": 1, "driver_version": )"
    R"("0x02010400", "adapter": "NRXQB7TX1", "reg_domain": "FCC"}, "mode": "Tx", "channel": 36, )"
    R"("rate": "6 Mbps", "rate_code": 12, "power": 0, "timeout": "None", "time": 60000, )"
    R"("ended": "2024-06-01T10:01:12.500Z", "end": "exit", "datagrams": 8123456, )"
    R"("send_errors": 0})";
const std::string kRefusedRx =
    R"({"committed": "2024-06-02T08:00:00.000Z", "card": {"type": 2, "driver_version": )"
    R"("0x02010400", "adapter": null, "reg_domain": "ETSI"}, "mode": "Rx", "channel": 36, )"
    R"("rate": "11 Mbps", "rate_code": 22, "power": 0, "timeout": "None", "time": 60000, )"
    R"("ended": "2024-06-02T08:00:01.000Z", "end": "refused", "message": )"
    R"("Cannot use rates 1,2,5.5 or 11 in A mode"})";
const std::string kKilledTx =
    R"({"committed": "2024-06-03T09:00:00.000Z", "card": {"type": 1, "driver_version": )"
    R"("0x02010400", "adapter": "NRXQB7TX1", "reg_domain": "FCC"}, "mode": "Tx", "channel": 6, )"
    R"("rate": "54 Mbps", "rate_code": 108, "power": 0, "timeout": "10 sec", "time": 10, )"
    R"("ended": null, "end": "killed"})";

class LogVerbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(dir_.path() / "test-record.jsonl")
            << kExitTx << "\n"
            << kRefusedRx << "\n{\"committed\": \"2024-06-0\n"
            << kKilledTx << "\n";
    }
    test::ProgramResult Log(std::vector<std::string> args) {
        args.insert(args.begin(), {KTP_DIAG_BINARY, "--root", dir_.path().string(), "log"});
        return test::RunProgram(args);
    }
    std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    test::TempDir dir_;
};

TEST_F(LogVerbTest, TableShowsEveryTestInColumnsAndSkipsALineItCannotRead) {
    const test::ProgramResult run = Log({});
    ASSERT_EQ(run.exitCode, 0) << run.Both();
    EXPECT_EQ(run.err, "ktp-diag: log: line 3 of " + (dir_.path() / "test-record.jsonl").string() +
                           " is not a test record; skipped\n");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0],
              "committed (UTC)      test  channel  rate     power  time-out  card  driver      "
              "adapter    domain  end      duration  datagrams  message");
    EXPECT_EQ(lines[1],
              "2024-06-01 10:00:00  Tx    36       6 Mbps   0      None      1     0x02010400  "
              "NRXQB7TX1  FCC     exit     0:01:12   8123456");
    EXPECT_EQ(lines[2],
              "2024-06-02 08:00:00  Rx    36       11 Mbps  0      None      2     0x02010400  "
              "-          ETSI    refused  0:00:01   -          Cannot use rates 1,2,5.5 or 11 "
              "in A mode");
    EXPECT_EQ(lines[3],
              "2024-06-03 09:00:00  Tx    6        54 Mbps  0      10 sec    1     0x02010400  "
              "NRXQB7TX1  FCC     killed   -         -");
}

TEST_F(LogVerbTest, JsonGivesTheStoredLinesAndCsvQuotesWhatNeedsIt) {
    const test::ProgramResult json = Log({"--json", "--since", "2024-06-01T10:00:01"});
    ASSERT_EQ(json.exitCode, 0) << json.Both();
    EXPECT_EQ(json.out, kRefusedRx + "\n" + kKilledTx + "\n");

    const test::ProgramResult csv = Log({"--since", "2024-06-02", "--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.Both();
    EXPECT_EQ(csv.out,
              "committed,ended,card.type,card.driver_version,card.adapter,card.reg_domain,mode,"
              "channel,rate,rate_code,power,timeout,time,end,message,datagrams,send_errors\r\n"
              "2024-06-02T08:00:00.000Z,2024-06-02T08:00:01.000Z,2,0x02010400,,ETSI,Rx,36,"
              "11 Mbps,22,0,None,60000,refused,\"Cannot use rates 1,2,5.5 or 11 in A mode\",,\r\n"
              "2024-06-03T09:00:00.000Z,,1,0x02010400,NRXQB7TX1,FCC,Tx,6,54 Mbps,108,0,10 sec,10,"
              "killed,,,\r\n");
}

TEST_F(LogVerbTest, SinceATimeAgoCountsBackFromNow) {
    // A test committed a minute ago, after the old ones.
    const std::string recent =
        "{\"committed\": \"" +
        FormatUtc(std::chrono::system_clock::now() - std::chrono::minutes(1)) +
        "\", \"mode\": \"Freq\", \"end\": \"cancel\"}";
    std::ofstream(dir_.path() / "test-record.jsonl", std::ios::app) << recent << "\n";
    for (const std::string since : {"5m", "1h", "2d"}) {
        const test::ProgramResult run = Log({"--json", "--since", since});
        EXPECT_EQ(run.out, recent + "\n") << since;
    }
    EXPECT_EQ(Log({"--json", "--since", "30s"}).out, "");
    const test::ProgramResult none = Log({"--since", "30s"});
    EXPECT_EQ(none.out.rfind("no tests recorded in ", 0), 0u) << none.out;
}

TEST_F(LogVerbTest, BadArgumentsAreOneLineAndExitOne) {
    const std::vector<std::vector<std::string>> cases = {
        {"--since"},         {"--since", "yesterday"},
        {"--since", "5w"},   {"--since", "2024-13-01"},
        {"--json", "--csv"}, {"--table"},
        {"extra"},
    };
    for (const auto& args : cases) {
        const test::ProgramResult run = Log(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err.rfind("ktp-diag: log: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(LogVerbTest, RootWithoutARecordIsNotCreated) {
    const std::filesystem::path absent = dir_.path() / "absent";
    const test::ProgramResult run =
        test::RunProgram({KTP_DIAG_BINARY, "--root", absent.string(), "log", "--csv"});
    EXPECT_EQ(run.exitCode, 0) << run.Both();
    EXPECT_EQ(Lines(run.out).size(), 1u) << "the header only";
    EXPECT_FALSE(std::filesystem::exists(absent)) << "reading the record made a handheld";
}

}  // namespace
}  // namespace ktp
