#pragma once
// The operating system's side of a served device: a listening end at the device's place in
// a device root (dev/NAME: a SOCK_SEQPACKET socket on Linux, a message-mode named pipe on
// Windows) with at most one client, and the few steps the serving loop (device_serve_loop.h)
// takes on them. Every call but RequestStop is made on the serving thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace ktp {

class DeviceTransport {
  public:
    // What a wait saw. Any may be set together.
    struct Ready {
        bool stop = false;      // RequestStop was called
        bool request = false;   // the client sent something, hung up or broke
        bool incoming = false;  // a connection waits on the listening end
        bool failed = false;    // waiting itself failed: serving ends
    };
    enum class Read { kNothing, kMessage, kClosed };

    virtual ~DeviceTransport() = default;

    // Called on the serving thread before it first waits.
    virtual void PrepareServingThread() = 0;

    // Waits up to timeoutMs (-1: for ever) for any of Ready.
    virtual Ready Wait(int timeoutMs) = 0;
    // Makes Wait see stop; callable from any thread.
    virtual void RequestStop() = 0;

    virtual bool HasClient() const = 0;
    // Takes the waiting connection as the incoming one; false when none came after all.
    virtual bool Accept() = 0;
    // Closes the incoming connection without a word.
    virtual void TurnAway() = 0;
    // Makes the incoming connection the client, listening for its requests.
    virtual void Admit() = 0;

    // Takes the client's message, if one came (*message then views it until the next Read);
    // never waits.
    // A message longer than any legal request comes cut to one byte over that length.
    virtual Read ReadRequest(std::span<const uint8_t>* message) = 0;
    // Sends one message to the client, never waiting long for a client that does not read.
    virtual bool Send(std::span<const uint8_t> message) = 0;
    // Listens for the client's next request after one was answered.
    virtual void AwaitNextRequest() = 0;
    // Hangs up on the client, if there is one.
    virtual void DropClient() = 0;
};

// Starts listening at the device's path. A stale endpoint left by a dead server is replaced;
// a live one, or (on Linux) any other file at the path, is an error. Defined once per
// operating system.
std::unique_ptr<DeviceTransport> ListenAsDevice(const std::filesystem::path& socketPath,
                                                std::string* error);

}  // namespace ktp
