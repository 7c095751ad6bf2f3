// .reg import with any bytes. A refused file leaves the hive as it was, byte for byte; an
// accepted one leaves a hive whose export imports again and exports to the same bytes.
// Each input gets the seeded hive in memory: a copy of its bytes, put back after every
// import that changed it, so that an input costs the import and not the file system.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktp::fuzz;
    static Hive hive;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!ktp::ImportRegFile(hive.registry(), file, &error)) {
        if (hive.Bytes() != hive.bytesAtReset()) Fault("a refused import changed the hive");
        return 0;
    }
    const std::string exported = hive.Export();
    if (!ktp::ImportRegFile(hive.registry(), exported, &error)) {
        Fault("the hive's own export was refused: " + error);
    }
    if (hive.Export() != exported) Fault("export, import and export again differ");
    // Put back only when changed: many accepted files hold nothing new.
    if (hive.Bytes() != hive.bytesAtReset()) hive.Reset();
    return 0;
}
