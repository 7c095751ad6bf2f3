#pragma once
// A piece of work whose registry writes are kept all or not at all, with the first failed
// write's result for whoever reports the outcome. The work (configuration code that, as it
// must, says nothing of a failed write) runs on this object instead of the registry: its
// writes go into one transaction of the registry underneath; after the first failure every
// further write is refused with that result, and Finish() rolls everything back.
#include <functional>
#include <memory>
#include <vector>

#include "platform/registry/registry.h"

namespace ktp {

class WriteCheckedRegistry final : public Registry {
  public:
    // Begins the transaction. If it cannot begin (read-only media, a damaged hive, another
    // writer that never lets go), that is the failure and nothing is written.
    explicit WriteCheckedRegistry(Registry& registry);
    ~WriteCheckedRegistry() override;  // rolls back what Finish() did not commit

    // Commits when every write succeeded, else rolls them all back. ERROR_SUCCESS, or the
    // result of the first failed write (or of the commit). Later writes are refused.
    LONG Finish();

    LONG RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) override;
    LONG RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                         DWORD* disposition = nullptr) override;
    LONG RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type, uint8_t* data,
                          DWORD* cbData) override;
    LONG RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type, const uint8_t* data,
                        DWORD cbData) override;
    LONG RegDeleteValueW(HKEY key, std::u16string_view valueName) override;
    LONG RegDeleteKeyW(HKEY parent, std::u16string_view subKey) override;
    LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) override;
    LONG RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                       std::vector<uint8_t>* data) override;
    LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values) override;
    LONG RegCloseKey(HKEY key) override;
    bool ListsSubKeysInFoldedOrder() const override {
        return registry_.ListsSubKeysInFoldedOrder();
    }
    LONG EnumSubKeyTellingEmpty(HKEY key, DWORD index, std::u16string* name,
                                bool* holdsNothing) override {
        return registry_.EnumSubKeyTellingEmpty(key, index, name, holdsNothing);
    }
    // The work's writes are one transaction already; it cannot open one of its own.
    LONG BeginTransaction() override;
    LONG CommitTransaction() override;
    void RollbackTransaction() override;
    void SetBusyNotice(std::function<void()> notice) override;

  protected:
    void BeginReadScope() override;
    void EndReadScope() override;

  private:
    // Passes a write on while none has failed, and keeps the first failure. A delete of
    // something that is not there is no failure of the hive.
    template <typename Write>
    LONG Checked(Write write);

    Registry& registry_;
    LONG failure_ = ERROR_SUCCESS;
    bool open_ = false;  // the transaction underneath is open
    std::vector<std::unique_ptr<ReadScope>> readScopes_;
};

}  // namespace ktp
