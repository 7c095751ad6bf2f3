// ktp-diag log on a device root's test record, as a technician (table) or another tool
// (JSON lines, CSV) reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "base/json_object.h"
#include "base/utc_time.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

// An exit that keeps its card object; its 8123456 datagrams come back as "8,123,456" in the table,
// and its commit time is the earliest, so it leads every listing.
const std::string kExitTx =
    R"({"committed": "2024-06-01T10:00:00.000Z", "card": {"type": 1, "driver_version": )"
    R"("0x02010400", "adapter": "NRXQB7TX1", "reg_domain": "FCC"}, "mode": "Tx", "channel": 36, )"
    R"("rate": "6 Mbps", "rate_code": 12, "power": 0, "timeout": "None", "time": 60000, )"
    R"("ended": "2024-06-01T10:01:12.500Z", "end": "exit", "datagrams": 8123456, )"
    R"("send_errors": 0})";
// A refused Rx test with a null adapter and a message holding commas: the table prints the message
// on its own indented line, and the CSV quotes it.
const std::string kRefusedRx =
    R"({"committed": "2024-06-02T08:00:00.000Z", "card": {"type": 2, "driver_version": )"
    R"("0x02010400", "adapter": null, "reg_domain": "ETSI"}, "mode": "Rx", "channel": 36, )"
    R"("rate": "11 Mbps", "rate_code": 22, "power": 0, "timeout": "None", "time": 60000, )"
    R"("ended": "2024-06-02T08:00:01.000Z", "end": "refused", "message": )"
    R"("Cannot use rates 1,2,5.5 or 11 in A mode"})";
// A record with what the utility files since it follows the driver's test mode and the air.
const std::string kTimeoutTx =
    R"({"committed": "2024-06-04T13:24:50.000Z", "card": {"type": 1, "driver_version": )"
    R"("0x02010400", "adapter": "NRXQB7TX1", "reg_domain": "FCC"}, "mode": "Tx", "channel": 36, )"
    R"("rate": "6 Mbps", "rate_code": 12, "power": 0, "timeout": "10 sec", "time": 10, )"
    R"("frequency_mhz": 5180, "ktp_version": "3.02.09", "ktp_build": "v3.02.09-5-gabc", )"
    R"("device_root": "/home/lab/ktp", "ended": "2024-06-04T13:25:08.200Z", "end": "timeout", )"
    R"("test_mode_entered": "2024-06-04T13:24:57.000Z", "test_mode_left": )"
    R"("2024-06-04T13:25:07.100Z", "in_test_mode_s": 10.1, "timeout_fired": true, )"
    R"("datagrams": 9512345, "send_errors": 3, "air_frames": 4140, "duty_cycle": 0.9981})";
// A record with what the card itself tells: its instants, its air and the duty cycle's verdict.
const std::string kCardTx =
    R"({"committed": "2024-06-05T08:00:00.000Z", "card": {"type": 1, "driver_version": )"
    R"("0x02010400", "adapter": "NRXQB7TX1", "reg_domain": "FCC", "mac": "02:4b:54:50:00:01", )"
    R"("kind": "simulated"}, "mode": "Tx", "channel": 1, "rate": "11 Mbps", "rate_code": 22, )"
    R"("power": 0, "timeout": "None", "time": 60000, "frequency_mhz": 2412, "ended": )"
    R"("2024-06-05T08:02:00.000Z", "end": "exit", "end_cause": "Exit pressed", "timing": "card", )"
    R"("test_mode_entered": "2024-06-05T08:00:06.500Z", "test_mode_left": )"
    R"("2024-06-05T08:01:59.950Z", "in_test_mode_s": 113.4, "datagrams": 41234567, )"
    R"("datagrams_after_test": 0, "air_frames": 240100, "air_drops": 40994467, )"
    R"("duty_cycle": 0.784, "duty_verdict": "not continuous", "duty_correction_db": 1.06})";
