// The serving end of a device on Windows: a message-mode named pipe (see pipe_name.h) served
// on a thread of its own. One instance always waits for the next client; a client that
// connects while another has the device is disconnected without the greeting, which its
// first read sees as a closed pipe, as a second open of the unshared device fails.
#include "platform/device/device_server.h"

#include <thread>

#include "platform/device/windows/pipe_name.h"
#include "platform/system_error_text.h"
// <windows.h> after every header of ours.
#include "platform/device/windows/pipe_io.h"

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

class PipeDeviceEndpoint final : public DeviceEndpoint {
  public:
    PipeDeviceEndpoint(std::wstring name, const DeviceServer::Handler& handler,
                       std::chrono::milliseconds idleTimeout)
        : name_(std::move(name)), handler_(handler), turn_(idleTimeout) {}
    ~PipeDeviceEndpoint() override;
    PipeDeviceEndpoint(const PipeDeviceEndpoint&) = delete;
    PipeDeviceEndpoint& operator=(const PipeDeviceEndpoint&) = delete;

    bool Start(std::string* error);

  private:
    HANDLE NewInstance(bool first);
    bool ArmListener();
    void Serve();
    void AcceptClient();
    void ArmClientRead();
    void ServeClient();
    void DropClient();

    std::wstring name_;
    const DeviceServer::Handler& handler_;
    ClientTurn turn_;  // of the client that has the device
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
    std::thread thread_;
};

HANDLE PipeDeviceEndpoint::NewInstance(bool first) {
    const ::DWORD room = static_cast<::DWORD>(kDeviceFrameHeader + kMaxDeviceBuffer);
    // The first instance claims the name: a second server of the same device fails here.
    const ::DWORD openMode =
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return ::CreateNamedPipeW(
        name_.c_str(), openMode,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, room, room, 0, nullptr);
}

bool PipeDeviceEndpoint::Start(std::string* error) {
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
        *error = pipe + " is already being served";
        return false;
    }
    listener_ = NewInstance(true);
    if (listener_ == INVALID_HANDLE_VALUE) {
        const ::DWORD code = ::GetLastError();
        *error = code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY
                     ? pipe + " is already being served"
                     : "CreateNamedPipe " + pipe + ": " + SystemErrorText(static_cast<LONG>(code));
        return false;
    }
    if (!ArmListener()) {
        *error = "ConnectNamedPipe " + pipe + ": " +
                 SystemErrorText(static_cast<LONG>(::GetLastError()));
        return false;
    }
    inbox_.resize(kDeviceFrameHeader + kMaxDeviceBuffer + 1);
    thread_ = std::thread([this] { Serve(); });
    return true;
}

