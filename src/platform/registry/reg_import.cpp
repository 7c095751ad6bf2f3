// .reg import in two passes over the file, a line at a time: the first parses every line
// and keeps nothing, the second parses again and applies each operation as it comes, inside
// one transaction. A malformed file is refused by the first pass, so it never even takes
// the hive's write lock and nothing of it is applied, on a registry with transactions or
// without; and memory stays one line however large the file is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/reg_lines.h"
#include "platform/system_error_text.h"

namespace ktp {

namespace {

constexpr std::u16string_view kHeader500 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";
// The most of a line's text kept for the next line to reuse.
constexpr size_t kKeptLineUnits = 512 * 1024;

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

    // On a malformed line says why in *error.
    // The line's operation, if any, into *op (*hasOp says whether there is one).
    bool Parse(const RegLine& line, Op* out, bool* hasOp, std::string* error) {
        *hasOp = false;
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
        if (ok) {
            *out = std::move(op);
            *hasOp = true;
        }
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
        // Checked here so that the whole file is refused before anything of it is applied.
        if (std::string refusal = KeyPathRefusal(op->path); !remove && !refusal.empty()) {
            *error = std::move(refusal);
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
            op->type = REG_SZ;
            if (!ParseQuoted(&text, &op->data, error)) return false;
            return Finish(text, error);
        }
        if (StartsWithNoCase(text, u"dword:")) return ParseDword(text.substr(6), op, error);
        if (StartsWithNoCase(text, u"hex")) return ParseHex(text.substr(3), op, error);
        *error = "unknown value data '" + ToUtf8(text) + "'";
        return false;
    }

    // A quoted text with its two escapes, \\ and \"; *text moves past the closing quote.
    // Into a name, or straight into a value's bytes (UTF-16LE with its terminator), so that
    // a value of many megabytes is never held as text and as bytes at once.
    static bool ParseQuoted(std::u16string_view* text, std::u16string* out, std::string* error) {
        return ParseQuotedInto(text, out, error);
    }
    static bool ParseQuoted(std::u16string_view* text, std::vector<uint8_t>* out,
                            std::string* error) {
        struct Utf16Le {
            std::vector<uint8_t>& bytes;
            void clear() { bytes.clear(); }
            void push_back(char16_t c) { AppendUtf16Le(&bytes, std::u16string_view(&c, 1)); }
        } bytes{*out};
        // Sized once, for the rest of the line: the quoted text is at most that.
        out->reserve(text->size() * 2);
        if (!ParseQuotedInto(text, &bytes, error)) return false;
        bytes.push_back(u'\0');
        return true;
    }
    template <typename Out>
    static bool ParseQuotedInto(std::u16string_view* text, Out* out, std::string* error) {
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
            AppendUtf16Le(&op->data, wide);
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
    return std::string(what) + " '" + ToUtf8(path) + "' failed: " + SystemErrorTextAndCode(rc);
}

// Applies operations one by one, in file order; the caller wraps them in a transaction.
class Applier {
  public:
    explicit Applier(Registry& reg) : reg_(reg) {}
    ~Applier() { CloseCurrent(); }
    Applier(const Applier&) = delete;
    Applier& operator=(const Applier&) = delete;

    bool Apply(const Op& op, std::string* error) {
        LONG rc = ERROR_SUCCESS;
        switch (op.kind) {
            case OpKind::kCreateKey: {
                CloseCurrent();
                HKEY key = 0;
                rc = reg_.RegCreateKeyExW(HKEY_LOCAL_MACHINE, op.path, &key);
                if (rc == ERROR_SUCCESS) current_ = key;
                if (rc != ERROR_SUCCESS) *error = CallError("creating key", op.path, rc);
                break;
            }
            case OpKind::kDeleteKey:
                CloseCurrent();
                rc = reg_.RegDeleteKeyW(HKEY_LOCAL_MACHINE, op.path);
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
                if (rc != ERROR_SUCCESS) *error = CallError("deleting key", op.path, rc);
                break;
            case OpKind::kSetValue:
                rc = reg_.RegSetValueExW(current_, op.name, op.type, op.data.data(),
                                         static_cast<DWORD>(op.data.size()));
                if (rc != ERROR_SUCCESS) *error = CallError("setting value", op.name, rc);
                break;
            case OpKind::kDeleteValue:
                rc = reg_.RegDeleteValueW(current_, op.name);
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
                if (rc != ERROR_SUCCESS) *error = CallError("deleting value", op.name, rc);
                break;
        }
        if (rc == ERROR_SUCCESS) return true;
        CloseCurrent();
        *error = LineError(op.line, *error);
        return false;
    }

