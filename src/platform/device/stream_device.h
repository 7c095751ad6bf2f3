#pragma once
// Stream devices such as the radio driver's "SSI1:": open by name, one control request
// at a time, close. The shapes are those of CreateFileW / DeviceIoControl / CloseHandle.
#include <cstdint>
#include <string_view>

#include "platform/win32.h"

namespace ktp {

using HANDLE = intptr_t;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;

class StreamDevices {
  public:
    virtual ~StreamDevices() = default;
    // Opens the device for reading and writing, unshared (share mode 0), OPEN_EXISTING.
    // INVALID_HANDLE_VALUE when there is no such device (or it is already open).
    virtual HANDLE CreateFileW(std::u16string_view deviceName) = 0;
    // Runs one control request synchronously. Non-zero on success; on failure nothing is
    // written past outSize bytes of out, whatever the driver sent.
    virtual BOOL DeviceIoControl(HANDLE device, DWORD code, const uint8_t* in, DWORD inSize,
                                 uint8_t* out, DWORD outSize, DWORD* bytesReturned) = 0;
    virtual BOOL CloseHandle(HANDLE device) = 0;

    // How RequestOnce ended: the device did not open, or it did and the request failed, or
    // both went through.
    enum class OneRequest { kNotOpened, kFailed, kDone };
    // CreateFileW, one DeviceIoControl and CloseHandle, for devices that can do the three
    // in fewer waits than one after the other.
    virtual OneRequest RequestOnce(std::u16string_view deviceName, DWORD code, const uint8_t* in,
                                   DWORD inSize, uint8_t* out, DWORD outSize,
                                   DWORD* bytesReturned) {
        const HANDLE device = CreateFileW(deviceName);
        if (device == INVALID_HANDLE_VALUE) return OneRequest::kNotOpened;
        const BOOL ok = DeviceIoControl(device, code, in, inSize, out, outSize, bytesReturned);
        CloseHandle(device);
        return ok != FALSE ? OneRequest::kDone : OneRequest::kFailed;
    }
};

}  // namespace ktp