PipeDeviceEndpoint::~PipeDeviceEndpoint() {
    if (thread_.joinable()) {
        ::SetEvent(stop_);
        thread_.join();
    }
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
bool PipeDeviceEndpoint::ArmListener() {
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

void PipeDeviceEndpoint::Serve() {
    for (;;) {
        const HANDLE events[3] = {stop_, connectEvent_, readEvent_};
        const ::DWORD count = client_ != INVALID_HANDLE_VALUE ? 3 : 2;
        const int wait = turn_.WaitMs(count == 3, std::chrono::steady_clock::now());
        if (wait == 0) {
            // Silent for the idle time-out, or its turn is over while others wait (checked
            // before waiting, so that opens knocking all the time cannot keep it).
            DropClient();
            continue;
        }
        const ::DWORD woke = ::WaitForMultipleObjects(
            count, events, FALSE, wait < 0 ? INFINITE : static_cast<::DWORD>(wait));
        if (woke == WAIT_OBJECT_0) return;
        if (woke == WAIT_TIMEOUT) continue;
        // The client first: a client that has just hung up frees the device for the
        // connection that may be waiting behind it.
        if (count == 3 && ::WaitForSingleObject(readEvent_, 0) == WAIT_OBJECT_0) ServeClient();
        if (::WaitForSingleObject(connectEvent_, 0) == WAIT_OBJECT_0) AcceptClient();
        if (woke == WAIT_FAILED) return;
    }
}

void PipeDeviceEndpoint::AcceptClient() {
    ::DWORD ignored = 0;
    if (connectPending_ && !::GetOverlappedResult(listener_, &connect_, &ignored, FALSE) &&
        ::GetLastError() != ERROR_PIPE_CONNECTED) {
        ::DisconnectNamedPipe(listener_);
        ArmListener();
        return;
    }
    connectPending_ = false;
    // A client that has just hung up frees the device for this one, even before its read's
    // completion has come (Wine delivers it a moment after the hang-up).
    if (client_ != INVALID_HANDLE_VALUE &&
        !::PeekNamedPipe(client_, nullptr, 0, nullptr, nullptr, nullptr)) {
        DropClient();
    }
    const uint8_t greeting = kDeviceGreeting;
    // Open elsewhere: closed without the greeting.
    if (client_ != INVALID_HANDLE_VALUE) turn_.OtherTurnedAway(std::chrono::steady_clock::now());
    if (client_ != INVALID_HANDLE_VALUE ||
        !WritePipeMessage(listener_, writeEvent_, std::span<const uint8_t>(&greeting, 1),
                          SendDeadline())) {
        ::DisconnectNamedPipe(listener_);
        ArmListener();
        return;
    }
    client_ = listener_;
    turn_.Begin(std::chrono::steady_clock::now());
    listener_ = NewInstance(false);
    if (listener_ == INVALID_HANDLE_VALUE || !ArmListener()) {
        // No instance for the next client: it finds no device, which is what an open of a
        // busy unshared device answers anyway. Retried once this client leaves.
        if (listener_ != INVALID_HANDLE_VALUE) ::CloseHandle(listener_);
        listener_ = INVALID_HANDLE_VALUE;
        ::ResetEvent(connectEvent_);
    }
    ArmClientRead();
}

void PipeDeviceEndpoint::ArmClientRead() {
    read_ = OVERLAPPED{};
    read_.hEvent = readEvent_;
    ::ResetEvent(readEvent_);
    // The event is set whether the read completes now or later.
    readPending_ =
        ::ReadFile(client_, inbox_.data(), static_cast<::DWORD>(inbox_.size()), nullptr, &read_) ||
        ::GetLastError() == ERROR_IO_PENDING || ::GetLastError() == ERROR_MORE_DATA;
    if (!readPending_) DropClient();
}

void PipeDeviceEndpoint::ServeClient() {
    ::DWORD n = 0;
    readPending_ = false;
    if (!::GetOverlappedResult(client_, &read_, &n, FALSE)) {
        if (::GetLastError() != ERROR_MORE_DATA) {
            DropClient();  // closed by the client, or broken
            return;
        }
        // Longer than any legal request: read the rest away and refuse it.
        DiscardRestOfMessage(client_, readEvent_, SendDeadline());
        n = static_cast<::DWORD>(inbox_.size());
    }
    const DeviceResponse response =
        AnswerDeviceRequest(handler_, std::span<const uint8_t>(inbox_.data(), n));
    turn_.Heard(std::chrono::steady_clock::now());  // the idle time starts after the answer
    switch (response.action) {
        case DeviceResponse::Action::kSend:
            if (!WritePipeMessage(client_, writeEvent_, response.message, SendDeadline())) {
                DropClient();
                return;
            }
            break;
        case DeviceResponse::Action::kSilent:
            break;
        case DeviceResponse::Action::kClose:
            DropClient();
            return;
    }
    ArmClientRead();
}

void PipeDeviceEndpoint::DropClient() {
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

std::unique_ptr<DeviceEndpoint> ServeDevice(const std::filesystem::path& socketPath,
                                            const DeviceServer::Handler& handler,
                                            std::chrono::milliseconds idleTimeout,
                                            std::string* error) {
    auto endpoint =
        std::make_unique<PipeDeviceEndpoint>(DevicePipePath(socketPath), handler, idleTimeout);
    if (!endpoint->Start(error)) return nullptr;
    return endpoint;
}

}  // namespace ktp
