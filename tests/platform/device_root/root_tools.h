#pragma once
// The tools run on a device root given by KTP_ROOT, with no X display.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace ktp::test {

inline constexpr char kKtpReg[] = KTP_REG_BINARY;
inline constexpr char kKtpDiag[] = KTP_DIAG_BINARY;
inline constexpr char kKtpTerm[] = KTP_TERM_BINARY;
inline constexpr char kKtpCard[] = KTP_CARD_BINARY;

inline ProgramResult RunOn(const std::filesystem::path& root, std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "-u", "DISPLAY"});
    return RunProgram(args, {"KTP_ROOT=" + root.string()});
}

// A shell command line run on the root, with the tools as $KTP_REG, $KTP_DIAG, $KTP_TERM.
inline ProgramResult ShellOn(const std::filesystem::path& root, const std::string& script) {
    return RunProgram({"sh", "-c", script},
                      {"KTP_ROOT=" + root.string(), std::string("KTP_REG=") + kKtpReg,
                       std::string("KTP_DIAG=") + kKtpDiag, std::string("KTP_TERM=") + kKtpTerm});
}

inline constexpr char kConfigsKey[] = "HKLM\\Comm\\NRXQB7TX1\\Parms\\Configs";

// A new handheld's root, made and seeded by the first run of a tool that may change it (a
// reading tool makes no root). The key it adds is in the default registry already, so the
// hive is the seeded one.
inline ProgramResult MakeRoot(const std::filesystem::path& root, const std::string& umask = "") {
    const std::string set = umask.empty() ? "" : "umask " + umask + " && ";
    return RunProgram({"sh", "-c", set + "exec \"$0\" add \"$1\" /f", KTP_REG_BINARY, kConfigsKey},
                      {"KTP_ROOT=" + root.string()});
}

inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The permission bits of a file (not followed through a link).
inline unsigned ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return 01000000;  // missing: matches no mode
    return info.st_mode & 07777;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace ktp::test
