#include "platform/device/device_server.h"

#include <algorithm>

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

void ClientTurn::Begin(TimePoint now) {
    heard_ = now;
    othersWaiting_ = false;
}

void ClientTurn::OtherTurnedAway(TimePoint now) {
    if (othersWaiting_) return;
    othersWaiting_ = true;
    firstTurnedAway_ = now;
}

int ClientTurn::WaitMs(bool haveClient, TimePoint now) const {
    if (!haveClient || idleTimeout_.count() <= 0) return -1;
    TimePoint end = heard_ + idleTimeout_;
    if (othersWaiting_) end = std::min(end, firstTurnedAway_ + idleTimeout_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

DeviceResponse AnswerDeviceRequest(const DeviceServer::Handler& handler,
                                   std::span<const uint8_t> message) {
    DeviceRequest request;
    return DecodeDeviceRequest(message, &request) ? handler(request) : DeviceResponse::Refuse();
}

}  // namespace ktp
