// The test record on a full disk: a test that ended is never dropped. The record and the
// file beside it are pointed at /dev/full (every write: "No space left on device"), or
// held to a file size limit that stops an append half-way.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "record/record_file.h"
#include "support/journal_log.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

namespace fs = std::filesystem;

class TestRecordFullDiskTest : public ::testing::Test {
  protected:
    void Fill(const fs::path& file) { fs::create_symlink("/dev/full", file); }
    // Space again: the record becomes a plain file holding what it held before.
    void Free(const std::string& before = "") {
        fs::remove(record_);
        if (!before.empty()) std::ofstream(record_) << before;
    }
    std::vector<std::string> Lines() const { return test::FileLines(record_); }
    std::vector<std::string> Beside() const { return test::FileLines(beside_); }

    test::TempDir dir_;
    fs::path record_ = TestRecordPath(dir_.path());
    fs::path beside_ = fs::path(record_) += ".open";
};

// The test that could not be appended waits beside the record whole, with its real end;
// the next start files it so, and a test still open then as killed.
TEST_F(TestRecordFullDiskTest, EndedTestIsKeptBesideAndFiledAtTheNextStart) {
    Fill(record_);
    {
        TestRecordFile run(record_);
        ASSERT_TRUE(run.Open("{\"mode\": \"Tx\"}"));
        EXPECT_FALSE(run.Close("{\"end\": \"exit\"}"));
        EXPECT_FALSE(run.filed());
        EXPECT_EQ(run.error(), "cannot append to the test record " + record_.string() +
                                   " (No space left on device)");
        EXPECT_EQ(Beside(), std::vector<std::string>{"{\"mode\": \"Tx\", \"end\": \"exit\"}"});
        // The next test opens behind it: the file beside keeps both.
        ASSERT_TRUE(run.Open("{\"mode\": \"Rx\"}"));
        EXPECT_EQ(Beside(), (std::vector<std::string>{"{\"mode\": \"Tx\", \"end\": \"exit\"}",
                                                      "{\"mode\": \"Rx\"}"}));
        EXPECT_EQ(run.UnfiledReport(),
                  "1 test that ended could not be appended to the test "
                  "record " +
                      record_.string() + "; kept in " + beside_.string() +
                      ", to be filed at the next start");
    }  // killed with Rx running

    Free("{\"earlier\": 1}\n");
    TestRecordFile next(record_);
    EXPECT_TRUE(next.CloseLeftOpen("{\"end\": \"killed\"}"));
    EXPECT_TRUE(next.filed());
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"{\"earlier\": 1}", "{\"mode\": \"Tx\", \"end\": \"exit\"}",
                                        "{\"mode\": \"Rx\", \"end\": \"killed\"}"}));
    EXPECT_FALSE(fs::exists(beside_));
}

// Space that comes back during the run: what waited is appended first, in order, before
// the test that ends next (a refused commit here).
TEST_F(TestRecordFullDiskTest, WaitingTestsGoFirstOnceTheRecordTakesThem) {
    Fill(record_);
    TestRecordFile run(record_);
    ASSERT_TRUE(run.Open("{\"mode\": \"Tx\"}"));
    EXPECT_FALSE(run.Close("{\"end\": \"next-commit\"}"));
    EXPECT_FALSE(run.AppendClosed("{\"mode\": \"Rx\"}", "{\"end\": \"refused\"}"));
    Free();
    ASSERT_TRUE(run.Open("{\"mode\": \"Freq\"}"));
    EXPECT_TRUE(run.filed());
    EXPECT_EQ(Beside(), std::vector<std::string>{"{\"mode\": \"Freq\"}"});
    ASSERT_TRUE(run.Close("{\"end\": \"exit\"}"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"{\"mode\": \"Tx\", \"end\": \"next-commit\"}",
                                                 "{\"mode\": \"Rx\", \"end\": \"refused\"}",
                                                 "{\"mode\": \"Freq\", \"end\": \"exit\"}"}));
    EXPECT_FALSE(fs::exists(beside_));
    EXPECT_EQ(run.UnfiledReport(), "");
}

// An earlier run's test that this start cannot file either stays beside for the one after.
TEST_F(TestRecordFullDiskTest, LeftOpenTestStaysBesideWhileTheRecordCannotTakeIt) {
    std::ofstream(beside_) << "{\"mode\": \"Tx\"}\n";
    Fill(record_);
    {
        TestRecordFile start(record_);
        EXPECT_FALSE(start.CloseLeftOpen("{\"end\": \"killed\"}"));
        EXPECT_FALSE(start.filed());
    }
    EXPECT_EQ(Beside(), std::vector<std::string>{"{\"mode\": \"Tx\", \"end\": \"killed\"}"});
    Free();
    TestRecordFile next(record_);
    EXPECT_TRUE(next.CloseLeftOpen("{\"end\": \"killed\"}"));
    EXPECT_EQ(Lines(), std::vector<std::string>{"{\"mode\": \"Tx\", \"end\": \"killed\"}"});
}

// Nowhere to keep it: the run says the test is lost, and what was beside before stays.
TEST_F(TestRecordFullDiskTest, TestThatCannotBeKeptAnywhereIsReportedLost) {
    Fill(record_);
    TestRecordFile run(record_);
    ASSERT_TRUE(run.Open("{\"mode\": \"Tx\"}"));
    Fill(fs::path(beside_) += ".new");
    EXPECT_FALSE(run.Close("{\"end\": \"exit\"}"));
    EXPECT_EQ(run.error(), "cannot write the open test beside " + record_.string() +
                               " (No space left on device)");
    EXPECT_EQ(Beside(), std::vector<std::string>{"{\"mode\": \"Tx\"}"});
    EXPECT_EQ(run.UnfiledReport(), "1 test that ended could not be appended to the test record " +
                                       record_.string() + "; and could not be kept in " +
                                       beside_.string() + " either: lost");
}

// An append stopped half-way leaves no half line for the next append to run into.
TEST_F(TestRecordFullDiskTest, AppendCutShortLeavesTheRecordAsItWas) {
    const std::string before = "{\"earlier\": 1}\n";
    std::ofstream(record_) << before;
    TestRecordFile run(record_);
    ASSERT_TRUE(run.Open("{\"mode\": \"Tx\", \"channel\": 36}"));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = before.size() + 10;  // room for a few bytes of the line, not all of it
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool closed = run.Close("{\"end\": \"exit\"}");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(closed);
    EXPECT_EQ(fs::file_size(record_), before.size());
    ASSERT_TRUE(run.AppendClosed("{\"mode\": \"Rx\"}", "{\"end\": \"refused\"}"));
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"{\"earlier\": 1}",
                                        "{\"mode\": \"Tx\", \"channel\": 36, \"end\": \"exit\"}",
                                        "{\"mode\": \"Rx\", \"end\": \"refused\"}"}));
}

}  // namespace
}  // namespace ktp
