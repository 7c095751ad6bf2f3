/*
 * Wraps a Registry in one transaction that is begun at construction and ended by Finish or the
 * destructor. Writes go through Checked, which latches the first failure other than
 * ERROR_FILE_NOT_FOUND and refuses later writes; reads, opens, enumeration and close pass straight
 * through. Finish commits only when no write failed and otherwise rolls back, and the destructor
 * rolls back an unfinished transaction. Read scopes are kept on a stack and released before the
 * transaction ends.
 */
#include "config/write_checked_registry.h"

namespace ktp {

WriteCheckedRegistry::WriteCheckedRegistry(Registry& registry) : registry_(registry) {
    failure_ = registry_.BeginTransaction();
    // If the begin fails, open_ stays false and every write and Finish return that error.
    open_ = failure_ == ERROR_SUCCESS;
}

WriteCheckedRegistry::~WriteCheckedRegistry() {
    readScopes_.clear();
    if (open_) registry_.RollbackTransaction();
}

LONG WriteCheckedRegistry::Finish() {
    if (!open_) return failure_;
    open_ = false;
    readScopes_.clear();
    if (failure_ != ERROR_SUCCESS) {
        registry_.RollbackTransaction();
        return failure_;
    }
    // A failed commit stays in failure_, so later writes report it.
    failure_ = registry_.CommitTransaction();
    // Whatever comes after Finish is no longer part of the work.
    return failure_;
}

template <typename Write>
LONG WriteCheckedRegistry::Checked(Write write) {
    // After a successful Finish, writes are refused with ERROR_INVALID_HANDLE.
    if (!open_) return failure_ != ERROR_SUCCESS ? failure_ : ERROR_INVALID_HANDLE;
    if (failure_ != ERROR_SUCCESS) return failure_;
    const LONG rc = write();
    // ERROR_FILE_NOT_FOUND, as from deleting a missing value, is returned but does not spoil the
    // transaction.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) failure_ = rc;
    return rc;
}

LONG WriteCheckedRegistry::RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) {
    // Opens are not checked, so a missing key does not fail the work.
    return registry_.RegOpenKeyExW(parent, subKey, result);
}

LONG WriteCheckedRegistry::RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                                           DWORD* disposition) {
    return Checked([&] { return registry_.RegCreateKeyExW(parent, subKey, result, disposition); });
}

LONG WriteCheckedRegistry::RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type,
                                            uint8_t* data, DWORD* cbData) {
    return registry_.RegQueryValueExW(key, valueName, type, data, cbData);
}

LONG WriteCheckedRegistry::RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type,
                                          const uint8_t* data, DWORD cbData) {
    return Checked([&] { return registry_.RegSetValueExW(key, valueName, type, data, cbData); });
}

LONG WriteCheckedRegistry::RegDeleteValueW(HKEY key, std::u16string_view valueName) {
    return Checked([&] { return registry_.RegDeleteValueW(key, valueName); });
}

LONG WriteCheckedRegistry::RegDeleteKeyW(HKEY parent, std::u16string_view subKey) {
    return Checked([&] { return registry_.RegDeleteKeyW(parent, subKey); });
}

LONG WriteCheckedRegistry::RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) {
    return registry_.RegEnumKeyExW(key, index, name);
}

LONG WriteCheckedRegistry::RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                                         std::vector<uint8_t>* data) {
    return registry_.RegEnumValueW(key, index, name, type, data);
}

LONG WriteCheckedRegistry::RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values) {
    return registry_.RegQueryInfoKeyW(key, subKeys, values);
}

LONG WriteCheckedRegistry::RegCloseKey(HKEY key) {
    return registry_.RegCloseKey(key);
}

LONG WriteCheckedRegistry::BeginTransaction() {
    return ERROR_BUSY;  // as the registry answers a nested one
}

LONG WriteCheckedRegistry::CommitTransaction() {
    return ERROR_INVALID_PARAMETER;  // as for a commit without a transaction
}

// Nothing to undo here: the outer transaction belongs to this wrapper and ends only through Finish
// or the destructor.
void WriteCheckedRegistry::RollbackTransaction() {}

void WriteCheckedRegistry::SetBusyNotice(std::function<void()> notice) {
    registry_.SetBusyNotice(std::move(notice));
}

void WriteCheckedRegistry::BeginReadScope() {
    readScopes_.push_back(std::make_unique<ReadScope>(registry_));
}

void WriteCheckedRegistry::EndReadScope() {
    // An unmatched end is ignored.
    if (!readScopes_.empty()) readScopes_.pop_back();
}

}  // namespace ktp