// A record with none of the card's fields, so its CSV row leaves those cells empty; its
// "continuous" verdict shows in the table as "cont." where the others show a correction in dB.
const std::string kContinuousTx =
    R"({"committed": "2024-06-05T09:00:00.000Z", "mode": "Tx", "channel": 36, "rate": "6 Mbps", )"
    R"("ended": "2024-06-05T09:00:30.000Z", "end": "no-answer", "duty_cycle": 0.9912, )"
    R"("duty_verdict": "continuous", "duty_correction_db": 0.04})";
// Committed on 06-03 but written after the 06-04 and 06-05 records in SetUp, so every listing that
// puts it third shows ordering by commit time rather than by file order.
const std::string kKilledTx =
    R"({"committed": "2024-06-03T09:00:00.000Z", "card": {"type": 1, "driver_version": )"
    R"("0x02010400", "adapter": "NRXQB7TX1", "reg_domain": "FCC"}, "mode": "Tx", "channel": 6, )"
    R"("rate": "54 Mbps", "rate_code": 108, "power": 0, "timeout": "10 sec", "time": 10, )"
    R"("ended": null, "end": "killed"})";

#if defined(__SANITIZE_ADDRESS__)
// Set when the compiler defines __SANITIZE_ADDRESS__; BoundedLog then leaves out the address-space
// limit.
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Steps through the text by the sequence length Utf8SequenceLength reports at each offset; a
// length of zero fails the whole text, and an empty text passes.
bool IsValidUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Each test gets its own fixture, so dir_ is a fresh device root whose record SetUp has just
// written.
class LogVerbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Lines are written as tests end: the killed test's only when its record was filed.
        std::ofstream(dir_.path() / "test-record.jsonl")
            << kExitTx << "\n"
            << kRefusedRx << "\n{\"committed\": \"2024-06-0\n"
            << kTimeoutTx << "\n"
            << kCardTx << "\n"
            << kKilledTx << "\n"
            << kContinuousTx << "\n";
    }
    // Prepends the binary, --root with the fixture's directory and the verb, so a test passes only
    // the verb's own options; returns the exit code, standard output and standard error.
    test::ProgramResult Log(std::vector<std::string> args) {
        args.insert(args.begin(), {KTP_DIAG_BINARY, "--root", dir_.path().string(), "log"});
        return test::RunProgram(args);
    }
    // For input that could hang or swamp the reader: a hang ends as status 124 after 10 s,
    // and 1 GB of address space is all it gets (but under AddressSanitizer, whose shadow
    // memory needs far more).
    test::ProgramResult BoundedLog(std::vector<std::string> args) {
        args.insert(args.begin(), {KTP_DIAG_BINARY, "--root", dir_.path().string(), "log"});
        // Each insert goes in at the front, so the final command reads "timeout 10 prlimit --as=…
        // ktp-diag --root … log …": the timeout covers prlimit and the program together.
        if (!kUnderAddressSanitizer) args.insert(args.begin(), {"prlimit", "--as=1000000000"});
        args.insert(args.begin(), {"timeout", "10"});
        return test::RunProgram(args);
    }
    // Splits on '\n' only, so CSV lines keep their trailing '\r', and any text after the last
    // newline is dropped.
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

