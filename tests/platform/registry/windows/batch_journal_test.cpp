// The registry's batch journal on the real registry: what a batch cut short by a dead process
// leaves is undone (newest first) by the next open, a committed one is kept and its journal
// dropped, and a batch still open elsewhere is left alone.
#include "platform/registry/windows/batch_journal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/registry/windows/win32_registry.h"
#include "support/hive_values.h"
#include "tools/windows/windows_program.h"

#include "platform/windows_api.h"

namespace {
// Taken outside namespace ktp, where HKEY names the interface's handle number.
const ::HKEY kCurrentUser = HKEY_CURRENT_USER;
}  // namespace

namespace ktp {
namespace {

using test::Dword;
using test::KeyExists;
using test::SetDword;
using test::SetString;
using test::Text;

// A private place below HKEY_CURRENT_USER: its Machine key is the registry, and its Journal
// key the batch journal, which the tests read and doctor with the real calls.
class BatchJournalTest : public ::testing::Test {
  protected:
    BatchJournalTest() {
        static std::atomic<int> serial = 0;
        place_ = L"Software\\KTP\\Tests\\journal-" + std::to_wstring(::GetCurrentProcessId()) +
                 L"-" + std::to_wstring(++serial);
    }
    ~BatchJournalTest() override { ::RegDeleteTreeW(kCurrentUser, place_.c_str()); }

    std::unique_ptr<Win32Registry> Open(std::string* error = nullptr) {
        std::string ignored;
        const std::u16string machine(place_.begin(), place_.end());
        return Win32Registry::Open(machine + u"\\Machine", error != nullptr ? error : &ignored);
    }
    std::unique_ptr<Win32Registry> MustOpen() {
        std::string error;
        auto reg = Open(&error);
        EXPECT_NE(reg, nullptr) << error;
        return reg;
    }

