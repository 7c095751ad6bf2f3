#pragma once
// Who filed the tests: the operator and the laboratory, given once to `report` and remembered
// in the device root (lab-identity.json) for every later report and log of that handheld.
#include <filesystem>
#include <optional>
#include <string>

namespace ktp::diag {

struct LabIdentity {
    std::string operatorName;
    std::string laboratory;
};

// <device root>/lab-identity.json
std::filesystem::path LabIdentityFile(const std::filesystem::path& root);

// What the root remembers; empty texts when nothing (or nothing readable) is.
LabIdentity ReadLabIdentity(const std::filesystem::path& root);

// Replaces what the root remembers; false with *error when it cannot be written.
bool RememberLabIdentity(const std::filesystem::path& root, const LabIdentity& identity,
                         std::string* error);

}  // namespace ktp::diag
