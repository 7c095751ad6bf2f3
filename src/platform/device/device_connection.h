#pragma once
// The client end of one open stream device: a message channel that carries one control
// request and its reply at a time, each bounded by a deadline.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/clock/clock.h"
#include "platform/device/device_frame.h"
#include "platform/device/message_channel.h"

namespace ktp {

class DeviceConnection {
  public:
    // Connects to the device and waits for its greeting. Null, with the reason in *error if
    // given, when nobody serves it, the device is open elsewhere (no greeting), or the
    // greeting does not come within timeout. *busy, if given, tells the device that is open
    // elsewhere (or has no room for another open now) from the others.
    static std::unique_ptr<DeviceConnection> Open(const std::filesystem::path& devicePath,
                                                  std::chrono::milliseconds timeout,
                                                  std::string* error = nullptr,
                                                  bool* busy = nullptr);
    // The same, but a device that is busy (open elsewhere) is tried again on clock every
    // kBusyRetryMs for up to busyWait before the open fails: whoever holds it lets go within
    // a request or two. A device that is not there is not waited for.
    static std::unique_ptr<DeviceConnection> OpenWhenFree(const std::filesystem::path& devicePath,
                                                          std::chrono::milliseconds timeout,
                                                          std::chrono::milliseconds busyWait,
                                                          Clock& clock,
                                                          std::string* error = nullptr,
                                                          bool* busy = nullptr);
    // How often a busy device is tried again.
    static constexpr uint32_t kBusyRetryMs = 50;

    // OpenWhenFree, one Request and closing, with the request sent right behind the
    // connection instead of after the greeting: a device reads requests only from the open
    // it has let in (one it turns away closes the connection with the request unread), and
    // answers a request that came with the open at once, the reply standing for the
    // greeting. One wait on the device instead of two. *opened tells whether the device let
    // the open in; one that says nothing within the time-out cannot be told from one still
    // busy with the request, and counts as not opened.
    static bool RequestOnce(const std::filesystem::path& devicePath,
                            std::chrono::milliseconds timeout, std::chrono::milliseconds busyWait,
                            Clock& clock, uint32_t code, std::span<const uint8_t> buffer,
                            uint32_t capacity, DeviceReply* reply, bool* opened);

    // Sends one request and waits for its reply. False when the exchange fails or the
    // reply is late, malformed or returns more than capacity bytes. After a failure the
    // connection is out of step with the device, so every later request fails too.
    bool Request(uint32_t code, std::span<const uint8_t> buffer, uint32_t capacity,
                 DeviceReply* reply);

  private:
    DeviceConnection(std::unique_ptr<MessageChannel> channel, std::chrono::milliseconds timeout)
        : channel_(std::move(channel)), timeout_(timeout) {}
    bool Exchange(uint32_t code, std::span<const uint8_t> buffer, uint32_t capacity,
                  DeviceReply* reply);

    std::mutex mutex_;
    std::unique_ptr<MessageChannel> channel_;  // null once broken
    std::chrono::milliseconds timeout_;
};

}  // namespace ktp
