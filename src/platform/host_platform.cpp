/*
 * Builds a HostPlatform from its root and services, giving the Platform references to each service
 * and the runtime.
 */
#include "platform/host_platform.h"

namespace ktp {

HostPlatform::HostPlatform(std::filesystem::path root, Services services)
    : root_(std::move(root)),
      services_(std::move(services)),
      platform_{*services_.registry, *services_.devices, *services_.adapters,
                *services_.sockets,  *services_.clock,   crt_} {}

}  // namespace ktp
