#pragma once
// What the front-ends learn from the card simulator when it plays the handheld's card: the
// air its monitor sees, for the live panel and the record, and the command that
// power-cycles it, for the panel's wait. A real handheld has neither: no simulator answers.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/test_recorder.h"

namespace ktp {

class TestApp;

// The simulator's air answer: nothing when it is not one (no air interface, no test, an
// answer from an older simulator that has no air command).
std::optional<AirSecond> ParseSimulatorAir(std::string_view answer);

// "ktp-card --root '/the root' power-cycle"
std::string SimulatorPowerCycleCommand(const std::filesystem::path& root);

// When a simulator serves `root`, gives the app its air and its power-cycle command.
void LinkSimulatedCard(TestApp& app, const std::filesystem::path& root);

}  // namespace ktp
