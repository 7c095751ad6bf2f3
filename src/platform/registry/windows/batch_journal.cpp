/*
 * Keeps an undo journal so that a batch of changes to the native registry takes effect whole or
 * not at all, even across processes and interrupted runs. Open opens the root key under
 * HKEY_CURRENT_USER and a named machine-wide mutex. Begin takes the mutex and ends any journal an
 * unfinished batch left behind. While the batch is open, the Save calls record how to undo each
 * change, before it is made, as numbered binary values under the root's Journal key. Commit marks
 * the journal Committed and then deletes it, while Rollback, a later Begin or Recover replays the
 * entries newest first against the machine key. Unlock resets the journal handle, open_ and the
 * mutex together.
 */
#include "platform/registry/windows/batch_journal.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "platform/registry/windows/native_registry.h"
#include "platform/system_error_text.h"

// <windows.h> after every header of ours.
#include "platform/windows/user_security.h"

// After <windows.h>.
#include <aclapi.h>

namespace {
// Taken outside namespace ktp, where HKEY names the interface's handle number.
const ::HKEY kCurrentUser = HKEY_CURRENT_USER;
}  // namespace

namespace ktp {

using native::JoinPath;
using native::Wide;

namespace {

// Journal layout: Owner holds the identity of the process that started the batch, Committed exists
// only once the batch is kept, and every other value is one undo entry named by its eight-digit
// number.
constexpr wchar_t kJournalKey[] = L"Journal";
constexpr wchar_t kOwnerValue[] = L"Owner";
constexpr wchar_t kCommittedValue[] = L"Committed";
constexpr size_t kEntryNameDigits = 8;
// Begin waits this long before it calls the busy notice, then waits up to the rest of
// kLongestWaitMs, so the wait is at most ten seconds in all.
constexpr ::DWORD kFirstWaitMs = 250;
constexpr ::DWORD kLongestWaitMs = 10000;

::HKEY Native(void* key) {
    // Turns the untyped handle the class stores back into the Win32 key handle.
    return static_cast<::HKEY>(key);
}

// An abandoned mutex is still taken by this wait, because its holder ended without releasing it,
// and its unfinished journal is then found as a leftover.
bool Took(::DWORD wait) {
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

// Zero-padded decimal, filled from the last digit: 42 gives "00000042", so the names also sort by
// number.
std::wstring EntryName(uint32_t number) {
    std::wstring name(kEntryNameDigits, L'0');
    for (size_t i = kEntryNameDigits; i-- > 0 && number != 0; number /= 10) {
        name[i] = static_cast<wchar_t>(L'0' + number % 10);
    }
    return name;
}

// Accepts exactly eight decimal digits, so Owner, Committed and any other name are refused;
// "00000042" gives 42.
bool ParseEntryName(std::u16string_view name, uint32_t* number) {
    if (name.size() != kEntryNameDigits) return false;
    *number = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9') return false;
        *number = *number * 10 + static_cast<uint32_t>(c - u'0');
    }
    return true;
}

// This process, as no other process before or after it: its id with its start time (ids are
// reused, quickly so under Wine).
std::vector<uint8_t> ProcessIdentity() {
    ::FILETIME created{}, exited{}, kernel{}, user{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    // Twelve bytes: the process id, then the low and high halves of the creation time, each
    // little-endian, compared byte for byte by Inspect.
    std::vector<uint8_t> identity(12);
    StoreLe32(identity.data(), ::GetCurrentProcessId());
    StoreLe32(identity.data() + 4, created.dwLowDateTime);
    StoreLe32(identity.data() + 8, created.dwHighDateTime);
    return identity;
}

// The value's type and bytes, or the query's error.
LONG ReadValue(::HKEY key, const std::wstring& name, ::DWORD* type, std::vector<uint8_t>* data) {
    ::DWORD size = 0;
    // First call with no buffer learns the size, and the second call reads into a buffer of that
    // size; if the second call fails, the data comes back empty.
    LONG rc = ::RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    data->resize(size);
    rc = ::RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &size);
    data->resize(rc == ERROR_SUCCESS ? size : 0);
    return rc;
}

// Reads the key's values and then its sub-keys, depth first, into tree; the first error stops the
// walk and is returned, leaving tree partly filled.
LONG ReadTree(::HKEY key, SavedTree* tree) {
    LONG rc = ERROR_SUCCESS;
    SavedValue value;
    for (::DWORD i = 0;
         (rc = native::EnumValue(key, i, &value.name, &value.type, &value.data)) == ERROR_SUCCESS;
         ++i) {
        tree->values.push_back(value);
    }
    if (rc != ERROR_NO_MORE_ITEMS) return rc;
    // All sub-key names are gathered before any is opened, so the recursion runs on a finished
    // list rather than inside the enumeration.
    std::vector<std::u16string> names;
    std::u16string name;
    for (::DWORD i = 0; (rc = native::EnumKey(key, i, &name)) == ERROR_SUCCESS; ++i) {
        names.push_back(name);
    }
    if (rc != ERROR_NO_MORE_ITEMS) return rc;
    for (const std::u16string& subName : names) {
        ::HKEY sub = nullptr;
        rc = ::RegOpenKeyExW(key, Wide(subName).c_str(), 0, KEY_READ, &sub);
        if (rc != ERROR_SUCCESS) return rc;
        SavedTree subTree{subName, {}, {}};
        rc = ReadTree(sub, &subTree);
        ::RegCloseKey(sub);
        if (rc != ERROR_SUCCESS) return rc;
        tree->subKeys.push_back(std::move(subTree));
    }
    return ERROR_SUCCESS;
}

// RegCreateKeyExW also creates every missing key along the path and opens the key if it already
// exists.
LONG CreateKey(::HKEY parent, std::u16string_view path, ::HKEY* key) {
    return ::RegCreateKeyExW(parent, Wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, key, nullptr);
}

// The batch mutex must be seen by every program that opens this registry: HKEY_CURRENT_USER
// and the root are the user's in all of the user's sessions at once, so a "Local\" mutex (one
// per session) would let a reader in a second session roll back a batch still being
// written. A lock file in the root would not do either: the root's path may lead to another
// folder in another session (drive letters are per logon), while the key is the same. So
// the mutex is in the machine-wide namespace, named for the user and the journal's key
// (two users' keys of one path are two registries), and made the user's alone. One that
// another user made first under its name is refused by name: its maker could hold it and
// stop every batch.
std::wstring BatchMutexName(std::u16string_view rootKeyPath, const UserSid& user) {
    // One name for every spelling of the journal's path; a mutex name holds no '\'.
    uint64_t hash = FoldedHash(JoinPath(rootKeyPath, u"Journal"));
    // Sixteen lowercase hex digits, zero-padded: a hash of 0x2A gives "000000000000002a".
    std::wstring digits = L"0000000000000000";
    for (size_t i = digits.size(); hash != 0; hash >>= 4) {
        digits[--i] = L"0123456789abcdef"[hash & 0xF];
    }
    const std::string sid = SidText(user);
    // Every part of the name is ASCII, which OpenBatchMutex relies on when it narrows the name for
    // messages.
    return L"Global\\ktp-journal-" + std::wstring(sid.begin(), sid.end()) + L"-" + digits;
}

std::string TakenBy(const std::string& mutex, const std::string& maker) {
    return "the registry's batch mutex " + mutex + " was made by " + maker +
           ", who could hold it and stop every change of this registry; sign that user out, "
           "or restart Windows";
}

// Null with *error when the mutex cannot be had or is another user's.
::HANDLE OpenBatchMutex(std::u16string_view rootKeyPath, std::string* error) {
    // The mutex is made with a descriptor that grants access to this user only, so another user's
    // process cannot open it.
    UserSid me;
    if (!CurrentUser(&me, error)) return nullptr;
    auto security = UserOnlySecurity::Make(MUTEX_ALL_ACCESS, false, error);
    if (!security) return nullptr;
    const std::wstring name = BatchMutexName(rootKeyPath, me);
    const std::string shown(name.begin(), name.end());  // ASCII
    const ::HANDLE mutex = ::CreateMutexW(security->attributes(), FALSE, name.c_str());
    // Access denied here means a mutex of this name exists whose descriptor shuts this user out,
    // so another user made it.
    if (mutex == nullptr) {
        const ::DWORD code = ::GetLastError();
        *error = code == ERROR_ACCESS_DENIED ? TakenBy(shown, "another user")
                                             : "cannot create the registry's batch mutex " + shown +
                                                   ": " + SystemErrorText(static_cast<LONG>(code));
        return nullptr;
    }
    // A new mutex is this user's own; an existing one is accepted only if its owner SID is this
    // user's.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return mutex;
    ::PSID owner = nullptr;
    ::PSECURITY_DESCRIPTOR descriptor = nullptr;
    const ::DWORD rc = ::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                                         &owner, nullptr, nullptr, nullptr, &descriptor);
    // If the owner cannot be read, the mutex is refused just as if another user owned it.
    const bool mine = rc == ERROR_SUCCESS && SameSid(me, owner);
    if (!mine) {
        *error = TakenBy(shown, rc == ERROR_SUCCESS && owner != nullptr
                                    ? "another user (" + SidText(SidBytes(owner)) + ")"
                                    : std::string("a user that cannot be told"));
        ::CloseHandle(mutex);
    }
    ::LocalFree(descriptor);
    return mine ? mutex : nullptr;
}

}  // namespace

