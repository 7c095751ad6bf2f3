#include "platform/linux_platform.h"

#include "platform/device_root.h"

namespace ktp {

std::unique_ptr<LinuxPlatform> LinuxPlatform::Open(const std::filesystem::path& root,
                                                   std::string* error) {
    if (!PrepareDeviceRoot(root, error)) return nullptr;
    auto registry = Registry::Open(root / "registry.db", error);
    if (!registry) return nullptr;
    return std::unique_ptr<LinuxPlatform>(new LinuxPlatform(root, std::move(registry)));
}

LinuxPlatform::LinuxPlatform(std::filesystem::path root, std::unique_ptr<Registry> registry)
    : root_(std::move(root)),
      registry_(std::move(registry)),
      devices_(root_ / "dev"),
      platform_{*registry_, devices_, adapters_, sockets_, clock_, crt_} {}

}  // namespace ktp
