#pragma once
// The open handles of a Win32-shaped service: numbers handed out in rising order from a
// range, each standing for its entry until it is closed. After the range's last number the
// count comes round to its first again, skipping the numbers still open, so that a handle
// is never handed out while the same number is still in use. Handles are few and mostly
// handed out in rising order, so a sorted vector beats a hash map here. Not thread-safe:
// the owner's lock guards it.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ktp {

template <typename Handle, typename Entry>
class HandleTable {
  public:
    // Numbers from first to last; the range must hold more numbers than handles are ever
    // open at once.
    HandleTable(Handle first, Handle last) : first_(first), last_(last), next_(first) {}

    // Where the count goes on from: lets a test start a table near its wrap.
    void ContinueAt(Handle next) { next_ = next; }

    // A number that is not in use for the entry.
    Handle Add(Entry entry) {
        for (;;) {
            if (next_ < first_ || next_ > last_) next_ = first_;
            const Handle handle = next_;
            next_ = handle == last_ ? first_ : handle + 1;
            const auto it = LowerBound(handle);
            if (it == entries_.end() || it->first != handle) {
                entries_.insert(it, {handle, std::move(entry)});  // at the end but after a wrap
                return handle;
            }
        }
    }

    // The entry of an open handle, or null.
    Entry* Find(Handle handle) {
        const auto it = LowerBound(handle);
        return it != entries_.end() && it->first == handle ? &it->second : nullptr;
    }
    const Entry* Find(Handle handle) const { return const_cast<HandleTable*>(this)->Find(handle); }

    // Closes the handle and hands its entry out into *entry (when given); false when the
    // handle is not open.
    bool Remove(Handle handle, Entry* entry = nullptr) {
        const auto it = LowerBound(handle);
        if (it == entries_.end() || it->first != handle) return false;
        if (entry != nullptr) *entry = std::move(it->second);
        entries_.erase(it);
        return true;
    }

    size_t size() const { return entries_.size(); }
    // The open handles with their entries, in handle order.
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

  private:
    typename std::vector<std::pair<Handle, Entry>>::iterator LowerBound(Handle handle) {
        return std::lower_bound(entries_.begin(), entries_.end(), handle,
                                [](const auto& entry, Handle h) { return entry.first < h; });
    }

    Handle first_, last_, next_;
    std::vector<std::pair<Handle, Entry>> entries_;
};

}  // namespace ktp
