/*
 * Parses a lab script into dialog actions and checks every line before any runs. Each line is
 * split into words, honouring double quotes and # comments, and the first word picks the action.
 * List and entry names in select are matched without regard to case against the lists passed in,
 * and pause seconds become milliseconds. Every bad line is collected with its number, and actions
 * are returned only when all lines are good. Nothing may follow an exit or cancel, because the
 * dialog has closed by then.
 */
#include "script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "base/text.h"

namespace ktp {
namespace {

// A pause longer than a day is a slip of the finger (milliseconds for seconds, say).
constexpr double kLongestPauseSeconds = 86400;

struct Words {
    std::vector<std::string> words;
    std::string text;   // the line without its comment and outer blanks
    std::string error;  // an unterminated quote
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A quote starts a word only at the word's first character, so a"b stays one literal word. A
// quoted word ends at its closing quote, so "a"b gives the two words a and b.
Words SplitLine(std::string_view line) {
    Words result;
    size_t i = 0;
    size_t end = 0;  // just past the last word
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        // # starts a comment only where a word would start, so a#b is one word.
        if (line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                result.error = "a double quote is not closed";
                return result;
            }
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < line.size() && !IsBlank(line[i])) word += line[i++];
        }
        result.words.push_back(word);
        // Marks the end of the last word, so the line's text leaves out a trailing comment and
        // blanks.
        end = i;
    }
    const size_t start = line.find_first_not_of(" \t\r");
    // Lines without words keep an empty text.
    if (start != std::string_view::npos && end > start)
        result.text = line.substr(start, end - start);
    return result;
}

std::string Quoted(const std::u16string& text) {
    return "\"" + ToUtf8(text) + "\"";
}

std::string Joined(const std::vector<std::u16string>& texts) {
    std::string joined;
    for (const std::u16string& text : texts) joined += (joined.empty() ? "" : ", ") + ToUtf8(text);
    return joined;
}

const ScriptList* FindList(const std::vector<ScriptList>& lists, const std::string& name) {
    // Both sides are case-folded, and the first list whose name matches wins.
    const std::u16string wanted = FoldCase(FromUtf8(name));
    for (const ScriptList& list : lists) {
        if (FoldCase(list.name) == wanted) return &list;
    }
    return nullptr;
}

int FindEntry(const ScriptList& list, const std::string& text) {
    const std::u16string wanted = FoldCase(FromUtf8(text));
    for (size_t k = 0; k < list.entries.size(); ++k) {
        if (FoldCase(list.entries[k]) == wanted) return static_cast<int>(k);
    }
    return -1;
}

std::optional<uint32_t> PauseMs(const std::string& text) {
    // Only digits and dots are allowed, so signs, exponents and blanks are refused. The strtod end
    // check then refuses text such as "1.2.3".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !(seconds <= kLongestPauseSeconds)) {
        return std::nullopt;
    }
    // Rounds to the nearest millisecond: "0.5" gives 500, and "0.0004" gives 0.
    return static_cast<uint32_t>(std::lround(seconds * 1000));
}

}  // namespace

bool ParseScript(std::string_view script, const std::vector<ScriptList>& lists,
                 std::vector<ScriptAction>* actions, std::vector<std::string>* errors) {
    std::vector<ScriptAction> parsed;
    std::vector<std::string> bad;
    std::vector<std::u16string> listNames;
    for (const ScriptList& list : lists) listNames.push_back(list.name);
    std::optional<ScriptAction> closing;  // the exit or cancel that closes the dialog

    int lineNumber = 0;
    size_t start = 0;
    // Lines are numbered from 1. A final newline adds no empty line after it, and an empty script
    // succeeds with no actions.
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        const std::string_view line = script.substr(start, end - start);
        start = end + 1;
        ++lineNumber;

        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const Words split = SplitLine(line);
        // The line is recorded as bad and parsing goes on, so every error is reported at once.
        if (!split.error.empty()) {
            bad.push_back(where + split.error);
            continue;
        }
        if (split.words.empty()) continue;
        const std::vector<std::string>& words = split.words;
        const std::string& verb = words[0];
        const size_t arguments = words.size() - 1;

        ScriptAction action;
        action.line = lineNumber;
        action.text = split.text;
        if (verb == "select") {
            action.kind = ScriptAction::Kind::kSelect;
            if (arguments != 2) {
                bad.push_back(where +
                              "select takes a list and an entry, in double quotes when they "
                              "have blanks: select \"Connection Rate\" \"6 Mbps\"");
                continue;
            }
            const ScriptList* list = FindList(lists, words[1]);
            if (list == nullptr) {
                bad.push_back(where + "no list named \"" + words[1] +
                              "\" (lists: " + Joined(listNames) + ")");
                continue;
            }
            action.controlId = list->controlId;
            action.entry = FindEntry(*list, words[2]);
            if (action.entry < 0) {
                bad.push_back(where + "list " + Quoted(list->name) + " has no entry \"" + words[2] +
                              "\" (entries: " + Joined(list->entries) + ")");
                continue;
            }
        } else if (verb == "pause") {
            action.kind = ScriptAction::Kind::kPause;
            // A wrong number of arguments leaves ms empty and reports the same message as a bad
            // number.
            const std::optional<uint32_t> ms = arguments == 1 ? PauseMs(words[1]) : std::nullopt;
            if (!ms) {
                bad.push_back(where +
                              "pause takes a number of seconds (at most a day), such as "
                              "pause 10 or pause 0.5");
                continue;
            }
            action.pauseMs = *ms;
        } else if (verb == "commit" || verb == "exit" || verb == "cancel" ||
                   verb == "auto-power-cycle") {
            action.kind = verb == "commit"   ? ScriptAction::Kind::kCommit
                          : verb == "exit"   ? ScriptAction::Kind::kExit
                          : verb == "cancel" ? ScriptAction::Kind::kCancel
                                             : ScriptAction::Kind::kAutoPowerCycle;
            if (arguments != 0) {
                bad.push_back(where + verb + " takes nothing after it");
                continue;
            }
        } else {
            bad.push_back(where + "unknown action \"" + verb +
                          "\" (actions: select, commit, exit, cancel, pause, auto-power-cycle)");
            continue;
        }
        // Checked only after the line itself is valid, so a malformed line after exit reports its
        // own fault instead.
        if (closing) {
            bad.push_back(where + "the dialog has closed by then (\"" + closing->text +
                          "\" on line " + std::to_string(closing->line) + ")");
            continue;
        }
        parsed.push_back(action);
        if (action.kind == ScriptAction::Kind::kExit ||
            action.kind == ScriptAction::Kind::kCancel) {
            // The first exit or cancel is kept, and every valid action after it is refused with a
            // pointer to that line.
            closing = action;
        }
    }
    // Each branch writes only its own output: errors on failure, actions on success.
    if (!bad.empty()) {
        *errors = std::move(bad);
        return false;
    }
    *actions = std::move(parsed);
    return true;
}

}  // namespace ktp
