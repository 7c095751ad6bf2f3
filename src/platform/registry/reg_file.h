#pragma once
// .reg files: the text form in which registry keys travel between machines and people.
//
// Import reads both header forms: "Windows Registry Editor Version 5.00" (UTF-16LE with a
// byte-order mark as exported, UTF-8 or ASCII as people write it) and "REGEDIT4" (ANSI).
// A file is checked whole before any of it is applied, then applied as one transaction: a
// malformed file is refused with its line number and nothing of it reaches the hive. The
// file is read a line at a time (twice), so a large one costs no more memory than a small.
//
// Export writes the 5.00 form in UTF-16LE with its byte-order mark, each key's values and
// sub-keys by name, so that one registry content exports to the same bytes on every
// platform; importing an export and exporting again gives the same bytes.
#include <istream>
#include <string>
#include <string_view>

#include "base/input_file.h"
#include "platform/registry/registry.h"

namespace ktp {

// Applies the file's bytes to HKEY_LOCAL_MACHINE of reg. On failure nothing is applied and
// *error says why, starting with "line N: " when a line is at fault.
bool ImportRegFile(Registry& reg, std::string_view fileBytes, std::string* error);
// The most of a .reg file that import reads: far above any real export, far below memory.
constexpr uint64_t kMaxRegFileBytes = 64 * kMiB;

// The same from a file stream, read from where it stands; the stream must be able to seek
// back there (a file, not a pipe). A stream longer than maxBytes is refused.
bool ImportRegFile(Registry& reg, std::istream& file, std::string* error,
                   uint64_t maxBytes = kMaxRegFileBytes);

// Writes subKey (below HKEY_LOCAL_MACHINE; empty for the whole hive) with everything below it
// into *fileBytes.
bool ExportRegFile(Registry& reg, std::u16string_view subKey, std::string* fileBytes,
                   std::string* error);
// The same into a file as it goes, a chunk at a time. On failure the file holds part of the
// export, or nothing.
bool ExportRegFile(Registry& reg, std::u16string_view subKey, std::ostream& file,
                   std::string* error);

}  // namespace ktp
