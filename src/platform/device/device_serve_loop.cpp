#include "platform/device/device_serve_loop.h"

namespace ktp {
namespace {

ClientTurn::TimePoint Now() {
    return std::chrono::steady_clock::now();
}

}  // namespace

void DeviceServeLoop::Run() {
    transport_.PrepareServingThread();
    for (;;) {
        const int wait = turn_.WaitMs(transport_.HasClient(), Now());
        if (wait == 0) {
            // Silent for the idle time-out, or its turn is over while others wait (checked
            // before waiting, so that opens knocking all the time cannot keep it).
            transport_.DropClient();
            continue;
        }
        const DeviceTransport::Ready ready = transport_.Wait(wait);
        if (ready.stop) return;
        // The client first: a client that has just hung up frees the device for the
        // connection that may be waiting behind it.
        if (ready.request) ServeClient(true);
        if (ready.incoming) AcceptClient();
        if (ready.failed) return;
    }
}

void DeviceServeLoop::AcceptClient() {
    if (!transport_.Accept()) return;
    if (opens_ != nullptr) opens_->fetch_add(1);
    if (transport_.HasClient()) {  // open elsewhere: closed without a word
        turn_.OtherTurnedAway(Now());
        transport_.TurnAway();
        return;
    }
    transport_.Admit();
    if (!transport_.HasClient()) return;  // gone already
    turn_.Begin(Now());
    // An open that sent its first request along with it is answered at once, and the reply
    // tells it that the device is its own. Any other open is greeted, and then speaks.
    if (!ServeClient(false)) Greet();
}

bool DeviceServeLoop::Greet() {
    const uint8_t greeting = kDeviceGreeting;
    if (transport_.Send(std::span<const uint8_t>(&greeting, 1))) return true;
    transport_.DropClient();
    return false;
}

bool DeviceServeLoop::ServeClient(bool greeted) {
    std::span<const uint8_t> message;
    switch (transport_.ReadRequest(&message)) {
        case DeviceTransport::Read::kNothing:
            return false;
        case DeviceTransport::Read::kClosed:
            transport_.DropClient();  // closed by the client, or broken
            return true;
        case DeviceTransport::Read::kMessage:
            Answer(message, greeted);
            return true;
    }
    return true;
}

void DeviceServeLoop::Answer(std::span<const uint8_t> message, bool greeted) {
    const DeviceResponse response = AnswerDeviceRequest(handler_, message);
    turn_.Heard(Now());  // the idle time starts after the answer
    // A reply stands for the greeting; silence, a hang-up or a message that could be taken
    // for the greeting come after it, so that the client knows it had the device.
    const bool replies =
        response.action == DeviceResponse::Action::kSend && response.message.size() != 1;
    if (!greeted && !replies && !Greet()) return;
    switch (response.action) {
        case DeviceResponse::Action::kSend:
            if (!transport_.Send(response.message)) {
                transport_.DropClient();
                return;
            }
            break;
        case DeviceResponse::Action::kSilent:
            break;
        case DeviceResponse::Action::kClose:
            transport_.DropClient();
            return;
    }
    transport_.AwaitNextRequest();
}

DeviceResponse AnswerDeviceRequest(const DeviceServer::Handler& handler,
                                   std::span<const uint8_t> message) {
    DeviceRequest request;
    return DecodeDeviceRequest(message, &request) ? handler(request) : DeviceResponse::Refuse();
}

}  // namespace ktp
