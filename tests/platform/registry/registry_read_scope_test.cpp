// Registry::ReadScope: one snapshot for a run of reads, writes still committed at once,
// other threads kept out until it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

constexpr std::u16string_view kKey = u"Comm\\NRXQB7TX1\\Parms";
constexpr std::u16string_view kSub = u"SOFTWARE\\Sub";

class RegistryReadScope : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        reg_ = SqliteRegistry::Open(dir_.path() / "registry.db", &error);
        ASSERT_NE(reg_, nullptr) << error;
        // A second connection to the same hive, as another process has.
        other_ = SqliteRegistry::Open(dir_.path() / "registry.db", &error);
        ASSERT_NE(other_, nullptr) << error;
        // Every test starts with A = 1 under kKey, written through reg_.
        ASSERT_EQ(Set(*reg_, u"A", 1), ERROR_SUCCESS);
    }

    // Creates kKey when missing, then stores value as 4 little-endian bytes of type REG_DWORD;
    // returns the first error, or the set's own result.
    static LONG Set(Registry& reg, std::u16string_view name, uint32_t value) {
        HKEY key = 0;
        LONG rc = reg.RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, &key);
        if (rc != ERROR_SUCCESS) return rc;
        uint8_t bytes[4];
        StoreLe32(bytes, value);
        rc = reg.RegSetValueExW(key, name, REG_DWORD, bytes, 4);
        reg.RegCloseKey(key);
        return rc;
    }
    // The value, or a number no test stores when it cannot be read.
    static uint32_t Get(Registry& reg, std::u16string_view name) {
        constexpr uint32_t kUnreadable = 0xDEAD;
        HKEY key = 0;
        if (reg.RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, &key) != ERROR_SUCCESS) return kUnreadable;
        uint8_t bytes[4] = {};
        // With room for only 4 bytes, a longer stored value fails the query and also reads as
        // kUnreadable.
        DWORD type = 0, cb = 4;
        const LONG rc = reg.RegQueryValueExW(key, name, &type, bytes, &cb);
        reg.RegCloseKey(key);
        return rc == ERROR_SUCCESS ? LoadLe32(bytes) : kUnreadable;
    }
    static bool KeyExists(Registry& reg, std::u16string_view path) {
        HKEY key = 0;
        if (reg.RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return false;
        reg.RegCloseKey(key);
        return true;
    }

    test::TempDir dir_;
    std::unique_ptr<Registry> reg_;
    std::unique_ptr<Registry> other_;
};

TEST_F(RegistryReadScope, ReadsOneStateUntilTheOutermostScopeEnds) {
    {
        Registry::ReadScope scope(*reg_);
        EXPECT_EQ(Get(*reg_, u"A"), 1u);
        // other_'s writes succeed while reg_'s scope is open, so the snapshot does not hold the
        // other connection back.
        ASSERT_EQ(Set(*other_, u"A", 2), ERROR_SUCCESS);
        ASSERT_EQ(Set(*other_, u"B", 3), ERROR_SUCCESS);
        HKEY created = 0;
        ASSERT_EQ(other_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", &created),
                  ERROR_SUCCESS);
        other_->RegCloseKey(created);
        // Still 1: reads inside the scope come from the state taken at its start, not from what
        // other_ has since committed.
        EXPECT_EQ(Get(*reg_, u"A"), 1u);
        { Registry::ReadScope inner(*reg_); }
        // Scopes nest: the inner one ending leaves the outer snapshot in place.
        EXPECT_EQ(Get(*reg_, u"A"), 1u) << "an inner scope ended the outer snapshot";
        // B did not exist when the snapshot was taken, so it reads as unreadable.
        EXPECT_EQ(Get(*reg_, u"B"), 0xDEADu);
        EXPECT_FALSE(KeyExists(*reg_, u"SOFTWARE\\New"));
    }
    // Nothing held open: the other connection's writes are seen now.
    EXPECT_EQ(Get(*reg_, u"A"), 2u);
    EXPECT_EQ(Get(*reg_, u"B"), 3u);
    EXPECT_TRUE(KeyExists(*reg_, u"SOFTWARE\\New"));
}

