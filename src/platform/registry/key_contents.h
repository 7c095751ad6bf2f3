#pragma once
// What a key holds, read through any registry by enumeration: its values and the names of
// its sub-keys, each list in the order the registry gives.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace ktp {

struct RegistryValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

// Calls visit with each value of the key in turn, read into one value reused throughout.
// ERROR_SUCCESS once every value has been visited.
template <typename Visit>
LONG ForEachValue(Registry& reg, HKEY key, Visit visit) {
    RegistryValue value;
    LONG rc = ERROR_SUCCESS;
    for (DWORD i = 0;
         (rc = reg.RegEnumValueW(key, i, &value.name, &value.type, &value.data)) == ERROR_SUCCESS;
         ++i) {
        visit(value);
    }
    return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

// The key's values, added to *values.
LONG ReadValues(Registry& reg, HKEY key, std::vector<RegistryValue>* values);

// The names of the key's sub-keys, added to *names.
LONG ReadSubKeyNames(Registry& reg, HKEY key, std::vector<std::u16string>* names);

}  // namespace ktp
