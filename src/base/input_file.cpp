/*
 * Reads an input file, or standard input for "-", into a string capped at maxBytes. For a named
 * file the size on disk is checked first, so an oversized file fails before it is read. The read
 * itself then counts its bytes in chunks against the same cap, which also covers streams and files
 * whose size cannot be known in advance. Each failure leaves its message in *error.
 */
#include "base/input_file.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

namespace ktp {

// Example: a cap that is a whole number of kMiB, 2 of them, gives "x is larger than 2 MiB"; a cap
// of 1000 gives "x is larger than 1000 bytes".
std::string TooLargeText(std::string_view name, uint64_t maxBytes) {
    const bool wholeMiB = maxBytes % kMiB == 0;
    return std::string(name) + " is larger than " +
           std::to_string(wholeMiB ? maxBytes / kMiB : maxBytes) + (wholeMiB ? " MiB" : " bytes");
}

bool CheckInputSize(const std::filesystem::path& file, uint64_t maxBytes, std::string* error) {
    std::error_code ec;
    // Anything that is not a regular file, or whose size cannot be read, passes here; ReadBounded
    // still enforces the cap.
    if (!std::filesystem::is_regular_file(file, ec)) return true;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size <= maxBytes) return true;
    *error = TooLargeText(file.string(), maxBytes);
    return false;
}

bool ReadBounded(std::istream& in, std::string_view name, uint64_t maxBytes, std::string* text,
                 std::string* error) {
    text->clear();
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<size_t>(in.gcount());
        if (n == 0) break;
        // Checked before appending, and the text is cleared, so the caller never gets a truncated
        // input.
        if (text->size() + n > maxBytes) {
            text->clear();
            *error = TooLargeText(name, maxBytes);
            return false;
        }
        text->append(chunk.data(), n);
    }
    // A short last read sets eof and fail, which is normal; only bad counts as a read error.
    if (in.bad()) {
        *error = "cannot read " + std::string(name);
        return false;
    }
    return true;
}

bool ReadInputFile(const std::string& name, std::string_view what, std::istream& standardInput,
                   uint64_t maxBytes, std::string* text, std::string* error) {
    if (name == "-") return ReadBounded(standardInput, "standard input", maxBytes, text, error);
    if (!CheckInputSize(name, maxBytes, error)) return false;
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        *error = "cannot read " + std::string(what) + " " + name;
        return false;
    }
    return ReadBounded(file, name, maxBytes, text, error);
}

}  // namespace ktp