TEST_F(RegistryReadScope, WritesInsideAreCommittedAtOnceAndLaterReadsSeeFresh) {
    Registry::ReadScope scope(*reg_);
    HKEY key = 0;
    ASSERT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, &key), ERROR_SUCCESS);
    EXPECT_EQ(Get(*reg_, u"A"), 1u);
    // Sets and deletes on a key opened inside the snapshot, key creation and deletion, and
    // a whole transaction: each seen by the other connection at once.
    uint8_t bytes[4];
    StoreLe32(bytes, 5);
    // A write by reg_ inside the scope is committed at once, so other_ reads B = 5 right after.
    ASSERT_EQ(reg_->RegSetValueExW(key, u"B", REG_DWORD, bytes, 4), ERROR_SUCCESS);
    EXPECT_EQ(Get(*other_, u"B"), 5u);
    EXPECT_EQ(Get(*reg_, u"A"), 1u);
    ASSERT_EQ(reg_->RegDeleteValueW(key, u"B"), ERROR_SUCCESS);
    EXPECT_EQ(Get(*other_, u"B"), 0xDEADu);
    reg_->RegCloseKey(key);
    EXPECT_EQ(Get(*reg_, u"A"), 1u);
    EXPECT_FALSE(KeyExists(*reg_, u"SOFTWARE\\Gone"));
    ASSERT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Gone", &key), ERROR_SUCCESS);
    reg_->RegCloseKey(key);
    EXPECT_TRUE(KeyExists(*other_, u"SOFTWARE\\Gone"));
    // reg_ sees the key it created itself, even inside the scope.
    EXPECT_TRUE(KeyExists(*reg_, u"SOFTWARE\\Gone"));
    EXPECT_EQ(Get(*reg_, u"A"), 1u);
    ASSERT_EQ(reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Gone"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(*other_, u"SOFTWARE\\Gone"));
    EXPECT_FALSE(KeyExists(*reg_, u"SOFTWARE\\Gone"));
    EXPECT_EQ(Get(*reg_, u"A"), 1u);
    ASSERT_EQ(reg_->BeginTransaction(), ERROR_SUCCESS);
    ASSERT_EQ(Set(*reg_, u"C", 6), ERROR_SUCCESS);
    ASSERT_EQ(reg_->CommitTransaction(), ERROR_SUCCESS);
    EXPECT_EQ(Get(*other_, u"C"), 6u);

    // The snapshot taken after those writes is a fresh one.
    ASSERT_EQ(Set(*other_, u"A", 4), ERROR_SUCCESS);
    // This write by reg_ is what lets the next read see other_'s A = 4; in the first test, writes
    // by other_ alone stayed unseen inside a scope.
    ASSERT_EQ(Set(*reg_, u"D", 7), ERROR_SUCCESS);
    EXPECT_EQ(Get(*reg_, u"A"), 4u);
}

TEST_F(RegistryReadScope, JoinsAnOpenTransactionWithoutEndingIt) {
    // The transaction opens before the scope, so the scope has to join it rather than take a
    // snapshot of its own.
    ASSERT_EQ(reg_->BeginTransaction(), ERROR_SUCCESS);
    ASSERT_EQ(Set(*reg_, u"A", 7), ERROR_SUCCESS);
    {
        Registry::ReadScope scope(*reg_);
        // The uncommitted 7 is seen, since the scope's reads run inside the open transaction.
        EXPECT_EQ(Get(*reg_, u"A"), 7u);
    }
    EXPECT_EQ(Get(*other_, u"A"), 1u) << "the scope committed the transaction";
    // Rollback drops the 7, so both connections are back at 1.
    reg_->RollbackTransaction();
    EXPECT_EQ(Get(*reg_, u"A"), 1u);
    EXPECT_EQ(Get(*other_, u"A"), 1u);
}

