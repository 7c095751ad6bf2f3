#include "platform/device/device_server.h"

namespace ktp {

DeviceServer::DeviceServer(std::filesystem::path socketPath, Handler handler)
    : socketPath_(std::move(socketPath)), handler_(std::move(handler)) {}

DeviceServer::~DeviceServer() {
    Stop();
}

bool DeviceServer::Start(std::string* error) {
    if (!running()) endpoint_ = ServeDevice(socketPath_, handler_, error);
    return running();
}

void DeviceServer::Stop() {
    endpoint_.reset();  // the endpoint stops its thread and cleans up as it goes
}

DeviceResponse AnswerDeviceRequest(const DeviceServer::Handler& handler,
                                   std::span<const uint8_t> message) {
    DeviceRequest request;
    return DecodeDeviceRequest(message, &request) ? handler(request) : DeviceResponse::Refuse();
}

}  // namespace ktp
