// ktp-diag report: the test record with each Tx test's seconds from the test journal, as one
// HTML page; and that page as a real browser (headless Chromium) renders it, its plotted
// points read back from the rendered document and held to the journal's per-second counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

const std::string kTimeoutTxCommitted = "2024-06-04T13:24:50.000Z";
const std::string kTimeoutTx =
    R"({"committed": "2024-06-04T13:24:50.000Z", "card": {"type": 1, "driver_version": )"
    R"("0x02010400", "adapter": "NRXQB7TX1", "reg_domain": "FCC"}, "mode": "Tx", "channel": 36, )"
    R"("rate": "6 Mbps", "rate_code": 12, "power": 0, "timeout": "10 sec", "time": 10, )"
    R"("frequency_mhz": 5180, "ktp_version": "3.02.09", "ktp_build": "v3.02.09", )"
    R"("device_root": "/home/lab/ktp", "ended": "2024-06-04T13:25:08.200Z", "end": "timeout", )"
    R"("test_mode_entered": "2024-06-04T13:24:57.000Z", "test_mode_left": )"
    R"("2024-06-04T13:25:07.100Z", "in_test_mode_s": 10.1, "timeout_fired": true, )"
    R"("datagrams": 9512345, "send_errors": 3, "air_frames": 4140, "duty_cycle": 0.9981})";
const std::string kFreq =
    R"({"committed": "2024-06-04T14:00:00.000Z", "mode": "Freq", "channel": 6, "rate": )"
    R"("11 Mbps", "timeout": "None", "ended": "2024-06-04T14:00:30.000Z", "end": "exit"})";
const std::string kExitTxCommitted = "2024-06-05T09:00:00.000Z";
const std::string kExitTx =
    R"({"committed": "2024-06-05T09:00:00.000Z", "mode": "Tx", "channel": 1, "rate": )"
    R"("54 Mbps", "timeout": "None", "frequency_mhz": 2412, "ended": )"
    R"("2024-06-05T09:01:00.000Z", "end": "exit", "datagrams": 5000, "send_errors": 0})";
const std::string kUnsampledTx =
    R"({"committed": "2024-06-06T09:00:00.000Z", "mode": "Tx", "channel": 1, "rate": )"
    R"("54 Mbps", "ended": "2024-06-06T09:00:02.000Z", "end": "failed", "message": )"
    R"("Failed to start Tx!!!!"})";

// One second of a test as the front-end journals it.
struct Second {
    int at;  // seconds after the first
    long long offered;
    std::optional<long long> onAir;
    std::optional<double> duty;
};

// The timed-out test: the air known from its second second on, but not in its sixth.
std::vector<Second> TimeoutTxSeconds() {
    std::vector<Second> seconds;
    for (int k = 0; k < 10; ++k) {
        Second s{k, 950000 + 1234LL * k, std::nullopt, std::nullopt};
        if (k >= 1 && k != 5) {
            s.onAir = k == 1 ? 231 : 460;
            s.duty = k == 1 ? 0.5021 : 0.9998;
        }
        seconds.push_back(s);
    }
    return seconds;
}

// A run at 54 Mbps with a second lost from the journal (a busy machine): its plot still
// places each sample at its own second. The air is known in one second between two where it
// is not: a dot of its own.
std::vector<Second> ExitTxSeconds() {
    return {{0, 700, 700, 0.2447},   {1, 2861, 2861, 0.9999},
            {3, 2861, 2861, 0.9999}, {4, 2861, std::nullopt, std::nullopt},
            {5, 2860, 2860, 0.9996}, {6, 2861, std::nullopt, std::nullopt}};
}

