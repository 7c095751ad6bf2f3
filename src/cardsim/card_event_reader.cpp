#include "cardsim/card_event_reader.h"

#include <charconv>

#include "base/json_line.h"
#include "cardsim/card_control.h"

namespace ktp::cardsim {
namespace {
// An air event, the longest, is about 600 bytes.
constexpr size_t kLongestEvent = 1024;
}  // namespace

bool CardEventReader::Read(std::vector<std::string>* lines, std::string* error,
                           std::chrono::milliseconds timeout) {
    lines->clear();
    // An answer holds as many whole events as fit: read on until the card has told all.
    for (;;) {
        std::string answer;
        if (!ReadCardEvents(root_, last_, &answer, error, timeout)) return false;
        size_t read = 0;
        for (size_t begin = 0; begin < answer.size();) {
            size_t end = answer.find('\n', begin);
            if (end == std::string::npos) end = answer.size();
            std::string line = answer.substr(begin, end - begin);
            begin = end + 1;
            if (const auto fields = ParseJsonLine(line)) {
                if (const auto seq = fields->find("seq"); seq != fields->end()) {
                    const std::string& text = seq->second.text;
                    std::from_chars(text.data(), text.data() + text.size(), last_);
                }
            }
            lines->push_back(std::move(line));
            ++read;
        }
        // An answer with room left for another event held all there was.
        if (read == 0 || answer.size() + kLongestEvent <= kCardAnswerSize) return true;
    }
}

}  // namespace ktp::cardsim
