// ktp-diag report: the test record with each Tx test's seconds from the test journal, as a
// document a laboratory files (an HTML page and a PDF); the page as a real browser (headless
// Chromium) renders it, its plotted points read back from the rendered document and held to
// the journal's per-second figures; the PDF read back as text and rendered page by page; and
// the memory a report takes, against the journal's size.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/utc_time.h"
#include "platform/device_root/device_root.h"
#include "platform/registry/registry.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

extern char** environ;

namespace ktp {
namespace {

const std::string kCard =
    R"("card": {"type": 1, "driver_version": "0x02010400", "adapter": "NRXQB7TX1", )"
    R"("reg_domain": "FCC", "mac": "02:4b:54:50:00:01", "kind": "simulated"})";
const std::string kBuild =
    R"("ktp_version": "3.02.09", "ktp_build": "v3.02.09-41-gabc", "device_root": "/home/lab/ktp")";

// The card's 10 s ran out before the flood began: every datagram went out after it.
const std::string kTimeoutTxCommitted = "2024-06-04T13:24:50.000Z";
const std::string kTimeoutTx =
    R"({"committed": "2024-06-04T13:24:50.000Z", )" + kCard +
    R"(, "mode": "Tx", "channel": 36, "rate": "6 Mbps", "rate_code": 12, "power": 0, )"
    R"("timeout": "10 sec", "time": 10, "frequency_mhz": 5180, )" +
    kBuild +
    R"(, "ended": "2024-06-04T13:25:05.100Z", "end": "timeout", "end_cause": )"
    R"("the card's 10 s time-out", "timing": "card", "test_mode_entered": )"
    R"("2024-06-04T13:24:52.058Z", "test_mode_left": "2024-06-04T13:25:02.058Z", )"
    R"("in_test_mode_s": 10.0, "timeout_fired": true, "datagrams": 0, "datagrams_after_test": )"
    R"(142913, "flood_started": "2024-06-04T13:25:02.170Z", "flood_stopped": )"
    R"("2024-06-04T13:25:04.900Z", "transmitting_s": 2.7, "air_frames": 0, "air_drops": 0, )"
    R"("no_frames_in_test": true})";
// Exit pressed after seven seconds of flood, the card's KDB duty cycle below 98 %.
const std::string kExitTxCommitted = "2024-06-05T09:00:00.000Z";
const std::string kExitTx =
    R"({"committed": "2024-06-05T09:00:00.000Z", )" + kCard +
    R"(, "mode": "Tx", "channel": 1, "rate": "11 Mbps", "rate_code": 22, "power": 0, )"
    R"("timeout": "None", "time": 60000, "frequency_mhz": 2412, )" +
    kBuild +
    R"(, "ended": "2024-06-05T09:00:20.400Z", "end": "exit", "end_cause": "Exit pressed", )"
    R"("timing": "card", "test_mode_entered": "2024-06-05T09:00:06.500Z", "test_mode_left": )"
    R"("2024-06-05T09:00:20.250Z", "in_test_mode_s": 13.8, "timeout_fired": false, )"
    R"("datagrams": 2786049, "datagrams_after_test": 0, "flood_started": )"
    R"("2024-06-05T09:00:13.000Z", "flood_stopped": "2024-06-05T09:00:20.300Z", )"
    R"("transmitting_s": 7.3, "startup_s": 6.5, "air_frames": 16247, "air_drops": 2769802, )"
    R"("duty_cycle": 0.784, "duty_verdict": "not continuous", "duty_correction_db": 1.06})";
const std::string kRxCommitted = "2024-06-05T09:05:00.000Z";
const std::string kRx = R"({"committed": "2024-06-05T09:05:00.000Z", )" + kCard +
                        R"(, "mode": "Rx", "channel": 149, "rate": "54 Mbps", "power": 0, )"
                        R"("timeout": "None", "frequency_mhz": 5745, )" +
                        kBuild +
                        R"(, "ended": "2024-06-05T09:06:10.000Z", "end": "exit", "timing": )"
                        R"("seen", "test_mode_entered": "2024-06-05T09:05:07.000Z", )"
                        R"("test_mode_left": "2024-06-05T09:06:09.500Z", "in_test_mode_s": )"
                        R"(62.5, "rx_frames": 18233})";
const std::string kRefusedCommitted = "2024-06-05T09:10:00.000Z";
const std::string kRefused =
    R"({"committed": "2024-06-05T09:10:00.000Z", )" + kCard +
    R"(, "mode": "Rx", "channel": 36, "rate": "11 Mbps", "power": 0, "timeout": "None", )"
    R"("frequency_mhz": 5180, "ended": "2024-06-05T09:10:01.000Z", "end": "refused", )"
    R"("message": "Cannot use rates 1,2,5.5 or 11 in A mode"})";
const std::string kFreqCommitted = "2024-06-05T09:15:00.000Z";
const std::string kFreq =
    R"({"committed": "2024-06-05T09:15:00.000Z", )" + kCard +
    R"(, "mode": "Freq", "channel": 6, "rate": "11 Mbps", "power": 0, "timeout": "None", )"
    R"("frequency_mhz": 2437, "ended": "2024-06-05T09:15:40.000Z", "end": "exit", "timing": )"
    R"("card", "test_mode_entered": "2024-06-05T09:15:06.500Z", "test_mode_left": )"
    R"("2024-06-05T09:15:39.900Z", "in_test_mode_s": 33.4, "carrier": true})";
// A record from before the card told its own figures, and its journal's older samples.
const std::string kOldTxCommitted = "2024-06-03T08:00:00.000Z";
const std::string kOldTx =
    R"({"committed": "2024-06-03T08:00:00.000Z", "mode": "Tx", "channel": 1, "rate": )"
    R"("54 Mbps", "timeout": "None", "frequency_mhz": 2412, "ended": )"
    R"("2024-06-03T08:01:00.000Z", "end": "exit", "datagrams": 5000, "send_errors": 0})";

// One second of a test as the front-end journals it.
struct Second {
    std::string at;  // its instant
    long long offered;
    std::optional<long long> sent;
    std::optional<double> duty;
    std::optional<bool> inTest;
    bool old = false;  // the air as older journals have it ("on_air")
};

std::vector<Second> TimeoutTxSeconds() {
    std::vector<Second> seconds;
    const long long offered[] = {52000, 60000, 30913};
    const long long sent[] = {400, 460, 230};
    for (int k = 0; k < 15; ++k) {
        char at[32];
        const int second = 51 + k;
        std::snprintf(at, sizeof at, "2024-06-04T13:%02d:%02d.004Z", 24 + second / 60, second % 60);
        Second s{at, 0, 0, std::nullopt, k >= 2 && k <= 11};
        if (k >= 12) {
            s.offered = offered[k - 12];
            s.sent = sent[k - 12];
            s.duty = 0.9530 + 0.0001 * (k - 12);
        }
        seconds.push_back(s);
    }
    return seconds;
}

// A second lost from the journal (a busy machine) and one whose air was not known.
std::vector<Second> ExitTxSeconds() {
    std::vector<Second> seconds;
    for (int k = 1; k <= 21; ++k) {
        if (k == 15) continue;
        char at[32];
        std::snprintf(at, sizeof at, "2024-06-05T09:00:%02d.004Z", k);
        Second s{at, 0, 0, std::nullopt, k >= 7 && k <= 20};
        if (k >= 14 && k <= 20) {
            s.offered = 398000 + 7 * k;
            s.sent = 2321 + k;
            s.duty = 0.7840 + 0.0001 * (k % 3);
        }
        if (k == 18) {
            s.sent = std::nullopt;
            s.duty = std::nullopt;
        }
        seconds.push_back(s);
    }
    return seconds;
}

std::vector<Second> OldTxSeconds() {
    return {{"2024-06-03T08:00:05.004Z", 700, 700, 0.2447, std::nullopt, true},
            {"2024-06-03T08:00:06.004Z", 2861, 2861, 0.9999, std::nullopt, true},
            {"2024-06-03T08:00:07.004Z", 2860, 2860, 0.9996, std::nullopt, true}};
}

std::string SampleLine(const std::string& committed, const Second& s) {
    std::string line = R"({"event": "sample", "at": ")" + s.at + R"(", "committed": ")" +
                       committed + R"(", "mode": "Tx", "channel": 36, "offered": )" +
                       std::to_string(s.offered) + R"(, "offered_total": 0)";
    if (s.sent) line += (s.old ? R"(, "on_air": )" : R"(, "sent": )") + std::to_string(*s.sent);
    if (s.sent && !s.old) line += R"(, "drops": 0)";
    if (s.duty) {
        char duty[16];
        std::snprintf(duty, sizeof duty, "%.4f", *s.duty);
        line += R"(, "duty_cycle": )" + std::string(duty);
    }
    if (s.inTest) line += std::string(R"(, "in_test": )") + (*s.inTest ? "true" : "false");
    return line + "}";
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// The text from `from` to the next `to` after it; empty when `from` is not there.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return {};
    return text.substr(start, text.find(to, start) - start);
}

class ReportVerbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handheld's registry, made before the root holds a record of its own (a root in
        // use is never seeded anew): the report names its identity.
        std::string error;
        ASSERT_NE(OpenDeviceRegistry(dir_.path(), RootUse::kShare, &error), nullptr) << error;
        // As the tests ended, not as they were committed.
        std::ofstream(dir_.path() / "test-record.jsonl") << kTimeoutTx << "\n"
                                                         << kOldTx << "\n"
                                                         << kExitTx << "\n"
                                                         << kFreq << "\n"
                                                         << kRx << "\n"
                                                         << kRefused << "\n";
        std::ofstream journal(dir_.path() / "test-journal.jsonl");
        for (const Second& s : OldTxSeconds()) journal << SampleLine(kOldTxCommitted, s) << "\n";
        for (const Second& s : TimeoutTxSeconds()) {
            journal << SampleLine(kTimeoutTxCommitted, s) << "\n";
        }
        // A test the record does not hold, and a line cut short by a full disk.
        journal << SampleLine("2024-06-04T13:59:00.000Z",
                              {"2024-06-04T13:59:01.004Z", 1, 1, 0.1, true})
                << "\n"
                << R"({"event": "sample", "at": "2024-06-04T13:5)"
                << "\n";
        for (const Second& s : ExitTxSeconds()) journal << SampleLine(kExitTxCommitted, s) << "\n";
    }
    test::ProgramResult Report(std::vector<std::string> args) {
        args.insert(args.begin(), {KTP_DIAG_BINARY, "--root", dir_.path().string(), "report"});
        return test::RunProgram(args);
    }

    test::TempDir dir_;
};

