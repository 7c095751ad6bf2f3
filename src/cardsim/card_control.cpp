#include "cardsim/card_control.h"

#include "platform/device/device_address.h"
#include "platform/device/device_connection.h"

namespace ktp::cardsim {

std::optional<CardCommand> ParseCardCommand(std::string_view verb) {
    if (verb == "power-cycle") return CardCommand::kPowerCycle;
    if (verb == "eject") return CardCommand::kEject;
    if (verb == "insert") return CardCommand::kInsert;
    if (verb == "status") return CardCommand::kStatus;
    return std::nullopt;
}

std::filesystem::path CardControlPath(const std::filesystem::path& root) {
    return root / "dev" / "card.ctl";
}

std::filesystem::path DriverDevicePath(const std::filesystem::path& root) {
    return root / "dev" / "SSI1";
}

bool SendCardCommand(const std::filesystem::path& root, CardCommand command, std::string* answer,
                     std::string* error, std::chrono::milliseconds timeout) {
    const std::filesystem::path path = CardControlPath(root);
    std::string reason;
    const auto connection = DeviceConnection::Open(path, timeout, &reason);
    if (!connection) {
        *error = "no card simulator answers on " + DeviceAddress(path) + " (" + reason + ")";
        return false;
    }
    DeviceReply reply;
    if (!connection->Request(static_cast<uint32_t>(command), {}, kCardAnswerSize, &reply)) {
        *error = "the card simulator on " + DeviceAddress(path) + " did not answer";
        return false;
    }
    const std::string text(reply.buffer.begin(), reply.buffer.end());
    if (reply.result == 0) {
        *error = text.empty() ? "the card simulator refused the command" : text;
        return false;
    }
    *answer = text;
    return true;
}

}  // namespace ktp::cardsim
