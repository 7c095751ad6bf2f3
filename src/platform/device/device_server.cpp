#include "platform/device/device_server.h"

namespace ktp {

DeviceServer::DeviceServer(std::filesystem::path socketPath, Handler handler,
                           std::chrono::milliseconds idleTimeout)
    : socketPath_(std::move(socketPath)), handler_(std::move(handler)), idleTimeout_(idleTimeout) {}

DeviceServer::~DeviceServer() {
    Stop();
}

bool DeviceServer::Start(std::string* error) {
    if (!running()) endpoint_ = ServeDevice(socketPath_, handler_, idleTimeout_, error);
    return running();
}

void DeviceServer::Stop() {
    endpoint_.reset();  // the endpoint stops its thread and cleans up as it goes
}

int IdleWaitMs(bool haveClient, std::chrono::milliseconds idleTimeout,
               std::chrono::steady_clock::time_point clientHeard) {
    if (!haveClient || idleTimeout.count() <= 0) return -1;
    const auto idle = std::chrono::steady_clock::now() - clientHeard;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(idleTimeout - idle).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

DeviceResponse AnswerDeviceRequest(const DeviceServer::Handler& handler,
                                   std::span<const uint8_t> message) {
    DeviceRequest request;
    return DecodeDeviceRequest(message, &request) ? handler(request) : DeviceResponse::Refuse();
}

}  // namespace ktp
