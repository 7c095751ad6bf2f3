// The codes `ktp-diag stage --help` and `command --help` list are the ones the dialog's lists
// store: every mode with its name, every rate and every time-out a commit can write.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/dialog/option_lists.h"
#include "base/text.h"
#include "support/run_program.h"

namespace ktp {
namespace {

// The lines of the help from the one that begins with `name` to the next code's.
std::string CodeLines(const std::string& help, const std::string& name) {
    const size_t begin = help.find("\n  " + name + " ");
    if (begin == std::string::npos) return "";
    size_t end = begin + 1;
    while ((end = help.find('\n', end + 1)) != std::string::npos) {
        if (end + 3 < help.size() && help[end + 3] != ' ') break;  // the next code, or the end
    }
    return help.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The numbers of the text that `pattern`'s first group matches.
std::set<int32_t> Numbers(const std::string& text, const std::string& pattern) {
    std::set<int32_t> numbers;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        numbers.insert(std::stoi((*it)[1].str()));
    }
    return numbers;
}

TEST(SelectionCodesTest, TheHelpOfStageAndCommandListsTheDialogsCodes) {
    for (const char* verb : {"stage", "command"}) {
        SCOPED_TRACE(verb);
        const test::ProgramResult run = test::RunProgram({KTP_DIAG_BINARY, verb, "--help"});
        ASSERT_EQ(run.exitCode, 0) << run.Both();
        const std::string modes = CodeLines(run.out, "MODE");
        // A rate's code comes with its speed in brackets; the time-outs are the numbers.
        const std::set<int32_t> rates = Numbers(CodeLines(run.out, "RATE"), R"((\d+) \()");
        const std::string times = CodeLines(run.out, "TIME");
        const std::set<int32_t> timeouts = Numbers(times, R"((\d+))");
        for (int i = 0; i < kTestList.count; ++i) {
            const std::string entry =
                std::to_string(kTestList.values[i]) + " " + ToUtf8(kTestList.Text(i));
            EXPECT_NE(modes.find(entry), std::string::npos) << entry << " in" << modes;
        }
        for (int i = 0; i < kRateList.count; ++i) {
            EXPECT_EQ(rates.count(kRateList.values[i]), 1u) << "rate " << kRateList.values[i];
        }
        for (int i = 0; i < kTxTimeoutList.count; ++i) {
            EXPECT_EQ(timeouts.count(kTxTimeoutList.values[i]), 1u)
                << "time-out " << kTxTimeoutList.values[i] << " in" << times;
        }
        EXPECT_NE(times.find("60000 None"), std::string::npos) << times;
    }
}

}  // namespace
}  // namespace ktp
