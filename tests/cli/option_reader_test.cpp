// Command lines as the programs read them: --name value and --name=value alike, a verb and
// what follows it left alone, and mistakes named for a one-line error.
#include "cli/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ktp::cli {
namespace {

enum { kRoot = kFirstOwnOption, kSeconds };

// What a reader makes of the arguments: "--name=value" per option read, then "| rest..."
// or "! error".
std::string Read(const std::vector<std::string>& args,
                 OptionReader::Order order = OptionReader::Order::kOptionsFirst) {
    OptionReader reader(args,
                        {kHelpOption,
                         kVersionOption,
                         {"root", required_argument, nullptr, kRoot},
                         {"seconds", required_argument, nullptr, kSeconds}},
                        order);
    std::string seen;
    for (int c; (c = reader.Next()) != OptionReader::kEnd;) {
        if (c == OptionReader::kUnknown || c == OptionReader::kMissingValue) {
            if (order == OptionReader::Order::kAnywhere) continue;
            return seen + "! " + reader.error();
        }
        seen += reader.name() + "=" + reader.value() + " ";
    }
    seen += "|";
    for (const std::string& arg : reader.Rest()) seen += " " + arg;
    return seen;
}

TEST(OptionReaderTest, ReadsOptionsUpToTheVerb) {
    const struct {
        std::vector<std::string> args;
        std::string read;
    } cases[] = {
        {{}, "|"},
        {{"--root", "/r", "status", "x"}, "--root=/r | status x"},
        {{"--root=/r", "status"}, "--root=/r | status"},
        {{"--ro=/r", "--sec", "5"}, "--root=/r --seconds=5 |"},  // unique abbreviations
        {{"--root", "-1"}, "--root=-1 |"},                       // a value may look like one
        {{"--root="}, "--root= |"},
        {{"-h", "--version"}, "-h= --version= |"},
        {{"status", "--root", "/r"}, "| status --root /r"},  // the verb's own from here on
        {{"query", "HKLM\\Q", "/v", "-VE"}, "| query HKLM\\Q /v -VE"},
        {{"--", "--root", "/r"}, "| --root /r"},
        {{"-", "x"}, "| - x"},
        {{"--root"}, "! --root needs a value"},
        {{"--ro"}, "! --root needs a value"},
        {{"--frob", "x"}, "! unknown option '--frob'"},
        {{"--frob=1"}, "! unknown option '--frob'"},
        {{"--help=yes"}, "! --help takes no value"},
        {{"--r", "/r"}, "--root=/r |"},
        {{"-x"}, "! unknown option '-x'"},
        {{"--root", "/r", "-hx"}, "--root=/r -h= ! unknown option '-x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(Read(c.args), c.read);
    }
}

TEST(OptionReaderTest, AnywhereFindsItsOptionsAmongOthers) {
    // Another library's options (single dash, letters) are passed over, not taken apart into
    // ours.
    EXPECT_EQ(Read({"-platform", "offscreen", "--version"}, OptionReader::Order::kAnywhere),
              "--version= | offscreen");
    EXPECT_EQ(Read({"a", "--root", "/r", "b", "--", "--help"}, OptionReader::Order::kAnywhere),
              "--root=/r | a b --help");
}

}  // namespace
}  // namespace ktp::cli
