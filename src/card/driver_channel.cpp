#include "card/driver_channel.h"

#include "base/bytes.h"
#include "card/control_codes.h"

namespace ktp {

int DriverChannel::SendRequest(bool set, uint32_t code, uint8_t* buffer, uint32_t size) {
    // A buffer without room for the marker cannot carry a request.
    if (buffer == nullptr || size < 8) return 0;
    // The marker goes in before the open, so that open and request can travel together; a
    // device that does not open leaves the caller's bytes as they were.
    const uint32_t before = LoadLe32(buffer + 4);
    StoreLe32(buffer + 4, set ? CTL_SET_MARKER : 0u);
    DWORD bytesReturned = 0;  // not looked at: the driver's reply sizes are fixed per code
    const StreamDevices::OneRequest result = devices_.RequestOnce(
        kDriverDeviceName, code, nullptr, 0, buffer + 4, size - 4, &bytesReturned);
    if (result == StreamDevices::OneRequest::kNotOpened) StoreLe32(buffer + 4, before);
    return result == StreamDevices::OneRequest::kDone ? 1 : 0;
}

}  // namespace ktp
