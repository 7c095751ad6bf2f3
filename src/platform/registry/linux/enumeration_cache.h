#pragma once
// Enumeration runs: a run goes over one key's sub-keys or values in index order, a window of
// them at a time (read by one statement, served by index from then on), so that a walk costs
// one statement per window, not one per item, and holds no more than a window of a key of
// any size. A run holds for as long as the hive is as it was read: any write through this
// connection ends every run, and so does a commit by another connection (the data version
// moves on); the next call then reads the key as it stands, as the handheld answers every
// call from the live key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/linux/hive_statements.h"
#include "platform/registry/linux/snapshot_cache.h"
#include "platform/win32.h"

namespace ktp {

class EnumerationCache {
  public:
    EnumerationCache(HiveStatements& hive, SnapshotCache& snapshot)
        : hive_(hive), snapshot_(snapshot) {}

    enum class Kind { kSubKeys, kValues };
    // A listed sub-key. Names are kept in the run's text, end to end, so that a window is a
    // few blocks of memory, not one per sub-key.
    struct SubKeyItem {
        uint32_t nameAt, nameSize;  // in the run's names
        int64_t id;
        bool hasValues, hasSubKeys;  // what enumerating the sub-key would find
    };
    struct ValueItem {
        std::u16string name;
        DWORD type;
        std::vector<uint8_t> data;
    };
    struct Run {
        int64_t id = 0;
        Kind kind = Kind::kSubKeys;
        int64_t view = -1;   // the view it was read in (SnapshotCache::ViewToken)
        size_t first = 0;    // the index of the window's first item
        bool read = false;   // a window has been read
        bool atEnd = false;  // the window ends with the key's last item
        // Where the next window starts: after this folded name, or this row of values up to
        // the key's last row (0 until known).
        std::string afterFolded;
        int64_t afterRow = 0, lastRow = 0;
        std::vector<SubKeyItem> subKeys;
        std::u16string names;
        std::vector<ValueItem> values;
        size_t nextOpen = 0;  // where the next open of a listed sub-key is looked for first
        size_t size() const { return kind == Kind::kSubKeys ? subKeys.size() : values.size(); }
        bool Holds(size_t index) const { return index >= first && index - first < size(); }
        // Whether the run holds the key's every item.
        bool Whole() const { return first == 0 && atEnd; }
        std::u16string_view Name(const SubKeyItem& item) const {
            return std::u16string_view(names).substr(item.nameAt, item.nameSize);
        }
        // Holds nothing from now on; the lists keep their storage for the next read.
        void End();
    };

    // The key's run of that kind, holding the item at index if there is one (reading the
    // window that holds it when no run holds it yet). ERROR_NO_MORE_ITEMS for a key just
    // opened from its parent's run that has nothing of that kind, ERROR_KEY_DELETED when the
    // key is gone.
    LONG Enumerate(int64_t id, Kind kind, size_t index, Run** run);
    // The key's run of that kind if it holds in the view the call sees, else null.
    Run* Held(int64_t id, Kind kind);
    // The run is over and lets its data go.
    void Drop(Run* run);
    // The sub-key named subKey (one component) of parent as a held run of parent's
    // sub-keys knows it: *rc is ERROR_SUCCESS (with *id) or ERROR_FILE_NOT_FOUND. False
    // when no run holds; then the hive must be asked.
    bool FindListed(int64_t parent, std::u16string_view subKey, int64_t* id, LONG* rc);
    // Ends every run, before a write.
    void EndAll();

  private:
    Run* HeldRun(int64_t id, Kind kind, int64_t view);
    // Reads windows of the run until one holds index or the key ends.
    LONG ReadRunTo(Run* run, size_t index);
    LONG ReadWindow(Run* run);
    // Sets each sub-key's hasValues and hasSubKeys.
    LONG ReadWhatSubKeysHold(std::vector<SubKeyItem>* subKeys);
    // The least key id at or after `from` that the statement `nextHolder` finds holding
    // something, or 0 when there is none.
    LONG NextHolder(const char* nextHolder, int64_t from, int64_t* holder);
    // Which of the keys `ids` (ascending) hold something, starting from the first holder.
    LONG FindHolders(const char* nextHolder, const std::vector<int64_t>& ids, int64_t holder,
                     std::vector<bool>* holds);

    HiveStatements& hive_;
    SnapshotCache& snapshot_;
    // The most recently used last; a few at most (a walk of a tree enumerates one key at a
    // time on each level), the oldest going first.
    std::vector<Run> runs_;
    // The sub-key opened last from a run of its parent, in that run's view: a walk of a tree
    // opens each sub-key and enumerates it at once, and most keys have nothing to list.
    struct OpenedFromRun {
        int64_t id = 0;
        int64_t view = -1;
        bool hasValues = true, hasSubKeys = true;
    } lastOpened_;
    std::string folded_;        // a name being looked up, folded
    std::string foldedListed_;  // a listed sub-key's name, folded
};

}  // namespace ktp