std::string SampleLine(const std::string& committed, int startSecond, const Second& s) {
    char at[32];
    const int total = startSecond + s.at;
    std::snprintf(at, sizeof at, "%02d:%02d.004Z", total / 60, total % 60);
    std::string line = R"({"event": "sample", "at": ")" + committed.substr(0, 14) + at +
                       R"(", "committed": ")" + committed + R"(", "mode": "Tx", "channel": 36, )" +
                       R"("offered": )" + std::to_string(s.offered) +
                       R"(, "offered_total": 0, "send_errors_total": 0)";
    if (s.onAir) line += R"(, "on_air": )" + std::to_string(*s.onAir);
    if (s.duty) {
        char duty[16];
        std::snprintf(duty, sizeof duty, "%.4f", *s.duty);
        line += R"(, "duty_cycle": )" + std::string(duty);
    }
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

class ReportVerbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(dir_.path() / "test-record.jsonl") << kTimeoutTx << "\n"
                                                         << kFreq << "\n"
                                                         << kExitTx << "\n"
                                                         << kUnsampledTx << "\n";
        std::ofstream journal(dir_.path() / "test-journal.jsonl");
        for (const Second& s : TimeoutTxSeconds()) {
            journal << SampleLine(kTimeoutTxCommitted, 24 * 60 + 57, s) << "\n";
        }
        // A test the record does not hold, and a line cut short by a full disk.
        journal << SampleLine("2024-06-04T13:59:00.000Z", 59 * 60 + 1, {0, 1, 1, 0.1}) << "\n"
                << R"({"event": "sample", "at": "2024-06-04T13:5)"
                << "\n";
        for (const Second& s : ExitTxSeconds()) {
            journal << SampleLine(kExitTxCommitted, 5, s) << "\n";
        }
    }
    test::ProgramResult Report(std::vector<std::string> args) {
        args.insert(args.begin(), {KTP_DIAG_BINARY, "--root", dir_.path().string(), "report"});
        return test::RunProgram(args);
    }

    test::TempDir dir_;
};

