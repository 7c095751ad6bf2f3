#include "cardsim/journal.h"

#include <cstdio>

namespace ktp::cardsim {
namespace {

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            // Registry texts are narrow bytes here, not UTF-8: keep each as its code.
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

}  // namespace

JournalEntry& JournalEntry::Raw(std::string_view key, std::string_view json) {
    if (!body_.empty()) body_ += ", ";
    body_ += Quote(key);
    body_ += ": ";
    body_ += json;
    return *this;
}

JournalEntry& JournalEntry::Number(std::string_view key, int64_t value) {
    return Raw(key, std::to_string(value));
}

JournalEntry& JournalEntry::Text(std::string_view key, std::string_view value) {
    return Raw(key, Quote(value));
}

JournalEntry& JournalEntry::Bool(std::string_view key, bool value) {
    return Raw(key, value ? "true" : "false");
}

Journal Journal::ToStream(std::ostream& out) {
    return Journal([&out](const std::string& line) { out << line << '\n' << std::flush; });
}

void Journal::Record(const JournalEntry& entry) {
    const std::string line = entry.Json();
    std::lock_guard lock(mutex_);
    sink_(line);
}

std::string HexWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

}  // namespace ktp::cardsim
