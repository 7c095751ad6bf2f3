#pragma once
// The registry of a test's device root, as every program on that root opens it, without the
// default device registry a program would seed it with: the SQLite hive <root>/registry.db
// on Linux (gone with the root's directory), the root's own key below HKEY_CURRENT_USER on
// Windows (gone with the RootRegistryCleanup the test holds). Lets the suites above the
// registry run unchanged on both.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/registry/registry.h"

namespace ktp::test {

// Null, with *error, when it cannot be opened.
std::unique_ptr<Registry> OpenRootRegistry(const std::filesystem::path& root, std::string* error);

// Removes what the root's registry left outside the root's directory, when it goes.
class RootRegistryCleanup {
  public:
    explicit RootRegistryCleanup(std::filesystem::path root) : root_(std::move(root)) {}
    ~RootRegistryCleanup();
    RootRegistryCleanup(const RootRegistryCleanup&) = delete;
    RootRegistryCleanup& operator=(const RootRegistryCleanup&) = delete;

  private:
    std::filesystem::path root_;
};

}  // namespace ktp::test