TEST_F(ReportVerbTest, FiledDocumentNamesTheEquipmentAndEveryTestInTheOrderCommitted) {
    const test::ProgramResult run = Report({"--operator", "A. Tester", "--laboratory", "EMC lab"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "ktp-diag: report: 1 line of " +
                           (dir_.path() / "test-journal.jsonl").string() +
                           " is no sample; skipped\n");
    const std::string& page = run.out;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    // Self-contained: nothing to load, nothing to follow.
    for (const char* reference : {"src=", "href=", "url(", "@import", "http:", "https:"}) {
        EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    }
    // The root by its name: no machine path, neither this one nor the record's.
    EXPECT_EQ(page.find(dir_.path().string()), std::string::npos);
    EXPECT_EQ(page.find("/home/lab"), std::string::npos);
    EXPECT_NE(page.find("<th>Device root</th><td>" + dir_.path().filename().string() + "</td>"),
              std::string::npos);
    // Who and what was tested: the record's card, the handheld's registry, the options.
    for (const char* identity :
         {"MAC 02:4b:54:50:00:01", "simulated", "driver 0x02010400",
          "adapter NRXQB7TX1 (&quot;NRX 802.11a/b/g Wireless LAN Adapter&quot;)",
          "regulatory domain FCC", "HANDHELD01", "<td>A. Tester</td>", "<td>EMC lab</td>",
          "KTP 3.02.09, build v3.02.09-41-gabc", "every time is UTC", "ktp-diag (KTP)"}) {
        EXPECT_NE(page.find(identity), std::string::npos) << identity;
    }
    // A card of unknown kind (the older record) beside simulated ones.
    EXPECT_NE(page.find("<p class=\"banner\">MIXED: "), std::string::npos);

    // One row a test, in the order committed; the refusal a row like the others.
    std::vector<std::string> order;
    const std::regex row(R"re(<tr(?: class="refused")? data-committed="([^"]+)">)re");
    for (std::sregex_iterator r(page.begin(), page.end(), row), end; r != end; ++r) {
        order.push_back((*r)[1]);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{kOldTxCommitted, kTimeoutTxCommitted, kExitTxCommitted,
                                        kRxCommitted, kRefusedCommitted, kFreqCommitted}));
    EXPECT_NE(page.find("<tr class=\"refused\" data-committed=\"" + kRefusedCommitted + "\">"),
              std::string::npos);
    const struct {
        std::string committed;
        std::vector<std::string> cells;
    } rows[] = {
        {kTimeoutTxCommitted,
         {"<td>Tx 36<br>5180 MHz, 6 Mbps</td>", "<td>0 (driver units)<br>10 sec (fired)</td>",
          "<td>13:24:52.058 to 13:25:02.058<br>10.0 s, card&#39;s clock</td>",
          "<td>0 in test<br>142,913 after</td>", "<td>0 sent<br>0 dropped</td>", "<td>-</td>",
          "<td>timeout, 0:00:15<br>the card&#39;s 10 s time-out<br>no frame went out in the "
          "test</td>"}},
        {kExitTxCommitted,
         {"<td>Tx 1<br>2412 MHz, 11 Mbps</td>", "<td>09:00:06.500 to 09:00:20.250<br>",
          "<td>7.3 s<br>start-up 6.5 s</td>", "<td>2,786,049 in test<br>0 after</td>",
          "<td>16,247 sent<br>2,769,802 dropped</td>",
          "<td>78.40%<br>not continuous, +1.06 dB</td>", "<td>exit, 0:00:20<br>Exit pressed</td>"}},
        {kRxCommitted,
         {"<td>Rx 149<br>5745 MHz, 54 Mbps</td>", "62.5 s, seen since (KTP&#39;s polls)</td>",
          "<td>18,233 received</td>"}},
        {kRefusedCommitted,
         {"<td>refused, 0:00:01<br>refused before it started<br>&quot;Cannot use rates 1,2,5.5 "
          "or 11 in A mode&quot;</td>"}},
        {kFreqCommitted, {"<td>carrier</td>", "<td>carrier<br>on all the time</td>"}},
        // What an older record does not hold is "-", not a guess.
        {kOldTxCommitted,
         {"<td>-<br>None</td>", "<td>-</td><td>-</td><td>5,000 in test</td>",
          "<td>-</td><td>-</td><td>exit, 0:01:00<br>Exit pressed</td>"}},
    };
    for (const auto& r : rows) {
        const std::string cells = Between(page, "data-committed=\"" + r.committed + "\">", "</tr>");
        for (const std::string& cell : r.cells) {
            EXPECT_NE(cells.find(cell), std::string::npos) << r.committed << ": " << cell << "\n"
                                                           << cells;
        }
    }
    EXPECT_NE(page.find("<dl class=\"legend\">"), std::string::npos);
    for (const char* term : {"In test", "Duration", "Duty cycle", "Power", "Plot marks"}) {
        EXPECT_NE(page.find("<dt>" + std::string(term) + "</dt>"), std::string::npos) << term;
    }
    // A section for each Tx test the journal has seconds of, and no other.
    EXPECT_EQ(Count(page, "<section class=\"tx\""), 3u);
    EXPECT_EQ(page.find("<section class=\"tx\" data-committed=\"" + kRefusedCommitted),
              std::string::npos);
    const std::string timeout =
        Between(page, "data-committed=\"" + kTimeoutTxCommitted + "\" data-start", "</section>");
    EXPECT_NE(timeout.find("<h2>Tx on channel 36 (5180 MHz) at 6 Mbps, committed 2024-06-04 "
                           "13:24:50.000 UTC</h2>"),
              std::string::npos);
    // Frames that went out after the card's end are said and plotted, not left out.
    EXPECT_NE(timeout.find("Outside the card&#39;s test mode: 3 seconds with 142,913 datagrams "
                           "offered and 1,090 frames sent"),
              std::string::npos)
        << timeout;
    EXPECT_NE(timeout.find("No frame went out while the card was in its test mode."),
              std::string::npos);
    // The seconds' duty cycle as a range beside the test's own, not a mean of another kind.
    const std::string exit =
        Between(page, "data-committed=\"" + kExitTxCommitted + "\" data-start", "</section>");
    EXPECT_NE(exit.find("Duty cycle per second in the 5 seconds the card sent: 78.41 % to 78.42 %, "
                        "5 of them below 98 %; the test&#39;s own, over all of its sending: "
                        "78.40%."),
              std::string::npos)
        << exit.substr(0, 600);

    // The operator and the laboratory are remembered by the root; --since leaves out the
    // earlier tests, and with them the card of unknown kind.
    const test::ProgramResult later = Report({"--since", "2024-06-05"});
    ASSERT_EQ(later.exitCode, 0) << later.err;
    EXPECT_NE(later.out.find("<td>A. Tester</td>"), std::string::npos);
    EXPECT_NE(later.out.find("<p class=\"banner\">SIMULATED CARD: "), std::string::npos);
    EXPECT_EQ(Count(later.out, "<tr data-committed="), 3u);
    EXPECT_EQ(Count(later.out, "<section class=\"tx\""), 1u);
    // An empty name forgets it.
    const test::ProgramResult forgotten = Report({"--operator", ""});
    EXPECT_NE(forgotten.out.find("<th>Operator</th><td>not given"), std::string::npos);
    EXPECT_NE(forgotten.out.find("<td>EMC lab</td>"), std::string::npos);
}

TEST_F(ReportVerbTest, OutputReplacesOnlyAFileAndBadArgumentsAreOneLine) {
    const std::filesystem::path file = dir_.path() / "report.html";
    const test::ProgramResult written = Report({"-o", file.string()});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    // The same page as on standard output, but for the time it was made.
    const std::regex made("made [0-9T:.-]+Z");
    EXPECT_EQ(std::regex_replace(ReadFile(file), made, "made"),
              std::regex_replace(Report({}).out, made, "made"));

    std::filesystem::create_directory_symlink("/dev", dir_.path() / "devices");
    std::filesystem::create_symlink("/dev/null", dir_.path() / "null");
    const std::vector<std::vector<std::string>> cases = {
        {"-o", (dir_.path() / "null").string()},
        {"--pdf", (dir_.path() / "null").string()},
        {"-o", dir_.path().string()},
        {"-o", (dir_.path() / "no-such-folder" / "report.html").string()},
        {"--pdf", (dir_.path() / "no-such-folder" / "report.pdf").string()},
        {"-o"},
        {"--pdf", "-"},
        {"--operator"},
        {"--laboratory", std::string(201, 'x')},
        {"--since", "yesterday"},
        {"--since", "4294967295d"},
        {"--json"},
    };
    for (const auto& args : cases) {
        const test::ProgramResult run = Report(args);
        EXPECT_EQ(run.exitCode, 1) << args.back();
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("ktp-diag: report: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "null")) << "the link was replaced";
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "lab-identity.json"))
        << "a refused command line remembered a name";

    // A page that could not be written is not a success.
    const test::ProgramResult full = test::RunProgram(
        {"/bin/sh", "-c",
         std::string("exec \"") + KTP_DIAG_BINARY + "\" --root \"$0\" report >/dev/full",
         dir_.path().string()});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("ktp-diag: report: cannot write the report to standard output\n"),
              std::string::npos)
        << full.err;
}

// Chromium in its headless form, with a fresh profile and nothing fetched.
test::ProgramResult Browse(const std::filesystem::path& page,
                           const std::vector<std::string>& what) {
    test::TempDir profile;
    std::vector<std::string> args = {"timeout",
                                     "90",
                                     "/usr/bin/chromium",
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + profile.path().string()};
    args.insert(args.end(), what.begin(), what.end());
    args.push_back("file://" + page.string());
    return test::RunProgram(args);
}

using Points = std::vector<std::pair<double, double>>;  // (seconds from the axis's start, value)

// Whether (x, y) is drawn: a vertex of a line, or on a level stretch of one.
bool Drawn(const std::vector<Points>& lines, double x, double y) {
    for (const Points& line : lines) {
        for (size_t k = 0; k < line.size(); ++k) {
            if (std::abs(line[k].first - x) < 0.0015 && std::abs(line[k].second - y) < 1e-9) {
                return true;
            }
            if (k + 1 < line.size() && line[k].second == y && line[k + 1].second == y &&
                line[k].first <= x && x <= line[k + 1].first) {
                return true;
            }
        }
    }
    return false;
}

// The page in a real browser: rendered to a screenshot kept under the build tree, within
// 1280 pixels, and the points it plots, read back from the document Chromium built, are the
// journal's figures at their instants.
TEST_F(ReportVerbTest, ChromiumRendersTheJournalAgainstTheClockWithin1280Pixels) {
    if (!std::filesystem::exists("/usr/bin/chromium")) {
        GTEST_SKIP() << "no /usr/bin/chromium (Debian's chromium package) to render the report";
    }
    const std::filesystem::path artifacts = KTP_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);
    const std::filesystem::path page = artifacts / "ktp-diag-report.html";
    const std::filesystem::path shot = artifacts / "ktp-diag-report.png";
    std::filesystem::remove(shot);
    ASSERT_EQ(Report({"-o", page.string()}).exitCode, 0);

    const test::ProgramResult screenshot =
        Browse(page, {"--window-size=1280,3200", "--screenshot=" + shot.string()});
    ASSERT_EQ(screenshot.exitCode, 0) << screenshot.err;
    const std::string png = ReadFile(shot);
    ASSERT_GT(png.size(), 24u) << "no screenshot at " << shot;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    std::printf("screenshot of the report: %s\n", shot.c_str());

    // The page's laid-out width, as a copy with a probe of it reports into its document.
    const std::filesystem::path probe = artifacts / "ktp-diag-report-width.html";
    std::ofstream(probe) << ReadFile(page) << "<script>document.body.dataset.laidOut = "
                         << "document.documentElement.scrollWidth;</script>\n";
    const test::ProgramResult width = Browse(probe, {"--window-size=1280,1000", "--dump-dom"});
    ASSERT_EQ(width.exitCode, 0) << width.err;
    std::smatch laidOut;
    ASSERT_TRUE(
        std::regex_search(width.out, laidOut, std::regex(R"re(data-laid-out="([0-9]+)")re")))
        << width.out.substr(0, 400);
    EXPECT_LE(std::stoi(laidOut[1]), 1280) << "a horizontal scroll bar";

    const test::ProgramResult dom = Browse(page, {"--dump-dom"});
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    const std::string& text = dom.out;
    // Each Tx section's plots as the browser holds them: series -> lines of points.
    std::map<std::string, std::map<std::string, std::vector<Points>>> plotted;
    std::map<std::string, UtcMilliseconds> starts;
    std::map<std::string, std::string> bodies;
    const std::regex section(
        R"re(<section class="tx" data-committed="([^"]+)" data-start="([^"]+)">)re");
    const std::regex data(R"re(<svg class="data"[^>]*data-series="([a-z_]+)"[^>]*>(.*?)</svg>)re");
    const std::regex polyline(R"re(<polyline [^>]*points="([^"]*)")re");
    const std::regex point(R"re((-?[0-9.]+),-([0-9.]+))re");
    for (std::sregex_iterator s(text.begin(), text.end(), section), end; s != end; ++s) {
        const size_t from = static_cast<size_t>(s->position() + s->length());
        const std::string body = text.substr(from, text.find("</section>", from) - from);
        bodies[(*s)[1]] = body;
        starts[(*s)[1]] = ParseUtcMilliseconds((*s)[2].str()).value();
        for (std::sregex_iterator d(body.begin(), body.end(), data); d != end; ++d) {
            std::vector<Points>& lines = plotted[(*s)[1]][(*d)[1]];
            const std::string all = (*d)[2];
            for (std::sregex_iterator l(all.begin(), all.end(), polyline); l != end; ++l) {
                const std::string list = (*l)[1];
                Points& points = lines.emplace_back();
                for (std::sregex_iterator p(list.begin(), list.end(), point); p != end; ++p) {
                    points.emplace_back(std::stod((*p)[1]), std::stod((*p)[2]));
                }
            }
        }
    }

    const std::map<std::string, std::vector<Second>> journal = {
        {kTimeoutTxCommitted, TimeoutTxSeconds()},
        {kExitTxCommitted, ExitTxSeconds()},
        {kOldTxCommitted, OldTxSeconds()}};
    for (const auto& [committed, seconds] : journal) {
        SCOPED_TRACE(committed);
        ASSERT_EQ(plotted.count(committed), 1u);
        std::map<std::string, Points> expected;
        for (const Second& s : seconds) {
            const double x = std::chrono::duration<double>(ParseUtcMilliseconds(s.at).value() -
                                                           starts[committed])
                                 .count();
            expected["offered"].emplace_back(x, static_cast<double>(s.offered));
            if (s.sent && !s.old) expected["sent"].emplace_back(x, static_cast<double>(*s.sent));
            if (s.duty) expected["duty_cycle"].emplace_back(x, std::round(*s.duty * 10000) / 100);
        }
        for (const char* series : {"offered", "sent", "duty_cycle"}) {
            SCOPED_TRACE(series);
            const std::vector<Points>& lines = plotted[committed][series];
            const Points& points = expected[series];
            // Every second of the journal is drawn, and every vertex drawn is one of them.
            for (const auto& [x, y] : points) EXPECT_TRUE(Drawn(lines, x, y)) << x << ", " << y;
            for (const Points& line : lines) {
                for (const auto& [x, y] : line) {
                    EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                                            [&](const auto& p) {
                                                return std::abs(p.first - x) < 0.0015 &&
                                                       p.second == y;
                                            }))
                        << "drawn but not in the journal: " << x << ", " << y;
                }
            }
        }
    }
    // The lost second is bridged, the second without air a gap: two lines of air frames.
    EXPECT_EQ(plotted[kExitTxCommitted]["offered"].size(), 1u);
    EXPECT_EQ(plotted[kExitTxCommitted]["sent"].size(), 2u);
    EXPECT_EQ(plotted[kOldTxCommitted]["sent"].size(), 0u) << "older journals tell no frames sent";

    // The clock on the axis, the card's test mode and the flood marked, 98 % on the duty
    // cycle's plot only.
    const std::string& timeout = bodies[kTimeoutTxCommitted];
    for (const char* tick : {">13:24:55<", ">13:25:00<", ">13:25:05<"}) {
        EXPECT_EQ(Count(timeout, tick), 3u) << tick;
    }
    for (const char* mark :
         {">test mode 13:24:52<", ">left 13:25:02<", ">flood 13:25:02<", ">stopped 13:25:04<"}) {
        EXPECT_EQ(Count(timeout, mark), 1u) << mark;
    }
    EXPECT_EQ(Count(timeout, "<line class=\"mark\""), 6u);
    EXPECT_EQ(Count(timeout, "<line class=\"mark flood\""), 6u);
    EXPECT_EQ(Count(timeout, "<rect class=\"in-test\""), 3u);
    EXPECT_EQ(Count(text, "<line class=\"limit\""), 3u) << "one a duty-cycle plot";
    EXPECT_EQ(Count(Between(timeout, "data-series=\"duty_cycle\"", "</svg>"), "class=\"limit\""),
              1u);
}

