/*
 * Finds one network interface's receive byte and packet counters in the text of /proc/net/dev.
 * ReadReceiveCounters reads the whole file into a string and passes it to ParseReceiveCounters.
 * The parser walks the text line by line, matches the trimmed name before the first colon, and
 * reads the first two numbers after it. A missing file, a missing line or an unreadable number
 * each yield nothing, and the reader sets a reason.
 */
#include "cardsim/air_counters.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace ktp::cardsim {
namespace {

// Strips spaces and tabs from the front, and spaces, tabs and a trailing '\r' from the back; a
// blank line gives an empty view.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Skips leading blanks and reads one unsigned decimal; a sign, an empty rest or a value past 64
// bits fails, and on success the view moves past the digits.
bool NextNumber(std::string_view* text, uint64_t* value) {
    *text = Trim(*text);
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), *value);
    if (ec != std::errc() || end == text->data()) return false;
    text->remove_prefix(static_cast<size_t>(end - text->data()));
    return true;
}

}  // namespace

// Lines look like "  mon0: 123456 789 0 0 0 0 0 0 ..." after two header lines: the
// receive bytes come first, then the receive packets.
std::optional<AirCounters> ParseReceiveCounters(std::string_view procNetDev,
                                                std::string_view interfaceName) {
    while (!procNetDev.empty()) {
        const size_t end = procNetDev.find('\n');
        std::string_view line = procNetDev.substr(0, end);
        // A last line with no '\n' has end == npos: it is taken whole and the rest becomes empty,
        // which ends the loop.
        procNetDev.remove_prefix(end == std::string_view::npos ? procNetDev.size() : end + 1);
        const size_t colon = line.find(':');
        // Lines with no colon are skipped, and so is any other interface; the first line that
        // matches decides the result.
        if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != interfaceName) {
            continue;
        }
        std::string_view numbers = line.substr(colon + 1);
        AirCounters counters;
        // Bytes come before packets, in the column order of the file.
        if (!NextNumber(&numbers, &counters.bytes) || !NextNumber(&numbers, &counters.frames)) {
            return std::nullopt;
        }
        return counters;
    }
    return std::nullopt;
}

std::optional<AirCounters> ReadReceiveCounters(const std::string& interfaceName,
                                               std::string* error) {
    std::ifstream file("/proc/net/dev");
    if (!file) {
        *error = "cannot read /proc/net/dev";
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const auto counters = ParseReceiveCounters(text.str(), interfaceName);
    // The same reason is given when the line exists but its numbers cannot be read.
    if (!counters) *error = "no interface " + interfaceName + " in /proc/net/dev";
    return counters;
}

}  // namespace ktp::cardsim
