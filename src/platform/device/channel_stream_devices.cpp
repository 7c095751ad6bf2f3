/*
 * Turns Win32-style device calls into connections to devices served under deviceDir. CreateFileW
 * checks the name, opens the device with OpenWhenFree and keeps the shared connection in a handle
 * table. DeviceIoControl looks the handle up and runs the request, and CloseHandle drops the
 * entry. RequestOnce opens, asks and closes without keeping a handle, but still counts against the
 * handle limit. mutex_ guards only handles_: each call copies the connection out and talks to the
 * device with the lock released.
 */
#include "platform/device/channel_stream_devices.h"

#include <algorithm>
#include <span>

namespace ktp {
namespace {

// A stem of at most 15 characters; "SSI1:" has a stem of 4.
constexpr size_t kMaxDeviceNameLength = 15;

// "SSI1:" -> "SSI1". Only a plain name of letters and digits followed by one colon names
// a device; anything else (paths, dots, empty) is refused before it reaches the file system.
bool DeviceFileNameOf(std::u16string_view deviceName, std::string* name) {
    // Under two characters there is no room for both a stem and a colon, so "" and ":" fail.
    if (deviceName.size() < 2 || deviceName.back() != u':') return false;
    const std::u16string_view stem = deviceName.substr(0, deviceName.size() - 1);
    if (stem.size() > kMaxDeviceNameLength) return false;
    name->clear();
    for (const char16_t c : stem) {
        const bool alnum =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!alnum) return false;
        // Only ASCII letters and digits reach here, so narrowing to char keeps each value.
        name->push_back(static_cast<char>(c));
    }
    return true;
}

}  // namespace

ChannelStreamDevices::ChannelStreamDevices(std::filesystem::path deviceDir, Clock& clock,
                                           std::chrono::milliseconds replyTimeout,
                                           std::chrono::milliseconds busyWait)
    : deviceDir_(std::move(deviceDir)),
      clock_(clock),
      replyTimeout_(replyTimeout),
      busyWait_(busyWait) {}

HANDLE ChannelStreamDevices::CreateFileW(std::u16string_view deviceName) {
    std::string name;
    if (!DeviceFileNameOf(deviceName, &name)) return INVALID_HANDLE_VALUE;
    {
        std::lock_guard lock(mutex_);
        // Checked before the open, so a full table fails at once instead of waiting out a busy
        // device.
        if (handles_.size() >= kMaxOpenHandles) return INVALID_HANDLE_VALUE;
    }
    // Someone else holding the device (a status query beside the dialog) is waited out.
    std::shared_ptr<DeviceConnection> connection =
        DeviceConnection::OpenWhenFree(deviceDir_ / name, replyTimeout_, busyWait_, clock_);
    if (!connection) return INVALID_HANDLE_VALUE;
    std::lock_guard lock(mutex_);
    // Checked again because other threads may have filled the table while the lock was released;
    // the new connection is then released on return.
    if (handles_.size() >= kMaxOpenHandles) return INVALID_HANDLE_VALUE;
    return handles_.Add(std::move(connection));
}

void ChannelStreamDevices::ContinueHandlesAt(HANDLE next) {
    std::lock_guard lock(mutex_);
    handles_.ContinueAt(next);
}

BOOL ChannelStreamDevices::DeviceIoControl(HANDLE device, DWORD code, const uint8_t* in,
                                           DWORD inSize, uint8_t* out, DWORD outSize,
                                           DWORD* bytesReturned) {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    // *bytesReturned is zeroed first so that every failure leaves it at 0; a null buffer with a
    // nonzero size is refused before any lookup.
    if ((out == nullptr && outSize != 0) || (in == nullptr && inSize != 0)) return FALSE;
    std::shared_ptr<DeviceConnection> connection;
    {
        std::lock_guard lock(mutex_);
        const auto* open = handles_.Find(device);
        if (open == nullptr) return FALSE;
        // Holding a copy keeps the connection alive if another thread closes the handle during the
        // request.
        connection = *open;
    }
    // When in is given, in is sent; otherwise out's contents are the request, and two null buffers
    // send an empty one.
    const std::span<const uint8_t> request = in != nullptr ? std::span<const uint8_t>(in, inSize)
                                                           : std::span<const uint8_t>(out, outSize);
    DeviceReply reply;
    // A reply whose result is 0 fails the call and leaves out untouched.
    if (!connection->Request(code, request, outSize, &reply) || reply.result == 0) return FALSE;
    // DecodeDeviceReply has bounded the reply by outSize.
    std::copy(reply.buffer.begin(), reply.buffer.end(), out);
    if (bytesReturned != nullptr) *bytesReturned = static_cast<DWORD>(reply.buffer.size());
    return TRUE;
}

StreamDevices::OneRequest ChannelStreamDevices::RequestOnce(std::u16string_view deviceName,
                                                            DWORD code, const uint8_t* in,
                                                            DWORD inSize, uint8_t* out,
                                                            DWORD outSize, DWORD* bytesReturned) {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    std::string name;
    if (!DeviceFileNameOf(deviceName, &name)) return OneRequest::kNotOpened;
    {
        std::lock_guard lock(mutex_);
        if (handles_.size() >= kMaxOpenHandles) return OneRequest::kNotOpened;
    }
    if ((out == nullptr && outSize != 0) || (in == nullptr && inSize != 0)) {
        // Refused after the open, as DeviceIoControl refuses them.
        return DeviceConnection::OpenWhenFree(deviceDir_ / name, replyTimeout_, busyWait_, clock_)
                   ? OneRequest::kFailed
                   : OneRequest::kNotOpened;
    }
    const std::span<const uint8_t> request = in != nullptr ? std::span<const uint8_t>(in, inSize)
                                                           : std::span<const uint8_t>(out, outSize);
    DeviceReply reply;
    bool opened = false;
    const bool answered =
        DeviceConnection::RequestOnce(deviceDir_ / name, replyTimeout_, busyWait_, clock_, code,
                                      request, outSize, &reply, &opened);
    // A device that never let the open in reports kNotOpened, even though nothing was answered
    // either.
    if (!opened) return OneRequest::kNotOpened;
    if (!answered || reply.result == 0) return OneRequest::kFailed;
    // DecodeDeviceReply has bounded the reply by outSize.
    std::copy(reply.buffer.begin(), reply.buffer.end(), out);
    if (bytesReturned != nullptr) *bytesReturned = static_cast<DWORD>(reply.buffer.size());
    return OneRequest::kDone;
}

BOOL ChannelStreamDevices::CloseHandle(HANDLE device) {
    std::shared_ptr<DeviceConnection> connection;
    {
        std::lock_guard lock(mutex_);
        // connection is declared outside this block, so the removed connection's last reference
        // here drops only after mutex_ is unlocked.
        if (!handles_.Remove(device, &connection)) return FALSE;
    }
    return TRUE;  // the connection closes when its last user lets go
}

}  // namespace ktp
