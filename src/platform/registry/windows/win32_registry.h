#pragma once
// The Windows registry: HKEY_LOCAL_MACHINE of one device root is a private key of the real
// registry (see device_root_names.h), reached with the real Win32 calls. The calls answer
// with the platform's own result codes; this class only maps the interface's handle numbers
// to real key handles and deletes whole sub-trees.
//
// Transactions are an undo log: each change inside one first records what it replaces, and a
// rollback puts that back, newest first. What that cannot give (the real registry's own
// transactions are not available everywhere this runs):
//  - isolation: other processes see the changes of an open transaction at once;
//  - kill safety: a process killed inside a transaction leaves what it had applied so far;
//  - identity: keys that a rollback brings back are new keys, so handles that were open on
//    the deleted ones keep answering ERROR_KEY_DELETED.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/handle_table.h"
#include "platform/registry/registry.h"

namespace ktp {

class Win32Registry final : public Registry {
  public:
    // The key below HKEY_CURRENT_USER that stands for HKEY_LOCAL_MACHINE, created when
    // missing. On failure returns null and says why.
    static std::unique_ptr<Win32Registry> Open(std::u16string_view machineKeyPath,
                                               std::string* error);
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

    // Sends the process's own HKEY_LOCAL_MACHINE to this registry's private key, so that
    // nothing in the process reaches the machine's real keys. Process-wide: the last call
    // wins.
    bool RedirectLocalMachine(std::string* error);

    // Where handle numbers go on from: lets a test start them near their wrap.
    void ContinueHandlesAt(HKEY next);

  private:
    // The real handle type, kept opaque here so that <windows.h> stays out of the headers.
    using NativeKey = void*;
    explicit Win32Registry(NativeKey machine) : machine_(machine) {}

    // The real key behind a handle, and its path below HKEY_LOCAL_MACHINE (for the undo
    // log), or false.
    bool Lookup(HKEY key, NativeKey* native, std::u16string* path) const;
    HKEY NewHandle(NativeKey native, std::u16string path);

    // One value or one key tree as it stood before a change in a transaction.
    struct SavedValue {
        std::u16string name;
        DWORD type;
        std::vector<uint8_t> data;
    };
    struct SavedTree {
        std::u16string name;
        std::vector<SavedValue> values;
        std::vector<SavedTree> subKeys;
    };
    struct Undo {
        enum class Kind { kRestoreValue, kRemoveValue, kRemoveKey, kRestoreTree } kind;
        std::u16string keyPath;  // below HKEY_LOCAL_MACHINE
        SavedValue value;        // kRestoreValue; the name for kRemoveValue
        SavedTree tree;          // kRestoreTree: keyPath's parent gets it back
    };
    // Records how to undo a change of the value (a set or a delete).
    void SaveValue(NativeKey native, const std::u16string& keyPath, std::u16string_view name);
    // Records the first missing key on the way to subKey, which a create is about to add.
    void SaveMissingKey(NativeKey parent, const std::u16string& parentPath,
                        std::u16string_view subKey);
    LONG ReadTree(NativeKey native, SavedTree* tree);
    LONG WriteTree(NativeKey parent, const SavedTree& tree);
    LONG ApplyUndo(const Undo& undo);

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
    bool inTransaction_ = false;
    std::vector<Undo> undo_;
};

}  // namespace ktp
