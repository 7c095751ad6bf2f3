#pragma once
// The simulator's own control socket, <root>/dev/card.ctl: power-cycle, eject, insert
// and status, carried in the device framing (the command as the code, the answer as
// text: the card's status as JSON on success, a one-line reason on failure).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ktp::cardsim {

enum class CardCommand : uint32_t {
    kPowerCycle = 1,
    kEject = 2,
    kInsert = 3,
    kStatus = 4,
    kAir = 5,
};

std::optional<CardCommand> ParseCardCommand(std::string_view verb);

std::filesystem::path CardControlPath(const std::filesystem::path& root);
std::filesystem::path DriverDevicePath(const std::filesystem::path& root);

// Largest answer the control socket sends.
constexpr uint32_t kCardAnswerSize = 4096;

// Sends one command to the simulator serving root. True with its status answer; false
// with a one-line reason (no simulator runs, or it refused the command).
bool SendCardCommand(const std::filesystem::path& root, CardCommand command, std::string* answer,
                     std::string* error,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace ktp::cardsim
