// Lab scripts: read as a whole and checked against the dialog's own lists before any of
// it runs, so a bad line anywhere stops the run with its line number and the choices.
#include "script.h"

#include <gtest/gtest.h>

#include "dialog_lists.h"

namespace ktp {
namespace {

using Kind = ScriptAction::Kind;

// Each test gets a fresh fixture, so lists_ is rebuilt from TestDialogLists for every case, and
// the parser is always checked against the same four dialog lists.
class ScriptTest : public ::testing::Test {
  protected:
    // Every error of the script, one per bad line; empty when it parses.
    std::vector<std::string> Errors(const std::string& script) {
        // Errors also checks ParseScript's all-or-nothing rule: its result must match an empty
        // error list, and a rejected script must leave no actions behind.
        std::vector<ScriptAction> actions;
        std::vector<std::string> errors;
        const bool ok = ParseScript(script, lists_, &actions, &errors);
        EXPECT_EQ(ok, errors.empty());
        EXPECT_TRUE(ok || actions.empty()) << "a bad script still gave actions";
        return errors;
    }

    const std::vector<ScriptList> lists_ = TestDialogLists();
};

TEST_F(ScriptTest, ListsAreTheDialogsLabelsAndEntries) {
    // The lists come in dialog order, and the "no list named" error in a later test names them in
    // this same order.
    ASSERT_EQ(lists_.size(), 4u);
    const struct {
        std::u16string name;
        int controlId;
        size_t count;
        std::u16string last;
    } expected[] = {
        {u"Test", 1005, 4, u"Freq"},
        {u"Channel", 1010, 42, u"165"},
        {u"Connection Rate", 1032, 20, u"MCS 7(15)"},
        {u"Tx Timeout", 1030, 13, u"30 min"},
    };
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(lists_[k].name, expected[k].name);
        EXPECT_EQ(lists_[k].controlId, expected[k].controlId);
        // ASSERT rather than EXPECT on the count, so back() is never reached on a list with a
        // wrong or empty entry vector.
        ASSERT_EQ(lists_[k].entries.size(), expected[k].count);
        EXPECT_EQ(lists_[k].entries.back(), expected[k].last);
    }
}

TEST_F(ScriptTest, ReadsEveryActionWithQuotesCommentsAndBlankLines) {
    const std::string script =
        "# transmit test\n"
        "\n"
        "select Test Tx\n"
        "  select channel 36   # names and entries without regard to case\r\n"
        "select \"Connection Rate\" \"6 mbps\"\n"
        "select \"Tx Timeout\" None\n"
        "auto-power-cycle\n"
        "commit\n"
        "pause 2.5\n"
        "pause 0\n"
        "exit";
    std::vector<ScriptAction> actions;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScript(script, lists_, &actions, &errors)) << errors[0];
    ASSERT_EQ(actions.size(), 9u);

    // entry is the zero-based index into the list's entries. "Tx" is 1 in Off, Tx, Rx, Freq, and
    // channel "36" is 15 because 1–14 fill indices 0–13 and 34 is at 14. Non-select actions carry
    // controlId 0 and entry -1.
    const struct {
        Kind kind;
        int line;
        int controlId;
        int entry;
        uint32_t pauseMs;
    } expected[] = {
        {Kind::kSelect, 3, 1005, 1, 0},       {Kind::kSelect, 4, 1010, 15, 0},
        {Kind::kSelect, 5, 1032, 3, 0},       {Kind::kSelect, 6, 1030, 0, 0},
        {Kind::kAutoPowerCycle, 7, 0, -1, 0}, {Kind::kCommit, 8, 0, -1, 0},
        {Kind::kPause, 9, 0, -1, 2500},       {Kind::kPause, 10, 0, -1, 0},
        {Kind::kExit, 11, 0, -1, 0},
    };
    for (size_t k = 0; k < actions.size(); ++k) {
        EXPECT_EQ(actions[k].kind, expected[k].kind) << k;
        EXPECT_EQ(actions[k].line, expected[k].line) << k;
        EXPECT_EQ(actions[k].controlId, expected[k].controlId) << k;
        EXPECT_EQ(actions[k].entry, expected[k].entry) << k;
        EXPECT_EQ(actions[k].pauseMs, expected[k].pauseMs) << k;
    }
    // Echoed as written, without the comment.
    EXPECT_EQ(actions[1].text, "select channel 36");
    EXPECT_EQ(actions[2].text, "select \"Connection Rate\" \"6 mbps\"");
}