// Fails with *error set and nothing held: the root key is closed again when the mutex cannot be
// had.
std::unique_ptr<BatchJournal> BatchJournal::Open(std::u16string_view rootKeyPath, NativeKey machine,
                                                 WriteCounter& writes, std::string* error) {
    ::HKEY root = nullptr;
    const LONG rc =
        ::RegOpenKeyExW(kCurrentUser, Wide(rootKeyPath).c_str(), 0, KEY_ALL_ACCESS, &root);
    if (rc != ERROR_SUCCESS) {
        *error = "cannot open registry key HKEY_CURRENT_USER\\" + ToUtf8(rootKeyPath) + ": " +
                 SystemErrorText(rc);
        return nullptr;
    }
    const ::HANDLE mutex = OpenBatchMutex(rootKeyPath, error);
    if (mutex == nullptr) {
        ::RegCloseKey(root);
        return nullptr;
    }
    return std::unique_ptr<BatchJournal>(new BatchJournal(root, machine, mutex, writes));
}

BatchJournal::~BatchJournal() {
    // Ends an open batch without rolling it back, so its journal stays in the registry.
    if (open_) Unlock();
    ::CloseHandle(static_cast<::HANDLE>(mutex_));
    ::RegCloseKey(Native(root_));
}

LONG BatchJournal::Recover() {
    // Zero wait: if the mutex is held elsewhere, that holder's journal is live and must not be
    // touched.
    if (!Took(::WaitForSingleObject(static_cast<::HANDLE>(mutex_), 0))) {
        return ERROR_SUCCESS;  // another process's batch is open
    }
    // A journal owned by this same process is left alone here; only a leftover is ended.
    const LONG rc = Inspect() == Found::kLeftOver ? EndLeftOver() : ERROR_SUCCESS;
    ::ReleaseMutex(static_cast<::HANDLE>(mutex_));
    return rc;
}

