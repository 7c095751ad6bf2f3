// .reg export in the 5.00 form: UTF-16LE with its byte-order mark, CRLF line ends, a key
// followed by its values by name, then its sub-keys by name.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/reg_file.h"
#include "platform/text.h"

namespace ktp {

namespace {

// Hex lines are wrapped before they pass 80 columns, as the handheld's own tools do.
constexpr size_t kWrapColumn = 76;

bool HasLineBreak(std::u16string_view s) {
    return s.find_first_of(u"\r\n") != s.npos;
}

void AppendHex(std::u16string* out, uint32_t value, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out->push_back(kDigits[(value >> shift) & 0xF]);
    }
}

void AppendQuoted(std::u16string* out, std::u16string_view text) {
    out->push_back(u'"');
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"') out->push_back(u'\\');
        out->push_back(c);
    }
    out->push_back(u'"');
}

// REG_SZ data that a quoted text gives back byte for byte: whole code units, one
// terminating zero at the end and none before it, nothing that would break the line.
bool AsQuotedText(const std::vector<uint8_t>& data, std::u16string* text) {
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    text->clear();
    for (size_t i = 0; i + 2 < data.size(); i += 2) {
        const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0 || c == u'\r' || c == u'\n') return false;
        text->push_back(c);
    }
    return data[data.size() - 2] == 0 && data[data.size() - 1] == 0;
}

void AppendValue(std::u16string* out, std::u16string_view name, DWORD type,
                 const std::vector<uint8_t>& data) {
    const size_t lineStart = out->size();
    if (name.empty()) {
        out->push_back(u'@');
    } else {
        AppendQuoted(out, name);
    }
    out->push_back(u'=');
    std::u16string text;
    if (type == REG_SZ && AsQuotedText(data, &text)) {
        AppendQuoted(out, text);
    } else if (type == REG_DWORD && data.size() == 4) {
        *out += u"dword:";
        AppendHex(out,
                  static_cast<uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16)) |
                      (static_cast<uint32_t>(data[3]) << 24),
                  8);
    } else {
        if (type == REG_BINARY) {
            *out += u"hex:";
        } else {
            *out += u"hex(";
            std::u16string digits;
            for (DWORD t = type; digits.empty() || t != 0; t >>= 4) {
                digits.insert(digits.begin(), u"0123456789abcdef"[t & 0xF]);
            }
            *out += digits + u"):";
        }
        size_t column = out->size() - lineStart;
        for (size_t i = 0; i < data.size(); ++i) {
            AppendHex(out, data[i], 2);
            column += 2;
            if (i + 1 == data.size()) break;
            out->push_back(u',');
            ++column;
            if (column > kWrapColumn) {
                *out += u"\\\r\n  ";
                column = 2;
            }
        }
    }
    *out += u"\r\n";
}

bool ExportKey(Registry& reg, HKEY key, const std::u16string& fullName, std::u16string* out,
               std::string* error) {
    if (HasLineBreak(fullName)) {
        *error = "key '" + ToUtf8(fullName) + "' has a line break in its name";
        return false;
    }
    *out += u"\r\n[" + fullName + u"]\r\n";
    struct Value {
        std::u16string folded, name;
        DWORD type;
        std::vector<uint8_t> data;
    };
    std::vector<Value> values;
    std::u16string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
    LONG rc = ERROR_SUCCESS;
    for (DWORD i = 0; (rc = reg.RegEnumValueW(key, i, &name, &type, &data)) == ERROR_SUCCESS; ++i) {
        if (HasLineBreak(name)) {
            *error = "value '" + ToUtf8(name) + "' has a line break in its name";
            return false;
        }
        values.push_back({FoldCase(name), name, type, data});
    }
    if (rc != ERROR_NO_MORE_ITEMS) {
        *error =
            "reading values of '" + ToUtf8(fullName) + "' failed with error " + std::to_string(rc);
        return false;
    }
    // Values and sub-keys by name: registries list them in orders of their own, and a key's
    // file should not depend on which registry it was exported from.
    std::sort(values.begin(), values.end(),
              [](const Value& a, const Value& b) { return a.folded < b.folded; });
    for (const Value& value : values) AppendValue(out, value.name, value.type, value.data);
    std::vector<std::u16string> subKeys;
    for (DWORD i = 0; (rc = reg.RegEnumKeyExW(key, i, &name)) == ERROR_SUCCESS; ++i) {
        subKeys.push_back(name);
    }
    if (rc != ERROR_NO_MORE_ITEMS) {
        *error = "reading sub-keys of '" + ToUtf8(fullName) + "' failed with error " +
                 std::to_string(rc);
        return false;
    }
    std::sort(subKeys.begin(), subKeys.end(), [](const std::u16string& a, const std::u16string& b) {
        return FoldCase(a) < FoldCase(b);
    });
    for (const auto& sub : subKeys) {
        HKEY child = 0;
        rc = reg.RegOpenKeyExW(key, sub, &child);
        if (rc != ERROR_SUCCESS) {
            *error = "opening '" + ToUtf8(fullName + u"\\" + sub) + "' failed with error " +
                     std::to_string(rc);
            return false;
        }
        const bool ok = ExportKey(reg, child, fullName + u"\\" + sub, out, error);
        reg.RegCloseKey(child);
        if (!ok) return false;
    }
    return true;
}

