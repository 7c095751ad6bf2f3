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
};

}  // namespace ktp
