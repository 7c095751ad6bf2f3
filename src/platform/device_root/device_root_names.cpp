/*
 * Derives, from a root's path, the registry key and pipe names that every program on that root
 * must agree on. RootIdentity fixes one spelling of the path. RootKeyPath turns that spelling into
 * a key name, cutting long ones, and DevicePipeName joins the spelling's folded hash with the
 * device name.
 */
#include "platform/device_root/device_root_names.h"

#include <cstdint>
#include <system_error>

#include "base/text.h"
#include "platform/registry/registry.h"

namespace ktp {

namespace {

std::u16string Hex(uint64_t value) {
    std::u16string text(16, u'0');
    // Fills the 16 nibbles from the last character backward, so the text is zero-padded hex: 0x1f
    // gives fourteen '0's then "1f".
    for (size_t i = 16; i-- > 0; value >>= 4) text[i] = u"0123456789abcdef"[value & 0xF];
    return text;
}

}  // namespace

std::u16string RootIdentity(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(root, ec);
    if (ec) full = root;
    full = full.lexically_normal();
    std::u16string text = full.make_preferred().u16string();
    const std::u16string rootName = full.root_path().u16string();
    // Separators are stripped only past the root's own path, so "C:\" stays whole.
    while (text.size() > rootName.size() && (text.back() == u'\\' || text.back() == u'/')) {
        text.pop_back();
    }
    return text;
}

std::u16string RootKeyPath(const std::filesystem::path& root) {
    std::u16string name = RootIdentity(root);
    for (char16_t& c : name) {
        if (c == u'\\') c = u'/';
    }
    if (name.size() > kMaxKeyName) {
        const std::u16string hash = Hex(FoldedHash(name));
        // Prefix, '#' and 16 hex digits add up to exactly kMaxKeyName characters.
        name = name.substr(0, kMaxKeyName - hash.size() - 1) + u"#" + hash;
    }
    return u"Software\\KTP\\Roots\\" + name;
}

std::u16string MachineKeyPath(const std::filesystem::path& root) {
    return RootKeyPath(root) + u"\\Machine";
}

std::u16string DevicePipeName(const std::filesystem::path& root, std::u16string_view device) {
    // Folded: paths that name one directory on Windows (which compares names without case),
    // and two spellings that share the root's key ("Café", "CAFÉ"), share its pipes too.
    std::u16string name = u"\\\\.\\pipe\\ktp-" + Hex(FoldedHash(RootIdentity(root))) + u"-";
    for (char16_t c : device) {
        // "SSI1:" gives "...-SSI1".
        if (c != u':' && c != u'\\') name.push_back(c);
    }
    return name;
}

}  // namespace ktp
