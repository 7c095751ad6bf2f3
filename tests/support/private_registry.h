#pragma once
// A fresh, empty registry of the platform's own kind for one test, gone with it: an SQLite
// hive in a temporary directory on Linux, a private key of the real registry standing for
// HKEY_LOCAL_MACHINE on Windows (tests/support/<os>/private_registry.cpp). The registry
// conformance suite runs unchanged on both.
#include <memory>
#include <string>

#include "platform/registry/registry.h"

namespace ktp::test {

class PrivateRegistry {
  public:
    PrivateRegistry();
    ~PrivateRegistry();
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

    // A registry object on it: each call gives another, as another process would open it.
    // Null, with *error, when it cannot be opened.
    std::unique_ptr<Registry> Open(std::string* error);

  private:
    struct Place;
    std::unique_ptr<Place> place_;
};

// Whether RegEnumValueW gives values in the order they were first set. Win32 promises no
// order (Wine's registry lists them by name): where this is false, tests compare the values
// listed without their order. The Linux hive promises set order.
bool ValuesEnumerateInSetOrder();

// Where a registry that a PrivateRegistry opened goes on numbering its handles from, so that
// a test can start it near the numbers' wrap.
void ContinueHandlesAt(Registry& registry, HKEY next);

}  // namespace ktp::test
