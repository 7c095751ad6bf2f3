#pragma once
// What the harnesses share: a seeded device root made once per process, and the way a
// harness reports a broken promise (an abort, so that libFuzzer keeps the input).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/device_root/device_root.h"
#include "support/temp_dir.h"

namespace ktp::fuzz {

[[noreturn]] inline void Fault(const std::string& what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
    std::abort();
}

// A new handheld's root, seeded with the default device registry; removed at exit.
inline const std::filesystem::path& SeededRoot() {
    static const test::TempDir dir;
    static const std::filesystem::path root = [] {
        const std::filesystem::path path = dir.path() / "handheld";
        std::string error;
        if (!PrepareDeviceRoot(path, &error)) Fault("cannot seed a device root: " + error);
        return path;
    }();
    return root;
}

}  // namespace ktp::fuzz
