/*
 * Prints the shared options block of a program's help, padding each option to the help's column so
 * that the descriptions line up.
 */
#include "cli/options_help.h"

#include <algorithm>
#include <string>

#include "platform/device_root/device_root.h"

namespace ktp::cli {
namespace {

std::string Padded(std::string_view option, size_t column) {
    std::string line = "  " + std::string(option);
    // Pads to the column, or to one space past an option too long for it: "  --root DIR" (12
    // chars) at column 17 gets 5 spaces.
    line.resize(std::max(column, line.size() + 1), ' ');
    return line;
}

}  // namespace

void PrintOptionsHelp(std::ostream& out, const OptionsHelp& help) {
    out << "\nOptions:\n"
        << Padded("--root DIR", help.column) << "the device root, else " << DeviceRootVariable()
        << ", else";
    if (help.rootOnItsOwnLine) {
        out << "\n" << std::string(help.column, ' ');
    } else {
        out << " ";
    }
    out << DefaultDeviceRoot().string() << "\n"
        << help.own << Padded("-h, --help", help.column) << "prints this help" << help.helpNote
        << "\n"
        << Padded("--version", help.column) << "prints the version\n"
        << help.last;
}

}  // namespace ktp::cli