// Queries answered from a snapshot answer exactly as the hive does outside one.
TEST_F(RegistryReadScope, QueriesAnswerAsOutsideAScope) {
    HKEY key = 0, empty = 0, stale = 0;
    ASSERT_EQ(reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, &key), ERROR_SUCCESS);
    // Three UTF-16LE characters plus a two-byte terminator, 8 bytes in all.
    const uint8_t text[] = {'N', 0, 'R', 0, 'X', 0, 0, 0};
    ASSERT_EQ(reg_->RegSetValueExW(key, u"Driver", REG_SZ, text, sizeof text), ERROR_SUCCESS);
    ASSERT_EQ(reg_->RegSetValueExW(key, u"Nothing", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    ASSERT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Empty", &empty), ERROR_SUCCESS);
    ASSERT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stale", &stale), ERROR_SUCCESS);
    ASSERT_EQ(Set(*reg_, u"A", 0x01020304), ERROR_SUCCESS);
    // other_ deletes Stale while reg_ still holds its handle, so stale refers to a deleted key.
    ASSERT_EQ(other_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stale"), ERROR_SUCCESS);

    struct Case {
        const char* what;
        HKEY key;
        std::u16string name;
        bool withType;
        bool withData;
        // room is passed in as cb; withType and withData choose whether a type or a data pointer
        // is passed at all.
        DWORD room;
    };
    const Case cases[] = {
        {"dword, exact room", key, u"A", true, true, 4},
        {"dword, other case", key, u"a", true, true, 4},
        {"dword, too little room", key, u"A", true, true, 3},
        {"dword, size only", key, u"A", true, false, 0},
        {"dword, no type asked", key, u"A", false, true, 64},
        {"string", key, u"Driver", true, true, 64},
        {"zero length", key, u"Nothing", true, true, 64},
        {"missing value", key, u"Missing", true, true, 64},
        {"key without values", empty, u"A", true, true, 64},
        {"deleted key", stale, u"A", true, true, 64},
        {"unknown handle", 0x7777, u"A", true, true, 64},
    };
    struct Answer {
        LONG rc;
        DWORD type;
        DWORD cb;
        std::vector<uint8_t> bytes;
    };
    auto ask = [&](const Case& c) {
        // type starts at 0xFFFF and the buffer at 64 bytes of 0xEE, so anything the call leaves
        // unwritten shows alike in both answers and the comparison also covers what is left alone.
        Answer a{0, 0xFFFF, c.room, std::vector<uint8_t>(64, 0xEE)};
        a.rc = reg_->RegQueryValueExW(c.key, c.name, c.withType ? &a.type : nullptr,
                                      c.withData ? a.bytes.data() : nullptr, &a.cb);
        return a;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer outside = ask(c);
        // The scope ends with this iteration, so the next case's outside query runs with no scope
        // open.
        Registry::ReadScope scope(*reg_);
        EXPECT_EQ(Get(*reg_, u"A"), 0x01020304u);  // the key's values are in the snapshot
        const Answer inside = ask(c);
        EXPECT_EQ(inside.rc, outside.rc);
        EXPECT_EQ(inside.type, outside.type);
        EXPECT_EQ(inside.cb, outside.cb);
        EXPECT_TRUE(inside.bytes == outside.bytes);
    }
    // Matching answers could be wrong alike in both places, so four cases are pinned: exact room
    // succeeds, room 3 for a 4-byte value gives ERROR_MORE_DATA, the empty key has no A, and the
    // deleted key reports ERROR_KEY_DELETED.
    EXPECT_EQ(ask(cases[0]).rc, ERROR_SUCCESS);
    EXPECT_EQ(ask(cases[2]).rc, ERROR_MORE_DATA);
    EXPECT_EQ(ask(cases[8]).rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ask(cases[9]).rc, ERROR_KEY_DELETED);
    for (HKEY k : {key, empty, stale}) reg_->RegCloseKey(k);
}

// What one snapshot read serves the next only while nothing has changed: every kind of
// change between two scopes, by another connection or by this one, is seen by the second.
TEST_F(RegistryReadScope, LaterScopesSeeEveryChangeMadeBetween) {
    struct Case {
        const char* what;
        std::function<void()> change;
        uint32_t a;      // A then reads
        bool subExists;  // and SOFTWARE\Sub is there
    };
    // byOther(v) builds a change in which other_ sets A to v.
    auto byOther = [this](uint32_t value) { return [this, value] { Set(*other_, u"A", value); }; };
    const Case cases[] = {
        {"nothing", [] {}, 1, true},
        {"other sets", byOther(2), 2, true},
        {"other deletes the value",
         [this] {
             HKEY key = 0;
             other_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, &key);
             other_->RegDeleteValueW(key, u"A");
             other_->RegCloseKey(key);
         },
         0xDEAD, true},
        {"other deletes the key", [this] { other_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSub); }, 1,
         false},
        {"this one sets", [this] { Set(*reg_, u"A", 3); }, 3, true},
        {"this one deletes the key", [this] { reg_->RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSub); }, 1,
         false},
        {"this one sets in a transaction",
         [this] {
             reg_->BeginTransaction();
             Set(*reg_, u"A", 4);
             reg_->CommitTransaction();
         },
         4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from A = 1 with Sub present, so the previous case's change does
        // not carry over.
        ASSERT_EQ(Set(*reg_, u"A", 1), ERROR_SUCCESS);
        HKEY sub = 0;
        ASSERT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSub, &sub), ERROR_SUCCESS);
        reg_->RegCloseKey(sub);
        {
            Registry::ReadScope first(*reg_);
            ASSERT_EQ(Get(*reg_, u"A"), 1u);
            ASSERT_EQ(Get(*reg_, u"A"), 1u);  // the key's second query takes its values whole
            ASSERT_TRUE(KeyExists(*reg_, kSub));
        }
        // The change runs between the two scopes, while no scope is open.
        c.change();
        Registry::ReadScope second(*reg_);
        // A second scope reusing what the first one read would still give 1 and show Sub present,
        // failing the cases that change either.
        EXPECT_EQ(Get(*reg_, u"A"), c.a);
        EXPECT_EQ(KeyExists(*reg_, kSub), c.subExists);
    }
}

TEST_F(RegistryReadScope, OtherThreadsOnTheSameObjectWaitForItsEnd) {
    std::atomic<bool> done{false};
    // Starts as an error, so the check after join fails if the thread never stored its result.
    LONG written = ERROR_GEN_FAILURE;
    std::thread writer;
    {
        Registry::ReadScope scope(*reg_);
        EXPECT_EQ(Get(*reg_, u"A"), 1u);
        writer = std::thread([&] {
            written = Set(*reg_, u"A", 9);
            // done is atomic because the main thread reads it while the writer may be setting it.
            done = true;
        });
        // 50 ms gives the writer time to finish if nothing held it; the scope is still open, so
        // done must still be false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done) << "another thread's write ran inside the snapshot";
        EXPECT_EQ(Get(*reg_, u"A"), 1u);
    }
    // Leaving the scope lets the writer through; join waits for it before written is read, so
    // written needs no atomic.
    writer.join();
    EXPECT_EQ(written, ERROR_SUCCESS);
    EXPECT_EQ(Get(*reg_, u"A"), 9u);
    // Both connections see 9, so the held write was committed once it ran.
    EXPECT_EQ(Get(*other_, u"A"), 9u);
}

}  // namespace
}  // namespace ktp
