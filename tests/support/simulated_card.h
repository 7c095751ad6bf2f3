#pragma once
// The card simulator on its own threads, serving a device root with its own connection to
// the root's registry, as the ktp-card process would.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "cardsim/card_simulator.h"
#include "support/journal_log.h"
#include "support/root_registry.h"

namespace ktp::test {

class SimulatedCard {
  public:
    // Starts serving at once. The journal goes to `log` when one is given (it must outlive
    // the card), else to the card's own.
    explicit SimulatedCard(const std::filesystem::path& root, cardsim::CardOptions options = {},
                           JournalLog* log = nullptr)
        : log_(log != nullptr ? *log : ownLog_) {
        std::string error;
        registry_ = OpenRootRegistry(root, &error);
        if (!registry_) throw std::runtime_error("simulator registry: " + error);
        options.root = root;
        simulator_ = std::make_unique<cardsim::CardSimulator>(options, *registry_, log_.journal);
        EXPECT_TRUE(simulator_->Start(&error)) << error;
    }
    ~SimulatedCard() { simulator_->Stop(); }
    SimulatedCard(const SimulatedCard&) = delete;
    SimulatedCard& operator=(const SimulatedCard&) = delete;

    cardsim::CardSimulator& simulator() { return *simulator_; }
    JournalLog& journal() { return log_; }
    void PowerCycle() {
        std::string error;
        ASSERT_TRUE(simulator_->PowerCycle(&error)) << error;
    }
    void Eject() {
        std::string error;
        ASSERT_TRUE(simulator_->Eject(&error)) << error;
    }

  private:
    JournalLog ownLog_;
    JournalLog& log_;
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<cardsim::CardSimulator> simulator_;
};

}  // namespace ktp::test
