#pragma once
// The serving loop of a device, the same on every operating system: one client at a time (a
// second connection is closed at once without a word, as an unshared device refuses a second
// open), each request decoded, answered by the handler and its answer sent; a client whose
// turn is over (ClientTurn) is dropped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

#include "platform/device/client_turn.h"
#include "platform/device/device_server.h"
#include "platform/device/device_transport.h"

namespace ktp {

class DeviceServeLoop {
  public:
    // opens, when given, counts every connection taken, admitted or turned away.
    DeviceServeLoop(DeviceTransport& transport, const DeviceServer::Handler& handler,
                    std::chrono::milliseconds idleTimeout, std::atomic<uint64_t>* opens = nullptr)
        : transport_(transport), handler_(handler), turn_(idleTimeout), opens_(opens) {}

    // Serves until the transport's stop is requested or waiting fails.
    void Run();

  private:
    void AcceptClient();
    // Takes the client's request, if one came, and answers it; `greeted` tells whether the
    // client has had its greeting. False when nothing came.
    bool ServeClient(bool greeted);
    // Answers one request of the client; `greeted` tells whether it has had its greeting.
    void Answer(std::span<const uint8_t> message, bool greeted);
    // Greets the client; false (it is dropped) when it does not take it.
    bool Greet();

    DeviceTransport& transport_;
    const DeviceServer::Handler& handler_;
    ClientTurn turn_;  // of the client that has the device
    std::atomic<uint64_t>* opens_;
};

// The answer to one request message as it came off the transport: the handler's for a
// well-formed request, a refusal for anything else.
DeviceResponse AnswerDeviceRequest(const DeviceServer::Handler& handler,
                                   std::span<const uint8_t> message);

}  // namespace ktp
