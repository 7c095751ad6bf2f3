#include "platform/registry/windows/win32_registry.h"

#include <algorithm>

#include "platform/system_error_text.h"
#include "platform/text.h"

namespace {
// The interface's name for HKEY_LOCAL_MACHINE, taken before <windows.h> makes it a macro.
constexpr ktp::HKEY kMachineHandle = ktp::HKEY_LOCAL_MACHINE;
}  // namespace

#include <windows.h>

namespace {

// The real predefined keys, taken outside namespace ktp, where HKEY names the interface's
// handle number.
const ::HKEY kCurrentUser = HKEY_CURRENT_USER;
const ::HKEY kLocalMachine = HKEY_LOCAL_MACHINE;

// Key and value names as the real calls take them: wchar_t is UTF-16 here; a name ends at
// its first zero code unit, as a C string does.
std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string Narrow16(const wchar_t* text, size_t length) {
    return std::u16string(text, text + length);
}

bool IsText(ktp::DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

::HKEY Native(void* key) {
    return static_cast<::HKEY>(key);
}

// Key names are at most 255 code units, value names 16383.
constexpr ::DWORD kMaxKeyName = 256;
constexpr ::DWORD kMaxValueName = 16384;

LONG EnumKey(::HKEY key, ::DWORD index, std::u16string* name) {
    wchar_t buffer[kMaxKeyName];
    ::DWORD length = kMaxKeyName;
    const LONG rc =
        ::RegEnumKeyExW(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) *name = Narrow16(buffer, length);
    return rc;
}

// The value's data are read into *data, which grows to the value's size when it is short.
LONG EnumValue(::HKEY key, ::DWORD index, std::u16string* name, uint32_t* type,
               std::vector<uint8_t>* data) {
    std::vector<wchar_t> nameBuffer(kMaxValueName);
    if (data != nullptr && data->capacity() < 64) data->reserve(64);
    for (;;) {
        ::DWORD nameLength = kMaxValueName;
        ::DWORD nativeType = 0;
        ::DWORD size = 0;
        if (data != nullptr) {
            data->resize(data->capacity());
            size = static_cast<::DWORD>(data->size());
        }
        const LONG rc = ::RegEnumValueW(key, index, nameBuffer.data(), &nameLength, nullptr,
                                        type != nullptr ? &nativeType : nullptr,
                                        data != nullptr ? data->data() : nullptr,
                                        data != nullptr ? &size : nullptr);
        if (rc == ERROR_MORE_DATA && data != nullptr && size > data->size()) {
            data->resize(size);  // the value's size: the next try has room for it
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            if (data != nullptr) data->clear();
            return rc;
        }
        *name = Narrow16(nameBuffer.data(), nameLength);
        if (type != nullptr) *type = nativeType;
        if (data != nullptr) data->resize(size);
        return ERROR_SUCCESS;
    }
}

// Path components, without empty ones: the undo log keeps paths in one spelling.
std::u16string JoinPath(std::u16string_view parent, std::u16string_view subKey) {
    std::u16string path(parent);
    size_t pos = 0;
    while (pos <= subKey.size()) {
        size_t end = subKey.find(u'\\', pos);
        if (end == std::u16string_view::npos) end = subKey.size();
        if (end > pos) {
            if (!path.empty()) path += u'\\';
            path += subKey.substr(pos, end - pos);
        }
        pos = end + 1;
    }
    return path;
}

std::u16string ParentPath(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return std::u16string(slash == path.npos ? std::u16string_view() : path.substr(0, slash));
}

std::u16string LastComponent(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return std::u16string(slash == path.npos ? path : path.substr(slash + 1));
}

}  // namespace

namespace ktp {

std::unique_ptr<Win32Registry> Win32Registry::Open(std::u16string_view machineKeyPath,
                                                   std::string* error) {
    ::HKEY key = nullptr;
    const LONG rc =
        ::RegCreateKeyExW(kCurrentUser, Wide(machineKeyPath).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        *error = "cannot open registry key HKEY_CURRENT_USER\\" + ToUtf8(machineKeyPath) + ": " +
                 SystemErrorText(rc);
        return nullptr;
    }
    return std::unique_ptr<Win32Registry>(new Win32Registry(key));
}

Win32Registry::~Win32Registry() {
    for (const auto& [handle, open] : handles_) ::RegCloseKey(Native(open.native));
    ::RegCloseKey(Native(machine_));
}

bool Win32Registry::RedirectLocalMachine(std::string* error) {
    const LONG rc = ::RegOverridePredefKey(kLocalMachine, Native(machine_));
    if (rc != ERROR_SUCCESS) {
        *error = "cannot redirect HKEY_LOCAL_MACHINE: " + SystemErrorText(rc);
        return false;
    }
    return true;
}

bool Win32Registry::Lookup(HKEY key, NativeKey* native, std::u16string* path) const {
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
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    std::u16string path;
    if (!Lookup(parent, &native, &path)) return ERROR_INVALID_HANDLE;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    if (inTransaction_) SaveMissingKey(native, path, subKey);
    ::HKEY created = nullptr;
    ::DWORD how = 0;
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
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    std::u16string path;
    if (!Lookup(key, &native, &path)) return ERROR_INVALID_HANDLE;
    if (inTransaction_) SaveValue(native, path, valueName);
    if (data != nullptr && cbData > 0 && IsText(type)) {
        // For text the real call looks at the code unit after the data, past the caller's
        // count, and stores it too when the data end in a character and it is a zero (a
        // terminator the caller forgot to count). The registry stores exactly the bytes it is
        // given: a copy ending in a character that is not zero keeps it from reading past them.
        std::vector<uint8_t> guarded(data, data + cbData);
        guarded.insert(guarded.end(), {0xFF, 0xFF});
        return ::RegSetValueExW(Native(native), Wide(valueName).c_str(), 0, type, guarded.data(),
                                cbData);
    }
    return ::RegSetValueExW(Native(native), Wide(valueName).c_str(), 0, type, data, cbData);
}

LONG Win32Registry::RegDeleteValueW(HKEY key, std::u16string_view valueName) {
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    std::u16string path;
    if (!Lookup(key, &native, &path)) return ERROR_INVALID_HANDLE;
    if (inTransaction_) SaveValue(native, path, valueName);
    return ::RegDeleteValueW(Native(native), Wide(valueName).c_str());
}

LONG Win32Registry::RegDeleteKeyW(HKEY parent, std::u16string_view subKey) {
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    std::u16string path;
    if (!Lookup(parent, &native, &path)) return ERROR_INVALID_HANDLE;
    const std::wstring wideSubKey = Wide(subKey);
    // A key cannot delete itself: the platform's own answer for that.
    if (JoinPath(u"", subKey).empty()) return ::RegDeleteKeyW(Native(native), wideSubKey.c_str());
    if (inTransaction_) {
        ::HKEY doomed = nullptr;
        LONG rc = ::RegOpenKeyExW(Native(native), wideSubKey.c_str(), 0, KEY_READ, &doomed);
        if (rc != ERROR_SUCCESS) return rc;
        Undo undo{Undo::Kind::kRestoreTree, JoinPath(path, subKey), {}, {}};
        rc = ReadTree(doomed, &undo.tree);
        ::RegCloseKey(doomed);
        if (rc != ERROR_SUCCESS) return rc;
        undo.tree.name = LastComponent(undo.keyPath);
        undo_.push_back(std::move(undo));
    }
    // Unlike RegDeleteKeyW, RegDeleteTreeW takes what lies below the key with it.
    return ::RegDeleteTreeW(Native(native), wideSubKey.c_str());
}

LONG Win32Registry::RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) {
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    if (!Lookup(key, &native, nullptr)) return ERROR_INVALID_HANDLE;
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    return EnumKey(Native(native), index, name);
}

LONG Win32Registry::RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                                  std::vector<uint8_t>* data) {
    std::lock_guard lock(mutex_);
    NativeKey native = nullptr;
    if (!Lookup(key, &native, nullptr)) return ERROR_INVALID_HANDLE;
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    return EnumValue(Native(native), index, name, type, data);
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
    if (key == kMachineHandle) return ERROR_SUCCESS;  // a predefined key stays open
    OpenKey open;
    if (!handles_.Remove(key, &open)) return ERROR_INVALID_HANDLE;
    return ::RegCloseKey(Native(open.native));
}

