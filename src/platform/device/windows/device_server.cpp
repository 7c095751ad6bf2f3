// The serving end of a device on Windows: a message-mode named pipe (see pipe_name.h) waited
// on with events. One instance always waits for the next client; a client that connects
// while another has the device is disconnected without the greeting, which its first read
// sees as a closed pipe, as a second open of the unshared device fails. The pipe is the
// user's alone (its DACL), and a name another program already holds is refused with that
// program named.
#include <memory>
#include <vector>

#include "platform/device/device_frame.h"
#include "platform/device/device_transport.h"
#include "platform/device/windows/pipe_name.h"
#include "platform/system_error_text.h"
// <windows.h> after every header of ours.
#include "platform/device/windows/pipe_io.h"
#include "platform/device/windows/pipe_server_check.h"

namespace ktp {
namespace {

// A client that does not take its greeting or replies within this is dropped.
constexpr auto kSendTimeout = std::chrono::seconds(1);

Deadline SendDeadline() {
    return std::chrono::steady_clock::now() + kSendTimeout;
}

// Waits for an operation that was cancelled, so its OVERLAPPED may go.
void CancelAndWait(HANDLE handle, OVERLAPPED* overlapped) {
    ::DWORD ignored = 0;
    ::CancelIoEx(handle, overlapped);
    ::GetOverlappedResult(handle, overlapped, &ignored, TRUE);
}

class PipeDeviceTransport final : public DeviceTransport {
  public:
    explicit PipeDeviceTransport(std::wstring name) : name_(std::move(name)) {}
    ~PipeDeviceTransport() override;
    PipeDeviceTransport(const PipeDeviceTransport&) = delete;
    PipeDeviceTransport& operator=(const PipeDeviceTransport&) = delete;

    bool Start(std::string* error);

    void PrepareServingThread() override {}  // the thread keeps the process's priority
    Ready Wait(int timeoutMs) override;
    void RequestStop() override { ::SetEvent(stop_); }
    bool HasClient() const override { return client_ != INVALID_HANDLE_VALUE; }
    bool Accept() override;
    void TurnAway() override;
    void Admit() override;
    Read ReadRequest(std::span<const uint8_t>* message) override;
    bool Send(std::span<const uint8_t> message) override {
        return WritePipeMessage(client_, writeEvent_, message, SendDeadline());
    }
    void AwaitNextRequest() override;
    void DropClient() override;

  private:
    HANDLE NewInstance(bool first);
    bool ArmListener();

    std::string Taken();

