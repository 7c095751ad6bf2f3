// .reg import: decode the text, parse every line into operations, then apply them all in one
// transaction. Parsing first means a malformed file never even takes the hive's write lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/reg_file.h"
#include "platform/text.h"

namespace ktp {

namespace {

constexpr std::u16string_view kHeader500 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";

// Windows-1252 from 0x80 to 0x9F; the bytes it leaves undefined keep their value.
constexpr char16_t kAnsiHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t FromAnsi(uint8_t b) {
    return b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : b;
}

bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        size_t len = 1;
        if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
        } else if (b >= 0xE0) {
            len = b <= 0xEF ? 3 : 0;
        } else if (b >= 0xC2) {
            len = 2;
        } else if (b >= 0x80) {
            len = 0;
        }
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

// UTF-16LE with its byte-order mark as exported; else UTF-8 (with or without its mark);
// else ANSI, as the old header's files are written.
bool DecodeText(std::string_view bytes, std::u16string* text, std::string* error) {
    text->clear();
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
        static_cast<uint8_t>(bytes[1]) == 0xFE) {
        if (bytes.size() % 2 != 0) {
            *error = "the UTF-16 text ends in half a character";
            return false;
        }
        for (size_t i = 2; i < bytes.size(); i += 2) {
            text->push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                                  (static_cast<uint8_t>(bytes[i + 1]) << 8)));
        }
        return true;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (IsUtf8(bytes)) {
        *text = FromUtf8(bytes);
        return true;
    }
    for (char c : bytes) text->push_back(FromAnsi(static_cast<uint8_t>(c)));
    return true;
}

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view TrimLeft(std::u16string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return s;
}

std::u16string_view Trim(std::u16string_view s) {
    s = TrimLeft(s);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && FoldCase(s.substr(0, prefix.size())) == FoldCase(prefix);
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Nothing but blanks and perhaps a comment.
bool OnlyCommentLeft(std::u16string_view rest) {
    rest = TrimLeft(rest);
    return rest.empty() || rest.front() == u';';
}

// One logical line: a trailing backslash joins the next physical line.
struct Line {
    int number;  // of its first physical line
    std::u16string text;
};

std::vector<Line> LogicalLines(std::u16string_view text) {
    std::vector<Line> lines;
    bool continuing = false;
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view physical = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) {
            const bool crlf = text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n';
            pos += crlf ? 2 : 1;
        }
        ++number;
        if (continuing) {
            physical = TrimLeft(physical);
        } else {
            lines.push_back({number, std::u16string()});
        }
        const std::u16string_view trimmed = Trim(physical);
        continuing = !trimmed.empty() && trimmed.back() == u'\\' && trimmed.front() != u';';
        if (continuing) {
            physical = physical.substr(0, physical.find_last_of(u'\\'));
        }
        lines.back().text += physical;
    }
    return lines;
}

enum class OpKind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };

struct Op {
    int line;
    OpKind kind;
    std::u16string path;  // below HKEY_LOCAL_MACHINE, for the key operations
    std::u16string name;  // value name ("" is the default value)
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

class Parser {
  public:
    explicit Parser(bool ansi) : ansi_(ansi) {}

    // Adds the line's operation, if any. On a malformed line says why in *error.
    bool Parse(const Line& line, std::vector<Op>* ops, std::string* error) {
        const std::u16string_view text = TrimLeft(line.text);
        if (Trim(text).empty() || text.front() == u';') return true;
        Op op{line.number, OpKind::kCreateKey, {}, {}, REG_NONE, {}};
        bool ok = false;
        if (text.front() == u'[') {
            ok = ParseKey(text, &op, error);
        } else if (text.front() == u'@' || text.front() == u'"') {
            ok = ParseValue(text, &op, error);
        } else {
            *error = "neither a key, a value nor a comment";
        }
        if (ok) ops->push_back(std::move(op));
        return ok;
    }

  private:
    bool ParseKey(std::u16string_view text, Op* op, std::string* error) {
        const size_t close = text.find_last_of(u']');
        if (close == std::u16string_view::npos) {
            *error = "key without its closing ']'";
            return false;
        }
        if (!OnlyCommentLeft(text.substr(close + 1))) {
            *error = "text after the key's closing ']'";
            return false;
        }
        std::u16string_view full = text.substr(1, close - 1);
        const bool remove = !full.empty() && full.front() == u'-';
        if (remove) full.remove_prefix(1);
        if (!SplitLocalMachinePath(full, &op->path)) {
            *error = "key '" + ToUtf8(full) + "' is not below HKEY_LOCAL_MACHINE";
            return false;
        }
        op->kind = remove ? OpKind::kDeleteKey : OpKind::kCreateKey;
        inKey_ = !remove;
        return true;
    }

