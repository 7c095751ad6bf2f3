/*
 * Wraps another Registry, forwarding every call to it unchanged and returning its result, while
 * RegSetValueExW first appends the value's name to sets. Only value names are recorded, not keys,
 * types or data, and they are kept in call order, duplicates included. The wrapped registry is
 * held by reference and must outlive the recorder.
 */
#pragma once
// The registry underneath, with the name of every value set through it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace ktp::test {

class SetRecorder final : public Registry {
  public:
    explicit SetRecorder(Registry& registry) : registry_(registry) {}
    // Filled before the forwarded call, so a name appears even when the underlying set fails.
    std::vector<std::u16string> sets;

    LONG RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) override {
        return registry_.RegOpenKeyExW(parent, subKey, result);
    }
    LONG RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                         DWORD* disposition) override {
        return registry_.RegCreateKeyExW(parent, subKey, result, disposition);
    }
    LONG RegQueryValueExW(HKEY key, std::u16string_view name, DWORD* type, uint8_t* data,
                          DWORD* cbData) override {
        return registry_.RegQueryValueExW(key, name, type, data, cbData);
    }
    LONG RegSetValueExW(HKEY key, std::u16string_view name, DWORD type, const uint8_t* data,
                        DWORD cbData) override {
        sets.emplace_back(name);
        return registry_.RegSetValueExW(key, name, type, data, cbData);
    }
    LONG RegDeleteValueW(HKEY key, std::u16string_view name) override {
        return registry_.RegDeleteValueW(key, name);
    }
    LONG RegDeleteKeyW(HKEY parent, std::u16string_view subKey) override {
        return registry_.RegDeleteKeyW(parent, subKey);
    }
    LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) override {
        return registry_.RegEnumKeyExW(key, index, name);
    }
    LONG RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                       std::vector<uint8_t>* data) override {
        return registry_.RegEnumValueW(key, index, name, type, data);
    }
    LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values) override {
        return registry_.RegQueryInfoKeyW(key, subKeys, values);
    }
    LONG RegCloseKey(HKEY key) override { return registry_.RegCloseKey(key); }
    // Transactions pass straight through; a rollback does not remove names already recorded.
    LONG BeginTransaction() override { return registry_.BeginTransaction(); }
    LONG CommitTransaction() override { return registry_.CommitTransaction(); }
    void RollbackTransaction() override { registry_.RollbackTransaction(); }

  private:
    // Not owned; every call is passed to it.
    Registry& registry_;
};

}  // namespace ktp::test
