#pragma once
// Stream devices of a device root: "NAME:" is the device served at <deviceDir>/NAME by
// whatever plays it (the card simulator serves "SSI1:"), reached over the operating
// system's message channel (a Unix socket on Linux, a named pipe on Windows).
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/device/device_connection.h"
#include "platform/device/stream_device.h"

namespace ktp {

class ChannelStreamDevices final : public StreamDevices {
  public:
    explicit ChannelStreamDevices(std::filesystem::path deviceDir,
                               std::chrono::milliseconds replyTimeout = std::chrono::seconds(3));

    HANDLE CreateFileW(std::u16string_view deviceName) override;
    // One buffer travels each way: the input buffer when one is given, else the output
    // buffer (the driver reads its request from and writes its reply into that one
    // buffer). The reply is copied into out only when the whole exchange succeeded.
    BOOL DeviceIoControl(HANDLE device, DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out,
                         DWORD outSize, DWORD* bytesReturned) override;
    BOOL CloseHandle(HANDLE device) override;

    // Most devices open at once from this object; one more fails to open.
    static constexpr size_t kMaxOpenHandles = 16;

  private:
    std::filesystem::path deviceDir_;
    std::chrono::milliseconds replyTimeout_;
    std::mutex mutex_;
    std::map<HANDLE, std::shared_ptr<DeviceConnection>> handles_;
    HANDLE nextHandle_ = 0x100;
};

}  // namespace ktp
