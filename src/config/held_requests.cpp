/*
 * Wraps another StreamDevices and holds back each request that carries heldCode_. Hold copies the
 * request's device name and buffers into held_ and reports zero bytes, and Release later replays
 * the copies in order through the wrapped devices' RequestOnce. Handles opened through CreateFileW
 * are recorded by name in openNames_, so that a held DeviceIoControl can be replayed by name;
 * CloseHandle forgets them.
 */
#include "config/held_requests.h"

namespace ktp {

HeldRequests::HeldRequests(StreamDevices& devices, DWORD heldCode)
    : devices_(devices), heldCode_(heldCode) {}

void HeldRequests::Release() {
    for (Request& request : held_) {
        DWORD ignored = 0;
        // Each copy is replayed by device name, so a request first sent on a handle goes out here
        // through a fresh open; the outcome and the byte count are discarded.
        devices_.RequestOnce(request.deviceName, heldCode_,
                             request.in.empty() ? nullptr : request.in.data(),
                             static_cast<DWORD>(request.in.size()), request.out.data(),
                             static_cast<DWORD>(request.out.size()), &ignored);
    }
    held_.clear();
}

void HeldRequests::Hold(std::u16string_view deviceName, const uint8_t* in, DWORD inSize,
                        const uint8_t* out, DWORD outSize, DWORD* bytesReturned) {
    Request request{std::u16string(deviceName), {}, {}};
    if (in != nullptr) request.in.assign(in, in + inSize);
    if (out != nullptr) request.out.assign(out, out + outSize);
    held_.push_back(std::move(request));
    // Zero bytes are reported because the sender gets no answer now.
    if (bytesReturned != nullptr) *bytesReturned = 0;
}

StreamDevices::OneRequest HeldRequests::RequestOnce(std::u16string_view deviceName, DWORD code,
                                                    const uint8_t* in, DWORD inSize, uint8_t* out,
                                                    DWORD outSize, DWORD* bytesReturned) {
    if (code != heldCode_) {
        return devices_.RequestOnce(deviceName, code, in, inSize, out, outSize, bytesReturned);
    }
    Hold(deviceName, in, inSize, out, outSize, bytesReturned);
    return OneRequest::kDone;
}

HANDLE HeldRequests::CreateFileW(std::u16string_view deviceName) {
    const HANDLE device = devices_.CreateFileW(deviceName);
    if (device != INVALID_HANDLE_VALUE) openNames_[device] = std::u16string(deviceName);
    return device;
}

BOOL HeldRequests::DeviceIoControl(HANDLE device, DWORD code, const uint8_t* in, DWORD inSize,
                                   uint8_t* out, DWORD outSize, DWORD* bytesReturned) {
    const auto open = openNames_.find(device);
    // A handle not opened through this wrapper has no name to replay by, so its requests pass
    // through even with the held code.
    if (code != heldCode_ || open == openNames_.end()) {
        return devices_.DeviceIoControl(device, code, in, inSize, out, outSize, bytesReturned);
    }
    Hold(open->second, in, inSize, out, outSize, bytesReturned);
    return TRUE;
}

BOOL HeldRequests::CloseHandle(HANDLE device) {
    openNames_.erase(device);
    return devices_.CloseHandle(device);
}

}  // namespace ktp
