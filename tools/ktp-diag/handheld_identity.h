#pragma once
// What the handheld's registry holds of its identity and of its radio's adapter, for the
// report's header. Read from the root's registry as it is now, not as it was at each test.
#include <filesystem>
#include <optional>
#include <string>

namespace ktp::diag {

struct HandheldIdentity {
    std::string name;            // Ident\Name
    std::string description;     // Ident\Desc
    std::string adapterDisplay;  // Comm\<adapter>\DisplayName
    std::string driverVersion;   // Comm\<adapter>\Parms\DriverVersion, "0x02010400"
};

// Nothing, with *error, when the registry cannot be opened. `adapter` names the radio's
// adapter (the record's card.adapter); empty reads the handheld's identity only.
std::optional<HandheldIdentity> ReadHandheldIdentity(const std::filesystem::path& root,
                                                     const std::string& adapter,
                                                     std::string* error);

}  // namespace ktp::diag
