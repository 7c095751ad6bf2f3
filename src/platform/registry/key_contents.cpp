#include "platform/registry/key_contents.h"

#include <utility>

namespace ktp {

LONG ReadValues(Registry& reg, HKEY key, std::vector<RegistryValue>* values) {
    // Moved out, as the next enumeration call assigns every field again.
    return ForEachValue(reg, key,
                        [&](RegistryValue& value) { values->push_back(std::move(value)); });
}

LONG ReadSubKeyNames(Registry& reg, HKEY key, std::vector<std::u16string>* names) {
    std::u16string name;
    LONG rc = ERROR_SUCCESS;
    for (DWORD i = 0; (rc = reg.RegEnumKeyExW(key, i, &name)) == ERROR_SUCCESS; ++i) {
        names->push_back(name);
    }
    return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

}  // namespace ktp
