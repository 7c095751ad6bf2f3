#pragma once
// Stream devices of a device root: "NAME:" is the device served at <deviceDir>/NAME by
// whatever plays it (the card simulator serves "SSI1:"), reached over the operating
// system's message channel (a Unix socket on Linux, a named pipe on Windows).
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>

#include "base/handle_table.h"
#include "platform/clock/clock.h"
#include "platform/device/device_connection.h"
#include "platform/device/stream_device.h"

namespace ktp {

class ChannelStreamDevices final : public StreamDevices {
  public:
    // An open that the device refuses as busy (open elsewhere) is tried again on clock for
    // up to busyWait before it fails.
    ChannelStreamDevices(std::filesystem::path deviceDir, Clock& clock,
                         std::chrono::milliseconds replyTimeout = std::chrono::seconds(3),
                         std::chrono::milliseconds busyWait = std::chrono::seconds(2));

    HANDLE CreateFileW(std::u16string_view deviceName) override;
    // One buffer travels each way: the input buffer when one is given, else the output
    // buffer (the driver reads its request from and writes its reply into that one
    // buffer). The reply is copied into out only when the whole exchange succeeded.
    BOOL DeviceIoControl(HANDLE device, DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out,
                         DWORD outSize, DWORD* bytesReturned) override;
    BOOL CloseHandle(HANDLE device) override;
    // The request travels right behind the open (DeviceConnection::RequestOnce).
    OneRequest RequestOnce(std::u16string_view deviceName, DWORD code, const uint8_t* in,
                           DWORD inSize, uint8_t* out, DWORD outSize,
                           DWORD* bytesReturned) override;

    // Most devices open at once from this object; one more fails to open.
    static constexpr size_t kMaxOpenHandles = 16;
    // How often a busy device is tried again.
    static constexpr uint32_t kBusyRetryMs = DeviceConnection::kBusyRetryMs;

    // Where handle numbers go on from: lets a test start them near their wrap.
    void ContinueHandlesAt(HANDLE next);

  private:
    std::filesystem::path deviceDir_;
    Clock& clock_;
    std::chrono::milliseconds replyTimeout_;
    std::chrono::milliseconds busyWait_;
    std::mutex mutex_;
    // Clear of INVALID_HANDLE_VALUE and of 0.
    HandleTable<HANDLE, std::shared_ptr<DeviceConnection>> handles_{
        0x100, std::numeric_limits<HANDLE>::max()};
};

}  // namespace ktp
