#include "support/root_registry.h"

#include "platform/registry/linux/sqlite_registry.h"

namespace ktp::test {

std::unique_ptr<Registry> OpenRootRegistry(const std::filesystem::path& root, std::string* error) {
    return SqliteRegistry::Open(root / "registry.db", error);
}

// The hive lies in the root's directory.
RootRegistryCleanup::~RootRegistryCleanup() = default;

}  // namespace ktp::test
