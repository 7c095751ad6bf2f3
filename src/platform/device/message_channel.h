#pragma once
// The transport under a stream device's client end: a connection that carries whole
// messages, each send and receive bounded by a deadline. Unix sockets (SOCK_SEQPACKET) on
// Linux, message-mode named pipes on Windows; the request and reply logic above it is shared.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ktp {

using Deadline = std::chrono::steady_clock::time_point;

class MessageChannel {
  public:
    // Why a receive brought no message.
    enum class NoMessage {
        kTimedOut,  // the deadline passed, or the receive failed
        kClosed,    // the other end went away
        kTooLong,   // the message was longer than the limit
    };

    virtual ~MessageChannel() = default;
    // Sends one whole message. False on error or when the deadline passes first.
    virtual bool Send(std::span<const uint8_t> message, Deadline deadline) = 0;
    // Receives one whole message of at most limit bytes. False on time-out, error, end of
    // stream, or a message longer than limit (detected, never cut silently); *why, if
    // given, tells which.
    virtual bool Receive(size_t limit, Deadline deadline, std::vector<uint8_t>* message,
                         NoMessage* why = nullptr) = 0;
};

// Connects to the device served at devicePath (a device root's dev/NAME). Null, with the
// reason in *error, when nobody serves it by the deadline; *busy, if given, tells a server
// that is there but has no room for another connection now. Defined once per operating system.
std::unique_ptr<MessageChannel> ConnectMessageChannel(const std::filesystem::path& devicePath,
                                                      Deadline deadline, std::string* error,
                                                      bool* busy = nullptr);

}  // namespace ktp
