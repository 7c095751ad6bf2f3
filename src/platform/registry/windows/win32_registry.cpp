/*
 * Implements the registry interface over a real key below HKEY_CURRENT_USER that stands for
 * HKEY_LOCAL_MACHINE. Each interface handle maps, through handles_, to an open native key and its
 * normalized path below that key; kMachineHandle stands for the key itself, with an empty path.
 * Each Reg* and transaction call takes mutex_ and resolves its handle first. Inside a transaction,
 * a call that changes the registry first has the BatchJournal save how to undo the change,
 * refusing the change if that fails, and then calls writes_.BeforeWrite and makes it. Open
 * finishes recovering a killed batch before it hands out the registry.
 */
#include "platform/registry/windows/win32_registry.h"

#include <algorithm>

#include "base/text.h"
#include "platform/system_error_text.h"

namespace {
// The interface's name for HKEY_LOCAL_MACHINE, taken before <windows.h> makes it a macro.
constexpr ktp::HKEY kMachineHandle = ktp::HKEY_LOCAL_MACHINE;
}  // namespace

#include "platform/registry/windows/native_registry.h"

namespace {

// The real predefined keys, taken outside namespace ktp, where HKEY names the interface's
// handle number.
const ::HKEY kCurrentUser = HKEY_CURRENT_USER;
const ::HKEY kLocalMachine = HKEY_LOCAL_MACHINE;

::HKEY Native(void* key) {
    return static_cast<::HKEY>(key);
}

}  // namespace