// The key's path as the hive spells it, whatever case the caller used.
LONG StoredSpelling(Registry& reg, std::u16string_view subKey, std::u16string* spelled) {
    spelled->clear();
    HKEY current = HKEY_LOCAL_MACHINE;
    LONG rc = ERROR_SUCCESS;
    size_t pos = 0;
    while (rc == ERROR_SUCCESS && pos <= subKey.size()) {
        size_t end = subKey.find(u'\\', pos);
        if (end == std::u16string_view::npos) end = subKey.size();
        const std::u16string folded = FoldCase(subKey.substr(pos, end - pos));
        pos = end + 1;
        if (folded.empty()) continue;
        std::u16string name;
        rc = ERROR_FILE_NOT_FOUND;
        for (DWORD i = 0; reg.RegEnumKeyExW(current, i, &name) == ERROR_SUCCESS; ++i) {
            if (FoldCase(name) == folded) {
                rc = ERROR_SUCCESS;
                break;
            }
        }
        if (rc != ERROR_SUCCESS) break;
        HKEY child = 0;
        rc = reg.RegOpenKeyExW(current, name, &child);
        if (current != HKEY_LOCAL_MACHINE) reg.RegCloseKey(current);
        if (rc != ERROR_SUCCESS) return rc;
        current = child;
        *spelled += u"\\" + name;
    }
    if (current != HKEY_LOCAL_MACHINE) reg.RegCloseKey(current);
    return rc;
}

}  // namespace

bool ExportRegFile(Registry& reg, std::u16string_view subKey, std::string* fileBytes,
                   std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    // One transaction, so that a writer in another process cannot change the tree halfway.
    if (LONG rc = reg.BeginTransaction(); rc != ERROR_SUCCESS) {
        *error = "the registry is busy (error " + std::to_string(rc) + ")";
        return false;
    }
    std::u16string spelled;
    HKEY key = 0;
    LONG rc = StoredSpelling(reg, subKey, &spelled);
    if (rc == ERROR_SUCCESS) rc = reg.RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, &key);
    if (rc != ERROR_SUCCESS) {
        reg.RollbackTransaction();
        *error = rc == ERROR_FILE_NOT_FOUND
                     ? "key 'HKEY_LOCAL_MACHINE\\" + ToUtf8(subKey) + "' does not exist"
                     : "opening the key failed with error " + std::to_string(rc);
        return false;
    }
    std::u16string text = u"Windows Registry Editor Version 5.00\r\n";
    const bool ok = ExportKey(reg, key, u"HKEY_LOCAL_MACHINE" + spelled, &text, error);
    reg.RegCloseKey(key);
    reg.RollbackTransaction();  // nothing was written
    if (!ok) return false;
    text += u"\r\n";

    fileBytes->assign("\xFF\xFE");
    fileBytes->reserve(2 + text.size() * 2);
    for (char16_t c : text) {
        fileBytes->push_back(static_cast<char>(c & 0xFF));
        fileBytes->push_back(static_cast<char>(c >> 8));
    }
    return true;
}

}  // namespace ktp
