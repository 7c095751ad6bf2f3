// .reg export in the 5.00 form: UTF-16LE with its byte-order mark, CRLF line ends, a key
// followed by its values by name, then its sub-keys by name.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "platform/registry/folded_name_sort.h"
#include "platform/registry/key_contents.h"
#include "platform/registry/reg_file.h"
#include "platform/system_error_text.h"

namespace ktp {

namespace {

// Hex lines are wrapped before they pass 80 columns, as the handheld's own tools do.
constexpr size_t kWrapColumn = 76;

// The file's text as it is written: UTF-16LE bytes, gathered in a buffer and, when there is
// a sink, handed on to it a chunk at a time, so that a large export needs no more memory
// than a small one.
class FileText {
  public:
    FileText(std::string* bytes, std::ostream* sink)
        : bytes_(bytes),
          sink_(sink),
          sinkStart_(sink != nullptr ? static_cast<std::streamoff>(sink->tellp()) : -1) {}
    void push_back(char16_t c) { AppendUtf16Le(bytes_, std::u16string_view(&c, 1)); }
    FileText& append(std::u16string_view text) {
        if constexpr (std::endian::native == std::endian::little) {
            // Text in memory is UTF-16LE already.
            bytes_->append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        } else {
            for (char16_t c : text) push_back(c);
        }
        return *this;
    }
    FileText& operator+=(std::u16string_view text) { return append(text); }
    // In code units, from the start of the file.
    size_t size() const { return (handedOn_ + bytes_->size()) / 2; }
    // Where the text ends now, to come back to.
    size_t Mark() const { return handedOn_ + bytes_->size(); }
    // Takes back what was written since the mark; what was handed on already is written
    // again from there. False when the sink cannot go back.
    bool Rewind(size_t mark) {
        if (mark >= handedOn_) {
            bytes_->resize(mark - handedOn_);
            return true;
        }
        if (sinkStart_ < 0 || !sink_->seekp(sinkStart_ + static_cast<std::streamoff>(mark))) {
            return false;
        }
        bytes_->clear();
        handedOn_ = mark;
        return true;
    }
    // Hands the buffer on once it holds a chunk, or at the end (everything).
    void HandOn(bool atEnd = false) {
        constexpr size_t kChunk = 64 * 1024;
        if (sink_ == nullptr || (!atEnd && bytes_->size() < kChunk)) return;
        sink_->write(bytes_->data(), static_cast<std::streamsize>(bytes_->size()));
        handedOn_ += bytes_->size();
        bytes_->clear();
    }

  private:
    std::string* bytes_;
    std::ostream* sink_;
    std::streamoff sinkStart_;  // where the file starts in the sink; -1: it cannot go back
    size_t handedOn_ = 0;
};

bool HasLineBreak(std::u16string_view s) {
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; });
}

void AppendHex(FileText* out, uint32_t value, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out->push_back(kDigits[(value >> shift) & 0xF]);
    }
}

