#pragma once
// The Windows registry: HKEY_LOCAL_MACHINE of one device root is a private key of the real
// registry (see device_root_names.h), reached with the real Win32 calls. The calls answer
// with the platform's own result codes; this class only maps the interface's handle numbers
// to real key handles and deletes whole sub-trees.
//
// Transactions are an undo journal kept in the real registry beside the key that stands for
// HKEY_LOCAL_MACHINE (batch_journal.h): each change inside one first stores what it
// replaces, and a rollback puts that back, newest first. A process killed inside a
// transaction leaves the journal, and the next registry opened on the key rolls it back
// before anything else. What that cannot give (the real registry's own transactions are not
// available everywhere this runs):
//  - isolation: other processes see the changes of an open transaction at once (except
//    another transaction, which waits for it to end);
//  - identity: keys that a rollback brings back are new keys, so handles that were open on
//    the deleted ones keep answering ERROR_KEY_DELETED.
// A transaction begins and ends on one thread (the batch mutex belongs to it).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/handle_table.h"
#include "platform/registry/registry.h"
#include "platform/registry/windows/batch_journal.h"
#include "platform/registry/windows/write_counter.h"

namespace ktp {

struct Win32RegistryOptions {
    // The kill-safety tests' hook: the process ends just before its registry's write number
    // exitAtWrite (counted from 1 from the open, the journal's writes and a rollback's
    // included), with status WriteCounter::kExitStatus. 0: never.
    uint64_t exitAtWrite = 0;
};

class Win32Registry final : public Registry {
  public:
    using Options = Win32RegistryOptions;

    // The key below HKEY_CURRENT_USER that stands for HKEY_LOCAL_MACHINE, created when
    // missing; its parent holds the batch journal. A journal that a killed process left is
    // ended first. On failure returns null and says why.
    static std::unique_ptr<Win32Registry> Open(std::u16string_view machineKeyPath,
                                               std::string* error, Options options = {});
    ~Win32Registry() override;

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

    LONG BeginTransaction() override;
    LONG CommitTransaction() override;
    void RollbackTransaction() override;
    void SetBusyNotice(std::function<void()> notice) override;

    // Sends the process's own HKEY_LOCAL_MACHINE to this registry's private key, so that
    // nothing in the process reaches the machine's real keys. Process-wide: the last call
    // wins.
    bool RedirectLocalMachine(std::string* error);

    // Where handle numbers go on from: lets a test start them near their wrap.
    void ContinueHandlesAt(HKEY next);

  private:
    // The real handle type, kept opaque here so that <windows.h> stays out of the headers.
    using NativeKey = void*;
    Win32Registry(NativeKey machine, Options options)
        : machine_(machine), writes_(options.exitAtWrite) {}

    // The real key behind a handle, and its path below HKEY_LOCAL_MACHINE (for the
    // journal), or false.
    bool Lookup(HKEY key, NativeKey* native, std::u16string* path) const;
    HKEY NewHandle(NativeKey native, std::u16string path);

    NativeKey machine_;
    // Guards what follows: several threads may share the object, as they share the hive on
    // Linux. The real calls need no guard of their own.
    std::mutex mutex_;
    // Open handles with their real keys and paths; clear of 0 and of the predefined keys
    // (0x80000000 and up).
    struct OpenKey {
        NativeKey native;
        std::u16string path;
    };
    HandleTable<HKEY, OpenKey> handles_{0x1000, 0x7FFFFFFF};
    WriteCounter writes_;
    std::unique_ptr<BatchJournal> journal_;
    bool inTransaction_ = false;
    std::function<void()> busyNotice_;
};

}  // namespace ktp