LONG BatchJournal::Begin(const std::function<void()>& notice) {
    // A second Begin on the same object is refused, so batches do not nest.
    if (open_) return ERROR_BUSY;
    const ::HANDLE mutex = static_cast<::HANDLE>(mutex_);
    ::DWORD wait = ::WaitForSingleObject(mutex, kFirstWaitMs);
    if (wait == WAIT_TIMEOUT) {
        // The notice is called once, only when the first short wait runs out.
        if (notice) notice();
        wait = ::WaitForSingleObject(mutex, kLongestWaitMs - kFirstWaitMs);
    }
    if (!Took(wait)) return ERROR_BUSY;
    LONG rc = ERROR_SUCCESS;
    // With the mutex held, any journal present belongs to no running batch unless its Owner is
    // this process.
    switch (Inspect()) {
        case Found::kOwn:  // another registry object of this process is in a batch
            rc = ERROR_BUSY;
            break;
        case Found::kLeftOver:
            rc = EndLeftOver();
            break;
        case Found::kNone:
            break;
    }
    if (rc != ERROR_SUCCESS) {
        ::ReleaseMutex(mutex);
        return rc;
    }
    open_ = true;
    // Entries are numbered from 1 for each batch, and the journal itself is created only when the
    // first entry is appended.
    entries_ = 0;
    return ERROR_SUCCESS;
}