TEST_F(ScriptTest, EachBadLineIsNamedWithWhatItCouldHaveBeen) {
    const struct {
        std::string line;
        std::string error;
    } cases[] = {
        {"select Chanel 36",
         "line 1: no list named \"Chanel\" (lists: Test, Channel, Connection Rate, Tx Timeout)"},
        {"select Test Transmit",
         "line 1: list \"Test\" has no entry \"Transmit\" (entries: Off, Tx, Rx, Freq)"},
        {"select Channel 37",
         "line 1: list \"Channel\" has no entry \"37\" (entries: 1, 2, 3, 4, "
         "5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 34, 36, 38, 40, 42, 44, 46, "
         "48, 52, 56, 60, 64, 100, 104, 108, 112, 116, 120, 124, 128, 132, "
         "136, 140, 149, 153, 157, 161, 165)"},
        {"select \"Tx Timeout\" 45",
         "line 1: list \"Tx Timeout\" has no entry \"45\" (entries: None, 10 sec, 30 sec, 1 min, "
         "2 min, 3 min, 4 min, 5 min, 10 min, 15 min, 20 min, 25 min, 30 min)"},
        {"select Connection Rate 6 Mbps",
         "line 1: select takes a list and an entry, in double "
         "quotes when they have blanks: select \"Connection "
         "Rate\" \"6 Mbps\""},
        {"select Test \"Tx", "line 1: a double quote is not closed"},
        {"comit",
         "line 1: unknown action \"comit\" (actions: select, commit, exit, cancel, "
         "pause, auto-power-cycle)"},
        {"commit now", "line 1: commit takes nothing after it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Errors(c.line), std::vector<std::string>{c.error}) << c.line;
    }
    // Every malformed pause, whether missing, non-numeric, negative, exponent, too large, extra
    // argument or a lone dot, gets the same one-error prefix. rfind(prefix, 0) == 0 is a
    // starts-with test.
    for (const std::string pause :
         {"pause", "pause x", "pause -1", "pause 1e3", "pause 86401", "pause 1 2", "pause ."}) {
        const std::vector<std::string> errors = Errors(pause);
        ASSERT_EQ(errors.size(), 1u) << pause;
        EXPECT_EQ(errors[0].rfind("line 1: pause takes a number of seconds", 0), 0u) << errors[0];
    }
}

TEST_F(ScriptTest, BadLinesAnywhereStopTheWholeScriptAndAreAllReported) {
    const std::vector<std::string> errors = Errors(
        "select Test Tx\n"
        "commit\n"
        "select Channel 37\n"
        "exit\n"
        "# nothing runs after the dialog closed\n"
        "commit\n");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("line 3: list \"Channel\" has no entry \"37\"", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "line 6: the dialog has closed by then (\"exit\" on line 4)");
    // cancel closes the dialog just as exit does, and the error names which action closed it and
    // on what line.
    EXPECT_EQ(
        Errors("cancel\npause 1\n"),
        std::vector<std::string>{"line 2: the dialog has closed by then (\"cancel\" on line 1)"});
    // An empty script and one holding only comments and blank lines both parse cleanly, with no
    // errors.
    EXPECT_TRUE(Errors("").empty());
    EXPECT_TRUE(Errors("# only a comment\n\n").empty());
}

}  // namespace
}  // namespace ktp
