#pragma once
// The undo journal of an all-or-nothing batch, kept in the real registry so that a batch cut
// short by a kill is undone by the next program that opens the registry.
//
// The journal is the key "Journal" beside the key that stands for HKEY_LOCAL_MACHINE. Before
// each change of a batch, how to undo it is stored there as one value ("00000001",
// "00000002", ... in order), and "Owner" names the process that writes it. A commit sets
// "Committed" and then deletes the journal; a rollback undoes the entries newest first,
// deleting each once it is undone, and then deletes the journal. So at any moment the journal
// and the keys agree: what is left of the entries undone newest first gives the keys as they
// were before the batch, and a journal marked committed is only waiting to be dropped.
//
// A named mutex of the whole machine (the user's and the journal key's path, hashed: the
// registry is the user's in every session at once) is held for as long as a batch is open, so
// batches of several processes on one registry follow each other, and the system releases it
// when its holder dies: whoever takes it and finds a journal that its own process does not
// own finds what a dead batch left, and ends it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry/windows/undo_entry.h"
#include "platform/registry/windows/write_counter.h"
#include "platform/win32.h"

namespace ktp {

class BatchJournal {
  public:
    // The real key handle type, kept opaque so that <windows.h> stays out of the headers.
    using NativeKey = void*;

    // rootKeyPath: below HKEY_CURRENT_USER, the key that holds the journal; machine: the open
    // key that stands for HKEY_LOCAL_MACHINE (it stays the caller's). Null with *error when
    // the root's key or the mutex cannot be had.
    static std::unique_ptr<BatchJournal> Open(std::u16string_view rootKeyPath, NativeKey machine,
                                              WriteCounter& writes, std::string* error);
    ~BatchJournal();
    BatchJournal(const BatchJournal&) = delete;
    BatchJournal& operator=(const BatchJournal&) = delete;

    // Ends what a dead batch left: an uncommitted journal is rolled back, a committed one
    // dropped. Left alone while another process's batch is open (that one ends it, or the
    // next open after its death does). ERROR_SUCCESS, or why the rollback failed (the
    // journal then stays for the next try).
    LONG Recover();

    // Opens a batch: waits for another process's batch to end (notice: said once when that
    // takes a while; ERROR_BUSY after 10 s, or at once for a batch of this process), and ends
    // what a dead one left first.
    LONG Begin(const std::function<void()>& notice);
    // Before a change inside the batch: journals how to undo it. A failure refuses the change.
    //   the value `name` of the key at keyPath is set or deleted;
    LONG SaveValue(NativeKey key, const std::u16string& keyPath, std::u16string_view name);
    //   subKey below parent is created (the first missing key on its way is journaled);
    LONG SaveMissingKey(NativeKey parent, const std::u16string& parentPath,
                        std::u16string_view subKey);
    //   the key at keyPath is deleted with its tree.
    LONG SaveTree(NativeKey key, const std::u16string& keyPath);
    // Ends the batch: its changes stay. A failure to mark it committed rolls it back and is
    // returned.
    LONG Commit();
    // Ends the batch: its changes are undone, newest first.
    void Rollback();

  private:
    using NativeHandle = void*;
    BatchJournal(NativeKey root, NativeKey machine, NativeHandle mutex, WriteCounter& writes)
        : root_(root), machine_(machine), mutex_(mutex), writes_(writes) {}

    enum class Found { kNone, kOwn, kLeftOver };
    // What journal there is; the batch mutex must be held.
    Found Inspect() const;
    // Rolls back or drops a journal left by a dead batch; the batch mutex must be held.
    LONG EndLeftOver();
    LONG Append(const UndoEntry& entry);
    // Undoes the journal's entries newest first, then deletes it.
    LONG RollBackJournal();
    LONG DropJournal();
    LONG ApplyUndo(const UndoEntry& entry);
    LONG WriteTree(NativeKey parent, const SavedTree& tree);
    void Unlock();

    NativeKey root_;
    NativeKey machine_;
    NativeHandle mutex_;
    WriteCounter& writes_;
    bool open_ = false;            // a batch is open: the mutex is held
    NativeKey journal_ = nullptr;  // the batch's journal key, once it has an entry
    uint32_t entries_ = 0;
};

}  // namespace ktp
