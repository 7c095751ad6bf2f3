// .reg import with any bytes. A refused file leaves the hive as it was, byte for byte; an
// accepted one leaves a hive whose export imports again and exports to the same bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "platform/registry/reg_file.h"

namespace ktp::fuzz {
namespace {

std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the seeded hive, put back after every import that changed it.
class Hive {
  public:
    Hive() : file_(SeededRoot().parent_path() / "import-fuzz.db") { Reset(); }

    Registry& registry() { return *registry_; }
    // The hive's files as they stand on disk.
    std::string Bytes() const { return FileBytes(file_) + FileBytes(file_.string() + "-wal"); }
    std::string Export() {
        std::string bytes, error;
        if (!ExportRegFile(*registry_, u"", &bytes, &error)) Fault("export failed: " + error);
        return bytes;
    }
    void Reset() {
        registry_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(file_.string() + suffix);
        }
        std::filesystem::copy_file(SeededRoot() / "registry.db", file_);
        std::string error;
        registry_ = SqliteRegistry::Open(file_, &error);
        if (!registry_) Fault("cannot open the hive copy: " + error);
        bytes_ = Bytes();
    }
    const std::string& bytesAtReset() const { return bytes_; }

  private:
    std::filesystem::path file_;
    std::unique_ptr<Registry> registry_;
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
    hive.Reset();
    return 0;
}