LONG Win32Registry::BeginTransaction() {
    std::lock_guard lock(mutex_);
    if (inTransaction_) return ERROR_BUSY;
    inTransaction_ = true;
    undo_.clear();
    return ERROR_SUCCESS;
}

LONG Win32Registry::CommitTransaction() {
    std::lock_guard lock(mutex_);
    if (!inTransaction_) return ERROR_INVALID_PARAMETER;
    inTransaction_ = false;
    undo_.clear();
    return ERROR_SUCCESS;
}

void Win32Registry::RollbackTransaction() {
    std::lock_guard lock(mutex_);
    if (!inTransaction_) return;
    inTransaction_ = false;
    // Newest first, so each step finds the registry as it was right after its change.
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) ApplyUndo(*it);
    undo_.clear();
}

void Win32Registry::SaveValue(NativeKey native, const std::u16string& keyPath,
                              std::u16string_view name) {
    const std::wstring wideName = Wide(name);
    ::DWORD type = 0;
    ::DWORD size = 0;
    LONG rc = ::RegQueryValueExW(Native(native), wideName.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
        undo_.push_back(Undo{Undo::Kind::kRemoveValue, keyPath, {std::u16string(name), 0, {}}, {}});
        return;
    }
    if (rc != ERROR_SUCCESS) return;  // the change itself will fail the same way
    SavedValue value{std::u16string(name), type, std::vector<uint8_t>(size)};
    rc = ::RegQueryValueExW(Native(native), wideName.c_str(), nullptr, &type, value.data.data(),
                            &size);
    if (rc != ERROR_SUCCESS) return;
    value.type = type;
    value.data.resize(size);
    undo_.push_back(Undo{Undo::Kind::kRestoreValue, keyPath, std::move(value), {}});
}