// Run with no options: the table, sorted by commit time, with the unreadable third line named on
// standard error while the exit code stays 0.
TEST_F(LogVerbTest, TableShowsEveryTestInTheOrderCommittedAndSkipsALineItCannotRead) {
    const test::ProgramResult run = Log({});
    ASSERT_EQ(run.exitCode, 0) << run.Both();
    EXPECT_EQ(run.err, "ktp-diag: log: line 3 of " + (dir_.path() / "test-record.jsonl").string() +
                           " is not a test record; skipped\n");
    const std::vector<std::string> lines = Lines(run.out);
    // One header, six readable records and one message line under the refused test make eight
    // lines.
    ASSERT_EQ(lines.size(), 8u) << run.out;
    EXPECT_EQ(lines[0],
              "committed (UTC)      test   MHz   rate     end        in test    datagrams   "
              "duty (KDB)");
    EXPECT_EQ(lines[1],
              "2024-06-01 10:00:00  Tx 36  -     6 Mbps   exit       -          8,123,456   -");
    EXPECT_EQ(lines[2],
              "2024-06-02 08:00:00  Rx 36  -     11 Mbps  refused    -          -           -");
    // What a message box said, below its test.
    EXPECT_EQ(lines[3], "    Cannot use rates 1,2,5.5 or 11 in A mode");
    EXPECT_EQ(lines[4],
              "2024-06-03 09:00:00  Tx 6   -     54 Mbps  killed     -          -           -");
    // in_test_mode_s 10.1 is shown as "0:00:10.1" and duty_cycle 0.9981 as "99.81%"; without a
    // verdict nothing follows the percentage.
    EXPECT_EQ(lines[5],
              "2024-06-04 13:24:50  Tx 36  5180  6 Mbps   timeout    0:00:10.1  9,512,345   "
              "99.81%");
    // The duty cycle with its verdict: the correction where it is not continuous.
    EXPECT_EQ(lines[6],
              "2024-06-05 08:00:00  Tx 1   2412  11 Mbps  exit       0:01:53.4  41,234,567  "
              "78.40% +1.06 dB");
    // The "continuous" verdict shows as "cont." instead of a correction.
    EXPECT_EQ(lines[7],
              "2024-06-05 09:00:00  Tx 36  -     6 Mbps   no-answer  -          -           "
              "99.12% cont.");

    // Every column, as wide as it is, with the card's own figures.
    const test::ProgramResult wide = Log({"--wide", "--since", "2024-06-04"});
    ASSERT_EQ(wide.exitCode, 0) << wide.Both();
    const std::vector<std::string> wideLines = Lines(wide.out);
    // --since 2024-06-04 keeps the 06-04 test and both 06-05 tests: a header and three rows.
    ASSERT_EQ(wideLines.size(), 4u) << wide.out;
    for (const char* heading :
         {"time-out", "MAC", "kind", "driver", "adapter", "domain", "duration", "timing",
          "after test", "air frames", "drops", "cause", "message"}) {
        EXPECT_NE(wideLines[0].find(heading), std::string::npos) << heading;
    }
    // The timeout row: "(fired)" comes from timeout_fired, and the duration 0:00:18 runs from
    // commit 13:24:50 to end 13:25:08.2, cut to whole seconds.
    for (const char* cell : {"10 sec (fired)", "0x02010400", "NRXQB7TX1", "0:00:18", "4,140"}) {
        EXPECT_NE(wideLines[1].find(cell), std::string::npos) << cell << "\n" << wideLines[1];
    }
    // The card row: its MAC and kind from the nested card object, and power 0 written with its
    // unit as "0 (driver units)".
    for (const char* cell : {"02:4b:54:50:00:01", "simulated", "card", "240,100", "40,994,467",
                             "Exit pressed", "0 (driver units)"}) {
        EXPECT_NE(wideLines[2].find(cell), std::string::npos) << cell << "\n" << wideLines[2];
    }
}

// Whatever the record holds, a line of the table fits a terminal of 100 columns.
TEST_F(LogVerbTest, TableFitsAHundredColumns) {
    // Appends a record with a 120-character rate and a 300-character message; with the eight lines
    // before, that makes ten.
    std::ofstream(dir_.path() / "test-record.jsonl", std::ios::app)
        << R"({"committed": "2024-07-01T10:00:00.000Z", "mode": "Tx", "channel": 36, "rate": ")"
        << std::string(120, 'r') << R"(", "end": "exit", "message": ")" << std::string(300, 'm')
        << R"("})"
        << "\n";
    const test::ProgramResult run = Log({});
    ASSERT_EQ(run.exitCode, 0) << run.Both();
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 10u) << run.out;
    for (const std::string& line : lines) {
        // Characters, not bytes: a cut line ends in one "…" (three bytes).
        size_t width = 0;
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the three-byte
        // ellipsis counts as one column.
        for (const char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(width, 100u) << line;
    }
    // The long rate pushes the row past 100 columns, so the row ends in the ellipsis bytes.
    EXPECT_EQ(lines[8].substr(lines[8].size() - 3), "\xE2\x80\xA6") << "the long row is cut";
    // The message line keeps its four-space indent before the message's text.
    EXPECT_EQ(lines[9].rfind("    mmm", 0), 0u) << lines[9];
}

