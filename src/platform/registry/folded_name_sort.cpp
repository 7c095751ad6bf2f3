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

bool Put(std::FILE* f, const void* bytes, size_t size) {
    return size == 0 || std::fwrite(bytes, 1, size, f) == size;
}

bool PutValue(std::FILE* f, const RegistryValue& v) {
    const auto nameSize = static_cast<uint32_t>(v.name.size());
    const auto type = static_cast<uint32_t>(v.type);
    const auto dataSize = static_cast<uint32_t>(v.data.size());
    return Put(f, &nameSize, sizeof nameSize) && Put(f, v.name.data(), nameSize * 2) &&
           Put(f, &type, sizeof type) && Put(f, &dataSize, sizeof dataSize) &&
           Put(f, v.data.data(), dataSize);
}

bool Get(std::FILE* f, void* bytes, size_t size) {
    return size == 0 || std::fread(bytes, 1, size, f) == size;
}

// The next value of a part; false at its end or on a failed read (*failed tells).
bool GetValue(std::FILE* f, RegistryValue* v, bool* failed) {
    uint32_t nameSize = 0, type = 0, dataSize = 0;
    if (std::fread(&nameSize, 1, sizeof nameSize, f) != sizeof nameSize) {
        *failed = std::ferror(f) != 0;
        return false;
    }
    v->name.resize(nameSize);
    if (!Get(f, v->name.data(), nameSize * 2) || !Get(f, &type, sizeof type) ||
        !Get(f, &dataSize, sizeof dataSize)) {
        *failed = true;
        return false;
    }
    v->type = type;
    v->data.resize(dataSize);
    if (!Get(f, v->data.data(), dataSize)) {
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
    // Each name folded once, not at every comparison; the places are sorted, so that the
    // sort moves numbers rather than names and data.
    std::vector<std::u16string> folded;
    folded.reserve(held_.size());
    for (const RegistryValue& v : held_) folded.push_back(FoldCase(v.name));
    std::vector<size_t> order(held_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return folded[a] < folded[b]; });
    std::vector<RegistryValue> sorted;
    sorted.reserve(held_.size());
    for (size_t i : order) sorted.push_back(std::move(held_[i]));
    held_.swap(sorted);
}

bool FoldedNameSort::Spill(std::string* error) {
    SortHeld();
    File part(std::tmpfile());
    bool ok = part != nullptr;
    for (size_t i = 0; ok && i < held_.size(); ++i) ok = PutValue(part.get(), held_[i]);
    ok = ok && std::fflush(part.get()) == 0 && std::fseek(part.get(), 0, SEEK_SET) == 0;
    if (!ok) {
        *error = "cannot sort a large key in a temporary file (a full disk?)";
        return false;
    }
    std::setvbuf(part.get(), nullptr, _IOFBF, kPartBuffer);
    parts_.push_back(std::move(part));
    held_.clear();
    held_.shrink_to_fit();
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
    struct Head {
        RegistryValue value;
        std::u16string folded;
    };
    std::vector<Head> heads(parts_.size());
    const auto later = [&](size_t a, size_t b) {
        if (heads[a].folded != heads[b].folded) return heads[b].folded < heads[a].folded;
        return b < a;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> next(later);
    bool failed = false;
    const auto advance = [&](size_t i) {
        if (GetValue(parts_[i].get(), &heads[i].value, &failed)) {
            heads[i].folded = FoldCase(heads[i].value.name);
            next.push(i);
        }
    };
    for (size_t i = 0; i < parts_.size(); ++i) advance(i);
    bool stopped = false;
    while (!next.empty() && !failed && !stopped) {
        const size_t i = next.top();
        next.pop();
        stopped = !visit(heads[i].value);
        advance(i);
    }
    parts_.clear();
    if (failed) *error = "cannot read back a large key sorted in a temporary file";
    return !failed && !stopped;
}

bool FoldedNameSort::MergeParts(std::string* error) {
    File merged(std::tmpfile());
    bool written = merged != nullptr;
    if (written &&
        !Merge([&](const RegistryValue& v) { return written = PutValue(merged.get(), v); },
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
