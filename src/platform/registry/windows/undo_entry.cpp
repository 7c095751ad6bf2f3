/*
 * Turns an UndoEntry into bytes and back. Writer appends fields to its own byte vector. Reader
 * walks a borrowed vector with a cursor, checks what is left before each read and returns false on
 * short or inconsistent input. EncodeUndoEntry and DecodeUndoEntry switch on the kind to choose
 * the payload that follows the key path, and decoding succeeds only when every byte is used.
 */
#include "platform/registry/windows/undo_entry.h"

#include "base/bytes.h"

// Layout, little-endian: the kind (1 byte), the key path, then by kind the value (name, type,
// data), its name alone, nothing, or the tree (name, values, then sub-trees, each list led by
// its count). Text is a count of UTF-16 code units and the units; data a count of bytes and
// the bytes.
namespace ktp {

namespace {

class Writer {
  public:
    void Word(uint32_t v) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        StoreLe32(bytes.data() + at, v);
    }
    void Text(const std::u16string& text) {
        Word(static_cast<uint32_t>(text.size()));
        AppendUtf16Le(&bytes, text);
    }
    void Data(const std::vector<uint8_t>& data) {
        Word(static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void Value(const SavedValue& value) {
        Text(value.name);
        Word(value.type);
        Data(value.data);
    }
    void Tree(const SavedTree& tree) {
        Text(tree.name);
        Word(static_cast<uint32_t>(tree.values.size()));
        for (const SavedValue& value : tree.values) Value(value);
        Word(static_cast<uint32_t>(tree.subKeys.size()));
        for (const SavedTree& sub : tree.subKeys) Tree(sub);
    }

    std::vector<uint8_t> bytes;
};

class Reader {
  public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    bool Word(uint32_t* v) {
        // at_ never passes the size, since each read checks before it advances, so this
        // subtraction cannot wrap.
        if (bytes_.size() - at_ < 4) return false;
        *v = LoadLe32(bytes_.data() + at_);
        at_ += 4;
        return true;
    }
    bool Text(std::u16string* text) {
        uint32_t units = 0;
        // The check divides what is left by 2 instead of multiplying the count, so a huge count
        // cannot overflow: with 5 bytes left, at most 2 units pass.
        if (!Word(&units) || (bytes_.size() - at_) / 2 < units) return false;
        text->resize(units);
        for (char16_t& c : *text) {
            // Low byte first, per the little-endian layout.
            c = static_cast<char16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
            at_ += 2;
        }
        return true;
    }
    bool Data(std::vector<uint8_t>* data) {
        uint32_t size = 0;
        // A size larger than the rest fails before anything is copied.
        if (!Word(&size) || bytes_.size() - at_ < size) return false;
        data->assign(bytes_.begin() + static_cast<ptrdiff_t>(at_),
                     bytes_.begin() + static_cast<ptrdiff_t>(at_ + size));
        at_ += size;
        return true;
    }
    bool Value(SavedValue* value) {
        return Text(&value->name) && Word(&value->type) && Data(&value->data);
    }
    bool Tree(SavedTree* tree) {
        uint32_t count = 0;
        if (!Text(&tree->name) || !Word(&count)) return false;
        // Each value takes at least 12 bytes, each sub-tree 8: a count beyond what is left
        // is damage, not a reason to reserve.
        if (count > (bytes_.size() - at_) / 12) return false;
        tree->values.resize(count);
        for (SavedValue& value : tree->values) {
            if (!Value(&value)) return false;
        }
        if (!Word(&count) || count > (bytes_.size() - at_) / 8) return false;
        tree->subKeys.resize(count);
        for (SavedTree& sub : tree->subKeys) {
            if (!Tree(&sub)) return false;
        }
        return true;
    }
    bool Kind(UndoEntry::Kind* kind) {
        if (at_ >= bytes_.size()) return false;
        const uint8_t k = bytes_[at_++];
        // Only kinds 1 to 4 pass, so the switches in the codec only ever meet named kinds; 0 and
        // anything above 4 fail.
        if (k < 1 || k > 4) return false;
        *kind = static_cast<UndoEntry::Kind>(k);
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

  private:
    // Borrowed: the vector must outlive the Reader.
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeUndoEntry(const UndoEntry& entry) {
    Writer out;
    // Example: kRemoveKey for the path "AB" encodes as 03, then 02 00 00 00, then 41 00 42 00,
    // nine bytes in all, with nothing after the path.
    out.bytes.push_back(static_cast<uint8_t>(entry.kind));
    out.Text(entry.keyPath);
    switch (entry.kind) {
        case UndoEntry::Kind::kRestoreValue:
            out.Value(entry.value);
            break;
        case UndoEntry::Kind::kRemoveValue:
            out.Text(entry.value.name);
            break;
        case UndoEntry::Kind::kRemoveKey:
            break;
        case UndoEntry::Kind::kRestoreTree:
            out.Tree(entry.tree);
            break;
    }
    return std::move(out.bytes);
}

bool DecodeUndoEntry(const std::vector<uint8_t>& bytes, UndoEntry* entry) {
    Reader in(bytes);
    *entry = UndoEntry{};
    if (!in.Kind(&entry->kind) || !in.Text(&entry->keyPath)) return false;
    bool ok = true;
    switch (entry->kind) {
        case UndoEntry::Kind::kRestoreValue:
            ok = in.Value(&entry->value);
            break;
        case UndoEntry::Kind::kRemoveValue:
            ok = in.Text(&entry->value.name);
            break;
        case UndoEntry::Kind::kRemoveKey:
            break;
        case UndoEntry::Kind::kRestoreTree:
            ok = in.Tree(&entry->tree);
            break;
    }
    // Bytes left over after a whole entry also fail, so one journal value holds exactly one entry.
    return ok && in.AtEnd();
}

}  // namespace ktp
