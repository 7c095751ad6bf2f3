#pragma once
// Files a technician hands a tool (a .reg file, a script), read with a bound: /dev/zero, an
// endless pipe or a huge file ends with a one-line message instead of taking all memory.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

namespace ktp {

constexpr uint64_t kMiB = 1024 * 1024;

// "NAME is larger than N MiB" (or N bytes, for a bound below a MiB).
std::string TooLargeText(std::string_view name, uint64_t maxBytes);

// False, with *error, when file is a regular file of more than maxBytes. Other files
// (devices, pipes) only tell their size by being read, so they pass here.
bool CheckInputSize(const std::filesystem::path& file, uint64_t maxBytes, std::string* error);

// All of in into *text; false, with *error, once more than maxBytes arrive or on a read error.
bool ReadBounded(std::istream& in, std::string_view name, uint64_t maxBytes, std::string* text,
                 std::string* error);

// The whole file (standardInput for "-") into *text, at most maxBytes of it. what names
// the file in the message when it cannot be read ("the script": "cannot read the script X").
bool ReadInputFile(const std::string& name, std::string_view what, std::istream& standardInput,
                   uint64_t maxBytes, std::string* text, std::string* error);

}  // namespace ktp
