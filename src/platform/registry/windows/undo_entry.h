#pragma once
// One step of a batch's undo journal: how to put back what one change replaced (a value as
// it was, or its absence; a key the change created; a key tree the change deleted), and the
// bytes it is stored as in the registry, one value per step.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace ktp {

struct SavedValue {
    std::u16string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
};

struct SavedTree {
    std::u16string name;
    std::vector<SavedValue> values;
    std::vector<SavedTree> subKeys;
};

struct UndoEntry {
    enum class Kind : uint8_t {
        kRestoreValue = 1,  // the value stood as `value`
        kRemoveValue = 2,   // the value was absent (`value.name`)
        kRemoveKey = 3,     // the key at keyPath was absent
        kRestoreTree = 4,   // keyPath's parent held `tree`
    };
    Kind kind = Kind::kRemoveKey;
    std::u16string keyPath;  // below HKEY_LOCAL_MACHINE
    SavedValue value;
    SavedTree tree;
};

std::vector<uint8_t> EncodeUndoEntry(const UndoEntry& entry);
// False for bytes that are not a whole entry.
bool DecodeUndoEntry(const std::vector<uint8_t>& bytes, UndoEntry* entry);

}  // namespace ktp