// The PDF: the same document, its text read back by pdftotext and each page rendered by
// pdftoppm (kept beside the screenshot, to be looked at).
TEST_F(ReportVerbTest, PdfHoldsTheSameDocumentPageByPage) {
    if (!std::filesystem::exists("/usr/bin/pdftotext") ||
        !std::filesystem::exists("/usr/bin/pdftoppm")) {
        GTEST_SKIP() << "no pdftotext and pdftoppm (Debian's poppler-utils) to read the PDF";
    }
    const std::filesystem::path artifacts = KTP_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);
    const std::filesystem::path pdf = artifacts / "ktp-diag-report.pdf";
    const test::ProgramResult run =
        Report({"--pdf", pdf.string(), "--operator", "A. Tester", "--laboratory", "EMC lab"});
    if (run.exitCode == 1 && run.err.find("writes no PDF") != std::string::npos) {
        GTEST_SKIP() << run.err;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(pdf).rfind("%PDF-", 0), 0u);

    const test::ProgramResult text = test::RunProgram({"pdftotext", pdf.string(), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* found : {"KTP test report",
                              "MIXED",
                              "MAC 02:4b:54:50:00:01",
                              "HANDHELD01",
                              "A. Tester",
                              "EMC lab",
                              "KTP 3.02.09, build v3.02.09-41-gabc",
                              "13:24:52.058 to",
                              "142,913 after",
                              "2,786,049 in test",
                              "16,247 sent",
                              "78.40%",
                              "not continuous, +1.06 dB",
                              "the card's 10 s time-out",
                              "18,233 received",
                              "Cannot use rates 1,2,5.5 or 11 in A mode",
                              "carrier",
                              "In test",
                              "Plot marks",
                              "Tx on channel 1 (2412 MHz) at 11 Mbps",
                              "Outside the card's test mode",
                              "test mode 09:00:06",
                              "flood 09:00:13",
                              "09:00:10",
                              "Duty cycle per second"}) {
        EXPECT_NE(text.out.find(found), std::string::npos) << found;
    }
    EXPECT_EQ(text.out.find("/home/lab"), std::string::npos);

    const test::ProgramResult info = test::RunProgram({"pdfinfo", pdf.string()});
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info.out, pages, std::regex(R"re(Pages:\s+([0-9]+))re")))
        << info.out;
    const int count = std::stoi(pages[1]);
    EXPECT_GE(count, 2);
    for (const auto& old : std::filesystem::directory_iterator(artifacts)) {
        if (old.path().filename().string().rfind("ktp-diag-report-page", 0) == 0) {
            std::filesystem::remove(old.path());
        }
    }
    const std::string prefix = (artifacts / "ktp-diag-report-page").string();
    const test::ProgramResult rendered =
        test::RunProgram({"pdftoppm", "-r", "80", "-png", pdf.string(), prefix});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    int images = 0;
    for (const auto& entry : std::filesystem::directory_iterator(artifacts)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ktp-diag-report-page", 0) != 0) continue;
        ++images;
        const std::string png = ReadFile(entry.path());
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        // A page with nothing on it compresses to a few hundred bytes.
        EXPECT_GT(png.size(), 5000u) << name << " looks blank";
    }
    EXPECT_EQ(images, count);
    std::printf("the PDF's pages: %s-*.png\n", prefix.c_str());
}

