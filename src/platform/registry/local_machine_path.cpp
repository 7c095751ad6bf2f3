#include "base/text.h"
#include "platform/registry/registry.h"

namespace ktp {

bool SplitLocalMachinePath(std::u16string_view fullPath, std::u16string* subKey) {
    const size_t sep = fullPath.find(u'\\');
    const std::u16string root = FoldCase(fullPath.substr(0, sep));
    if (root != u"HKLM" && root != u"HKEY_LOCAL_MACHINE") return false;
    *subKey = sep == std::u16string_view::npos ? std::u16string()
                                               : std::u16string(fullPath.substr(sep + 1));
    return true;
}

}  // namespace ktp
