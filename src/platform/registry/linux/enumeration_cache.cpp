#include "platform/registry/linux/enumeration_cache.h"

#include <algorithm>

#include "base/text.h"
#include "platform/registry/linux/hive_layout.h"

namespace ktp {

void EnumerationCache::Run::End() {
    subKeys.clear();
    names.clear();
    values.clear();
    nextOpen = 0;
    view = -1;
    first = 0;
    read = atEnd = false;
    afterFolded.clear();
    afterRow = lastRow = 0;
}

void EnumerationCache::EndAll() {
    for (Run& run : runs_) run.End();
    lastOpened_ = {};
}

void EnumerationCache::Drop(Run* run) {
    runs_.erase(runs_.begin() + (run - runs_.data()));
}

EnumerationCache::Run* EnumerationCache::Held(int64_t id, Kind kind) {
    return HeldRun(id, kind, snapshot_.ViewToken());
}

EnumerationCache::Run* EnumerationCache::HeldRun(int64_t id, Kind kind, int64_t view) {
    auto run = std::find_if(runs_.begin(), runs_.end(),
                            [&](const Run& r) { return r.id == id && r.kind == kind; });
    // A view that cannot be told (-1) holds nothing. A run that no longer holds keeps its
    // place for the key to be read into again.
    if (run == runs_.end() || run->view != view || view == -1) return nullptr;
    // The most recently used last, so that the oldest goes first when there are too many.
    std::rotate(run, run + 1, runs_.end());
    return &runs_.back();
}

LONG EnumerationCache::Enumerate(int64_t id, Kind kind, size_t index, Run** run) {
    const int64_t view = snapshot_.ViewToken();
    // A key just opened from its parent's run, in the same view: an empty one answers
    // without a statement.
    if (lastOpened_.id == id && lastOpened_.view == view && view != -1 &&
        !(kind == Kind::kValues ? lastOpened_.hasValues : lastOpened_.hasSubKeys)) {
        return ERROR_NO_MORE_ITEMS;
    }
    *run = HeldRun(id, kind, view);
    if (*run == nullptr) {
        // The key is read into the place of its run that ended, if it had one: a large key
        // is read again after every change, and growing its lists afresh each time costs
        // more than the reading.
        auto place = std::find_if(runs_.begin(), runs_.end(),
                                  [&](const Run& r) { return r.id == id && r.kind == kind; });
        if (place != runs_.end()) {
            std::rotate(place, place + 1, runs_.end());
        } else {
            constexpr size_t kMaxRuns = 8;
            if (runs_.size() == kMaxRuns) runs_.erase(runs_.begin());
            runs_.emplace_back();
        }
        Run& fresh = runs_.back();
        fresh.End();
        fresh.id = id;
        fresh.kind = kind;
        fresh.view = view;
        *run = &fresh;
    }
    if (LONG rc = ReadRunTo(*run, index); rc != ERROR_SUCCESS) {
        Drop(*run);
        return rc;
    }
    return ERROR_SUCCESS;
}

LONG EnumerationCache::ReadRunTo(Run* run, size_t index) {
    // Callers go through a key in order, so the window that follows is the usual next read;
    // an index behind the window (a walk begun again) starts from the first.
    if (index < run->first) {
        const int64_t id = run->id, view = run->view;
        const Kind kind = run->kind;
        run->End();
        run->id = id;
        run->kind = kind;
        run->view = view;
    }
    while (!run->Holds(index) && !(run->read && run->atEnd)) {
        if (run->read) {
            run->first += run->size();
            run->subKeys.clear();
            run->names.clear();
            run->values.clear();
            run->nextOpen = 0;
        }
        if (LONG rc = ReadWindow(run); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

LONG EnumerationCache::ReadWindow(Run* run) {
    // A window of at most kWindow items and about kWindowBytes of data, so that a key of
    // any size is walked in the same memory. Sub-keys come by name straight from the
    // (parent, folded) index, each window after the last name of the one before; their
    // folded names are folded again here when needed, which costs less than reading them.
    // Values come in the order they were first set, which is their row order: the first
    // window sorts the key's rows (most keys fit in it whole), the ones after go on along
    // the table from the last row read up to the key's last.
    constexpr int kWindow = 512;
    constexpr size_t kWindowBytes = 128 * 1024;
    static constexpr const char* kSubKeysSql =
        "SELECT name, id, folded FROM keys WHERE parent = ?1 AND folded > ?2 ORDER BY folded "
        "LIMIT ?3";
    static constexpr const char* kFirstValuesSql =
        "SELECT name, type, data, rowid FROM \"values\" WHERE key = ?1 ORDER BY rowid LIMIT ?3";
    static constexpr const char* kNextValuesSql =
        "SELECT name, type, data, rowid FROM \"values\" NOT INDEXED "
        "WHERE rowid > ?2 AND rowid <= ?4 AND key = ?1 ORDER BY rowid LIMIT ?3";
    static constexpr const char* kLastValueSql = "SELECT max(rowid) FROM \"values\" WHERE key = ?1";
    const bool subKeys = run->kind == Kind::kSubKeys;
    const bool first = !run->read;
    if (!subKeys && !first && run->lastRow == 0) {
        sqlite3_stmt* s = hive_.Prepare(kLastValueSql);
        if (s == nullptr) return ERROR_BADDB;
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, run->id);
        if (sqlite3_step(s) != SQLITE_ROW) return ERROR_CANTREAD;
        run->lastRow = sqlite3_column_int64(s, 0);
    }
    sqlite3_stmt* s = hive_.Prepare(subKeys ? kSubKeysSql
                                    : first ? kFirstValuesSql
                                            : kNextValuesSql);
    if (s == nullptr) return ERROR_BADDB;
    run->read = true;
    int rc = SQLITE_ROW;
    int rows = 0;
    size_t bytes = 0;
    {
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, run->id);
        if (subKeys) {
            BindText(s, 2, run->afterFolded);
        } else if (!first) {
            sqlite3_bind_int64(s, 2, run->afterRow);
            sqlite3_bind_int64(s, 4, run->lastRow);
        }
        sqlite3_bind_int(s, 3, kWindow);
        while (bytes < kWindowBytes && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            ++rows;
            if (subKeys) {
                SubKeyItem item{};
                item.nameAt = static_cast<uint32_t>(run->names.size());
                AppendFromUtf8(&run->names, ColumnText(s, 0));
                item.nameSize = static_cast<uint32_t>(run->names.size() - item.nameAt);
                item.id = sqlite3_column_int64(s, 1);
                run->subKeys.push_back(item);
                bytes += item.nameSize * sizeof(char16_t) + sizeof item;
                // Where the next window starts, after the last row of a full one.
                if (rows == kWindow || bytes >= kWindowBytes) {
                    run->afterFolded.assign(ColumnText(s, 2));
                }
            } else {
                const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(s, 2));
                const auto size = static_cast<size_t>(sqlite3_column_bytes(s, 2));
                run->values.push_back(ValueItem{FromUtf8(ColumnText(s, 0)),
                                                static_cast<DWORD>(sqlite3_column_int64(s, 1)),
                                                std::vector<uint8_t>(blob, blob + size)});
                run->afterRow = sqlite3_column_int64(s, 3);
                bytes +=
                    size + run->values.back().name.size() * sizeof(char16_t) + sizeof(ValueItem);
            }
        }
        if (rc == SQLITE_ROW) rc = SQLITE_DONE;  // cut short by the window's size
    }
    if (rc != SQLITE_DONE) return ERROR_CANTREAD;
    run->atEnd = rows < kWindow && bytes < kWindowBytes;
    if (!subKeys && !first && run->afterRow >= run->lastRow) run->atEnd = true;
    // A key with nothing to list may be one that is gone.
    if (first && rows == 0) return snapshot_.KeyExists(run->id);
    return subKeys ? ReadWhatSubKeysHold(&run->subKeys) : ERROR_SUCCESS;
}

LONG EnumerationCache::ReadWhatSubKeysHold(std::vector<SubKeyItem>* subKeys) {
    // A sub-key is walked right after it is listed, and most have nothing to list: knowing
    // which do saves a statement per empty sub-key.
    static constexpr const char* kNextWithValues =
        "SELECT min(key) FROM \"values\" WHERE key >= ?1";
    static constexpr const char* kNextWithSubKeys =
        "SELECT min(parent) FROM keys WHERE parent >= ?1";
    if (subKeys->empty()) return ERROR_SUCCESS;
    const auto [least, most] =
        std::minmax_element(subKeys->begin(), subKeys->end(),
                            [](const SubKeyItem& a, const SubKeyItem& b) { return a.id < b.id; });
    std::vector<std::pair<int64_t, size_t>> byId;  // id, place in the run
    std::vector<int64_t> ids;
    for (const bool values : {true, false}) {
        const char* sql = values ? kNextWithValues : kNextWithSubKeys;
        int64_t first = 0;
        if (LONG rc = NextHolder(sql, least->id, &first); rc != ERROR_SUCCESS) return rc;
        if (first == 0 || first > most->id) continue;  // none of them holds anything
        if (ids.empty()) {
            for (size_t i = 0; i < subKeys->size(); ++i) byId.emplace_back((*subKeys)[i].id, i);
            std::sort(byId.begin(), byId.end());
            for (const auto& entry : byId) ids.push_back(entry.first);
        }
        std::vector<bool> holds;
        if (LONG rc = FindHolders(sql, ids, first, &holds); rc != ERROR_SUCCESS) return rc;
        for (size_t i = 0; i < byId.size(); ++i) {
            SubKeyItem& item = (*subKeys)[byId[i].second];
            (values ? item.hasValues : item.hasSubKeys) = holds[i];
        }
    }
    return ERROR_SUCCESS;
}

LONG EnumerationCache::NextHolder(const char* nextHolder, int64_t from, int64_t* holder) {
    sqlite3_stmt* s = hive_.Prepare(nextHolder);
    if (s == nullptr) return ERROR_BADDB;
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, from);
    if (sqlite3_step(s) != SQLITE_ROW) return ERROR_CANTREAD;
    // Key ids start at 1, so 0 is no key.
    *holder = sqlite3_column_type(s, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(s, 0);
    return ERROR_SUCCESS;
}

LONG EnumerationCache::FindHolders(const char* nextHolder, const std::vector<int64_t>& ids,
                                   int64_t holder, std::vector<bool>* holds) {
    // Leapfrog: each step finds the next holder at or after the first key not yet decided
    // and skips every key before it. One index step per holder found and per gap jumped, so
    // keys that hold nothing cost one step together, not one each.
    holds->assign(ids.size(), false);
    size_t i = 0;
    while (holder != 0) {
        i = static_cast<size_t>(
            std::lower_bound(ids.begin() + static_cast<ptrdiff_t>(i), ids.end(), holder) -
            ids.begin());
        if (i < ids.size() && ids[i] == holder) (*holds)[i++] = true;
        if (i == ids.size()) break;
        if (LONG rc = NextHolder(nextHolder, ids[i], &holder); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

bool EnumerationCache::FindListed(int64_t parent, std::u16string_view subKey, int64_t* id,
                                  LONG* rc) {
    // Only a plain name, and only where a run of the parent's sub-keys is held: a walk of a
    // tree opens each sub-key right after enumerating them.
    if (subKey.empty() || subKey.find(u'\\') != std::u16string_view::npos ||
        std::none_of(runs_.begin(), runs_.end(),
                     [&](const Run& r) { return r.id == parent && r.kind == Kind::kSubKeys; })) {
        return false;
    }
    Run* run = Held(parent, Kind::kSubKeys);
    if (run == nullptr) return false;
    // A walk opens the sub-keys in the order listed, by the names listed; anything else is
    // looked up by name, in the hive's order of folded names, which compares bytes as
    // std::string does.
    const std::vector<SubKeyItem>& items = run->subKeys;
    auto foldedName = [&](const SubKeyItem& item) -> const std::string& {
        foldedListed_.clear();
        AppendFolded(&foldedListed_, run->Name(item));
        return foldedListed_;
    };
    size_t at = run->nextOpen;
    if (at >= items.size() || run->Name(items[at]) != subKey) {
        folded_.clear();
        AppendFolded(&folded_, subKey);
        const auto found = std::partition_point(
            items.begin(), items.end(),
            [&](const SubKeyItem& item) { return foldedName(item) < folded_; });
        if (found == items.end() || foldedName(*found) != folded_) {
            // Only a run that holds the whole key knows that the name is not there.
            if (!run->Whole()) return false;
            *rc = ERROR_FILE_NOT_FOUND;
            return true;
        }
        at = static_cast<size_t>(found - items.begin());
    }
    const SubKeyItem& item = items[at];
    *id = item.id;
    *rc = ERROR_SUCCESS;
    run->nextOpen = at + 1;
    lastOpened_ = {item.id, run->view, item.hasValues, item.hasSubKeys};
    return true;
}

}  // namespace ktp
