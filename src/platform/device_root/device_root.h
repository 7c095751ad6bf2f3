#pragma once
// The device root: one directory that stands for one handheld (its registry hive and the
// sockets of its devices). On Windows the directory holds the lock only: the registry is a
// private key and the devices are named pipes, both named by the root's path
// (device_root_names.h).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ktp {

class Registry;

// Linux: ${XDG_STATE_HOME:-$HOME/.local/state}/ktp. Windows: %LOCALAPPDATA%\KTP.
std::filesystem::path DefaultDeviceRoot();
// The variable that names the root, as this system's shell writes it: $KTP_ROOT, %KTP_ROOT%.
std::string_view DeviceRootVariable();

// A non-empty option wins, else $KTP_ROOT, else the default.
std::filesystem::path ResolveDeviceRoot(const std::string& option);

// How a program uses a device root.
enum class RootUse {
    kRead,       // reads only (queries, exports, status): no lock; a root it cannot write
                 // is opened read-only
    kShare,      // serves the handheld beside the utility (the card simulator): no lock
    kExclusive,  // stages or commands (the front-ends, the changing tools): holds the
                 // root's lock for its run, so a second such program is refused
};

// A program that only reads makes no root: false, with a message that names the root, when
// it is not a directory (a typo in --root or KTP_ROOT, say).
bool RootToReadExists(const std::filesystem::path& root, std::string* error);

// What a handheld keeps in its root beside the registry: the test record, the test open
// beside it, the test journal. A root where one of them holds anything is a handheld in use.
inline constexpr std::string_view kDeviceRootHistory[] = {
    "test-record.jsonl", "test-record.jsonl.open", "test-journal.jsonl"};
// The first of them in `root` that holds anything; empty when none does.
std::filesystem::path DeviceRootHistoryHeld(const std::filesystem::path& root);

// Creates the root and root/dev, private to the user whatever the umask, and refuses a root,
// dev/ or hive that another user owns or could change, or a hive that is not a regular file.
// A new root (no hive, or an empty or schema-less one left by an interrupted first use, and
// nothing in its history files) gets a hive seeded from the default device registry; two
// processes may do this at once and both end up on the same hive. A root in use whose hive
// is missing or empty is refused with the file named: the factory registry would pass for
// the handheld's own. A program that only reads (kRead) never seeds. Seed files left by an
// interrupted seeding are removed.
bool PrepareDeviceRoot(const std::filesystem::path& root, std::string* error,
                       RootUse use = RootUse::kShare);

// Prepares the root and opens its registry (HKEY_LOCAL_MACHINE of that handheld). On failure
// returns null and says why, in one line that says what to fix.
std::unique_ptr<Registry> OpenDeviceRegistry(const std::filesystem::path& root, RootUse use,
                                             std::string* error);

// The default device registry (data/default-device.reg), built into the program.
std::string_view DefaultDeviceRegFile();

}  // namespace ktp
