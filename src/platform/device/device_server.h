#pragma once
// The serving end of a stream device: listens at the device's place in a device root
// (dev/NAME: a SOCK_SEQPACKET socket on Linux, a message-mode named pipe on Windows), serves
// one client at a time (a second connection is closed at once without a word, as an
// unshared device refuses a second open), decodes each request, asks the handler and sends
// what it answers. The handler runs on the server's own thread. A client that sends nothing
// for the idle time-out is dropped, and so is one whose turn is over while others wait
// (client_turn.h), so that nobody can keep the device from everyone else.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/device/device_frame.h"

namespace ktp {

// What the server does with one request.
struct DeviceResponse {
    enum class Action {
        kSend,    // send message (normally an encoded reply)
        kSilent,  // send nothing and keep the connection
        kClose,   // drop the connection without an answer
    };
    Action action = Action::kSend;
    std::vector<uint8_t> message;

    static DeviceResponse Reply(uint32_t result, std::span<const uint8_t> buffer = {}) {
        return {Action::kSend, EncodeDeviceReply(result, buffer)};
    }
    static DeviceResponse Refuse() { return Reply(0); }
};

// The listening end of one device with its serving thread (device_server.cpp).
class DeviceEndpoint;

class DeviceServer {
  public:
    using Handler = std::function<DeviceResponse(const DeviceRequest&)>;

    // An idle time-out of zero keeps a client for as long as it likes.
    DeviceServer(std::filesystem::path socketPath, Handler handler,
                 std::chrono::milliseconds idleTimeout = std::chrono::milliseconds::zero());
    ~DeviceServer();
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    // Starts serving. A stale endpoint left by a dead server is replaced; a live one, or
    // (on Linux) any other file at the path, is an error.
    bool Start(std::string* error);
    // Stops serving, drops the client and removes the endpoint. Safe to call twice.
    // Must not be called from the handler.
    void Stop();
    bool running() const { return endpoint_ != nullptr; }
    // How many times the device was opened (each connection, admitted or turned away).
    uint64_t opens() const { return opens_.load(); }
    const std::filesystem::path& socketPath() const { return socketPath_; }

  private:
    std::filesystem::path socketPath_;
    Handler handler_;
    std::chrono::milliseconds idleTimeout_;
    std::atomic<uint64_t> opens_{0};
    std::unique_ptr<DeviceEndpoint> endpoint_;
};

}  // namespace ktp