  private:
    void CloseCurrent() {
        if (current_ != 0) reg_.RegCloseKey(current_);
        current_ = 0;
    }

    Registry& reg_;
    HKEY current_ = 0;  // the open key section; 0 is never a handle
};

// One pass over the file: checks the header, then parses every line and hands each
// operation to apply (null: parse only). In UTF-8, *notUtf8 tells afterwards whether some
// line was not UTF-8 after all, in which case the whole file is ANSI text and the pass says
// nothing that counts; the rest of the file is read to learn it even after a fault.
bool ReadPass(RegFileSource& source, RegTextEncoding encoding, Applier* apply, bool* notUtf8,
              std::string* error) {
    RegLogicalLines lines(source, encoding);
    RegLine line;
    auto fail = [&](std::string message) {
        if (encoding == RegTextEncoding::kUtf8) lines.ScanRest();
        *notUtf8 = lines.notUtf8();
        *error = std::move(message);
        return false;
    };
    bool found = false;
    while ((found = lines.Next(&line)) && Trim(line.text).empty()) {
    }
    if (!lines.error().empty()) return fail(lines.error());
    const std::u16string_view header = found ? Trim(line.text) : u"";
    if (header != kHeader500 && header != kHeader4) {
        return fail(LineError(found ? line.number : 1,
                              "not a .reg file (the first line must be 'Windows Registry Editor "
                              "Version 5.00' or 'REGEDIT4')"));
    }
    Parser parser(header == kHeader4);
    Op op;
    while (lines.Next(&line)) {
        bool hasOp = false;
        std::string message;
        if (!parser.Parse(line, &op, &hasOp, &message)) {
            return fail(LineError(line.number, message));
        }
        // A huge line is not held while its operation is applied: the operation holds what
        // it needs of it.
        if (line.text.capacity() > kKeptLineUnits) std::u16string().swap(line.text);
        if (hasOp && apply != nullptr && !apply->Apply(op, &message)) return fail(message);
    }
    if (!lines.error().empty()) return fail(lines.error());
    *notUtf8 = lines.notUtf8();
    return true;
}

// Why a file is UTF-16 in a form a .reg file never takes (big-endian, or without its
// byte-order mark), which would otherwise only be told as a first line that is no header;
// empty when its first bytes do not show that.
std::string ForeignUtf16(RegFileSource& source) {
    unsigned char b[2] = {};
    if (!source.Rewind() || source.Read(reinterpret_cast<char*>(b), sizeof b) < sizeof b) {
        return {};
    }
    const std::string form =
        (b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] != 0) ? "UTF-16 big-endian text"
        : b[0] != 0 && b[0] < 0x80 && b[1] == 0 ? "UTF-16 text without its byte-order mark"
                                                : "";
    if (form.empty()) return {};
    return "line 1: the file is " + form +
           "; a .reg file is UTF-16 little-endian with its byte-order mark (as exported) or "
           "UTF-8, so save it as one of those";
}

bool Import(Registry& reg, RegFileSource& source, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (std::string foreign = ForeignUtf16(source); !foreign.empty()) {
        *error = std::move(foreign);
        return false;
    }
    RegTextEncoding encoding = DetectRegEncoding(source);
    bool notUtf8 = false;
    bool checked = ReadPass(source, encoding, nullptr, &notUtf8, error);
    if (notUtf8) {
        encoding = RegTextEncoding::kAnsi;
        checked = ReadPass(source, encoding, nullptr, &notUtf8, error);
    }
    if (!checked) return false;

    if (LONG rc = reg.BeginTransaction(); rc != ERROR_SUCCESS) {
        *error = "the registry is busy: " + SystemErrorTextAndCode(rc);
        return false;
    }
    bool applied = false;
    {
        Applier applier(reg);
        // A file changed between the passes may fail here; the transaction then undoes it.
        applied = ReadPass(source, encoding, &applier, &notUtf8, error);
    }
    if (!applied) {
        reg.RollbackTransaction();
        return false;
    }
    if (LONG rc = reg.CommitTransaction(); rc != ERROR_SUCCESS) {
        *error = "cannot commit the import: " + SystemErrorTextAndCode(rc);
        return false;
    }
    return true;
}

}  // namespace

bool ImportRegFile(Registry& reg, std::string_view fileBytes, std::string* error) {
    MemoryRegFileSource source(fileBytes);
    return Import(reg, source, error);
}

bool ImportRegFile(Registry& reg, std::istream& file, std::string* error, uint64_t maxBytes) {
    StreamRegFileSource source(file, maxBytes);
    return Import(reg, source, error);
}

}  // namespace ktp