    bool ParseValue(std::u16string_view text, Op* op, std::string* error) {
        if (!inKey_) {
            *error = "value outside a key section";
            return false;
        }
        if (text.front() == u'@') {
            text.remove_prefix(1);
        } else if (!ParseQuoted(&text, &op->name, error)) {
            return false;
        }
        text = TrimLeft(text);
        if (text.empty() || text.front() != u'=') {
            *error = "'=' expected after the value name";
            return false;
        }
        text = TrimLeft(text.substr(1));
        if (!text.empty() && text.front() == u'-') {
            op->kind = OpKind::kDeleteValue;
            return Finish(text.substr(1), error);
        }
        op->kind = OpKind::kSetValue;
        if (!text.empty() && text.front() == u'"') {
            std::u16string value;
            if (!ParseQuoted(&text, &value, error)) return false;
            op->type = REG_SZ;
            op->data = Utf16Bytes(value);
            return Finish(text, error);
        }
        if (StartsWithNoCase(text, u"dword:")) return ParseDword(text.substr(6), op, error);
        if (StartsWithNoCase(text, u"hex")) return ParseHex(text.substr(3), op, error);
        *error = "unknown value data '" + ToUtf8(text) + "'";
        return false;
    }

    // A quoted text with its two escapes, \\ and \"; *text moves past the closing quote.
    static bool ParseQuoted(std::u16string_view* text, std::u16string* out, std::string* error) {
        out->clear();
        for (size_t i = 1; i < text->size(); ++i) {
            const char16_t c = (*text)[i];
            if (c == u'"') {
                text->remove_prefix(i + 1);
                return true;
            }
            if (c == u'\\') {
                const char16_t next = i + 1 < text->size() ? (*text)[i + 1] : u'\0';
                if (next != u'\\' && next != u'"') {
                    *error = "unknown escape '\\" + ToUtf8(std::u16string(1, next)) +
                             "' in a quoted text (write \\\\ for a backslash)";
                    return false;
                }
                out->push_back(next);
                ++i;
                continue;
            }
            out->push_back(c);
        }
        *error = "quoted text without its closing '\"'";
        return false;
    }

    static std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
        std::vector<uint8_t> bytes;
        bytes.reserve(text.size() * 2 + 2);
        for (char16_t c : text) {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return bytes;
    }

    static bool Finish(std::u16string_view rest, std::string* error) {
        if (OnlyCommentLeft(rest)) return true;
        *error = "unexpected text '" + ToUtf8(Trim(rest)) + "' after the value";
        return false;
    }

    static bool ParseDword(std::u16string_view text, Op* op, std::string* error) {
        size_t n = 0;
        uint32_t value = 0;
        while (n < text.size() && HexDigit(text[n]) >= 0) {
            value = (value << 4) | static_cast<uint32_t>(HexDigit(text[n]));
            ++n;
        }
        if (n == 0 || n > 8) {
            *error = "dword: needs 1 to 8 hex digits";
            return false;
        }
        op->type = REG_DWORD;
        op->data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        return Finish(text.substr(n), error);
    }

    // hex:BYTES is REG_BINARY; hex(N):BYTES is type N (in hex).
    bool ParseHex(std::u16string_view text, Op* op, std::string* error) const {
        op->type = REG_BINARY;
        if (!text.empty() && text.front() == u'(') {
            const size_t close = text.find(u')');
            const std::u16string_view digits =
                close == std::u16string_view::npos ? text.substr(1) : text.substr(1, close - 1);
            uint64_t type = 0;
            bool ok = close != std::u16string_view::npos && !digits.empty() && digits.size() <= 8;
            for (char16_t c : digits) {
                ok = ok && HexDigit(c) >= 0;
                if (ok) type = (type << 4) | static_cast<uint64_t>(HexDigit(c));
            }
            if (!ok) {
                *error = "hex(...) needs a value type of 1 to 8 hex digits";
                return false;
            }
            op->type = static_cast<DWORD>(type);
            text.remove_prefix(close + 1);
        }
        if (text.empty() || text.front() != u':') {
            *error = "':' expected after hex";
            return false;
        }
        text.remove_prefix(1);
        text = text.substr(0, text.find(u';'));  // bytes never hold a ';': the rest is comment
        std::vector<uint8_t> bytes;
        if (!Trim(text).empty()) {
            size_t pos = 0;
            while (true) {
                const size_t comma = text.find(u',', pos);
                const std::u16string_view token = Trim(
                    text.substr(pos, comma == std::u16string_view::npos ? std::u16string_view::npos
                                                                        : comma - pos));
                const int hi = token.empty() ? -1 : HexDigit(token.front());
                const int lo = token.size() == 2 ? HexDigit(token[1]) : 0;
                if (token.empty() || token.size() > 2 || hi < 0 || lo < 0) {
                    *error = "bad hex byte '" + ToUtf8(token) + "'";
                    return false;
                }
                bytes.push_back(static_cast<uint8_t>(token.size() == 2 ? hi * 16 + lo : hi));
                if (comma == std::u16string_view::npos) break;
                pos = comma + 1;
            }
        }
        // The old format holds text types as ANSI bytes; the hive holds UTF-16.
        if (ansi_ &&
            (op->type == REG_SZ || op->type == REG_EXPAND_SZ || op->type == REG_MULTI_SZ)) {
            std::u16string wide;
            for (uint8_t b : bytes) wide.push_back(FromAnsi(b));
            op->data.clear();
            for (char16_t c : wide) {
                op->data.push_back(static_cast<uint8_t>(c & 0xFF));
                op->data.push_back(static_cast<uint8_t>(c >> 8));
            }
        } else {
            op->data = std::move(bytes);
        }
        return true;
    }

