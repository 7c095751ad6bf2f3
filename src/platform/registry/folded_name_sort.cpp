#include "platform/registry/folded_name_sort.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <queue>
#include <utility>

#include "base/text.h"

namespace ktp {
namespace {

// What one held value costs beside its name and data: the value, its folded name and their
// allocations.
constexpr size_t kOverheadBytes = 96;
// Each spilled part is read back through a buffer this size; many parts, little memory.
constexpr size_t kPartBuffer = 1024;
// Parts spilled before they are merged into one.
constexpr size_t kMaxParts = 256;

// A value as a part holds it: its name's length, type and data's length, then the name and
// the data, written with one call.
bool PutValue(std::FILE* f, const RegistryValue& v, std::string* record) {
    const uint32_t header[3] = {static_cast<uint32_t>(v.name.size()), static_cast<uint32_t>(v.type),
                                static_cast<uint32_t>(v.data.size())};
    record->assign(reinterpret_cast<const char*>(header), sizeof header);
    record->append(reinterpret_cast<const char*>(v.name.data()), v.name.size() * 2);
    record->append(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    return std::fwrite(record->data(), 1, record->size(), f) == record->size();
}

bool Get(std::FILE* f, void* bytes, size_t size) {
    return size == 0 || std::fread(bytes, 1, size, f) == size;
}

// The next value of a part; false at its end or on a failed read (*failed tells).
bool GetValue(std::FILE* f, RegistryValue* v, bool* failed) {
    uint32_t header[3] = {};
    if (std::fread(header, 1, sizeof header, f) != sizeof header) {
        *failed = std::ferror(f) != 0;
        return false;
    }
    v->name.resize(header[0]);
    v->type = header[1];
    v->data.resize(header[2]);
    if (!Get(f, v->name.data(), header[0] * 2) || !Get(f, v->data.data(), header[2])) {
        *failed = true;
        return false;
    }
    return true;
}

}  // namespace

bool FoldedNameSort::Add(RegistryValue value, std::string* error) {
    heldBytes_ += value.name.size() * 4 + value.data.size() + kOverheadBytes;
    held_.push_back(std::move(value));
    return heldBytes_ < budget_ || Spill(error);
}

void FoldedNameSort::SortHeld() {
    const auto byName = [](const RegistryValue& a, const RegistryValue& b) {
        return LessFolded(a.name, b.name);
    };
    // Most keys come sorted already.
    if (std::is_sorted(held_.begin(), held_.end(), byName)) return;
    // The places are sorted, so that the sort moves numbers rather than names and data;
    // LessFolded folds only where two names differ.
    std::vector<size_t> order(held_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return LessFolded(held_[a].name, held_[b].name); });
    std::vector<RegistryValue> sorted;
    sorted.reserve(held_.size());
    for (size_t i : order) sorted.push_back(std::move(held_[i]));
    held_.swap(sorted);
}

bool FoldedNameSort::Spill(std::string* error) {
    SortHeld();
    File part(std::tmpfile());
    bool ok = part != nullptr;
    std::string record;
    for (size_t i = 0; ok && i < held_.size(); ++i) ok = PutValue(part.get(), held_[i], &record);
    ok = ok && std::fflush(part.get()) == 0 && std::fseek(part.get(), 0, SEEK_SET) == 0;
    if (!ok) {
        *error = "cannot sort a large key in a temporary file (a full disk?)";
        return false;
    }
    std::setvbuf(part.get(), nullptr, _IOFBF, kPartBuffer);
    parts_.push_back(std::move(part));
    held_.clear();  // its room is taken again by the next part
    heldBytes_ = 0;
    // A few files open at a time, however large the key: the parts so far become one.
    return parts_.size() < kMaxParts || MergeParts(error);
}

bool FoldedNameSort::Drain(const std::function<bool(const RegistryValue&)>& visit,
                           std::string* error) {
    if (parts_.empty()) {
        SortHeld();
        bool ok = true;
        for (size_t i = 0; ok && i < held_.size(); ++i) ok = visit(held_[i]);
        held_.clear();
        heldBytes_ = 0;
        return ok;
    }
    if (!held_.empty() && !Spill(error)) return false;
    return Merge(visit, error);
}

bool FoldedNameSort::Merge(const std::function<bool(const RegistryValue&)>& visit,
                           std::string* error) {
    // The least folded name next, the earlier part first among equals.
    std::vector<RegistryValue> heads(parts_.size());
    const auto later = [&](size_t a, size_t b) {
        if (LessFolded(heads[b].name, heads[a].name)) return true;
        return !LessFolded(heads[a].name, heads[b].name) && b < a;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> next(later);
    bool failed = false;
    const auto advance = [&](size_t i) {
        if (GetValue(parts_[i].get(), &heads[i], &failed)) next.push(i);
    };
    for (size_t i = 0; i < parts_.size(); ++i) advance(i);
    bool stopped = false;
    while (!next.empty() && !failed && !stopped) {
        const size_t i = next.top();
        next.pop();
        stopped = !visit(heads[i]);
        advance(i);
    }
    parts_.clear();
    if (failed) *error = "cannot read back a large key sorted in a temporary file";
    return !failed && !stopped;
}

bool FoldedNameSort::MergeParts(std::string* error) {
    File merged(std::tmpfile());
    bool written = merged != nullptr;
    std::string record;
    if (written &&
        !Merge([&](const RegistryValue& v) { return written = PutValue(merged.get(), v, &record); },
               error)) {
        written = false;
    }
    if (!written || std::fflush(merged.get()) != 0 || std::fseek(merged.get(), 0, SEEK_SET) != 0) {
        if (error->empty()) *error = "cannot sort a large key in a temporary file (a full disk?)";
        return false;
    }
    std::setvbuf(merged.get(), nullptr, _IOFBF, kPartBuffer);
    parts_.push_back(std::move(merged));
    return true;
}

}  // namespace ktp
