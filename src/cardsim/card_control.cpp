/*
 * Client side of the simulator's card.ctl socket. It maps verbs to CardCommand codes, builds the
 * socket and driver device paths under a root, and sends one command per call. Both public senders
 * go through SendCardRequest. That function waits for the socket to be free, sends the code with
 * an optional request body, and turns any failure into a one-line error: no simulator, a busy one,
 * no answer, or a zero result.
 */
#include "cardsim/card_control.h"

#include <array>

#include "platform/clock/clock.h"
#include "platform/device/device_address.h"
#include "platform/device/device_connection.h"

namespace ktp::cardsim {

// Exact, case-sensitive match; any other verb gives nothing.
std::optional<CardCommand> ParseCardCommand(std::string_view verb) {
    if (verb == "power-cycle") return CardCommand::kPowerCycle;
    if (verb == "eject") return CardCommand::kEject;
    if (verb == "insert") return CardCommand::kInsert;
    if (verb == "status") return CardCommand::kStatus;
    if (verb == "air") return CardCommand::kAir;
    if (verb == "events") return CardCommand::kEvents;
    return std::nullopt;
}

std::filesystem::path CardControlPath(const std::filesystem::path& root) {
    return root / "dev" / "card.ctl";
}

std::filesystem::path DriverDevicePath(const std::filesystem::path& root) {
    return root / "dev" / "SSI1";
}

namespace {

bool SendCardRequest(const std::filesystem::path& root, CardCommand command,
                     std::span<const uint8_t> buffer, std::string* answer, std::string* error,
                     std::chrono::milliseconds timeout) {
    const std::filesystem::path path = CardControlPath(root);
    std::string reason;
    // card.ctl serves one client at a time, as the card's device does: another command (a
    // status loop beside the dialog) is waited out, for as long as an answer would be.
    SystemClock clock;
    bool busy = false;
    // The same timeout bounds both waits; busy tells a simulator that stayed occupied from one
    // that could not be reached.
    const auto connection =
        DeviceConnection::OpenWhenFree(path, timeout, timeout, clock, &reason, &busy);
    if (!connection) {
        *error = busy ? "the card simulator on " + DeviceAddress(path) + " stayed busy for " +
                            std::to_string(timeout.count()) + " ms"
                      : "no card simulator answers on " + DeviceAddress(path) + " (" + reason + ")";
        return false;
    }
    DeviceReply reply;
    // The answer is taken as at most kCardAnswerSize bytes.
    if (!connection->Request(static_cast<uint32_t>(command), buffer, kCardAnswerSize, &reply)) {
        *error = "the card simulator on " + DeviceAddress(path) + " did not answer";
        return false;
    }
    const std::string text(reply.buffer.begin(), reply.buffer.end());
    // A zero result is a refusal: its text, if any, becomes the error.
    if (reply.result == 0) {
        *error = text.empty() ? "the card simulator refused the command" : text;
        return false;
    }
    *answer = text;
    return true;
}

}  // namespace

bool SendCardCommand(const std::filesystem::path& root, CardCommand command, std::string* answer,
                     std::string* error, std::chrono::milliseconds timeout) {
    // A plain command carries no request body.
    return SendCardRequest(root, command, {}, answer, error, timeout);
}

bool ReadCardEvents(const std::filesystem::path& root, uint64_t after, std::string* answer,
                    std::string* error, std::chrono::milliseconds timeout) {
    std::array<uint8_t, 8> cursor{};
    // Little-endian, low byte first: after = 0x0102 gives cursor {0x02, 0x01, 0, 0, 0, 0, 0, 0},
    // and kSubscribe gives eight 0xFF bytes.
    for (size_t k = 0; k < cursor.size(); ++k) cursor[k] = static_cast<uint8_t>(after >> (8 * k));
    return SendCardRequest(root, CardCommand::kEvents, cursor, answer, error, timeout);
}

}  // namespace ktp::cardsim
