#pragma once
// Runs the dialog through start-up with a script, keeping what each handler showed and
// how long it waited, step by step.
#include <string>
#include <vector>

#include "app/dialog/dialog_template.h"
#include "app_fixture.h"

namespace ktp::test {

class WorkflowFixture : public AppFixture {
  protected:
    struct Step {
        std::vector<UiEvent> events;
        std::vector<uint32_t> sleeps;
    };

    // A card whose driver already runs test `mode` (channel 6 at 11 Mbps), with FCCtest
    // cleared in the registry as an accepted live command leaves it.
    void InsertCardInTestMode(int32_t cardType, uint32_t mode) {
        StageTest(registry(), mode, 6, 22, 0, 60000);
        InsertCard(cardType);
        SetDword(registry(), kGlobalConfigKey, u"FCCtest", 0);
        ASSERT_NE(CardStatus().find("\"card_state\": 4"), std::string::npos) << CardStatus();
    }

    static std::vector<UserAction> Choose(std::u16string test, std::u16string channel,
                                          std::u16string rate, std::u16string timeout) {
        return {UserAction::Select(IDC_TEST, std::move(test)),
                UserAction::Select(IDC_CHANNEL, std::move(channel)),
                UserAction::Select(IDC_RATE, std::move(rate)),
                UserAction::Select(IDC_TX_TIMEOUT, std::move(timeout))};
    }
    // Chooses and commits, then closes the step.
    std::vector<UserAction> Commit(std::u16string test, std::u16string channel, std::u16string rate,
                                   std::u16string timeout) {
        std::vector<UserAction> actions =
            Choose(std::move(test), std::move(channel), std::move(rate), std::move(timeout));
        actions.push_back(UserAction::Click(IDC_COMMIT));
        actions.push_back(EndStep());
        return actions;
    }
    UserAction EndStep() {
        return UserAction::Call([this](Dialog&) { TakeStep(); });
    }
    // Closes the step that ran since the last one (Exit's, after start-up returns).
    void TakeStep() {
        const std::vector<UiEvent>& events = windows_.Events();
        steps_.push_back({{events.begin() + static_cast<long>(eventsTaken_), events.end()},
                          clock_.TakeSleeps()});
        eventsTaken_ = events.size();
    }
    // Runs the scripts one after the other in one dialog, then takes Exit's step.
    void RunDialog(std::initializer_list<std::vector<UserAction>> scripts) {
        std::vector<UserAction> script;
        for (const auto& part : scripts) script.insert(script.end(), part.begin(), part.end());
        journal_.Clear();
        EXPECT_EQ(RunApp(std::move(script)), FALSE);
        TakeStep();
    }

    // The selection of the last test command the driver received.
    std::string LastTestCommand() {
        const auto lines = journal_.Events("test-command");
        return lines.empty() ? "(none)" : lines.back();
    }
    static std::string Selection(int mode, int channel, int rate, int power, int time) {
        return "\"mode\": " + std::to_string(mode) + ", \"channel\": " + std::to_string(channel) +
               ", \"rate\": " + std::to_string(rate) + ", \"power\": " + std::to_string(power) +
               ", \"time\": " + std::to_string(time);
    }

    std::vector<Step> steps_;
    size_t eventsTaken_ = 0;
};

// Substring match with a readable failure.
#define EXPECT_CONTAINS(haystack, needle)                 \
    EXPECT_NE((haystack).find(needle), std::string::npos) \
        << (haystack) << "\n  does not contain\n"         \
        << (needle)

}  // namespace ktp::test