TEST_F(LogVerbTest, JsonGivesTheStoredLinesAndCsvQuotesWhatNeedsIt) {
    // The cut is one second after kExitTx's commit, so only that record is left out; the rest come
    // back byte for byte in commit order, the killed one first.
    const test::ProgramResult json = Log({"--json", "--since", "2024-06-01T10:00:01"});
    ASSERT_EQ(json.exitCode, 0) << json.Both();
    EXPECT_EQ(json.out, kRefusedRx + "\n" + kKilledTx + "\n" + kTimeoutTx + "\n" + kCardTx + "\n" +
                            kContinuousTx + "\n");

    // --since may come before or after --csv.
    const test::ProgramResult csv = Log({"--since", "2024-06-02", "--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.Both();
    // The columns older records have come first and keep their place; a record without the
    // newer fields leaves their cells empty, as it leaves the operator's and laboratory's
    // when the root remembers none.
    const std::string newer(18, ',');
    // Rows end in CRLF; numbers keep their stored text without thousands separators; a null
    // adapter gives an empty cell, and the message with commas is quoted.
    EXPECT_EQ(
        csv.out,
        "committed,ended,card.type,card.driver_version,card.adapter,card.reg_domain,mode,"
        "channel,rate,rate_code,power,timeout,time,end,message,datagrams,send_errors,"
        "frequency_mhz,test_mode_entered,test_mode_left,in_test_mode_s,timeout_fired,"
        "air_frames,duty_cycle,ktp_version,ktp_build,device_root,card.mac,card.kind,timing,"
        "end_cause,datagrams_after_test,flood_started,flood_stopped,transmitting_s,"
        "startup_s,air_drops,duty_verdict,duty_correction_db,carrier,rx_frames,"
        "no_frames_in_test,generator_failure,operator,laboratory\r\n"
        "2024-06-02T08:00:00.000Z,2024-06-02T08:00:01.000Z,2,0x02010400,,ETSI,Rx,36,"
        "11 Mbps,22,0,None,60000,refused,\"Cannot use rates 1,2,5.5 or 11 in A mode\",,"
        ",,,,,,,,,," +
            newer +
            "\r\n"
            "2024-06-03T09:00:00.000Z,,1,0x02010400,NRXQB7TX1,FCC,Tx,6,54 Mbps,108,0,10 sec,10,"
            "killed,,,,,,,,,,,,," +
            newer +
            "\r\n"
            "2024-06-04T13:24:50.000Z,2024-06-04T13:25:08.200Z,1,0x02010400,NRXQB7TX1,FCC,Tx,36,"
            "6 Mbps,12,0,10 sec,10,timeout,,9512345,3,5180,2024-06-04T13:24:57.000Z,"
            "2024-06-04T13:25:07.100Z,10.1,true,4140,0.9981,3.02.09,v3.02.09-5-gabc,"
            "/home/lab/ktp" +
            newer +
            "\r\n"
            "2024-06-05T08:00:00.000Z,2024-06-05T08:02:00.000Z,1,0x02010400,NRXQB7TX1,FCC,Tx,1,"
            "11 Mbps,22,0,None,60000,exit,,41234567,,2412,2024-06-05T08:00:06.500Z,"
            "2024-06-05T08:01:59.950Z,113.4,,240100,0.784,,,,02:4b:54:50:00:01,simulated,card,"
            "Exit pressed,0,,,,,40994467,not continuous,1.06,,,,,,\r\n"
            "2024-06-05T09:00:00.000Z,2024-06-05T09:00:30.000Z,,,,,Tx,36,6 Mbps,,,,,no-answer,,,"
            ",,,,,,,0.9912,,,,,,,,,,,,,,continuous,0.04,,,,,,\r\n");

    // The operator and laboratory a report was given join every row, in both forms.
    ASSERT_EQ(test::RunProgram({KTP_DIAG_BINARY, "--root", dir_.path().string(), "report",
                                "--operator", "A. Tester", "--laboratory", "Lab, \"Bench\" 3", "-o",
                                (dir_.path() / "report.html").string()})
                  .exitCode,
              0);
    // After the report stored the operator and laboratory, the row gains them in its last two
    // cells; the laboratory's comma and quotes make it a quoted cell with each inner quote
    // doubled.
    const test::ProgramResult filed = Log({"--csv", "--since", "2024-06-05T09:00"});
    EXPECT_EQ(
        Lines(filed.out).at(1),
        "2024-06-05T09:00:00.000Z,2024-06-05T09:00:30.000Z,,,,,Tx,36,6 Mbps,,,,,no-answer,,,"
        ",,,,,,,0.9912,,,,,,,,,,,,,,continuous,0.04,,,,,A. Tester,\"Lab, \"\"Bench\"\" 3\"\r");
    const test::ProgramResult filedJson = Log({"--json", "--since", "2024-06-05T09:00"});
    // The JSON line starts with the two names, then the stored line with its opening brace dropped
    // by substr(1).
    EXPECT_EQ(filedJson.out, R"({"operator": "A. Tester", "laboratory": "Lab, \"Bench\" 3", )" +
                                 kContinuousTx.substr(1) + "\n");
}

// Relative --since values count back from the clock at run time, not from the records.
TEST_F(LogVerbTest, SinceATimeAgoCountsBackFromNow) {
    // A test committed a minute ago, after the old ones.
    const std::string recent =
        "{\"committed\": \"" +
        FormatUtc(std::chrono::system_clock::now() - std::chrono::minutes(1)) +
        "\", \"mode\": \"Freq\", \"end\": \"cancel\"}";
    // The record is stamped a minute before now, so it is the newest, and the expected output
    // below holds it alone.
    std::ofstream(dir_.path() / "test-record.jsonl", std::ios::app) << recent << "\n";
    for (const std::string since : {"5m", "1h", "2d"}) {
        const test::ProgramResult run = Log({"--json", "--since", since});
        EXPECT_EQ(run.out, recent + "\n") << since;
    }
    // With 30s the minute-old record falls before the cut: JSON prints nothing at all, while the
    // table prints a "no tests recorded in" line instead.
    EXPECT_EQ(Log({"--json", "--since", "30s"}).out, "");
    const test::ProgramResult none = Log({"--since", "30s"});
    EXPECT_EQ(none.out.rfind("no tests recorded in ", 0), 0u) << none.out;
}

// Times far back or far ahead are times like any other: they neither overflow the clock nor
// select the wrong tests; a time ago before the year 1 is refused.
TEST_F(LogVerbTest, SinceFarBackOrFarAheadSelectsRightly) {
    // All six readable records in commit order, the killed one third.
    const std::string all = kExitTx + "\n" + kRefusedRx + "\n" + kKilledTx + "\n" + kTimeoutTx +
                            "\n" + kCardTx + "\n" + kContinuousTx + "\n";
    // From the far end of the format, a date just past the end of a signed 64-bit nanosecond count
    // from 1970, a date before every record, and two counts reaching centuries back.
    const struct {
        const char* since;
        std::string out;
    } cases[] = {
        {"9999-12-31T23:59", ""}, {"2262-04-12", ""}, {"1600-01-01", all},
        {"200000d", all},         {"4000000h", all},
    };
    for (const auto& c : cases) {
        const test::ProgramResult run = Log({"--json", "--since", c.since});
        EXPECT_EQ(run.exitCode, 0) << c.since << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.since;
    }
    // The table names the record and the cut, with seconds and milliseconds filled in.
    const test::ProgramResult ahead = Log({"--since", "9999-12-31T23:59"});
    EXPECT_EQ(ahead.out, "no tests recorded in " + (dir_.path() / "test-record.jsonl").string() +
                             " since 9999-12-31T23:59:00.000Z\n");
    // 4294967295 days, about 11.7 million years, parse as a time but land before year 1, so the
    // command exits 1 with one line on standard error.
    const test::ProgramResult tooFar = Log({"--since", "4294967295d"});
    EXPECT_EQ(tooFar.exitCode, 1);
    EXPECT_EQ(tooFar.err, "ktp-diag: log: --since '4294967295d' reaches back before the year 1\n");
    // Too many digits to be read as a count: refused as no time at all, not as a time too far
    // back.
    const test::ProgramResult notANumber = Log({"--since", "99999999999d"});
    EXPECT_EQ(notANumber.exitCode, 1);
    EXPECT_NE(notANumber.err.find("is not a time"), std::string::npos) << notANumber.err;
}

// Text in the record that would act on a terminal or a spreadsheet is shown, not acted on,
// and whatever bytes a line holds, the output is valid UTF-8.
TEST_F(LogVerbTest, HostileTextIsShownNotActedOn) {
    // In one line: an escape sequence in the mode, U+009B in the rate, U+202E in the time-out, two
    // invalid bytes in the end, a formula in the message, a tab in the adapter and before 36, "@"
    // in the domain, and a negative time.
    const std::string hostile =
        "{\"committed\": \"2024-07-01T10:00:00.000Z\", \"mode\": \"Tx\x1b]8;;http://x\x1b\\\\\", "
        "\"channel\":\t36, \"rate\": \"\xc2\x9b"
        "31m\", \"timeout\": \"\xe2\x80\xaeNone\", "
        "\"end\": \"\xff\xfe\", \"message\": \"=HYPERLINK(\\\"http://x\\\")\", "
        "\"card\": {\"adapter\": \"\tNRX\", \"reg_domain\": \"@SUM(A1)\"}, \"time\": -1}";
    // trunc replaces the fixture's record, so this line is the record's only test.
    std::ofstream(dir_.path() / "test-record.jsonl", std::ios::trunc) << hostile << "\n";

    const test::ProgramResult table = Log({"--wide"});
    ASSERT_EQ(table.exitCode, 0) << table.Both();
    // The escape byte is printed as the text "\x1b".
    EXPECT_NE(table.out.find("Tx\\x1b]8;;http://x\\x1b\\"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("\\u009b31m"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("\\u202eNone"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("\\x09NRX"), std::string::npos) << table.out;
    // Each of the two invalid bytes becomes its own U+FFFD.
    EXPECT_NE(table.out.find("\xef\xbf\xbd\xef\xbf\xbd"), std::string::npos) << "U+FFFD twice";

    const test::ProgramResult csv = Log({"--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.Both();
    const std::string row = Lines(csv.out).at(1);
    // A cell that starts with "=" gets a leading apostrophe; its inner quotes make it a quoted
    // cell with the quotes doubled.
    EXPECT_NE(row.find(",\"'=HYPERLINK(\"\"http://x\"\")\","), std::string::npos) << row;
    EXPECT_NE(row.find(",'@SUM(A1),"), std::string::npos) << row;
    // The tab is written as the four characters "\x09", so the cell does not begin with a tab.
    EXPECT_NE(row.find(",\\x09NRX,"), std::string::npos) << "no leading tab: " << row;
    // The minus of -1 does not get the apostrophe a formula's leading sign gets.
    EXPECT_NE(row.find(",-1,"), std::string::npos) << "a number stays a number: " << row;

    const test::ProgramResult json = Log({"--json"});
    ASSERT_EQ(json.exitCode, 0) << json.Both();
    EXPECT_NE(json.out.find("\"mode\": \"Tx\\u001b]8;;http://x\\u001b\\\\\""), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"end\": \"\xef\xbf\xbd\xef\xbf\xbd\""), std::string::npos)
        << json.out;
    // The tab between tokens is rewritten, so the stored line is not passed on byte for byte here.
    EXPECT_NE(json.out.find("\"channel\": 36,"), std::string::npos) << "a tab between tokens";
    const test::ProgramResult narrow = Log({});
    ASSERT_EQ(narrow.exitCode, 0) << narrow.Both();
    // None of the four forms holds a raw escape byte, and each is valid UTF-8.
    for (const std::string* out : {&table.out, &narrow.out, &csv.out, &json.out}) {
        EXPECT_EQ(out->find('\x1b'), std::string::npos);
        EXPECT_TRUE(IsValidUtf8(*out)) << *out;
    }
}

// The record must be a file, read with a bound: a pipe, a device or a huge file is refused
// at once with one line, and a line far too long for a test is passed over, not held.
TEST_F(LogVerbTest, RecordIsReadWithinBounds) {
    // Each case puts something other than a regular file under the record's name, which must be
    // refused without reading it.
    const std::filesystem::path record = dir_.path() / "test-record.jsonl";
    const struct {
        const char* what;
        std::string make;
        std::string error;
    } cases[] = {
        {"a pipe", "mkfifo " + record.string(), " is a pipe, not a file of records"},
        {"a link to /dev/zero", "ln -s /dev/zero " + record.string(),
         " is a character device, not a file of records"},
        {"a directory", "mkdir " + record.string(), " is a directory, not a file of records"},
        {"a record too large", "truncate -s 65M " + record.string(), " is larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's pipe, link or directory before the next is made.
        std::filesystem::remove_all(record);
        ASSERT_EQ(test::RunProgram({"/bin/sh", "-c", c.make}).exitCode, 0);
        // Opening a FIFO to read waits for a writer, and /dev/zero never ends, so a reader that
        // tried either would end at the timeout with 124 rather than the expected 1.
        const test::ProgramResult run = BoundedLog({});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "ktp-diag: log: " + record.string() + c.error + "\n");
    }

    std::filesystem::remove_all(record);
    {
        std::ofstream out(record);
        // The first line holds a 65 KiB message, past the 64 KiB a line may take; it is skipped
        // with a warning and the line after it is still read.
        out << R"({"committed": "2024-06-01T10:00:00.000Z", "message": ")"
            << std::string(65 * 1024, 'a') << "\"}\n"
            << kRefusedRx << "\n";
    }
    const test::ProgramResult run = BoundedLog({"--json"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kRefusedRx + "\n");
    EXPECT_EQ(run.err, "ktp-diag: log: line 1 of " + record.string() +
                           " is longer than 64 KiB, no test record; skipped\n");
}

// Each case must exit 1, print nothing on standard output and exactly one line on standard error,
// starting "ktp-diag: log: ".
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

// A root that exists but has no record prints the CSV header alone and creates no record file.
TEST_F(LogVerbTest, ARootWithoutARecordHasNoTestsAndAMissingRootIsNamed) {
    const std::filesystem::path empty = dir_.path() / "empty";
    std::filesystem::create_directory(empty);
    const test::ProgramResult none =
        test::RunProgram({KTP_DIAG_BINARY, "--root", empty.string(), "log", "--csv"});
    EXPECT_EQ(none.exitCode, 0) << none.Both();
    EXPECT_EQ(Lines(none.out).size(), 1u) << "the header only";
    EXPECT_FALSE(std::filesystem::exists(empty / "test-record.jsonl"));

    // A typo in the root is not a handheld without tests.
    const std::filesystem::path absent = dir_.path() / "absent";
    // A root that does not exist exits 1, names the path, and is not created by the read.
    const test::ProgramResult typo =
        test::RunProgram({KTP_DIAG_BINARY, "--root", absent.string(), "log", "--csv"});
    EXPECT_EQ(typo.exitCode, 1) << typo.Both();
    EXPECT_EQ(typo.out, "");
    EXPECT_NE(typo.err.find("device root " + absent.string() + " does not exist"),
              std::string::npos)
        << typo.err;
    EXPECT_FALSE(std::filesystem::exists(absent)) << "reading the record made a handheld";
}

}  // namespace
}  // namespace ktp
