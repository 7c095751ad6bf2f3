/*
 * Handles HKEY_LOCAL_MACHINE paths: splits off the root, counts a sub-key's levels, and says in
 * words why a path is too deep or holds too long a name. Empty names from leading, doubled or
 * trailing backslashes never count as levels.
 */
#include <algorithm>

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

// Counts runs of non-backslash units, so "A\\\\B\\" gives 2.
size_t KeyDepth(std::u16string_view subKey) {
    size_t depth = 0;
    bool inName = false;
    for (const char16_t c : subKey) {
        if (c == u'\\') {
            inName = false;
        } else if (!inName) {
            inName = true;
            ++depth;
        }
    }
    return depth;
}

std::string KeyPathRefusal(std::u16string_view subKey) {
    size_t depth = 0;
    size_t longest = 0;
    // Runs while start equals size too, so the last name is measured; "A\\BC" gives depth 2,
    // longest 2.
    for (size_t start = 0; start <= subKey.size();) {
        const size_t end = std::min(subKey.find(u'\\', start), subKey.size());
        if (end > start) ++depth;
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    if (depth > kMaxKeyDepth) {
        return "the key is " + std::to_string(depth) +
               " levels below HKEY_LOCAL_MACHINE; the registry holds keys at most " +
               std::to_string(kMaxKeyDepth) + " levels deep";
    }
    if (longest > kMaxKeyName) {
        return "a key name in the path is " + std::to_string(longest) +
               " characters long; the registry holds key names of at most " +
               std::to_string(kMaxKeyName);
    }
    // An empty text means the path is accepted.
    return {};
}

}  // namespace ktp
