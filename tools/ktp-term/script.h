#pragma once
// Lab scripts for the test dialog: one action a line, checked as a whole against the
// dialog's lists before any of it runs.
//
//   # the transmit test on channel 36
//   select Test Tx
//   select Channel 36
//   select "Connection Rate" "6 Mbps"
//   select "Tx Timeout" None
//   auto-power-cycle
//   commit
//   pause 30
//   exit
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ktp {

// A list the script can choose from: its name (its label, without the colon), its
// control and its entries' texts in list order.
struct ScriptList {
    std::u16string name;
    int controlId = 0;
    std::vector<std::u16string> entries;
};

struct ScriptAction {
    enum class Kind { kSelect, kCommit, kExit, kCancel, kPause, kAutoPowerCycle };

    Kind kind = Kind::kCommit;
    int line = 0;       // 1 for the script's first line
    std::string text;   // the line as written, without surrounding blanks and comment
    int controlId = 0;  // select: the list
    int entry = -1;     // select: the entry's position in it
    uint32_t pauseMs = 0;
};

// The script's actions; false, with one message per bad line ("line 7: ..."), when any
// line is bad. Names of lists and entries compare without regard to case; a name with
// blanks is written in double quotes. Nothing may follow "exit" or "cancel".
bool ParseScript(std::string_view script, const std::vector<ScriptList>& lists,
                 std::vector<ScriptAction>* actions, std::vector<std::string>* errors);

}  // namespace ktp
