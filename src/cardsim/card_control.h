#pragma once
// The simulator's own control socket, <root>/dev/card.ctl: power-cycle, eject, insert,
// status and air, carried in the device framing (the command as the code, the answer as
// text: the card's status as JSON on success, or for air the air's latest second; a
// one-line reason on failure).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ktp::cardsim {

enum class CardCommand : uint32_t {
    kPowerCycle = 1,
    kEject = 2,
    kInsert = 3,
    kStatus = 4,
    kAir = 5,  // the latest second of the air of the running test (its answer is not the status)
    // The card's events after a number (u64 LE in the request), one JSON line each; an empty
    // answer when there is none yet. kSubscribe subscribes: the answer is the card's state.
    kEvents = 6,
};

// The number a new subscriber asks for the events after.
constexpr uint64_t kSubscribe = ~uint64_t{0};

std::optional<CardCommand> ParseCardCommand(std::string_view verb);

std::filesystem::path CardControlPath(const std::filesystem::path& root);
std::filesystem::path DriverDevicePath(const std::filesystem::path& root);

// Largest answer the control socket sends.
constexpr uint32_t kCardAnswerSize = 4096;

// Sends one command to the simulator serving root. True with its answer; false
// with a one-line reason (no simulator runs, or it refused the command).
bool SendCardCommand(const std::filesystem::path& root, CardCommand command, std::string* answer,
                     std::string* error,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
// `events` after number `after`.
bool ReadCardEvents(const std::filesystem::path& root, uint64_t after, std::string* answer,
                    std::string* error, std::chrono::milliseconds timeout);

}  // namespace ktp::cardsim
