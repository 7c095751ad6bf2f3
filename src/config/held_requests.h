#pragma once
// Stream devices on which the requests of one control code are held back: each is answered
// as accepted at once, and reaches its device, in the order sent, only when Release() is
// called. Held requests never released are dropped. For a notification whose answer nobody
// looks at and which must not arrive before what it announces has happened. A request made
// with RequestOnce opens its device only when released, so the device sees one open per
// request, as its sender made them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/device/stream_device.h"

namespace ktp {

class HeldRequests final : public StreamDevices {
  public:
    HeldRequests(StreamDevices& devices, DWORD heldCode);

    // Sends the held requests to their devices, each opened and closed for it as its sender
    // did; their answers are not looked at.
    void Release();

    // A held request is kept without opening its device (and reported done); any other
    // goes through at once.
    OneRequest RequestOnce(std::u16string_view deviceName, DWORD code, const uint8_t* in,
                           DWORD inSize, uint8_t* out, DWORD outSize,
                           DWORD* bytesReturned) override;

    HANDLE CreateFileW(std::u16string_view deviceName) override;
    BOOL DeviceIoControl(HANDLE device, DWORD code, const uint8_t* in, DWORD inSize, uint8_t* out,
                         DWORD outSize, DWORD* bytesReturned) override;
    BOOL CloseHandle(HANDLE device) override;

  private:
    void Hold(std::u16string_view deviceName, const uint8_t* in, DWORD inSize, const uint8_t* out,
              DWORD outSize, DWORD* bytesReturned);

    struct Request {
        std::u16string deviceName;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;  // the buffer as the sender handed it over
    };

    StreamDevices& devices_;
    const DWORD heldCode_;
    std::map<HANDLE, std::u16string> openNames_;
    std::vector<Request> held_;
};

}  // namespace ktp