TEST_F(ReportVerbTest, OnePageOfTheRecordThatFetchesNothing) {
    const test::ProgramResult run = Report({});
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
    // Every test in the table, as log shows it; a section for each Tx test.
    EXPECT_EQ(Count(page, "<tr><td>"), 4u);
    EXPECT_NE(page.find("<td>10 sec (fired)</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>99.81%</td>"), std::string::npos);
    EXPECT_EQ(Count(page, "<section class=\"tx\""), 3u);
    EXPECT_NE(page.find("<h2>Tx on channel 36 (5180 MHz) at 6 Mbps, committed "
                        "2024-06-04T13:24:50.000Z</h2>"),
              std::string::npos);
    EXPECT_NE(page.find("10 seconds sampled; mean duty cycle 93.76%, 1 of 8 seconds with air "
                        "known below 98%."),
              std::string::npos);
    EXPECT_EQ(Count(page, "No per-second samples of this test"), 1u);

    // --since leaves out the earlier tests, their rows and their plots.
    const test::ProgramResult later = Report({"--since", "2024-06-05"});
    ASSERT_EQ(later.exitCode, 0) << later.err;
    EXPECT_EQ(Count(later.out, "<tr><td>"), 2u);
    EXPECT_EQ(Count(later.out, "<section class=\"tx\""), 2u);
    EXPECT_EQ(later.out.find("5180 MHz"), std::string::npos);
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
        {"-o", dir_.path().string()},
        {"-o"},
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

// The page in a real browser: rendered to a screenshot kept under the build tree, and the
// points it plots, read back from the document Chromium built, are the journal's counts.
TEST_F(ReportVerbTest, ChromiumRendersThePointsOfTheJournal) {
    const std::filesystem::path chromium = "/usr/bin/chromium";
    if (!std::filesystem::exists(chromium)) {
        GTEST_SKIP() << "no " << chromium << " (Debian's chromium package) to render the report";
    }
    const std::filesystem::path artifacts = KTP_ARTIFACTS_DIR;
    std::filesystem::create_directories(artifacts);
    const std::filesystem::path page = artifacts / "ktp-diag-report.html";
    const std::filesystem::path shot = artifacts / "ktp-diag-report.png";
    std::filesystem::remove(shot);
    ASSERT_EQ(Report({"-o", page.string()}).exitCode, 0);

    const auto browse = [&](const std::vector<std::string>& what) {
        test::TempDir profile;
        std::vector<std::string> args = {"timeout",
                                         "60",
                                         chromium.string(),
                                         "--headless",
                                         "--no-sandbox",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + profile.path().string()};
        args.insert(args.end(), what.begin(), what.end());
        args.push_back("file://" + page.string());
        return test::RunProgram(args);
    };
    const test::ProgramResult screenshot =
        browse({"--window-size=1280,2400", "--screenshot=" + shot.string()});
    ASSERT_EQ(screenshot.exitCode, 0) << screenshot.err;
    const std::string png = ReadFile(shot);
    ASSERT_GT(png.size(), 24u) << "no screenshot at " << shot;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    std::printf("screenshot of the report: %s\n", shot.c_str());

    const test::ProgramResult dom = browse({"--dump-dom"});
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    // Each Tx section's plots, as the browser holds them: series -> points (second, value).
    using Points = std::vector<std::pair<int, double>>;
    std::map<std::string, std::map<std::string, Points>> plotted;
    const std::regex section(R"re(<section class="tx" data-committed="([^"]+)">)re");
    const std::regex data(R"re(<svg class="data"[^>]*data-series="([a-z_]+)"[^>]*>(.*?)</svg>)re");
    const std::regex polyline(R"re(<polyline [^>]*points="([^"]*)")re");
    const std::regex point(R"re((-?[0-9]+),-([0-9.]+))re");
    const std::string& text = dom.out;
    for (std::sregex_iterator s(text.begin(), text.end(), section), end; s != end; ++s) {
        const size_t from = static_cast<size_t>(s->position() + s->length());
        const std::string body = text.substr(from, text.find("</section>", from) - from);
        for (std::sregex_iterator d(body.begin(), body.end(), data); d != end; ++d) {
            Points& points = plotted[(*s)[1]][(*d)[1]];
            const std::string lines = (*d)[2];
            for (std::sregex_iterator l(lines.begin(), lines.end(), polyline); l != end; ++l) {
                const std::string list = (*l)[1];
                const size_t before = points.size();
                for (std::sregex_iterator p(list.begin(), list.end(), point); p != end; ++p) {
                    points.emplace_back(std::stoi((*p)[1]), std::stod((*p)[2]));
                }
                // A lone second is drawn as its point twice (a dot): one point of the data.
                if (points.size() == before + 2 && points[before] == points[before + 1]) {
                    points.pop_back();
                }
            }
        }
    }

    const auto expected = [](const std::vector<Second>& seconds) {
        std::map<std::string, Points> series;
        for (const Second& s : seconds) {
            series["offered"].emplace_back(s.at, static_cast<double>(s.offered));
            if (s.onAir) series["on_air"].emplace_back(s.at, static_cast<double>(*s.onAir));
            if (s.duty) series["duty_cycle"].emplace_back(s.at, *s.duty * 100);
        }
        return series;
    };
    const std::map<std::string, std::vector<Second>> journal = {
        {kTimeoutTxCommitted, TimeoutTxSeconds()}, {kExitTxCommitted, ExitTxSeconds()}};
    for (const auto& [committed, seconds] : journal) {
        SCOPED_TRACE(committed);
        ASSERT_EQ(plotted.count(committed), 1u);
        for (const auto& [series, points] : expected(seconds)) {
            SCOPED_TRACE(series);
            const Points& drawn = plotted[committed][series];
            ASSERT_EQ(drawn.size(), points.size());
            for (size_t k = 0; k < points.size(); ++k) {
                EXPECT_EQ(drawn[k].first, points[k].first) << k;
                EXPECT_NEAR(drawn[k].second, points[k].second, 1e-9) << k;
            }
        }
    }
    // The test without samples has its section, and nothing plotted.
    EXPECT_NE(text.find(R"(<section class="tx" data-committed="2024-06-06T09:00:00.000Z">)"),
              std::string::npos);
    EXPECT_EQ(plotted.count("2024-06-06T09:00:00.000Z"), 0u);
}

}  // namespace
}  // namespace ktp
