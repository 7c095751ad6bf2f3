#include "card/driver_channel.h"

#include "base/bytes.h"
#include "card/control_codes.h"

namespace ktp {

int DriverChannel::SendRequest(bool set, uint32_t code, uint8_t* buffer, uint32_t size) {
    // A buffer without room for the marker cannot carry a request.
    if (buffer == nullptr || size < 8) return 0;
    const HANDLE device = devices_.CreateFileW(kDriverDeviceName);
    if (device == INVALID_HANDLE_VALUE) return 0;
    StoreLe32(buffer + 4, set ? CTL_SET_MARKER : 0u);
    DWORD bytesReturned = 0;  // not looked at: the driver's reply sizes are fixed per code
    const BOOL ok =
        devices_.DeviceIoControl(device, code, nullptr, 0, buffer + 4, size - 4, &bytesReturned);
    devices_.CloseHandle(device);
    return ok != FALSE ? 1 : 0;
}

}  // namespace ktp
