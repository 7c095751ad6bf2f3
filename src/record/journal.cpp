#include "record/journal.h"

#include <fstream>
#include <system_error>

namespace ktp {

std::filesystem::path TestJournalPath(const std::filesystem::path& deviceRoot) {
    return deviceRoot / "test-journal.jsonl";
}

bool TestJournal::Append(const std::string& line) {
    std::error_code error;
    const bool existed = std::filesystem::exists(path_, error);
    std::ofstream file(path_, std::ios::binary | std::ios::app);
    if (!file) return false;
    if (!existed) {
        std::filesystem::permissions(
            path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::replace, error);
    }
    // One write of the whole line: readers never see half of it.
    const std::string text = line + "\n";
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    return static_cast<bool>(file);
}

}  // namespace ktp
