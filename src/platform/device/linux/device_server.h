#pragma once
// The serving end of a stream device: listens on a SOCK_SEQPACKET socket, serves one
// client at a time (a second connection is closed at once without the greeting, as an
// unshared device refuses a second open), decodes each request, asks the handler and
// sends what it answers. The handler runs on the server's own thread. A client that sends
// nothing for the idle time-out is dropped, so that one who holds the device and never
// lets go cannot keep it from everyone else.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/device_frame.h"
#include "platform/device/linux/unix_socket.h"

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

class DeviceServer {
  public:
    using Handler = std::function<DeviceResponse(const DeviceRequest&)>;

    // An idle time-out of zero keeps a client for as long as it likes.
    DeviceServer(std::filesystem::path socketPath, Handler handler,
                 std::chrono::milliseconds idleTimeout = std::chrono::milliseconds::zero());
    ~DeviceServer();
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    // Binds and starts serving. A stale socket file left by a dead server is replaced; a
    // live one, or any other file at the path, is an error.
    bool Start(std::string* error);
    // Stops serving, drops the client and removes the socket file. Safe to call twice.
    // Must not be called from the handler.
    void Stop();
    bool running() const { return thread_.joinable(); }
    const std::filesystem::path& socketPath() const { return socketPath_; }

  private:
    void Serve();
    void AcceptClient();
    void ServeClient();
    // How long poll may sleep: until the client's idle time-out, or for ever.
    int PollTimeoutMs() const;

    std::filesystem::path socketPath_;
    Handler handler_;
    std::chrono::milliseconds idleTimeout_;
    std::chrono::steady_clock::time_point clientHeard_;  // the last time the client sent
    UniqueFd listener_;
    UniqueFd client_;
    UniqueFd wake_;
    std::vector<uint8_t> inbox_;
    ino_t boundInode_ = 0;
    std::thread thread_;
};

}  // namespace ktp
