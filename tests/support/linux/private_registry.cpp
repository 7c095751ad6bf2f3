/*
 * Place holds a temporary directory, and Open makes each PrivateRegistry's SQLite hive file,
 * registry.db, inside it, apart from every other test's hive.
 */
#include "support/private_registry.h"

#include "platform/registry/linux/sqlite_registry.h"
#include "support/temp_dir.h"

namespace ktp::test {

struct PrivateRegistry::Place {
    TempDir dir;
};

PrivateRegistry::PrivateRegistry() : place_(std::make_unique<Place>()) {}
PrivateRegistry::~PrivateRegistry() = default;

std::unique_ptr<Registry> PrivateRegistry::Open(std::string* error) {
    return SqliteRegistry::Open(place_->dir.path() / "registry.db", error);
}

bool ValuesEnumerateInSetOrder() {
    return true;
}

// The registry must be one SqliteRegistry::Open made, as PrivateRegistry::Open returns; the
// static_cast does not check this.
void ContinueHandlesAt(Registry& registry, HKEY next) {
    static_cast<SqliteRegistry&>(registry).ContinueHandlesAt(next);
}

}  // namespace ktp::test
