#pragma once
// HKEY_LOCAL_MACHINE of one device root.
//
// The calls have the shapes and result codes of the Win32 registry calls the system was
// written against. Keys and value names compare case-insensitively and keep their case.
// Value data are raw bytes with their type, exactly as the handheld stores them (REG_SZ:
// UTF-16LE code units with their terminator). One implementation per operating system:
// an SQLite hive on Linux (linux/sqlite_registry.h), the real registry on Windows
// (windows/win32_registry.h).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

namespace ktp {

// An open key. A closed handle's number is not handed out again (until 2^31 opens later),
// so a handle closed twice is simply unknown.
using HKEY = uint32_t;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

class Registry {
  public:
    virtual ~Registry() = default;
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Sub-key paths: components separated by '\' (doubled and trailing ones are tolerated);
    // a path that starts with '\' is ERROR_BAD_PATHNAME; an empty one is the key itself.
    // Sub-key paths and value names end at their first NUL, if they hold one, as the real
    // calls read them (see UpToNul).
    //
    // Opens an existing key below parent. ERROR_FILE_NOT_FOUND when any part is missing.
    virtual LONG RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) = 0;
    // Opens or creates the key and every missing key above it (see kMaxKeyDepth).
    virtual LONG RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                                 DWORD* disposition = nullptr) = 0;
    // type, data and cbData may each be null. *cbData is the room in, the size out.
    // ERROR_MORE_DATA (with the needed size in *cbData) when the room is too small.
    virtual LONG RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type,
                                  uint8_t* data, DWORD* cbData) = 0;
    // Replaces or creates the value with exactly the cbData bytes given. Null data with a
    // count is ERROR_NOACCESS; a name longer than 16383 code units ERROR_INVALID_PARAMETER.
    // Text (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) that does not end in a terminator is read
    // back as stored, and a query with room for two more bytes finds a terminator written
    // after it, outside *cbData.
    virtual LONG RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type,
                                const uint8_t* data, DWORD cbData) = 0;
    virtual LONG RegDeleteValueW(HKEY key, std::u16string_view valueName) = 0;
    // Deletes the key with everything below it, as the handheld's RegDeleteKey does. A key
    // cannot delete itself (an empty path): ERROR_ACCESS_DENIED.
    // Handles still open on deleted keys answer ERROR_KEY_DELETED from then on.
    virtual LONG RegDeleteKeyW(HKEY parent, std::u16string_view subKey) = 0;
    // The enumerations: index 0, 1, 2 ... until ERROR_NO_MORE_ITEMS, at a small constant
    // cost per call in that order. A change to the key between two calls (from anywhere)
    // makes the next call answer from the key as it then stands: indexes count what it
    // holds at that moment, so an item may be skipped or seen twice. That is the Win32
    // calls' own behaviour, whose documentation asks callers not to change a key while
    // they enumerate it: read the names first, then change.
    //
    // Sub-keys in name order; ERROR_NO_MORE_ITEMS past the last.
    virtual LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) = 0;
    // Values in an order of the registry's own (Win32 promises none): the Linux hive gives
    // the order they were first set, Wine's registry name order. ERROR_NO_MORE_ITEMS past
    // the last.
    virtual LONG RegEnumValueW(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                               std::vector<uint8_t>* data) = 0;
    // Whether RegEnumKeyExW lists sub-keys in LessFolded order (base/text.h) as a rule, so
    // that a walk that wants that order may take them as listed and sort only where it finds
    // otherwise. Without it, a walk checks the order before it relies on it.
    virtual bool ListsSubKeysInFoldedOrder() const { return false; }
    // RegEnumKeyExW that also tells whether the sub-key listed holds nothing at all (no
    // values, no sub-keys), as the registry knows it from the listing: a walk of a tree then
    // need not open it to find out. *holdsNothing is false when it holds something or when
    // the registry cannot tell without asking.
    virtual LONG EnumSubKeyTellingEmpty(HKEY key, DWORD index, std::u16string* name,
                                        bool* holdsNothing) {
        *holdsNothing = false;
        return RegEnumKeyExW(key, index, name);
    }
    // How many sub-keys and values the key holds (either pointer may be null): what the
    // enumerations would list now. The hive counts a key larger than its enumeration window
    // with a pass of its own, so a walk that only needs to know whether a list is empty
    // enumerates it instead.
    virtual LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values) = 0;
    virtual LONG RegCloseKey(HKEY key) = 0;

    // Groups many calls into one all-or-nothing transaction (used by .reg import).
    // Calls made meanwhile from this object join it. Nesting is refused.
    virtual LONG BeginTransaction() = 0;
    virtual LONG CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;

    // Called on the waiting thread when a call has waited a while (a quarter second) for
    // another writer, so that a tool can say why it waits; once per wait. A registry that
    // never waits for other writers never calls it.
    virtual void SetBusyNotice(std::function<void()> notice) { (void)notice; }

    // One read snapshot of the registry for the calls made from this object while it lives,
    // so that a run of reads sees one state and pays for taking it once. Other threads'
    // calls on this object wait until it ends. A write inside it ends the snapshot first and
    // is committed at once, as ever; the reads after it take a fresh one. Inside a
    // transaction it simply joins that. Scopes nest. Hold one only around registry work,
    // never across a wait on another thread that uses this object.
    class ReadScope {
      public:
        explicit ReadScope(Registry& registry) : registry_(registry) { registry_.BeginReadScope(); }
        ~ReadScope() { registry_.EndReadScope(); }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

      private:
        Registry& registry_;
    };

    // A key opened or created through the registry, closed when the guard goes.
    class Key {
      public:
        explicit Key(Registry& registry) : registry_(registry) {}
        ~Key() { Close(); }
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;

        // RegOpenKeyExW and RegCreateKeyExW into the guard, which closes the key it held
        // first; the call's result.
        LONG Open(HKEY parent, std::u16string_view subKey) {
            Close();
            const LONG rc = registry_.RegOpenKeyExW(parent, subKey, &key_);
            held_ = rc == ERROR_SUCCESS;
            return rc;
        }
        LONG Create(HKEY parent, std::u16string_view subKey, DWORD* disposition = nullptr) {
            Close();
            const LONG rc = registry_.RegCreateKeyExW(parent, subKey, &key_, disposition);
            held_ = rc == ERROR_SUCCESS;
            return rc;
        }
        HKEY get() const { return key_; }
        void Close() {
            if (held_) registry_.RegCloseKey(key_);
            held_ = false;
        }

      private:
        Registry& registry_;
        HKEY key_ = 0;
        bool held_ = false;
    };

  protected:
    // A registry without snapshots serves every read as it comes.
    virtual void BeginReadScope() {}
    virtual void EndReadScope() {}
};

// A name as the real calls read it, which take it as a NUL-terminated string: up to its
// first NUL.
inline std::u16string_view UpToNul(std::u16string_view name) {
    return name.substr(0, name.find(u'\0'));
}

// Splits "HKLM\A\B" or "HKEY_LOCAL_MACHINE\A\B" into its sub-key path "A\B".
// Returns false for any other root.
bool SplitLocalMachinePath(std::u16string_view fullPath, std::u16string* subKey);

// Keys lie at most this many levels below HKEY_LOCAL_MACHINE, and a key's own name is at
// most this many code units long, as in the real registry: creating a key past either bound
// is ERROR_INVALID_PARAMETER. (Each level's key costs more than the one above it, so the
// bounds are what keep a deep key's cost in reason.)
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxKeyName = 255;
// How many levels a sub-key path goes down: its components, doubled and trailing
// separators aside.
size_t KeyDepth(std::u16string_view subKey);
// Why a key at the sub-key path below HKEY_LOCAL_MACHINE cannot be created, naming the
// bound it passes; empty when it can.
std::string KeyPathRefusal(std::u16string_view subKey);

}  // namespace ktp
