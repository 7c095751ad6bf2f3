#include "cli/option_reader.h"

#include <cctype>
#include <utility>

namespace ktp::cli {

OptionReader::OptionReader(std::vector<std::string> args, std::vector<option> options, Order order)
    : options_(std::move(options)) {
    args_.reserve(args.size() + 1);
    args_.emplace_back("ktp");
    for (std::string& arg : args) args_.push_back(std::move(arg));
    for (std::string& arg : args_) argv_.push_back(arg.data());
    argv_.push_back(nullptr);

    // '+': stop at the first non-option; '-': hand non-options back in place. ':': a missing
    // value is told apart from an unknown option.
    shortOptions_ = order == Order::kOptionsFirst ? "+:" : "-:";
    for (const option& o : options_) {
        if (o.flag != nullptr || o.val <= 0 || o.val > 0x7F || std::isalpha(o.val) == 0) continue;
        shortOptions_ += static_cast<char>(o.val);
        if (o.has_arg == required_argument) shortOptions_ += ':';
        if (o.has_arg == optional_argument) shortOptions_ += "::";
    }
    options_.push_back({nullptr, 0, nullptr, 0});
    optind = 0;  // glibc: start afresh on this vector
    opterr = 0;  // the program words its own one-line errors
}

int OptionReader::Next() {
    const int argc = static_cast<int>(args_.size());
    for (;;) {
        const int at = optind == 0 ? 1 : optind;
        int index = -1;
        optopt = 0;
        const int c =
            getopt_long(argc, argv_.data(), shortOptions_.c_str(), options_.data(), &index);
        value_ = optarg != nullptr ? optarg : "";
        if (c == 1) {  // kAnywhere: an argument that is not an option
            others_.push_back(value_);
            continue;
        }
        last_ = c;
        takesNoValue_ = false;
        if (c == kEnd) return c;

        const std::string text = at < argc ? args_[at] : "";
        if (index >= 0) {
            name_ = std::string("--") + options_[index].name;
        } else if (text.rfind("--", 0) == 0) {
            // A refused long option: getopt_long names it by its `val` when it was known.
            name_ = text.substr(0, text.find('='));
            for (const option& o : options_) {
                if (o.name != nullptr && optopt != 0 && o.val == optopt) {
                    name_ = std::string("--") + o.name;
                    takesNoValue_ = c == kUnknown;
                    break;
                }
            }
        } else {
            name_ = std::string("-") +
                    static_cast<char>(c == kUnknown || c == kMissingValue ? optopt : c);
        }
        return c;
    }
}

std::string OptionReader::error() const {
    if (last_ == kMissingValue) return name_ + " needs a value";
    if (takesNoValue_) return name_ + " takes no value";
    return "unknown option '" + name_ + "'";
}

std::vector<std::string> OptionReader::Rest() const {
    std::vector<std::string> rest = others_;
    const size_t from = optind == 0 ? 1 : static_cast<size_t>(optind);
    for (size_t i = from; i < args_.size(); ++i) rest.push_back(args_[i]);
    return rest;
}

}  // namespace ktp::cli