    bool JournalExists() {
        ::HKEY key = nullptr;
        if (::RegOpenKeyExW(kCurrentUser, (place_ + L"\\Journal").c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return false;
        }
        ::RegCloseKey(key);
        return true;
    }
    void SetJournalValue(const wchar_t* name, ::DWORD type, const std::vector<uint8_t>& data) {
        ::HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(kCurrentUser, (place_ + L"\\Journal").c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(
            ::RegSetValueExW(key, name, 0, type, data.data(), static_cast<::DWORD>(data.size())),
            ERROR_SUCCESS);
        ::RegCloseKey(key);
    }
    // What the journal holds when its process has died: an owner that is no longer there.
    void OwnerDies() { SetJournalValue(L"Owner", REG_BINARY, std::vector<uint8_t>(12, 0)); }

    // The registry before every batch below.
    void SetUpBefore(Registry& reg) {
        SetDword(reg, u"Comm\\Kept", u"Word", 1);
        SetString(reg, u"Comm\\Kept", u"Text", "before");
        SetDword(reg, u"Comm\\Tree\\Inner\\Deep", u"Leaf", 7);
        SetDword(reg, u"Comm\\Tree", u"Top", 8);
    }
    // One batch of every kind of change: a value replaced twice (only newest-first undoing
    // gives back the first), a value deleted, one added where there was none, a key tree
    // deleted and a key of its name made again, and a chain of new keys.
    void ChangeInBatch(Registry& reg) {
        ASSERT_EQ(reg.BeginTransaction(), ERROR_SUCCESS);
        SetDword(reg, u"Comm\\Kept", u"Word", 2);
        SetDword(reg, u"Comm\\Kept", u"Word", 3);
        HKEY kept = 0;
        ASSERT_EQ(reg.RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\Kept", &kept), ERROR_SUCCESS);
        ASSERT_EQ(reg.RegDeleteValueW(kept, u"Text"), ERROR_SUCCESS);
        reg.RegCloseKey(kept);
        SetDword(reg, u"Comm\\Kept", u"Added", 5);
        ASSERT_EQ(reg.RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Comm\\Tree"), ERROR_SUCCESS);
        SetDword(reg, u"Comm\\Tree\\Inner", u"New", 9);
        SetDword(reg, u"Comm\\Fresh\\A\\B", u"X", 1);
    }
    void ExpectBefore(Registry& reg) {
        EXPECT_EQ(Dword(reg, u"Comm\\Kept", u"Word"), 1u);
        EXPECT_EQ(Text(reg, u"Comm\\Kept", u"Text"), u"before");
        EXPECT_EQ(Dword(reg, u"Comm\\Kept", u"Added"), std::nullopt);
        EXPECT_EQ(Dword(reg, u"Comm\\Tree\\Inner\\Deep", u"Leaf"), 7u);
        EXPECT_EQ(Dword(reg, u"Comm\\Tree", u"Top"), 8u);
        EXPECT_EQ(Dword(reg, u"Comm\\Tree\\Inner", u"New"), std::nullopt);
        EXPECT_FALSE(KeyExists(reg, u"Comm\\Fresh"));
    }
    void ExpectAfter(Registry& reg) {
        EXPECT_EQ(Dword(reg, u"Comm\\Kept", u"Word"), 3u);
        EXPECT_EQ(Text(reg, u"Comm\\Kept", u"Text"), std::nullopt);
        EXPECT_EQ(Dword(reg, u"Comm\\Kept", u"Added"), 5u);
        EXPECT_FALSE(KeyExists(reg, u"Comm\\Tree\\Inner\\Deep"));
        EXPECT_EQ(Dword(reg, u"Comm\\Tree\\Inner", u"New"), 9u);
        EXPECT_EQ(Dword(reg, u"Comm\\Fresh\\A\\B", u"X"), 1u);
    }

    std::wstring place_;
};

TEST_F(BatchJournalTest, ABatchWhoseProcessDiedIsUndoneNewestFirstByTheNextOpen) {
    auto writer = MustOpen();
    SetUpBefore(*writer);
    ChangeInBatch(*writer);
    ExpectAfter(*writer);
    ASSERT_TRUE(JournalExists());
    OwnerDies();  // the writer's process is gone, its batch neither committed nor undone

    auto next = MustOpen();
    ExpectBefore(*next);
    EXPECT_FALSE(JournalExists());
}

TEST_F(BatchJournalTest, ACommittedJournalIsDroppedAndTheBatchKept) {
    auto writer = MustOpen();
    SetUpBefore(*writer);
    ChangeInBatch(*writer);
    // Killed after the commit was marked, before the journal went.
    SetJournalValue(L"Committed", REG_DWORD, {1, 0, 0, 0});
    OwnerDies();

    auto next = MustOpen();
    ExpectAfter(*next);
    EXPECT_FALSE(JournalExists());
}

TEST_F(BatchJournalTest, ARollbackOrCommitLeavesNoJournal) {
    auto reg = MustOpen();
    SetUpBefore(*reg);
    ChangeInBatch(*reg);
    reg->RollbackTransaction();
    ExpectBefore(*reg);
    EXPECT_FALSE(JournalExists());

    ChangeInBatch(*reg);
    ASSERT_EQ(reg->CommitTransaction(), ERROR_SUCCESS);
    EXPECT_FALSE(JournalExists());
    ExpectAfter(*MustOpen());
}

TEST_F(BatchJournalTest, AnOpenLeavesABatchOfItsOwnProcessAlone) {
    auto writer = MustOpen();
    SetUpBefore(*writer);
    ChangeInBatch(*writer);

    auto other = MustOpen();
    ExpectAfter(*other);
    EXPECT_EQ(other->BeginTransaction(), ERROR_BUSY);  // one journal, one batch at a time
    ASSERT_EQ(writer->CommitTransaction(), ERROR_SUCCESS);
    ExpectAfter(*other);
    EXPECT_FALSE(JournalExists());
}

// The batch mutex belongs to a thread, so a batch on another thread stands for one in
// another process: an open leaves it alone, and a second batch waits for it, saying so once.
TEST_F(BatchJournalTest, ABatchOpenElsewhereIsLeftAloneAndWaitedFor) {
    auto writer = MustOpen();
    SetUpBefore(*writer);
    std::mutex lock;
    std::condition_variable changed;
    bool written = false, waiting = false;
    std::thread elsewhere([&] {
        ChangeInBatch(*writer);
        std::unique_lock held(lock);
        written = true;
        changed.notify_all();
        changed.wait(held, [&] { return waiting; });
        EXPECT_EQ(writer->CommitTransaction(), ERROR_SUCCESS);
    });
    {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return written; });
    }

    auto next = MustOpen();
    ExpectAfter(*next);
    int notices = 0;
    next->SetBusyNotice([&] {
        ++notices;
        std::lock_guard held(lock);
        waiting = true;
        changed.notify_all();
    });
    EXPECT_EQ(next->BeginTransaction(), ERROR_SUCCESS);
    elsewhere.join();
    EXPECT_EQ(notices, 1);
    SetDword(*next, u"Comm\\Kept", u"Word", 4);
    ASSERT_EQ(next->CommitTransaction(), ERROR_SUCCESS);
    EXPECT_EQ(Dword(*MustOpen(), u"Comm\\Kept", u"Word"), 4u);
}

// The registry is the user's in every session of the user at once: a program of another
// session that opens it while this one's batch is being written leaves the batch alone, as
// one of this session does.
TEST_F(BatchJournalTest, AnOpenInAnotherSessionLeavesABatchBeingWrittenAlone) {
    auto writer = MustOpen();
    SetUpBefore(*writer);
    ChangeInBatch(*writer);
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() /
        ("other-session-" + std::to_string(::GetCurrentProcessId()) + ".txt");
    {
        const std::wstring machine = place_ + L"\\Machine";
        test::Program other(KTP_OTHER_SESSION_OPEN, {std::string(machine.begin(), machine.end())},
                            output);
        EXPECT_EQ(other.Wait(std::chrono::seconds(60)), 0) << test::ReadFile(output);
    }
    std::filesystem::remove(output);
    EXPECT_TRUE(JournalExists());
    ExpectAfter(*writer);
    ASSERT_EQ(writer->CommitTransaction(), ERROR_SUCCESS);
    ExpectAfter(*MustOpen());
}

// A journal that cannot be read back is not guessed at: the open fails and says which key
// to delete to keep the registry as it is.
TEST_F(BatchJournalTest, ADamagedJournalStopsTheOpenAndNamesIt) {
    MustOpen();
    OwnerDies();
    SetJournalValue(L"00000001", REG_BINARY, {9, 0, 0, 0, 0});
    std::string error;
    EXPECT_EQ(Open(&error), nullptr);
    EXPECT_NE(error.find("\\Journal"), std::string::npos) << error;
    EXPECT_NE(error.find("delete that key"), std::string::npos) << error;

    ASSERT_EQ(::RegDeleteTreeW(kCurrentUser, (place_ + L"\\Journal").c_str()), ERROR_SUCCESS);
    EXPECT_NE(MustOpen(), nullptr);
}

}  // namespace
}  // namespace ktp