namespace ktp {

using native::JoinPath;
using native::Wide;

std::unique_ptr<Win32Registry> Win32Registry::Open(std::u16string_view machineKeyPath,
                                                   std::string* error, Options options) {
    ::HKEY key = nullptr;
    // The machine key is created if it is absent; REG_OPTION_NON_VOLATILE keeps it across
    // restarts.
    const LONG rc =
        ::RegCreateKeyExW(kCurrentUser, Wide(machineKeyPath).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        *error = "cannot open registry key HKEY_CURRENT_USER\\" + ToUtf8(machineKeyPath) + ": " +
                 SystemErrorText(rc);
        return nullptr;
    }
    std::unique_ptr<Win32Registry> reg(new Win32Registry(key, options));
    // The journal lives beside the machine key. For a machineKeyPath of "A\B\M", in any spelling
    // JoinPath accepts, the root is "A\B", and the error below names "A\B\Journal".
    const std::u16string rootKeyPath = native::ParentPath(JoinPath(u"", machineKeyPath));
    reg->journal_ = BatchJournal::Open(rootKeyPath, key, reg->writes_, error);
    // On failure, BatchJournal::Open has already set error, and destroying reg closes the machine
    // key.
    if (!reg->journal_) return nullptr;
    // Recover runs before the registry is returned, so no call sees the keys that a killed batch
    // changed only in part.
    if (const LONG recovered = reg->journal_->Recover(); recovered != ERROR_SUCCESS) {
        *error =
            "cannot roll back the registry changes that a killed program left in "
            "HKEY_CURRENT_USER\\" +
            ToUtf8(rootKeyPath) + "\\Journal: " + SystemErrorText(recovered) +
            " (delete that key to keep the registry as it is)";
        return nullptr;
    }
    return reg;
}

Win32Registry::~Win32Registry() {
    // Handles the caller never closed are closed here, and the machine key goes last.
    for (const auto& [handle, open] : handles_) ::RegCloseKey(Native(open.native));
    ::RegCloseKey(Native(machine_));
}

bool Win32Registry::RedirectLocalMachine(std::string* error) {
    // RegOverridePredefKey maps this process's HKEY_LOCAL_MACHINE onto the machine key, so direct
    // calls to the real API in this process land there too.
    const LONG rc = ::RegOverridePredefKey(kLocalMachine, Native(machine_));
    if (rc != ERROR_SUCCESS) {
        *error = "cannot redirect HKEY_LOCAL_MACHINE: " + SystemErrorText(rc);
        return false;
    }
    return true;
}

bool Win32Registry::Lookup(HKEY key, NativeKey* native, std::u16string* path) const {
    // kMachineHandle is never in handles_. Its path is empty, so the paths of keys below it start
    // at their first component, as UndoEntry's keyPath does.
    if (key == kMachineHandle) {
        *native = machine_;
        if (path != nullptr) path->clear();
        return true;
    }
    const OpenKey* open = handles_.Find(key);
    if (open == nullptr) return false;
    *native = open->native;
    if (path != nullptr) *path = open->path;
    return true;
}

HKEY Win32Registry::NewHandle(NativeKey native, std::u16string path) {
    return handles_.Add(OpenKey{native, std::move(path)});
}

void Win32Registry::ContinueHandlesAt(HKEY next) {
    std::lock_guard lock(mutex_);
    handles_.ContinueAt(next);
}

LONG Win32Registry::RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) {
    subKey = UpToNul(subKey);
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    std::u16string path;
    if (!Lookup(parent, &native, &path)) return ERROR_INVALID_HANDLE;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    ::HKEY opened = nullptr;
    const LONG rc =
        ::RegOpenKeyExW(Native(native), Wide(subKey).c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (rc != ERROR_SUCCESS) return rc;
    *result = NewHandle(opened, JoinPath(path, subKey));
    return ERROR_SUCCESS;
}

LONG Win32Registry::RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                                    DWORD* disposition) {
    // The journal and the handle's path see the name as the call does.
    subKey = UpToNul(subKey);
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    std::u16string path;
    if (!Lookup(parent, &native, &path)) return ERROR_INVALID_HANDLE;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    // SaveMissingKey runs before the create, which may make several missing keys at once; if it
    // fails, the create is refused with the journal's error.
    if (inTransaction_) {
        if (const LONG saved = journal_->SaveMissingKey(native, path, subKey);
            saved != ERROR_SUCCESS) {
            return saved;
        }
    }
    ::HKEY created = nullptr;
    ::DWORD how = 0;
    // Called after journaling and right before the real change.
    writes_.BeforeWrite();
    const LONG rc =
        ::RegCreateKeyExW(Native(native), Wide(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &created, &how);
    if (rc != ERROR_SUCCESS) return rc;
    if (disposition != nullptr) *disposition = how;
    *result = NewHandle(created, JoinPath(path, subKey));
    return ERROR_SUCCESS;
}

LONG Win32Registry::RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type,
                                     uint8_t* data, DWORD* cbData) {
    valueName = UpToNul(valueName);
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    if (!Lookup(key, &native, nullptr)) return ERROR_INVALID_HANDLE;
    ::DWORD nativeType = 0;
    ::DWORD size = cbData != nullptr ? *cbData : 0;
    const LONG rc = ::RegQueryValueExW(Native(native), Wide(valueName).c_str(), nullptr,
                                       type != nullptr ? &nativeType : nullptr, data,
                                       cbData != nullptr ? &size : nullptr);
    if (type != nullptr && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)) *type = nativeType;
    if (cbData != nullptr) *cbData = size;
    return rc;
}

LONG Win32Registry::RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type,
                                   const uint8_t* data, DWORD cbData) {
    valueName = UpToNul(valueName);
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    std::u16string path;
    if (!Lookup(key, &native, &path)) return ERROR_INVALID_HANDLE;
    if (inTransaction_) {
        // Setting and deleting journal alike: SaveValue keeps the value as it stands now, so the
        // undo puts back either the old value or its absence.
        if (const LONG saved = journal_->SaveValue(native, path, valueName);
            saved != ERROR_SUCCESS) {
            return saved;
        }
    }
    writes_.BeforeWrite();
    // Goes through native::SetValue so that text data get the guarded copy.
    return native::SetValue(Native(native), valueName, type, data, cbData);
}

LONG Win32Registry::RegDeleteValueW(HKEY key, std::u16string_view valueName) {
    valueName = UpToNul(valueName);
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    std::u16string path;
    if (!Lookup(key, &native, &path)) return ERROR_INVALID_HANDLE;
    if (inTransaction_) {
        if (const LONG saved = journal_->SaveValue(native, path, valueName);
            saved != ERROR_SUCCESS) {
            return saved;
        }
    }
    writes_.BeforeWrite();
    return ::RegDeleteValueW(Native(native), Wide(valueName).c_str());
}