// No Journal key gives kNone. An uncommitted journal whose Owner matches this process gives kOwn,
// and anything else, committed ones included, gives kLeftOver.
BatchJournal::Found BatchJournal::Inspect() const {
    ::HKEY journal = nullptr;
    if (::RegOpenKeyExW(Native(root_), kJournalKey, 0, KEY_READ, &journal) != ERROR_SUCCESS) {
        return Found::kNone;
    }
    ::DWORD type = 0;
    std::vector<uint8_t> owner;
    const bool committed = ::RegQueryValueExW(journal, kCommittedValue, nullptr, nullptr, nullptr,
                                              nullptr) == ERROR_SUCCESS;
    const bool own = !committed &&
                     ReadValue(journal, kOwnerValue, &type, &owner) == ERROR_SUCCESS &&
                     owner == ProcessIdentity();
    ::RegCloseKey(journal);
    return own ? Found::kOwn : Found::kLeftOver;
}

LONG BatchJournal::EndLeftOver() {
    ::HKEY journal = nullptr;
    // journal_ is set so that RollBackJournal and DropJournal can work on it; it is closed here if
    // they leave it open.
    LONG rc = ::RegOpenKeyExW(Native(root_), kJournalKey, 0, KEY_ALL_ACCESS, &journal);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    journal_ = journal;
    const bool committed = ::RegQueryValueExW(journal, kCommittedValue, nullptr, nullptr, nullptr,
                                              nullptr) == ERROR_SUCCESS;
    // A committed journal means the batch is kept, so only the journal is deleted; an uncommitted
    // one is undone.
    rc = committed ? DropJournal() : RollBackJournal();
    if (journal_ != nullptr) {
        ::RegCloseKey(Native(journal_));
        journal_ = nullptr;
    }
    return rc;
}

LONG BatchJournal::Append(const UndoEntry& entry) {
    // Outside a batch nothing is recorded and the change goes ahead with nothing to undo.
    if (!open_) return ERROR_SUCCESS;
    LONG rc = ERROR_SUCCESS;
    // The first entry of a batch creates the Journal key and its Owner value, so a batch that
    // changed nothing writes no journal.
    if (journal_ == nullptr) {
        ::HKEY journal = nullptr;
        writes_.BeforeWrite();
        rc = CreateKey(Native(root_), u"Journal", &journal);
        if (rc != ERROR_SUCCESS) return rc;
        journal_ = journal;
        const std::vector<uint8_t> owner = ProcessIdentity();
        writes_.BeforeWrite();
        rc = ::RegSetValueExW(journal, kOwnerValue, 0, REG_BINARY, owner.data(),
                              static_cast<::DWORD>(owner.size()));
        if (rc != ERROR_SUCCESS) return rc;
    }
    const std::vector<uint8_t> bytes = EncodeUndoEntry(entry);
    writes_.BeforeWrite();
    rc = ::RegSetValueExW(Native(journal_), EntryName(entries_ + 1).c_str(), 0, REG_BINARY,
                          bytes.data(), static_cast<::DWORD>(bytes.size()));
    // The count rises only on success, so the number of a failed entry is used by the next one.
    if (rc == ERROR_SUCCESS) ++entries_;
    return rc;
}

// Call before changing the value: a missing value is undone by removing it, and an existing one by
// writing back its old type and bytes.
LONG BatchJournal::SaveValue(NativeKey key, const std::u16string& keyPath,
                             std::u16string_view name) {
    UndoEntry entry;
    entry.keyPath = keyPath;
    entry.value.name = std::u16string(name);
    ::DWORD type = 0;
    const LONG rc = ReadValue(Native(key), Wide(name), &type, &entry.value.data);
    entry.value.type = type;
    if (rc == ERROR_FILE_NOT_FOUND) {
        entry.kind = UndoEntry::Kind::kRemoveValue;
    } else if (rc == ERROR_SUCCESS) {
        entry.kind = UndoEntry::Kind::kRestoreValue;
    } else {
        return ERROR_SUCCESS;  // the change itself will fail the same way
    }
    return Append(entry);
}