    std::wstring name_;
    std::unique_ptr<UserOnlySecurity> security_;
    HANDLE stop_ = nullptr;
    HANDLE listener_ = INVALID_HANDLE_VALUE;  // the instance waiting for the next client
    HANDLE client_ = INVALID_HANDLE_VALUE;    // the instance the device is open on
    HANDLE connectEvent_ = nullptr;
    HANDLE readEvent_ = nullptr;
    HANDLE writeEvent_ = nullptr;
    OVERLAPPED connect_{};
    OVERLAPPED read_{};
    bool connectPending_ = false;
    bool readPending_ = false;
    std::vector<uint8_t> inbox_;
};

HANDLE PipeDeviceTransport::NewInstance(bool first) {
    const ::DWORD room = static_cast<::DWORD>(kDeviceFrameHeader + kMaxDeviceBuffer);
    // The first instance claims the name: a second server of the same device fails here.
    const ::DWORD openMode =
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return ::CreateNamedPipeW(
        name_.c_str(), openMode,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, room, room, 0, security_->attributes());
}

// Why the pipe's name cannot be had: who holds it, when that can be told.
std::string PipeDeviceTransport::Taken() {
    const std::string pipe(name_.begin(), name_.end());  // ASCII: see DevicePipePath
    UserSid me;
    std::string ignored;
    const ::HANDLE probe = OpenPipeAsClient(name_);
    if (probe == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        return pipe +
               " is already taken by a program that does not let you open it (another user's, "
               "as a rule), so the device cannot be served until it ends (or use another device "
               "root)";
    }
    if (probe == INVALID_HANDLE_VALUE || !CurrentUser(&me, &ignored)) {
        if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
        return pipe + " is already being served";  // every instance busy: by whom is not known
    }
    // A server of ours takes this for a client that came and went.
    const PipeServer server = IdentifyPipeServer(probe, me);
    ::CloseHandle(probe);
    if (server.trusted) return pipe + " is already being served by " + server.who;
    return pipe + " is already taken by " + server.who +
           "; that program holds the device's name, so the device cannot be served until it "
           "ends (or use another device root)";
}

bool PipeDeviceTransport::Start(std::string* error) {
    security_ = UserOnlySecurity::Make(FILE_ALL_ACCESS, false, error);
    if (!security_) return false;
    stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    connectEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    readEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writeEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop_ == nullptr || connectEvent_ == nullptr || readEvent_ == nullptr ||
        writeEvent_ == nullptr) {
        *error = "CreateEvent: " + SystemErrorText(static_cast<LONG>(::GetLastError()));
        return false;
    }
    const std::string pipe(name_.begin(), name_.end());  // ASCII: see DevicePipePath
    // Wine does not refuse a first instance of a name that exists: ask whether it does.
    // (Windows refuses it in CreateNamedPipeW below, which closes the race this leaves.)
    if (::WaitNamedPipeW(name_.c_str(), 1) || ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        *error = Taken();
        return false;
    }
    listener_ = NewInstance(true);
    if (listener_ == INVALID_HANDLE_VALUE) {
        const ::DWORD code = ::GetLastError();
        *error = code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY
                     ? Taken()
                     : "CreateNamedPipe " + pipe + ": " + SystemErrorText(static_cast<LONG>(code));
        return false;
    }
    if (!ArmListener()) {
        *error = "ConnectNamedPipe " + pipe + ": " +
                 SystemErrorText(static_cast<LONG>(::GetLastError()));
        return false;
    }
    // One spare byte shows a request longer than any legal one.
    inbox_.resize(kDeviceFrameHeader + kMaxDeviceBuffer + 1);
    return true;
}

PipeDeviceTransport::~PipeDeviceTransport() {
    DropClient();
    if (listener_ != INVALID_HANDLE_VALUE) {
        if (connectPending_) CancelAndWait(listener_, &connect_);
        ::CloseHandle(listener_);
    }
    for (HANDLE event : {stop_, connectEvent_, readEvent_, writeEvent_}) {
        if (event != nullptr) ::CloseHandle(event);
    }
}

// Waits, without blocking, for the next client on the listening instance. A client that
// came between the instance's creation and this call is already connected.
bool PipeDeviceTransport::ArmListener() {
    connect_ = OVERLAPPED{};
    connect_.hEvent = connectEvent_;
    ::ResetEvent(connectEvent_);
    connectPending_ = false;
    if (::ConnectNamedPipe(listener_, &connect_)) return ::SetEvent(connectEvent_) != 0;
    switch (::GetLastError()) {
        case ERROR_IO_PENDING:
            connectPending_ = true;
            return true;
        case ERROR_PIPE_CONNECTED:
            return ::SetEvent(connectEvent_) != 0;
        case ERROR_NO_DATA:  // came and went already: wait for the next one
            ::DisconnectNamedPipe(listener_);
            return ArmListener();
        default:
            return false;
    }
}

DeviceTransport::Ready PipeDeviceTransport::Wait(int timeoutMs) {
    const HANDLE events[3] = {stop_, connectEvent_, readEvent_};
    const ::DWORD count = HasClient() ? 3 : 2;
    const ::DWORD woke = ::WaitForMultipleObjects(
        count, events, FALSE, timeoutMs < 0 ? INFINITE : static_cast<::DWORD>(timeoutMs));
    Ready ready;
    if (woke == WAIT_OBJECT_0) {
        ready.stop = true;
        return ready;
    }
    if (woke == WAIT_TIMEOUT) return ready;
    ready.request = count == 3 && ::WaitForSingleObject(readEvent_, 0) == WAIT_OBJECT_0;
    ready.incoming = ::WaitForSingleObject(connectEvent_, 0) == WAIT_OBJECT_0;
    ready.failed = woke == WAIT_FAILED;
    return ready;
}

bool PipeDeviceTransport::Accept() {
    ::DWORD ignored = 0;
    if (connectPending_ && !::GetOverlappedResult(listener_, &connect_, &ignored, FALSE) &&
        ::GetLastError() != ERROR_PIPE_CONNECTED) {
        ::DisconnectNamedPipe(listener_);
        ArmListener();
        return false;
    }
    connectPending_ = false;
    // A client that has just hung up frees the device for this one, even before its read's
    // completion has come (Wine delivers it a moment after the hang-up).
    if (HasClient() && !::PeekNamedPipe(client_, nullptr, 0, nullptr, nullptr, nullptr)) {
        DropClient();
    }
    return true;
}

void PipeDeviceTransport::TurnAway() {
    ::DisconnectNamedPipe(listener_);
    ArmListener();
}

void PipeDeviceTransport::Admit() {
    client_ = listener_;
    listener_ = NewInstance(false);
    if (listener_ == INVALID_HANDLE_VALUE || !ArmListener()) {
        // No instance for the next client: it finds no device, which is what an open of a
        // busy unshared device answers anyway. Retried once this client leaves.
        if (listener_ != INVALID_HANDLE_VALUE) ::CloseHandle(listener_);
        listener_ = INVALID_HANDLE_VALUE;
        ::ResetEvent(connectEvent_);
    }
    AwaitNextRequest();
}

void PipeDeviceTransport::AwaitNextRequest() {
    read_ = OVERLAPPED{};
    read_.hEvent = readEvent_;
    ::ResetEvent(readEvent_);
    // The event is set whether the read completes now or later.
    readPending_ =
        ::ReadFile(client_, inbox_.data(), static_cast<::DWORD>(inbox_.size()), nullptr, &read_) ||
        ::GetLastError() == ERROR_IO_PENDING || ::GetLastError() == ERROR_MORE_DATA;
    if (!readPending_) DropClient();
}

DeviceTransport::Read PipeDeviceTransport::ReadRequest(std::span<const uint8_t>* message) {
    ::DWORD n = 0;
    if (!::GetOverlappedResult(client_, &read_, &n, FALSE)) {
        const ::DWORD code = ::GetLastError();
        if (code == ERROR_IO_INCOMPLETE) return Read::kNothing;  // still waiting for it
        readPending_ = false;
        if (code != ERROR_MORE_DATA) return Read::kClosed;
        // Longer than any legal request: read the rest away; it is refused.
        DiscardRestOfMessage(client_, readEvent_, SendDeadline());
        n = static_cast<::DWORD>(inbox_.size());
    }
    readPending_ = false;
    *message = std::span<const uint8_t>(inbox_.data(), n);
    return Read::kMessage;
}

void PipeDeviceTransport::DropClient() {
    if (client_ == INVALID_HANDLE_VALUE) return;
    if (readPending_) CancelAndWait(client_, &read_);
    readPending_ = false;
    ::DisconnectNamedPipe(client_);
    ::CloseHandle(client_);
    client_ = INVALID_HANDLE_VALUE;
    ::ResetEvent(readEvent_);
    if (listener_ == INVALID_HANDLE_VALUE) {
        listener_ = NewInstance(false);
        if (listener_ != INVALID_HANDLE_VALUE && !ArmListener()) {
            ::CloseHandle(listener_);
            listener_ = INVALID_HANDLE_VALUE;
        }
    }
}

}  // namespace

std::unique_ptr<DeviceTransport> ListenAsDevice(const std::filesystem::path& socketPath,
                                                std::string* error) {
    auto transport = std::make_unique<PipeDeviceTransport>(DevicePipePath(socketPath));
    if (!transport->Start(error)) return nullptr;
    return transport;
}

}  // namespace ktp
