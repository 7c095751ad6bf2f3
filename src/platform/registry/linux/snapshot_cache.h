#pragma once
// Read snapshots: a read scope holds one deferred transaction, and what its reads have
// found (keys looked up by path, all the values of each key queried) serves the next reads,
// in that snapshot and the ones after it, for as long as no other connection commits and
// this one writes nothing. A run of reads opens the same few keys again and again.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry/linux/hive_statements.h"
#include "platform/win32.h"

namespace ktp {

class SnapshotCache {
  public:
    explicit SnapshotCache(HiveStatements& hive) : hive_(hive) {}

    // What the snapshot has read of one key: all its values, by folded name.
    struct Value {
        std::string folded;
        DWORD type;
        std::vector<uint8_t> data;
    };
    struct Key {
        int64_t id;
        std::vector<Value> values;
    };

    // Read scopes alive on the registry; the caller holds its lock throughout.
    void BeginScope() { ++scopes_; }
    void EndScope() {
        if (--scopes_ == 0) End();
    }
    // Inside a read scope, starts its snapshot before the first read.
    void Join();
    // Whether a snapshot is open: the tree stands still until it ends.
    bool Open() const { return open_; }
    // Ends the snapshot and forgets what it read, before any write: this connection's own
    // commits leave the data version as it was.
    void Forget();

    // The state of the hive this call sees: the data version, or the open transaction or
    // read snapshot (negative). What is read in one view serves calls in the same view only.
    int64_t ViewToken();

    // The key at the sub-key path from the root, as given to an open, as the snapshot found
    // it: *id is 0 for a path with no key. False when the snapshot has not looked it up.
    // Kept as given, so that a path opened again is neither folded nor walked again.
    bool Recall(std::u16string_view path, int64_t* id);
    void Note(std::u16string_view path, int64_t id);
    // Whether the key still exists (another call or process may have deleted it):
    // ERROR_SUCCESS, ERROR_KEY_DELETED, or a database error.
    LONG KeyExists(int64_t id);
    // The values of the key `id` as the open snapshot holds them, read whole at the key's
    // second query: a run of reads mostly asks for several values of the same few keys,
    // while a single read costs less on its own. *values is null at the first query (the
    // caller reads the one value). ERROR_KEY_DELETED when the key is gone.
    LONG Values(int64_t id, const Key** values);

  private:
    // Ends the snapshot, at its scope's end or before a write.
    void End();
    // Drops what snapshots have read.
    void ForgetKeys();

    HiveStatements& hive_;
    int scopes_ = 0;     // read scopes alive
    bool open_ = false;  // their snapshot (a deferred transaction) is open
    // Snapshots opened so far: what is read in one is good for in that one only.
    int64_t serial_ = 0;
    // What snapshots have read is kept from one to the next while the data version stays
    // this one (-1: nothing kept).
    int64_t keptVersion_ = -1;
    // Keys looked up by path from the root: the path as given and the key id, 0 for a path
    // with no key.
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view path) const noexcept {
            return std::hash<std::u16string_view>{}(path);
        }
    };
    using Keys = std::unordered_map<std::u16string, int64_t, PathHash, std::equal_to<>>;
    static constexpr size_t kKeptBuckets = 64;
    Keys keys_;
    Keys::const_iterator last_ = keys_.end();  // the one recalled or noted last
    std::vector<Key> values_;
    std::vector<int64_t> queried_;  // keys queried once, not read whole yet
};

}  // namespace ktp
