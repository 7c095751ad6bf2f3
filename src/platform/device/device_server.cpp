#include "platform/device/device_server.h"

#include <thread>

#include "platform/device/device_serve_loop.h"
#include "platform/device/device_transport.h"

namespace ktp {

// The operating system's listening end with the loop serving it on a thread of its own;
// destroying it stops serving, drops the client and removes the endpoint.
class DeviceEndpoint {
  public:
    DeviceEndpoint(std::unique_ptr<DeviceTransport> transport, const DeviceServer::Handler& handler,
                   std::chrono::milliseconds idleTimeout, std::atomic<uint64_t>* opens)
        : transport_(std::move(transport)),
          loop_(*transport_, handler, idleTimeout, opens),
          thread_([this] { loop_.Run(); }) {}
    ~DeviceEndpoint() {
        transport_->RequestStop();
        thread_.join();
    }
    DeviceEndpoint(const DeviceEndpoint&) = delete;
    DeviceEndpoint& operator=(const DeviceEndpoint&) = delete;

  private:
    std::unique_ptr<DeviceTransport> transport_;
    DeviceServeLoop loop_;
    std::thread thread_;
};

DeviceServer::DeviceServer(std::filesystem::path socketPath, Handler handler,
                           std::chrono::milliseconds idleTimeout)
    : socketPath_(std::move(socketPath)), handler_(std::move(handler)), idleTimeout_(idleTimeout) {}

DeviceServer::~DeviceServer() {
    Stop();
}

bool DeviceServer::Start(std::string* error) {
    if (running()) return true;
    auto transport = ListenAsDevice(socketPath_, error);
    if (transport) {
        endpoint_ =
            std::make_unique<DeviceEndpoint>(std::move(transport), handler_, idleTimeout_, &opens_);
    }
    return running();
}

void DeviceServer::Stop() {
    endpoint_.reset();  // the endpoint stops its thread and cleans up as it goes
}

}  // namespace ktp
