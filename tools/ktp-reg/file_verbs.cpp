// import FILE and export KEY FILE [/y]: .reg files in and out of the hive.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/input_file.h"
#include "command_line.h"
#include "platform/registry/reg_file.h"
#include "verbs.h"

namespace ktp::reg {

namespace {

// Why an export may not replace what stands at file, or empty when it may: only a regular
// file is replaced (a device, a pipe or what a link leads to would be swapped for a plain
// file, and as root that destroys /dev/full), and a new name is created.
std::string ExportTargetRefusal(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status target = fs::symlink_status(file, ec);
    if (ec && target.type() != fs::file_type::not_found) {
        return "cannot examine " + file + ": " + ec.message();
    }
    const auto is = [&](const char* what) {
        return file + " is " + what + "; export writes only to a regular file or a new name";
    };
    switch (target.type()) {
        case fs::file_type::not_found:
        case fs::file_type::regular:
            return "";
        case fs::file_type::symlink:
            return is("a symbolic link");
        case fs::file_type::directory:
            return is("a directory");
        case fs::file_type::character:
            return is("a character device");
        case fs::file_type::block:
            return is("a block device");
        case fs::file_type::fifo:
            return is("a pipe (FIFO)");
        case fs::file_type::socket:
            return is("a socket");
        default:
            return is("not a regular file");
    }
}

}  // namespace

int RunImport(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(args, {}, {"FILE"}, &cl, &error)) return cli::Fail(err, kName, error);
    const std::string& file = cl.positional[0];
    std::error_code ec;
    // Read twice (checked, then applied), so it must be a file that can be read again; a
    // pipe would also hold the open until someone writes to it.
    if (std::filesystem::is_fifo(file, ec)) {
        return cli::Fail(err, kName,
                         file + " is a pipe; import reads a .reg file twice, so give it a file");
    }
    if (!CheckInputSize(file, kMaxRegFileBytes, &error)) return cli::Fail(err, kName, error);
    std::ifstream in(file, std::ios::binary);
    if (!in) return cli::Fail(err, kName, "cannot read " + file);
    // Read from the file as it goes, so that a large file costs no more memory than a small;
    // the bound also holds for what has no size to check first (/dev/zero).
    if (!ImportRegFile(reg, in, &error)) return cli::Fail(err, kName, file + ": " + error);
    out << kDone << "\n";
    return 0;
}

int RunExport(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(args, {{"y", false}}, {"KEY", "FILE"}, &cl, &error))
        return cli::Fail(err, kName, error);
    std::u16string subKey;
    std::string display;
    if (!ParseKeyArgument(cl.positional[0], &subKey, &display, &error))
        return cli::Fail(err, kName, error);
    const std::string& file = cl.positional[1];
    // Written beside the target as it is exported and renamed over it, so a failed export
    // or write leaves the old file.
    const std::string temp = file + ".ktp-reg-new";
    for (const std::string& path : {file, temp}) {
        if (const std::string refusal = ExportTargetRefusal(path); !refusal.empty()) {
            return cli::Fail(err, kName, refusal);
        }
    }

    // Asked before anything is written, but not for a key that is not there: the export
    // says so.
    const bool keyThere = Registry::Key(reg).Open(HKEY_LOCAL_MACHINE, subKey) == ERROR_SUCCESS;
    std::error_code ec;
    if (keyThere && !cl.Has("y") && std::filesystem::exists(file, ec) &&
        !Confirm("File " + file + " already exists. Overwrite (Yes/No)?",
                 file + " exists; add /y to overwrite it", &error)) {
        return cli::Fail(err, kName, error);
    }
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) return cli::Fail(err, kName, "cannot write " + file);
        const bool exported = ExportRegFile(reg, subKey, f, &error);
        f.close();
        if (!exported || !f) {
            std::filesystem::remove(temp, ec);
            return cli::Fail(err, kName, !f ? "cannot write " + file : error);
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return cli::Fail(err, kName, "cannot write " + file + ": " + ec.message());
    }
    out << kDone << "\n";
    return 0;
}

}  // namespace ktp::reg
