#pragma once
// One control request per call to the driver's device "SSI1:".
#include <cstdint>

#include "platform/device/stream_device.h"

namespace ktp {

class DriverChannel {
  public:
    explicit DriverChannel(StreamDevices& devices) : devices_(devices) {}

    // buffer: size bytes owned by the caller. Bytes 0-3 are room that is neither sent nor
    // touched; the channel writes the direction marker at 4 (CTL_SET_MARKER when set,
    // else 0); bytes 4..size-1 go to the driver, which writes its reply over them.
    // Non-zero when the driver accepted the request; 0 when the device did not open or
    // the request failed.
    int SendRequest(bool set, uint32_t code, uint8_t* buffer, uint32_t size);

  private:
    StreamDevices& devices_;
};

}  // namespace ktp