LONG BatchJournal::SaveMissingKey(NativeKey parent, const std::u16string& parentPath,
                                  std::u16string_view subKey) {
    // Probes each prefix in turn, so for "A\B\C" with only A present it opens A, fails on A\B, and
    // records one removal of parentPath\A\B, which also removes the C created under it.
    const std::u16string full = JoinPath(u"", subKey);
    size_t pos = 0;
    while (pos < full.size()) {
        size_t end = full.find(u'\\', pos);
        if (end == full.npos) end = full.size();
        const std::u16string sofar = full.substr(0, end);
        ::HKEY probe = nullptr;
        const LONG rc = ::RegOpenKeyExW(Native(parent), Wide(sofar).c_str(), 0, KEY_READ, &probe);
        if (rc == ERROR_FILE_NOT_FOUND) {
            UndoEntry entry;
            entry.kind = UndoEntry::Kind::kRemoveKey;
            entry.keyPath = JoinPath(parentPath, sofar);
            return Append(entry);
        }
        if (rc != ERROR_SUCCESS) return ERROR_SUCCESS;  // the create will fail the same way
        ::RegCloseKey(probe);
        pos = end + 1;
    }
    // Every key on the path already exists, so the create will make nothing that needs undoing.
    return ERROR_SUCCESS;
}

LONG BatchJournal::SaveTree(NativeKey key, const std::u16string& keyPath) {
    UndoEntry entry;
    entry.kind = UndoEntry::Kind::kRestoreTree;
    entry.keyPath = keyPath;
    entry.tree.name = native::LastComponent(keyPath);
    // On a read error nothing is journaled and the error is returned.
    const LONG rc = ReadTree(Native(key), &entry.tree);
    return rc != ERROR_SUCCESS ? rc : Append(entry);
}

LONG BatchJournal::Commit() {
    if (!open_) return ERROR_INVALID_PARAMETER;
    if (journal_ != nullptr) {
        // Writing Committed is the point at which the batch is kept: a journal interrupted after
        // it is dropped, and one interrupted before it is rolled back.
        const ::DWORD one = 1;
        writes_.BeforeWrite();
        const LONG rc = ::RegSetValueExW(Native(journal_), kCommittedValue, 0, REG_DWORD,
                                         reinterpret_cast<const BYTE*>(&one), sizeof one);
        // If the commit mark cannot be written, the batch is undone and the mark's error is
        // returned.
        if (rc != ERROR_SUCCESS) {
            RollBackJournal();
            Unlock();
            return rc;
        }
        DropJournal();  // failing that, the next open drops it
    }
    Unlock();
    return ERROR_SUCCESS;
}

void BatchJournal::Rollback() {
    if (!open_) return;
    // Errors are not returned, so an interrupted rollback stays in the journal.
    if (journal_ != nullptr) RollBackJournal();  // failing that, the next open ends it
    Unlock();
}

void BatchJournal::Unlock() {
    if (journal_ != nullptr) {
        ::RegCloseKey(Native(journal_));
        journal_ = nullptr;
    }
    open_ = false;
    ::ReleaseMutex(static_cast<::HANDLE>(mutex_));
}

LONG BatchJournal::RollBackJournal() {
    const ::HKEY journal = Native(journal_);
    // Only eight-digit names are collected, and all of them before anything is changed, as the
    // registry's enumeration requires.
    std::vector<std::pair<uint32_t, std::u16string>> entries;
    std::u16string name;
    LONG rc = ERROR_SUCCESS;
    for (::DWORD i = 0;
         (rc = native::EnumValue(journal, i, &name, nullptr, nullptr)) == ERROR_SUCCESS; ++i) {
        uint32_t number = 0;
        if (ParseEntryName(name, &number)) entries.emplace_back(number, name);
    }
    if (rc != ERROR_NO_MORE_ITEMS) return rc;
    // Newest first, so each step finds the keys as they were right after its change; each
    // entry goes once undone, so a rollback cut short goes on from where it stopped.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    // For entries 1, 2 and 3 the order is 3, 2, 1. An error stops the loop and leaves the entries
    // not yet undone in the journal.
    for (const auto& [number, entryName] : entries) {
        const std::wstring wideName = Wide(entryName);
        ::DWORD type = 0;
        std::vector<uint8_t> bytes;
        rc = ReadValue(journal, wideName, &type, &bytes);
        if (rc != ERROR_SUCCESS) return rc;
        UndoEntry entry;
        // Bytes that do not decode end the rollback with ERROR_BADDB, leaving this entry and the
        // older ones in place.
        if (!DecodeUndoEntry(bytes, &entry)) return ERROR_BADDB;
        rc = ApplyUndo(entry);
        if (rc != ERROR_SUCCESS) return rc;
        writes_.BeforeWrite();
        rc = ::RegDeleteValueW(journal, wideName.c_str());
        if (rc != ERROR_SUCCESS) return rc;
    }
    return DropJournal();
}

