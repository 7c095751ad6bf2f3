/*
 * Parses one JSON-lines record with a single-pass recursive-descent Reader over a string_view,
 * with at_ as its only cursor. ParseJsonLine goes through Object, which recurses into nested
 * objects and stores each scalar in a map under its dotted path. ForEachFlatField goes through
 * FlatObject, which hands each field to a callback instead of storing it. Both then require AtEnd,
 * so anything but blanks after the closing brace rejects the line. The Reader keeps no copy of the
 * line, so the line must outlive it.
 */
#include "base/json_line.h"

#include <cctype>
#include <cstdint>

namespace ktp {
namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Nesting beyond depth 8 fails the whole line. A nested object adds no entry of its own, only
    // its fields: {"card":{"type":1}} gives the single key "card.type", and an empty nested object
    // adds nothing. A repeated path keeps its last value.
    bool Object(const std::string& prefix, JsonFields* fields, int depth) {
        if (depth > 8 || !Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string name;
            if (!Text(&name) || !Take(':')) return false;
            const std::string path = prefix.empty() ? name : prefix + "." + name;
            Blanks();
            if (Peek() == '{') {
                if (!Object(path, fields, depth + 1)) return false;
                // continue jumps to the while condition, so a comma after the nested object still
                // leads on to the next field.
                continue;
            }
            JsonValue value;
            if (!Value(&value)) return false;
            (*fields)[path] = std::move(value);
        } while (Take(','));
        return Take('}');
    }

    // A flat object's fields, one at a time through the same two buffers.
    template <typename Visit>
    bool FlatObject(Visit visit) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        // name and value are reused for every field, so the string_view handed to visit points
        // into name and is only valid during that call; a visitor that keeps a name must copy it.
        std::string name;
        JsonValue value;
        do {
            if (!Text(&name) || !Take(':')) return false;
            Blanks();
            // Value does not accept '{', so a nested object fails the line here.
            if (!Value(&value)) return false;
            visit(std::string_view(name), value);
        } while (Take(','));
        return Take('}');
    }

    bool AtEnd() {
        Blanks();
        return at_ == text_.size();
    }

  private:
    // '\0' past the end never matches an expected character, so callers need no separate end
    // check.
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void Blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool Take(char c) {
        Blanks();
        if (Peek() != c) return false;
        ++at_;
        return true;
    }
    // Matches exact bytes at the cursor with no blanks skipped; at_ never passes the end, so
    // substr stays in range.
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // The first character picks the kind: a quote reads text, null, true and false match as words,
    // and anything else is read as a number.
    bool Value(JsonValue* value) {
        value->text.clear();
        const char c = Peek();
        if (c == '"') {
            value->kind = JsonValue::Kind::kText;
            return Text(&value->text);
        }
        if (Word("null")) {
            value->kind = JsonValue::Kind::kNull;
            return true;
        }
        for (const std::string_view word : {"true", "false"}) {
            if (Word(word)) {
                value->kind = JsonValue::Kind::kBool;
                value->text = word;
                return true;
            }
        }
        // A number is a run of digits, '.', 'e', 'E', '+' and '-' after an optional sign, kept as
        // written. It must be non-empty and end in a digit, so "-" and "1e" fail while "-1.5e+3"
        // passes.
        const size_t start = at_;
        if (Peek() == '-') ++at_;
        while (std::isdigit(static_cast<unsigned char>(Peek())) || Peek() == '.' || Peek() == 'e' ||
               Peek() == 'E' || Peek() == '+' || Peek() == '-') {
            ++at_;
        }
        if (at_ == start || !std::isdigit(static_cast<unsigned char>(text_[at_ - 1]))) {
            return false;
        }
        value->kind = JsonValue::Kind::kNumber;
        value->text = text_.substr(start, at_ - start);
        return true;
    }

    // Takes four hex digits of either case; fewer than four left, or any other character, fails.
    bool Hex4(uint32_t* code) {
        if (at_ + 4 > text_.size()) return false;
        *code = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[at_++];
            const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                              : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                          : -1;
            if (digit < 0) return false;
            *code = *code * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }

    static void AppendUtf8(uint32_t code, std::string* out) {
        if (code < 0x80) {
            *out += static_cast<char>(code);
        } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | (code >> 6));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out += static_cast<char>(0xE0 | (code >> 12));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (code >> 18));
            *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Reads a quoted string into *out, unescaping as it goes; an unknown escape, or reaching the
    // end before the closing quote, fails.
    bool Text(std::string* out) {
        if (!Take('"')) return false;
        out->clear();
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char escaped = text_[at_++];
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    *out += escaped;
                    break;
                case 'n':
                    *out += '\n';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case 'b':
                    *out += '\b';
                    break;
                case 'f':
                    *out += '\f';
                    break;
                case 'u': {
                    uint32_t code = 0;
                    if (!Hex4(&code)) return false;
                    // A surrogate pair stands for one character beyond the first plane. A
                    // first half with no second half behind it stays alone, as it does
                    // before anything else, and what follows is read on its own: a line
                    // shown with its controls escaped must read as it did before.
                    if (code >= 0xD800 && code < 0xDC00) {
                        const size_t next = at_;
                        uint32_t low = 0;
                        if (Word("\\u") && Hex4(&low) && low >= 0xDC00 && low < 0xE000) {
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            at_ = next;
                        }
                    }
                    AppendUtf8(code, out);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

bool ForEachFlatField(std::string_view line,
                      const std::function<void(std::string_view, const JsonValue&)>& field) {
    Reader reader(line);
    return reader.FlatObject(field) && reader.AtEnd();
}

std::optional<JsonFields> ParseJsonLine(std::string_view line) {
    Reader reader(line);
    JsonFields fields;
    if (!reader.Object("", &fields, 0) || !reader.AtEnd()) return std::nullopt;
    return fields;
}

}  // namespace ktp