// An instant far from the test's seconds (a clock set wrong, an edited record) widens the axis
// but gives it no more ticks than a short test's.
TEST_F(ReportVerbTest, AnInstantYearsAwayKeepsTheAxisReadable) {
    std::ofstream(dir_.path() / "test-record.jsonl", std::ios::trunc)
        << R"({"committed": "2024-06-03T08:00:00.000Z", "mode": "Tx", "channel": 1, "rate": )"
        << R"("54 Mbps", "end": "exit", "test_mode_entered": "1970-01-01T00:00:00.000Z"})"
        << "\n";
    const test::ProgramResult run = Report({});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Count(run.out, "<section class=\"tx\""), 1u);
    EXPECT_LE(Count(run.out, "<line class=\"tick\""), 3u * 8);
    EXPECT_GE(Count(run.out, "<line class=\"tick\""), 3u * 2);
    EXPECT_LT(run.out.size(), 100u * 1024);
    // Days by their dates.
    EXPECT_EQ(Count(run.out, ">1970-01-01<"), 3u);
}

// A ktp-diag without its PDF writer beside it (copied alone) says so in one line and writes
// nothing; the HTML page needs no writer.
TEST_F(ReportVerbTest, WithoutItsPdfWriterTheProgramSaysSo) {
    test::TempDir alone;
    const std::filesystem::path program = alone.path() / "ktp-diag";
    std::filesystem::copy_file(KTP_DIAG_BINARY, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::filesystem::path pdf = alone.path() / "report.pdf";
    const test::ProgramResult run = test::RunProgram(
        {program.string(), "--root", dir_.path().string(), "report", "--pdf", pdf.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("ktp-diag: report: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.err.find("ktp-diag-pdf.so cannot be loaded") != std::string::npos ||
                run.err.find("writes no PDF") != std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(alone.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "a half-made file was left";
    const test::ProgramResult html =
        test::RunProgram({program.string(), "--root", dir_.path().string(), "report", "-o",
                          (alone.path() / "report.html").string()});
    EXPECT_EQ(html.exitCode, 0) << html.err;
}

// Peak memory (kilobytes) of a program run to its end, with its standard output discarded.
long PeakKilobytes(const std::vector<std::string>& args) {
    std::vector<std::string> store = args;
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

// `tests` Tx tests of `seconds` seconds each, every second's figures different, so that
// nothing but the reduction to pixel columns keeps a report small.
void WriteLongTests(const std::filesystem::path& root, int tests, int seconds) {
    std::ofstream record(root / "test-record.jsonl");
    std::ofstream journal(root / "test-journal.jsonl");
    const auto base = UtcMilliseconds(std::chrono::hours(24 * 20000));
    std::string lines;
    for (int t = 0; t < tests; ++t) {
        const auto committed = base + std::chrono::seconds(t * (seconds + 60));
        const std::string c = FormatUtc(committed);
        // A record line with every field the utility files, as long as a real one.
        const std::string entered = FormatUtc(committed + std::chrono::seconds(5));
        const std::string left = FormatUtc(committed + std::chrono::seconds(seconds + 1));
        record << R"({"committed": ")" << c << R"(", )" << kCard
               << R"(, "mode": "Tx", "channel": 36, "rate": "6 Mbps", "rate_code": 12, )"
               << R"("power": 0, "timeout": "None", "time": 60000, "frequency_mhz": 5180, )"
               << kBuild << R"(, "ended": ")" << left
               << R"(", "end": "exit", "end_cause": "Exit took the radio out of its test", )"
               << R"("test_mode_entered": ")" << entered << R"(", "test_mode_left": ")" << left
               << R"(", "in_test_mode_s": )" << seconds - 4
               << R"(.000, "timeout_fired": false, "timing": "card", "datagrams": 1494000000, )"
               << R"("datagrams_after_test": 0, "send_errors": 0, "flood_started": ")" << entered
               << R"(", "flood_stopped": ")" << left
               << R"(", "air_frames": 6120000, "air_drops": 1487880000, "transmitting_s": )"
               << seconds - 11
               << R"(.000, "startup_s": 7.000, "duty_cycle": 0.9530, "duty_verdict": )"
               << R"("not continuous", "duty_correction_db": 0.21})"
               << "\n";
        lines.clear();
        for (int s = 1; s <= seconds; ++s) {
            char duty[16];
            std::snprintf(duty, sizeof duty, "0.%04d", 9000 + (s * 37) % 1000);
            lines += R"({"event": "sample", "at": ")" +
                     FormatUtc(committed + std::chrono::seconds(s)) + R"(", "committed": ")" + c +
                     R"(", "mode": "Tx", "offered": )" +
                     std::to_string(416000 + (s * 7919) % 4000) + R"(, "sent": )" +
                     std::to_string(1700 + (s * 31) % 50) + R"(, "duty_cycle": )" + duty +
                     R"(, "in_test": true})" + "\n";
        }
        journal << lines;
    }
}