LONG Win32Registry::RegDeleteKeyW(HKEY parent, std::u16string_view subKey) {
    subKey = UpToNul(subKey);
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    std::u16string path;
    if (!Lookup(parent, &native, &path)) return ERROR_INVALID_HANDLE;
    const std::wstring wideSubKey = Wide(subKey);
    // A key cannot delete itself: the platform's own answer for that.
    if (JoinPath(u"", subKey).empty()) return ::RegDeleteKeyW(Native(native), wideSubKey.c_str());
    if (inTransaction_) {
        ::HKEY doomed = nullptr;
        // KEY_READ is enough to copy the tree. If the key is missing, the open fails and that
        // error is returned before anything is journaled or deleted.
        LONG rc = ::RegOpenKeyExW(Native(native), wideSubKey.c_str(), 0, KEY_READ, &doomed);
        if (rc != ERROR_SUCCESS) return rc;
        rc = journal_->SaveTree(doomed, JoinPath(path, subKey));
        ::RegCloseKey(doomed);
        if (rc != ERROR_SUCCESS) return rc;
    }
    writes_.BeforeWrite();
    // Unlike RegDeleteKeyW, RegDeleteTreeW takes what lies below the key with it.
    return ::RegDeleteTreeW(Native(native), wideSubKey.c_str());
}

LONG Win32Registry::RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) {
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    if (!Lookup(key, &native, nullptr)) return ERROR_INVALID_HANDLE;
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    return native::EnumKey(Native(native), index, name);
}

LONG Win32Registry::RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                                  std::vector<uint8_t>* data) {
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    if (!Lookup(key, &native, nullptr)) return ERROR_INVALID_HANDLE;
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    return native::EnumValue(Native(native), index, name, type, data);
}

LONG Win32Registry::RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values) {
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    if (!Lookup(key, &native, nullptr)) return ERROR_INVALID_HANDLE;
    ::DWORD nativeSubKeys = 0, nativeValues = 0;
    const LONG rc =
        ::RegQueryInfoKeyW(Native(native), nullptr, nullptr, nullptr, &nativeSubKeys, nullptr,
                           nullptr, &nativeValues, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    if (subKeys != nullptr) *subKeys = nativeSubKeys;
    if (values != nullptr) *values = nativeValues;
    return ERROR_SUCCESS;
}

LONG Win32Registry::RegCloseKey(HKEY key) {
    std::lock_guard lock(mutex_);
    // Closing kMachineHandle is a no-op that succeeds; only the destructor closes the machine key.
    if (key == kMachineHandle) return ERROR_SUCCESS;  // a predefined key stays open
    OpenKey open;
    // The handle is removed before the real close, so even a failing close leaves it invalid.
    if (!handles_.Remove(key, &open)) return ERROR_INVALID_HANDLE;
    return ::RegCloseKey(Native(open.native));
}

LONG Win32Registry::BeginTransaction() {
    std::lock_guard lock(mutex_);
    // A second begin while a transaction is open fails with ERROR_BUSY and leaves the journal
    // alone.
    if (inTransaction_) return ERROR_BUSY;
    // mutex_ stays held while Begin waits for another process's batch, so every other call on this
    // registry waits too.
    const LONG rc = journal_->Begin(busyNotice_);
    inTransaction_ = rc == ERROR_SUCCESS;
    return rc;
}

LONG Win32Registry::CommitTransaction() {
    std::lock_guard lock(mutex_);
    if (!inTransaction_) return ERROR_INVALID_PARAMETER;
    // The flag is cleared before Commit, so the transaction is over whether Commit succeeds or
    // fails (a failed Commit has already rolled back).
    inTransaction_ = false;
    return journal_->Commit();
}

void Win32Registry::RollbackTransaction() {
    std::lock_guard lock(mutex_);
    // Without an open transaction this is a no-op; otherwise the flag drops first, as in
    // CommitTransaction.
    if (!inTransaction_) return;
    inTransaction_ = false;
    journal_->Rollback();
}

void Win32Registry::SetBusyNotice(std::function<void()> notice) {
    std::lock_guard lock(mutex_);
    // SetBusyNotice needs mutex_, so it never changes the notice of a Begin already waiting; the
    // next BeginTransaction uses the new one.
    busyNotice_ = std::move(notice);
}

}  // namespace ktp