void AppendQuoted(FileText* out, std::u16string_view text) {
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

void AppendValue(FileText* out, std::u16string_view name, DWORD type,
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
            out->append(digits).append(u"):");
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

// Appends the key at fullName and its subtree. fullName is extended for each sub-key in
// turn and given back as it came.
bool ExportKey(Registry& reg, HKEY key, std::u16string* fullName, FileText* out,
               std::string* error) {
    out->HandOn();
    out->append(u"\r\n[").append(*fullName).append(u"]\r\n");
    const auto failed = [&](const char* what, LONG rc) {
        *error = what + ToUtf8(*fullName) + "' failed: " + SystemErrorTextAndCode(rc);
        return false;
    };
    // Values and sub-keys by name: registries list them in orders of their own, and a key's
    // file should not depend on which registry it was exported from. Sorted in bounded
    // memory, so that a key of any size is exported in the same memory. Each list is simply
    // enumerated: counting a large key first would cost a pass of its own, and an empty
    // list answers its first enumeration at once.
    {
        FoldedNameSort values;
        bool ok = true;
        const LONG rc = ForEachValue(reg, key, [&](RegistryValue& v) {
            if (ok && HasLineBreak(v.name)) {
                *error = "value '" + ToUtf8(v.name) + "' has a line break in its name";
                ok = false;
            }
            ok = ok && values.Add(std::move(v), error);
        });
        if (rc != ERROR_SUCCESS) return failed("reading values of '", rc);
        if (!ok) return false;
        if (!values.empty() && !values.Drain(
                                   [&](const RegistryValue& v) {
                                       AppendValue(out, v.name, v.type, v.data);
                                       out->HandOn();
                                       return true;
                                   },
                                   error)) {
            return false;
        }
    }
    const size_t length = fullName->size();
    const auto exportSubKey = [&](const std::u16string& name) {
        fullName->push_back(u'\\');
        fullName->append(name);
        HKEY child = 0;
        if (LONG opened = reg.RegOpenKeyExW(key, name, &child); opened != ERROR_SUCCESS) {
            return failed("opening '", opened);
        }
        const bool ok = ExportKey(reg, child, fullName, out, error);
        reg.RegCloseKey(child);
        fullName->resize(length);
        return ok;
    };
    const auto lineBreak = [&](const std::u16string& name) {
        if (!HasLineBreak(name)) return false;
        *error = "key '" + ToUtf8(*fullName + u"\\" + name) + "' has a line break in its name";
        return true;
    };
    // Sub-keys by name. A registry that lists them in that order as a rule (the hive does) is
    // walked in one pass as it lists them, each exported right after it is listed; should a
    // name come out of order (the hive orders names beyond U+FFFF otherwise), what was
    // written of them is taken back and they are sorted. Any other registry is first asked,
    // by a pass over the names, whether it lists them in order all the same. Sorting takes
    // bounded memory.
    const bool promised = reg.ListsSubKeysInFoldedOrder();
    const size_t mark = out->Mark();
    bool inOrder = true;
    std::u16string name, previous;
    LONG rc = ERROR_SUCCESS;
    bool holdsNothing = false;
    for (DWORD i = 0;
         (rc = reg.EnumSubKeyTellingEmpty(key, i, &name, &holdsNothing)) == ERROR_SUCCESS; ++i) {
        if (lineBreak(name)) return false;
        if (i > 0 && !LessFolded(previous, name)) {
            inOrder = false;
            if (promised) break;
        }
        if (promised) {
            // Most keys of a large tree hold nothing: their heading is all they write.
            if (holdsNothing) {
                out->HandOn();
                out->append(u"\r\n[").append(*fullName).append(u"\\").append(name).append(u"]\r\n");
            } else if (!exportSubKey(name)) {
                return false;
            }
        }
        previous.swap(name);
    }
    if (rc != ERROR_SUCCESS && rc != ERROR_NO_MORE_ITEMS) {
        return failed("reading sub-keys of '", rc);
    }
    if (promised) {
        if (inOrder) return true;
        if (!out->Rewind(mark)) {
            *error = "the sub-keys of '" + ToUtf8(*fullName) +
                     "' came out of order and the file cannot be written again";
            return false;
        }
    } else if (inOrder) {
        for (DWORD i = 0; (rc = reg.RegEnumKeyExW(key, i, &name)) == ERROR_SUCCESS; ++i) {
            if (!exportSubKey(name)) return false;
        }
        return rc == ERROR_NO_MORE_ITEMS || failed("reading sub-keys of '", rc);
    }
    FoldedNameSort subKeys;
    RegistryValue sub;
    for (DWORD i = 0; (rc = reg.RegEnumKeyExW(key, i, &sub.name)) == ERROR_SUCCESS; ++i) {
        if (lineBreak(sub.name) || !subKeys.Add(std::move(sub), error)) return false;
    }
    if (rc != ERROR_NO_MORE_ITEMS) return failed("reading sub-keys of '", rc);
    return subKeys.Drain([&](const RegistryValue& v) { return exportSubKey(v.name); }, error);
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

// Into fileBytes, or through it into sink when there is one.
bool Export(Registry& reg, std::u16string_view subKey, std::string* fileBytes, std::ostream* sink,
            std::string* error) {
    // One transaction, so that a writer in another process cannot change the tree halfway.
    if (LONG rc = reg.BeginTransaction(); rc != ERROR_SUCCESS) {
        *error = "the registry is busy: " + SystemErrorTextAndCode(rc);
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
                     : "opening the key failed: " + SystemErrorTextAndCode(rc);
        return false;
    }
    fileBytes->assign("\xFF\xFE");
    FileText text(fileBytes, sink);
    text.append(u"Windows Registry Editor Version 5.00\r\n");
    std::u16string fullName = u"HKEY_LOCAL_MACHINE" + spelled;
    // Below it, each sub-key's name is checked as it is listed.
    bool ok = !HasLineBreak(fullName);
    if (!ok) *error = "key '" + ToUtf8(fullName) + "' has a line break in its name";
    ok = ok && ExportKey(reg, key, &fullName, &text, error);
    reg.RegCloseKey(key);
    reg.RollbackTransaction();  // nothing was written
    if (!ok) {
        fileBytes->clear();
        return false;
    }
    text.append(u"\r\n");
    text.HandOn(true);
    if (sink != nullptr && !*sink) {
        *error = "writing the file failed";
        return false;
    }
    return true;
}

}  // namespace

bool ExportRegFile(Registry& reg, std::u16string_view subKey, std::string* fileBytes,
                   std::string* error) {
    std::string ignored;
    return Export(reg, subKey, fileBytes, nullptr, error != nullptr ? error : &ignored);
}

bool ExportRegFile(Registry& reg, std::u16string_view subKey, std::ostream& file,
                   std::string* error) {
    std::string buffer, ignored;
    return Export(reg, subKey, &buffer, &file, error != nullptr ? error : &ignored);
}

}  // namespace ktp