// A thousand long tests take about the memory ten do: the journal is read test by test and
// each plot keeps its pixel columns, not its seconds; and the page grows with the tests,
// not with their seconds.
TEST(ReportMemoryTest, PeakMemoryIsFlatInTheJournalsSize) {
    constexpr int kSeconds = 400;  // more than a plot's columns
    test::TempDir few;
    test::TempDir many;
    WriteLongTests(few.path(), 10, kSeconds);
    WriteLongTests(many.path(), 1000, kSeconds);
    const auto run = [](const test::TempDir& root, const std::string& page) {
        return PeakKilobytes(
            {KTP_DIAG_BINARY, "--root", root.path().string(), "report", "-o", page});
    };
    const std::string fewPage = (few.path() / "report.html").string();
    const std::string manyPage = (many.path() / "report.html").string();
    const long fewKb = run(few, fewPage);
    const long manyKb = run(many, manyPage);
    ASSERT_GT(fewKb, 0);
    ASSERT_GT(manyKb, 0);
    const auto fewBytes = std::filesystem::file_size(fewPage);
    const auto manyBytes = std::filesystem::file_size(manyPage);
    std::printf("report of 10 tests of %d s: %ld KB peak, page %ju bytes\n", kSeconds, fewKb,
                static_cast<uintmax_t>(fewBytes));
    std::printf(
        "report of 1000 tests of %d s: %ld KB peak, page %ju bytes (journal %ju bytes)\n", kSeconds,
        manyKb, static_cast<uintmax_t>(manyBytes),
        static_cast<uintmax_t>(std::filesystem::file_size(many.path() / "test-journal.jsonl")));
    EXPECT_LE(static_cast<double>(manyKb), 1.5 * static_cast<double>(fewKb));
    // Some kilobytes a test's plots, whatever its length.
    EXPECT_LE(manyBytes / 1000, 40u * 1024);
}

}  // namespace
}  // namespace ktp
