#pragma once
// A program's own options, read with getopt_long: "--name value" and "--name=value" alike,
// unique abbreviations ("--sec 5"), "--" to end them. By default reading stops at the first
// argument that is not an option, so that a verb and the arguments after it stay as given.
//
// getopt_long keeps its place in globals: read one command line to its end before the next.
#include <getopt.h>

#include <string>
#include <vector>

namespace ktp::cli {

// Every program's two options: --help (also -h) and --version; 0x101 is --root's
// (shared_options.h). A program's own options take `val`s from kFirstOwnOption on, so that
// none gets a one-letter form by chance.
inline constexpr int kHelp = 'h';
inline constexpr int kVersion = 0x100;
inline constexpr int kFirstOwnOption = 0x110;
inline constexpr option kHelpOption{"help", no_argument, nullptr, kHelp};
inline constexpr option kVersionOption{"version", no_argument, nullptr, kVersion};

class OptionReader {
  public:
    static constexpr int kEnd = -1;
    static constexpr int kUnknown = '?';       // not one of the options, or a value given to
                                               // an option that takes none
    static constexpr int kMissingValue = ':';  // an option that takes a value came without one

    enum class Order {
        kOptionsFirst,  // options end at the first other argument (verbs, files)
        kAnywhere,      // options among other arguments, which are left alone
    };

    // args: the arguments after the program's name (or after a verb). An option whose `val`
    // is a letter also has that letter as its short form (-h for --help).
    OptionReader(std::vector<std::string> args, std::vector<option> options,
                 Order order = Order::kOptionsFirst);

    // The next option's `val`, kEnd when the options are over, or kUnknown / kMissingValue.
    int Next();
    // The value of the option just read; empty when it takes none.
    std::string value() const { return value_; }
    // The option just read or refused, as "--name" or "-c".
    const std::string& name() const { return name_; }
    // After kUnknown or kMissingValue: what was wrong, in a few words.
    std::string error() const;
    // After kEnd: the arguments that follow the options (kOptionsFirst), or every argument
    // that was not an option (kAnywhere).
    std::vector<std::string> Rest() const;

  private:
    std::vector<std::string> args_;  // args_[0] stands for the program's name
    std::vector<char*> argv_;
    std::vector<option> options_;
    std::string shortOptions_;
    std::vector<std::string> others_;  // kAnywhere: the non-options, in order
    int last_ = 0;
    bool takesNoValue_ = false;
    std::string name_;
    std::string value_;
};

}  // namespace ktp::cli
