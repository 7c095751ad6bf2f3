// The device message channel on Windows: the client end of the device's message-mode named
// pipe (see pipe_name.h), opened with CreateFileW as the real driver's device would be, and
// used only once its server is known to run as this program's user (pipe_server_check.h).
#include <iostream>

#include "platform/device/message_channel.h"
#include "platform/device/windows/pipe_name.h"
#include "platform/system_error_text.h"
// <windows.h> after every header of ours.
#include "platform/device/windows/pipe_io.h"
#include "platform/device/windows/pipe_server_check.h"

namespace ktp {
namespace {

class PipeChannel final : public MessageChannel {
  public:
    PipeChannel(HANDLE pipe, HANDLE event) : pipe_(pipe), event_(event) {}
    ~PipeChannel() override {
        ::CloseHandle(pipe_);
        ::CloseHandle(event_);
    }
    PipeChannel(const PipeChannel&) = delete;
    PipeChannel& operator=(const PipeChannel&) = delete;

    bool Send(std::span<const uint8_t> message, Deadline deadline) override {
        return WritePipeMessage(pipe_, event_, message, deadline);
    }
    bool Receive(size_t limit, Deadline deadline, std::vector<uint8_t>* message,
                 NoMessage* why) override {
        return ReadPipeMessage(pipe_, event_, limit, deadline, message, why);
    }

  private:
    HANDLE pipe_;
    HANDLE event_;
};

}  // namespace

std::unique_ptr<MessageChannel> ConnectMessageChannel(const std::filesystem::path& devicePath,
                                                      Deadline deadline, std::string* error,
                                                      bool* busy) {
    if (busy != nullptr) *busy = false;
    const auto fail = [&](::DWORD code) {
        // The server is there but has no room for us now: every instance taken, or it
        // hung up on us because the device is open elsewhere (Wine may say so already here,
        // before the greeting would have been read).
        if (busy != nullptr) {
            *busy = code == ERROR_PIPE_BUSY || code == ERROR_PIPE_NOT_CONNECTED ||
                    code == ERROR_NO_DATA;
        }
        if (error != nullptr) {
            *error = "no device at " + devicePath.string() + ": " +
                     SystemErrorText(static_cast<int>(code));
        }
        return nullptr;
    };
    UserSid me;
    std::string noUser;
    if (!CurrentUser(&me, &noUser)) {
        if (error != nullptr) *error = "cannot open device " + devicePath.string() + ": " + noUser;
        return nullptr;
    }
    const std::wstring name = DevicePipePath(devicePath);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        pipe = OpenPipeAsClient(name);
        if (pipe != INVALID_HANDLE_VALUE) break;
        const ::DWORD code = ::GetLastError();
        // Every instance taken for a moment (the server is between two): wait for the next.
        if (code != ERROR_PIPE_BUSY || MillisecondsUntil(deadline) == 0) return fail(code);
        ::WaitNamedPipeW(name.c_str(), MillisecondsUntil(deadline));
    }
    if (const PipeServer server = IdentifyPipeServer(pipe, me); !server.trusted) {
        ::CloseHandle(pipe);
        const std::string refusal = "refusing device " + devicePath.string() + ": " +
                                    std::string(name.begin(), name.end()) + " is served by " +
                                    server.who +
                                    "; another user's program may be posing as the device";
        // A caller that takes no reason (the driver's open of a device) would pass this off
        // as a device that is not there: a refusal is said in any case.
        if (error != nullptr) {
            *error = refusal;
        } else {
            std::cerr << "ktp: " << refusal << std::endl;
        }
        return nullptr;
    }
    ::DWORD mode = PIPE_READMODE_MESSAGE;
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr || !::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) {
        const ::DWORD code = ::GetLastError();
        if (event != nullptr) ::CloseHandle(event);
        ::CloseHandle(pipe);
        return fail(code);
    }
    return std::make_unique<PipeChannel>(pipe, event);
}

}  // namespace ktp
