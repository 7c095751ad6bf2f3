// .reg import with any bytes. A refused file leaves the hive as it was, byte for byte; an
// accepted one leaves a hive whose export imports again and exports to the same bytes.
// Each input gets the seeded hive in memory: a copy of its bytes, put back after every
// import that changed it, so that an input costs the import and not the file system. The
// round trip depends on nothing but the hive's bytes, so it is made once for each hive an
// import leaves (known by a hash of its bytes; many inputs differ only where it does not
// matter, and many accepted files hold nothing new).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fuzz_support.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "platform/registry/reg_file.h"

namespace ktp::fuzz {
namespace {

class Hive {
  public:
    Hive() {
        std::string error;
        const auto seeded = SqliteRegistry::Open(SeededRoot() / "registry.db", &error);
        if (!seeded || !seeded->Image(&seed_)) Fault("cannot read the seeded hive: " + error);
        Reset();
    }

    Registry& registry() { return *registry_; }
    // The hive's bytes as they stand.
    std::string Bytes() {
        std::string bytes;
        if (!registry_->Image(&bytes)) Fault("cannot read the hive's bytes");
        return bytes;
    }
    std::string Export() {
        std::string bytes, error;
        if (!ExportRegFile(*registry_, u"", &bytes, &error)) Fault("export failed: " + error);
        return bytes;
    }
    void Reset() {
        std::string error;
        registry_ = SqliteRegistry::OpenImage(seed_, &error);
        if (!registry_) Fault("cannot open the hive copy: " + error);
        bytes_ = Bytes();
    }
    const std::string& bytesAtReset() const { return bytes_; }

  private:
    std::string seed_;
    std::unique_ptr<SqliteRegistry> registry_;
    std::string bytes_;
};

}  // namespace
}  // namespace ktp::fuzz

namespace ktp::fuzz {
namespace {

// The hive's export imports again, and exports to the same bytes. An import that leaves
// the hive's bytes as they were cannot change its export, so the second export is made only
// when they moved. True when the round trip changed the hive's bytes.
bool CheckRoundTrip(Hive& hive, const std::string& bytes) {
    const std::string exported = hive.Export();
    std::string error;
    if (!ImportRegFile(hive.registry(), exported, &error)) {
        Fault("the hive's own export was refused: " + error);
    }
    if (hive.Bytes() == bytes) return false;
    if (hive.Export() != exported) Fault("export, import and export again differ");
    return true;
}

// The hives whose round trip has been made, by a hash of their bytes.
class CheckedHives {
  public:
    // False when the hive was checked already; else remembers it.
    bool Add(const std::string& bytes) {
        if (hashes_.size() >= kMaxRemembered) hashes_.clear();  // memory stays bounded
        return hashes_.insert(std::hash<std::string>{}(bytes)).second;
    }

  private:
    static constexpr size_t kMaxRemembered = 1 << 20;
    std::unordered_set<size_t> hashes_;
};

}  // namespace
}  // namespace ktp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktp::fuzz;
    static Hive hive;
    static CheckedHives checked;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    std::string error;
    const bool accepted = ktp::ImportRegFile(hive.registry(), file, &error);
    const std::string bytes = hive.Bytes();
    const bool changed = bytes != hive.bytesAtReset();
    if (!accepted && changed) Fault("a refused import changed the hive");
    const bool changedByRoundTrip = checked.Add(bytes) && CheckRoundTrip(hive, bytes);
    // Put back only when changed: many files hold nothing new.
    if (changed || changedByRoundTrip) hive.Reset();
    return 0;
}