    bool ansi_;
    bool inKey_ = false;
};

std::string LineError(int line, const std::string& message) {
    return "line " + std::to_string(line) + ": " + message;
}

std::string CallError(const char* what, const std::u16string& path, LONG rc) {
    return std::string(what) + " '" + ToUtf8(path) + "' failed with error " + std::to_string(rc);
}

// Applies the operations in order; the caller wraps them in a transaction.
bool Apply(Registry& reg, const std::vector<Op>& ops, std::string* error) {
    HKEY current = 0;  // the open key section; 0 is never a handle
    auto closeCurrent = [&] {
        if (current != 0) reg.RegCloseKey(current);
        current = 0;
    };
    for (const Op& op : ops) {
        LONG rc = ERROR_SUCCESS;
        switch (op.kind) {
            case OpKind::kCreateKey: {
                closeCurrent();
                HKEY key = 0;
                rc = reg.RegCreateKeyExW(HKEY_LOCAL_MACHINE, op.path, &key);
                if (rc == ERROR_SUCCESS) current = key;
                if (rc != ERROR_SUCCESS) *error = CallError("creating key", op.path, rc);
                break;
            }
            case OpKind::kDeleteKey:
                closeCurrent();
                rc = reg.RegDeleteKeyW(HKEY_LOCAL_MACHINE, op.path);
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
                if (rc != ERROR_SUCCESS) *error = CallError("deleting key", op.path, rc);
                break;
            case OpKind::kSetValue:
                rc = reg.RegSetValueExW(current, op.name, op.type, op.data.data(),
                                        static_cast<DWORD>(op.data.size()));
                if (rc != ERROR_SUCCESS) *error = CallError("setting value", op.name, rc);
                break;
            case OpKind::kDeleteValue:
                rc = reg.RegDeleteValueW(current, op.name);
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
                if (rc != ERROR_SUCCESS) *error = CallError("deleting value", op.name, rc);
                break;
        }
        if (rc != ERROR_SUCCESS) {
            closeCurrent();
            *error = LineError(op.line, *error);
            return false;
        }
    }
    closeCurrent();
    return true;
}

}  // namespace

bool ImportRegFile(Registry& reg, std::string_view fileBytes, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    std::u16string text;
    if (!DecodeText(fileBytes, &text, error)) return false;

    const std::vector<Line> lines = LogicalLines(text);
    size_t first = 0;
    while (first < lines.size() && Trim(lines[first].text).empty()) ++first;
    const std::u16string_view header = first < lines.size() ? Trim(lines[first].text) : u"";
    if (header != kHeader500 && header != kHeader4) {
        *error = LineError(first < lines.size() ? lines[first].number : 1,
                           "not a .reg file (the first line must be 'Windows Registry Editor "
                           "Version 5.00' or 'REGEDIT4')");
        return false;
    }

    Parser parser(header == kHeader4);
    std::vector<Op> ops;
    for (size_t i = first + 1; i < lines.size(); ++i) {
        std::string message;
        if (!parser.Parse(lines[i], &ops, &message)) {
            *error = LineError(lines[i].number, message);
            return false;
        }
    }

    if (LONG rc = reg.BeginTransaction(); rc != ERROR_SUCCESS) {
        *error = "the registry is busy (error " + std::to_string(rc) + ")";
        return false;
    }
    if (!Apply(reg, ops, error)) {
        reg.RollbackTransaction();
        return false;
    }
    if (LONG rc = reg.CommitTransaction(); rc != ERROR_SUCCESS) {
        *error = "cannot commit the import (error " + std::to_string(rc) + ")";
        return false;
    }
    return true;
}

}  // namespace ktp
