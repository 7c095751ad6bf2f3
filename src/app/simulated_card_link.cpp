/*
 * Links the app to a card simulator only when one answers a status request under the given root.
 * It then installs a shell command that power-cycles the simulator and an air source that asks the
 * simulator for its last second of air on each call. The air answer is read as a flat JSON object
 * by plain text search, field by field, and one missing or malformed field rejects the whole
 * answer.
 */
#include "app/simulated_card_link.h"

#include <charconv>
#include <chrono>

#include "app/test_app.h"
#include "cardsim/card_control.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;

// The monitor asks once a second: an answer later than this is of no use to it.
constexpr auto kAirAnswerTime = 500ms;

// The text after "\"name\": " in a flat JSON object, up to the next comma or brace.
std::optional<std::string_view> FieldText(std::string_view json, std::string_view name) {
    // The key ends with a colon right after the closing quote, so a space before the colon does
    // not match.
    const std::string key = "\"" + std::string(name) + "\":";
    const size_t at = json.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    size_t begin = at + key.size();
    while (begin < json.size() && json[begin] == ' ') ++begin;
    // The value stops at the first comma or brace, so it is expected to be a number or quoted text
    // without either.
    const size_t end = json.find_first_of(",}", begin);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view text = json.substr(begin, end - begin);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool Count(std::string_view json, std::string_view name, uint64_t* value) {
    const auto text = FieldText(json, name);
    if (!text) return false;
    // from_chars must consume the whole text: "12x" and "-5" are both refused.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), *value);
    return error == std::errc() && end == text->data() + text->size();
}

bool Fraction(std::string_view json, std::string_view name, double* value) {
    const auto text = FieldText(json, name);
    if (!text || text->empty()) return false;
    const std::string copy(*text);
    char* end = nullptr;
    *value = std::strtod(copy.c_str(), &end);
    // The whole text must parse and lie within 0 to 1, so "1.5" or "0.5x" is refused.
    return end == copy.c_str() + copy.size() && *value >= 0.0 && *value <= 1.0;
}

// Quoted for a POSIX shell when it needs to be.
std::string ShellWord(const std::string& word) {
    // Words made only of these characters pass as they are; any other word, and the empty word,
    // goes in single quotes, each inner quote written as '\'' (close, escaped quote, reopen): it's
    // becomes 'it'\''s'.
    if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "/._-+:=@%,") == std::string::npos &&
        !word.empty()) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::optional<AirSecond> ParseSimulatorAir(std::string_view answer) {
    AirSecond air;
    const auto at = FieldText(answer, "at");
    // The time must be quoted text; its quotes are stripped.
    if (!at || at->size() < 2 || at->front() != '"' || at->back() != '"') return std::nullopt;
    air.at = std::string(at->substr(1, at->size() - 2));
    if (!Count(answer, "frames", &air.frames) || !Count(answer, "on_air", &air.onAir) ||
        !Count(answer, "on_air_total", &air.onAirTotal) ||
        !Fraction(answer, "duty_cycle", &air.dutyCycle)) {
        return std::nullopt;
    }
    return air;
}

std::string SimulatorPowerCycleCommand(const std::filesystem::path& root) {
    return "ktp-card --root " + ShellWord(root.string()) + " power-cycle";
}

void LinkSimulatedCard(TestApp& app, const std::filesystem::path& root) {
    std::string answer;
    std::string error;
    // A simulator that gives no status answer within two seconds leaves the app with no command
    // and no air source.
    if (!cardsim::SendCardCommand(root, cardsim::CardCommand::kStatus, &answer, &error, 2s)) {
        return;
    }
    app.SetPowerCycleCommand(SimulatorPowerCycleCommand(root));
    // The root is captured by value, so the source outlives this call; each call waits at most
    // kAirAnswerTime and gives nothing on failure or an answer that does not parse.
    app.SetAirSource([root]() -> std::optional<AirSecond> {
        std::string text;
        std::string why;
        if (!cardsim::SendCardCommand(root, cardsim::CardCommand::kAir, &text, &why,
                                      kAirAnswerTime)) {
            return std::nullopt;
        }
        return ParseSimulatorAir(text);
    });
}

}  // namespace ktp