LONG BatchJournal::DropJournal() {
    // Our handle on the Journal key is closed before the key is deleted.
    if (journal_ != nullptr) {
        ::RegCloseKey(Native(journal_));
        journal_ = nullptr;
    }
    writes_.BeforeWrite();
    // Deletes the Journal key with all its values; an absent journal counts as already dropped.
    const LONG rc = ::RegDeleteTreeW(Native(root_), kJournalKey);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Each kind treats a key or value that is already gone as done, so replaying an entry a second
// time after an interrupted rollback still succeeds.
LONG BatchJournal::ApplyUndo(const UndoEntry& undo) {
    const ::HKEY machine = Native(machine_);
    LONG rc = ERROR_SUCCESS;
    ::HKEY key = nullptr;
    switch (undo.kind) {
        case UndoEntry::Kind::kRemoveKey:
            if (undo.keyPath.empty()) return ERROR_BADDB;  // never the whole registry
            writes_.BeforeWrite();
            // Deletes the key with everything created below it since the change.
            rc = ::RegDeleteTreeW(machine, Wide(undo.keyPath).c_str());
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
        case UndoEntry::Kind::kRemoveValue:
            rc = ::RegOpenKeyExW(machine, Wide(undo.keyPath).c_str(), 0, KEY_ALL_ACCESS, &key);
            if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // gone with its key
            if (rc != ERROR_SUCCESS) return rc;
            writes_.BeforeWrite();
            rc = ::RegDeleteValueW(key, Wide(undo.value.name).c_str());
            if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
            break;
        case UndoEntry::Kind::kRestoreValue:
            writes_.BeforeWrite();
            // Creates the key along with any missing ancestors before writing the old value back.
            rc = CreateKey(machine, undo.keyPath, &key);
            if (rc != ERROR_SUCCESS) return rc;
            writes_.BeforeWrite();
            rc = native::SetValue(key, undo.value.name, undo.value.type, undo.value.data.data(),
                                  static_cast<::DWORD>(undo.value.data.size()));
            break;
        case UndoEntry::Kind::kRestoreTree:
            writes_.BeforeWrite();
            // The tree is rebuilt under its parent, which is created first if it is missing.
            rc = CreateKey(machine, native::ParentPath(undo.keyPath), &key);
            if (rc != ERROR_SUCCESS) return rc;
            rc = WriteTree(key, undo.tree);
            break;
    }
    ::RegCloseKey(key);
    return rc;
}

// Creates the key named tree.name under parent, writes its values, then rebuilds each sub-key the
// same way; the first error stops the rebuild and is returned.
LONG BatchJournal::WriteTree(NativeKey parent, const SavedTree& tree) {
    ::HKEY key = nullptr;
    writes_.BeforeWrite();
    LONG rc = CreateKey(Native(parent), tree.name, &key);
    if (rc != ERROR_SUCCESS) return rc;
    for (const SavedValue& value : tree.values) {
        writes_.BeforeWrite();
        rc = native::SetValue(key, value.name, value.type, value.data.data(),
                              static_cast<::DWORD>(value.data.size()));
        if (rc != ERROR_SUCCESS) break;
    }
    for (size_t i = 0; rc == ERROR_SUCCESS && i < tree.subKeys.size(); ++i) {
        rc = WriteTree(key, tree.subKeys[i]);
    }
    ::RegCloseKey(key);
    return rc;
}

}  // namespace ktp