void Win32Registry::SaveMissingKey(NativeKey parent, const std::u16string& parentPath,
                                   std::u16string_view subKey) {
    const std::u16string full = JoinPath(u"", subKey);
    std::u16string sofar;
    size_t pos = 0;
    while (pos < full.size()) {
        size_t end = full.find(u'\\', pos);
        if (end == full.npos) end = full.size();
        sofar = full.substr(0, end);
        ::HKEY probe = nullptr;
        const LONG rc = ::RegOpenKeyExW(Native(parent), Wide(sofar).c_str(), 0, KEY_READ, &probe);
        if (rc == ERROR_FILE_NOT_FOUND) {
            undo_.push_back(Undo{Undo::Kind::kRemoveKey, JoinPath(parentPath, sofar), {}, {}});
            return;
        }
        if (rc != ERROR_SUCCESS) return;
        ::RegCloseKey(probe);
        pos = end + 1;
    }
}

LONG Win32Registry::ReadTree(NativeKey native, SavedTree* tree) {
    LONG rc = ERROR_SUCCESS;
    SavedValue value;
    for (::DWORD i = 0; (rc = EnumValue(Native(native), i, &value.name, &value.type,
                                        &value.data)) == ERROR_SUCCESS;
         ++i) {
        tree->values.push_back(value);
    }
    if (rc != ERROR_NO_MORE_ITEMS) return rc;
    std::vector<std::u16string> names;
    std::u16string name;
    for (::DWORD i = 0; (rc = EnumKey(Native(native), i, &name)) == ERROR_SUCCESS; ++i) {
        names.push_back(name);
    }
    if (rc != ERROR_NO_MORE_ITEMS) return rc;
    for (const std::u16string& subName : names) {
        ::HKEY sub = nullptr;
        rc = ::RegOpenKeyExW(Native(native), Wide(subName).c_str(), 0, KEY_READ, &sub);
        if (rc != ERROR_SUCCESS) return rc;
        SavedTree subTree{subName, {}, {}};
        rc = ReadTree(sub, &subTree);
        ::RegCloseKey(sub);
        if (rc != ERROR_SUCCESS) return rc;
        tree->subKeys.push_back(std::move(subTree));
    }
    return ERROR_SUCCESS;
}

LONG Win32Registry::WriteTree(NativeKey parent, const SavedTree& tree) {
    ::HKEY key = nullptr;
    LONG rc = ::RegCreateKeyExW(Native(parent), Wide(tree.name).c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    for (const SavedValue& value : tree.values) {
        rc = ::RegSetValueExW(key, Wide(value.name).c_str(), 0, value.type, value.data.data(),
                              static_cast<::DWORD>(value.data.size()));
        if (rc != ERROR_SUCCESS) break;
    }
    for (size_t i = 0; rc == ERROR_SUCCESS && i < tree.subKeys.size(); ++i) {
        rc = WriteTree(key, tree.subKeys[i]);
    }
    ::RegCloseKey(key);
    return rc;
}

LONG Win32Registry::ApplyUndo(const Undo& undo) {
    if (undo.kind == Undo::Kind::kRemoveKey) {
        const LONG rc = ::RegDeleteTreeW(Native(machine_), Wide(undo.keyPath).c_str());
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
    }
    const std::u16string keyPath =
        undo.kind == Undo::Kind::kRestoreTree ? ParentPath(undo.keyPath) : undo.keyPath;
    ::HKEY key = nullptr;
    LONG rc = ::RegCreateKeyExW(Native(machine_), Wide(keyPath).c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    const std::wstring name = Wide(undo.value.name);
    switch (undo.kind) {
        case Undo::Kind::kRestoreValue:
            rc = ::RegSetValueExW(key, name.c_str(), 0, undo.value.type, undo.value.data.data(),
                                  static_cast<::DWORD>(undo.value.data.size()));
            break;
        case Undo::Kind::kRemoveValue:
            rc = ::RegDeleteValueW(key, name.c_str());
            if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
            break;
        case Undo::Kind::kRestoreTree:
            rc = WriteTree(key, undo.tree);
            break;
        case Undo::Kind::kRemoveKey:
            break;
    }
    ::RegCloseKey(key);
    return rc;
}

}  // namespace ktp
