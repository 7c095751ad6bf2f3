// Several processes on one device root: seeding at once, writing at once, and a writer
// killed in the middle of its work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "platform/device_root/device_root.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "support/hive_values.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

using test::Dword;
using test::SetDwordValue;

// Runs body in a child process; the child's exit status is body's result.
pid_t Spawn(const std::function<int()>& body) {
    const pid_t pid = fork();
    // Spawn returns fork's result unchanged, so a failed fork gives -1, which ExpectCleanExit
    // rejects through its pid > 0 check.
    if (pid == 0) _exit(body());
    return pid;
}

void ExpectCleanExit(pid_t pid) {
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that returns nonzero or dies from a signal fails here; the raw status is printed so
    // the child's return code, which names the step it stopped at, can be read off.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

class RegistryProcesses : public ::testing::Test {
  protected:
    test::TempDir dir_;
    // Declared after dir_, so dir_ is built first and its path is ready when root_ is initialized.
    std::filesystem::path root_ = dir_.path() / "handheld";
};

// Appends the decimal digits of i one char16_t each, so Numbered(u"P", 12) gives u"P12"; the
// digits are ASCII, so widening each char is exact.
std::u16string Numbered(std::u16string_view prefix, int i) {
    std::u16string name(prefix);
    for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
    return name;
}

// Processes that seed the same new root at once all end up on one hive: nobody's hive is
// replaced under a process that already writes to it.
TEST_F(RegistryProcesses, ConcurrentSeedingSharesOneHive) {
    constexpr int kProcesses = 6;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        // i is captured by value; everything captured by reference is read from the child's own
        // copy of the parent's memory made at fork.
        children.push_back(Spawn([&, i] {
            std::string error;
            // A nonzero return names the failing step: 2 preparing the root, 3 opening the hive or
            // creating the key, 4 setting the value.
            if (!PrepareDeviceRoot(root_, &error)) return 2;
            auto reg = SqliteRegistry::Open(root_ / "registry.db", &error);
            HKEY key = 0;
            if (!reg || reg->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Seeders", &key) != 0) return 3;
            return SetDwordValue(*reg, key, Numbered(u"P", i), static_cast<uint32_t>(i)) == 0 ? 0
                                                                                              : 4;
        }));
    }
    // Every child is reaped before the parent opens the hive, so the reads below come after every
    // child's writes.
    for (pid_t pid : children) ExpectCleanExit(pid);
    std::string error;
    auto reg = SqliteRegistry::Open(root_ / "registry.db", &error);
    ASSERT_NE(reg, nullptr) << error;
    // Each child wrote P<i> = i; a value written to a hive that another seeder then replaced would
    // be missing here.
    for (int i = 0; i < kProcesses; ++i) {
        EXPECT_EQ(Dword(*reg, u"Seeders", Numbered(u"P", i)), static_cast<uint32_t>(i)) << i;
    }
    // The seeded contents are checked too: ActiveConfig must still read 1 after all the concurrent
    // seeding, not only the values the children added.
    EXPECT_EQ(Dword(*reg, u"Comm\\NRXQB7TX1\\Parms\\Configs", u"ActiveConfig"), 1u);
}

// Holds all children at the start line until the parent lets them go together.
class StartLine {
  public:
    StartLine() {
        // If pipe fails both ends are -1; Wait's read then fails at once and the children are not
        // held at all.
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~StartLine() {
        // Releasing here too closes the parent's write end even if the test leaves early, so
        // waiting children are not left blocked.
        Release();
        if (fds_[0] >= 0) close(fds_[0]);
    }
    void Wait() {  // in a child
        // read returns 0 only once every copy of the write end is closed: this child's own copy
        // here, the parent's in Release, and each other child's in its own Wait, so a child slow
        // to reach Wait also holds the others back.
        close(fds_[1]);
        char c;
        while (read(fds_[0], &c, 1) > 0) {
        }
    }
    void Release() {  // in the parent
        // Call only after every child is forked; a child forked later inherits no write end and
        // does not wait at all.
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }

  private:
    int fds_[2];
};

// Two processes write the same key at once, each its own values and both one shared counter
// (read, add one, write, in a transaction): nothing is lost.
TEST_F(RegistryProcesses, TwoWritersLoseNothing) {
    std::string error;
    ASSERT_TRUE(PrepareDeviceRoot(root_, &error)) << error;
    // 300 writes per child: Counter must end at 600 and 600 separate A/B values must read back.
    constexpr int kWrites = 300;
    StartLine start;
    std::vector<pid_t> children;
    for (int w = 0; w < 2; ++w) {
        children.push_back(Spawn([&, w] {
            // Both children open the hive only after the release, so their opens and writes start
            // together.
            start.Wait();
            std::string openError;
            auto reg = SqliteRegistry::Open(root_ / "registry.db", &openError);
            if (!reg) return 2;
            for (int i = 0; i < kWrites; ++i) {
                HKEY key = 0;
                if (reg->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\Writers", &key) != 0) return 3;
                // Child 0 writes A0..A299 and child 1 B0..B299, so Counter is the only name both
                // write.
                const std::u16string name = Numbered(w == 0 ? u"A" : u"B", i);
                if (SetDwordValue(*reg, key, name, static_cast<uint32_t>(i)) != 0) return 4;
                // The read and the write of Counter sit in one transaction; if the other child
                // could write Counter between them, one increment would be lost and the total
                // would fall short of 600.
                if (reg->BeginTransaction() != 0) return 5;
                uint8_t bytes[4] = {0, 0, 0, 0};
                DWORD cb = 4;
                const LONG rc = reg->RegQueryValueExW(key, u"Counter", nullptr, bytes, &cb);
                // On the first increment Counter does not exist yet; ERROR_FILE_NOT_FOUND is
                // accepted and bytes stay zero, so LoadLe32 gives 0 and 1 is written.
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return 6;
                if (SetDwordValue(*reg, key, u"Counter", LoadLe32(bytes) + 1) != 0) return 7;
                if (reg->CommitTransaction() != 0) return 8;
                reg->RegCloseKey(key);
            }
            return 0;
        }));
    }
    start.Release();
    for (pid_t pid : children) ExpectCleanExit(pid);

    auto reg = SqliteRegistry::Open(root_ / "registry.db", &error);
    ASSERT_NE(reg, nullptr) << error;
    EXPECT_EQ(Dword(*reg, u"Comm\\Writers", u"Counter"), 2u * kWrites);
    int found = 0;
    for (int i = 0; i < kWrites; ++i) {
        // Each comparison adds 1 when the value reads back as written, so found reaches 600 only
        // if every value of both children survived.
        found += Dword(*reg, u"Comm\\Writers", Numbered(u"A", i)) == static_cast<uint32_t>(i);
        found += Dword(*reg, u"Comm\\Writers", Numbered(u"B", i)) == static_cast<uint32_t>(i);
    }
    EXPECT_EQ(found, 2 * kWrites);
}

// A value whose bytes carry their own counter and checksum, so a torn one shows.
constexpr size_t kRecordSize = 256;

// Layout: bytes 0-3 hold the counter, 4-251 filler derived from it, 252-255 the checksum; counter
// 1 puts 31 + 4 = 35 in byte 4, counter 0 puts 4 there.
std::vector<uint8_t> Record(uint32_t counter) {
    std::vector<uint8_t> r(kRecordSize);
    StoreLe32(r.data(), counter);
    for (size_t i = 4; i < kRecordSize - 4; ++i) r[i] = static_cast<uint8_t>(counter * 31 + i);
    uint32_t sum = 2166136261u;  // FNV-1a over everything before the sum
    for (size_t i = 0; i < kRecordSize - 4; ++i) sum = (sum ^ r[i]) * 16777619u;
    StoreLe32(r.data() + kRecordSize - 4, sum);
    return r;
}

// The counter of a well-formed record, or nothing.
std::optional<uint32_t> RecordCounter(const std::vector<uint8_t>& r) {
    if (r.size() != kRecordSize) return {};
    const uint32_t counter = LoadLe32(r.data());
    // Rebuilds the record from its own counter and compares all 256 bytes, so a mix of two writes,
    // a wrong length or a bad checksum all give nothing.
    if (Record(counter) != r) return {};
    return counter;
}

constexpr int kSlots = 8;

// Sets the slots over and over, and now and then two values in one transaction; reports on
// `ready` once the first round is in. Runs until killed.
int WriteUntilKilled(const std::filesystem::path& hive, uint32_t counter, int ready) {
    std::string error;
    auto reg = SqliteRegistry::Open(hive, &error);
    HKEY key = 0;
    if (!reg || reg->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Torn", &key) != 0) return 2;
    for (;; ++counter) {
        const std::vector<uint8_t> r = Record(counter);
        // counter % 8 picks the slot, so each slot only ever holds counters congruent to its
        // number mod 8.
        const int slot = static_cast<int>(counter % kSlots);
        if (reg->RegSetValueExW(key, Numbered(u"Slot", slot), REG_BINARY, r.data(),
                                static_cast<DWORD>(r.size())) != ERROR_SUCCESS) {
            return 3;
        }
        // Once per round of eight, after Slot7, the same record goes into PairA and PairB in one
        // transaction.
        if (slot == kSlots - 1) {
            if (reg->BeginTransaction() != 0) return 4;
            for (auto name : {u"PairA", u"PairB"}) {
                if (reg->RegSetValueExW(key, name, REG_BINARY, r.data(),
                                        static_cast<DWORD>(r.size())) != 0) {
                    return 5;
                }
            }
            if (reg->CommitTransaction() != 0) return 6;
            // Each test round starts at a multiple of 1,000,000, which is divisible by 8, so the
            // first counter lands in slot 0 and ready is reported only after all eight slots and
            // both pair values hold records from this run; setting ready to -1 keeps it to one
            // report.
            if (ready >= 0) {
                const char c = 1;
                if (write(ready, &c, 1) != 1) return 7;
                close(ready);
                ready = -1;
            }
        }
    }
}

TEST_F(RegistryProcesses, KillNineMidRunNeverLeavesATornValue) {
    std::string error;
    ASSERT_TRUE(PrepareDeviceRoot(root_, &error)) << error;
    const auto hive = root_ / "registry.db";
    // A fixed seed makes the kill delays repeat from run to run.
    std::mt19937 random(20240611);
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        // Round r starts at r * 1,000,000, e.g. round 2 at 2,000,000; the check below requires
        // each slot to hold at least first, which tells this round's writes from earlier rounds'.
        const uint32_t first = static_cast<uint32_t>(round) * 1000000u;
        const pid_t pid = Spawn([&] {
            close(ready[0]);
            return WriteUntilKilled(hive, first, ready[1]);
        });
        ASSERT_GT(pid, 0);
        // The parent drops its own write end so that, if the child dies before reporting, read
        // gets end of file instead of blocking forever.
        close(ready[1]);
        char c = 0;
        const bool started = read(ready[0], &c, 1) == 1;
        close(ready[0]);
        // A random 1 to 40 ms delay lets the kill land at different points of the write loop each
        // round; without a start report the kill goes out at once.
        if (started) usleep(1000 * std::uniform_int_distribution<useconds_t>(1, 40)(random));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Asserted only after waitpid, so the child is reaped even when the round fails.
        ASSERT_TRUE(started) << "the writer failed before its first round, status " << status;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped on its own, status " << status;

        // The hive opens, is sound, and every value is a whole record of some set.
        auto reg = SqliteRegistry::Open(hive, &error);
        ASSERT_NE(reg, nullptr) << error;
        {
            sqlite3* db = nullptr;
            // A separate read-only sqlite connection runs the integrity check, whose first row
            // reads "ok" only for a sound database file.
            ASSERT_EQ(sqlite3_open_v2(hive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            sqlite3_stmt* s = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
            sqlite3_finalize(s);
            sqlite3_close(db);
        }
        HKEY key = 0;
        ASSERT_EQ(reg->RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Torn", &key), ERROR_SUCCESS);
        auto read = [&](std::u16string_view name) {
            // The buffer has 16 bytes to spare and is cut to cb after the query, so a value of the
            // wrong length reaches RecordCounter at its real size and is rejected there.
            std::vector<uint8_t> data(kRecordSize + 16);
            DWORD cb = static_cast<DWORD>(data.size());
            EXPECT_EQ(reg->RegQueryValueExW(key, name, nullptr, data.data(), &cb), ERROR_SUCCESS);
            data.resize(cb);
            return RecordCounter(data);
        };
        for (int slot = 0; slot < kSlots; ++slot) {
            const auto counter = read(Numbered(u"Slot", slot));
            ASSERT_TRUE(counter.has_value()) << "slot " << slot << " is torn";
            // E.g. slot 3 in round 2 may hold 2,000,003 or 2,000,011, never a counter of another
            // residue.
            EXPECT_EQ(*counter % kSlots, static_cast<uint32_t>(slot));
            EXPECT_GE(*counter, first) << "slot " << slot << " lost this round's write";
        }
        const auto a = read(u"PairA");
        ASSERT_TRUE(a.has_value());
        // PairA and PairB always get the same record in one transaction, so unequal counters mean
        // one of the two writes survived without the other.
        EXPECT_EQ(a, read(u"PairB")) << "a transaction was half applied";
        reg->RegCloseKey(key);
    }
}

}  // namespace
}  // namespace ktp
