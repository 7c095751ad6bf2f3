// The test record's files and the process's file mode mask (a POSIX umask; a Windows
// file has no mode bits to make private this way).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "record/journal.h"
#include "record/record_file.h"
#include "support/journal_log.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

// The record, the open test beside it and the test journal are the user's alone, whatever
// the umask.
TEST(TestRecordFileModeTest, FilesAreMadeForTheUserAlone) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    TestRecordFile file(TestRecordPath(dir.path()));
    TestJournal journal(TestJournalPath(dir.path()));
    const mode_t umaskBefore = umask(0);
    ASSERT_TRUE(journal.Append("{\"event\": \"sample\"}"));
    ASSERT_TRUE(file.Open("{\"mode\": \"Tx\"}"));
    const fs::perms open = fs::status(file.openPath()).permissions();
    ASSERT_TRUE(file.Close("{\"end\": \"exit\"}"));
    umask(umaskBefore);
    const fs::perms privateFile = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(open, privateFile);
    EXPECT_EQ(fs::status(file.path()).permissions(), privateFile);
    EXPECT_EQ(fs::status(journal.path()).permissions(), privateFile);
    EXPECT_EQ(test::FileLines(file.path()),
              std::vector<std::string>{"{\"mode\": \"Tx\", \"end\": \"exit\"}"});
}

}  // namespace
}  // namespace ktp
