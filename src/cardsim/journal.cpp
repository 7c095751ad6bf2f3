#include "cardsim/journal.h"

#include <cstdio>

namespace ktp::cardsim {
Journal Journal::ToStream(std::ostream& out) {
    return Journal([&out](const std::string& line) { out << line << '\n' << std::flush; });
}

void Journal::Record(const JsonObject& entry) {
    const std::string line = entry.str();
    std::lock_guard lock(mutex_);
    sink_(line);
}

std::string HexWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

}  // namespace ktp::cardsim
