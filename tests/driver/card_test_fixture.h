/*
 * Runs a CardSimulator for a test: the constructor opens a separate Registry on registry.db under
 * the device root, sets options.root to that root and starts the simulator with a Journal that
 * appends each line to a list under a mutex. A failed registry open throws, while a failed Start
 * is only a test failure. The destructor stops the simulator, and Journal() returns a copy taken
 * under the lock while simulator threads may still add lines.
 */
#pragma once
// The card simulator on its own threads, serving the test platform's device root with its
// own connection to the hive, as the simulator process would.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cardsim/card_simulator.h"
#include "cardsim/journal.h"
#include "support/test_platform.h"

namespace ktp::test {

class SimulatedCard {
  public:
    SimulatedCard(const TestPlatform& device, cardsim::CardOptions options = {}) {
        std::string error;
        registry_ = Registry::Open(device.root() / "registry.db", &error);
        if (!registry_) throw std::runtime_error("simulator registry: " + error);
        options.root = device.root();
        simulator_ = std::make_unique<cardsim::CardSimulator>(options, *registry_, journal_);
        EXPECT_TRUE(simulator_->Start(&error)) << error;
    }
    ~SimulatedCard() { simulator_->Stop(); }

    cardsim::CardSimulator& simulator() { return *simulator_; }
    void PowerCycle() {
        std::string error;
        ASSERT_TRUE(simulator_->PowerCycle(&error)) << error;
    }
    void Eject() {
        std::string error;
        ASSERT_TRUE(simulator_->Eject(&error)) << error;
    }
    std::vector<std::string> Journal() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::unique_ptr<Registry> registry_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    cardsim::Journal journal_{[this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }};
    // Declared last, so it is destroyed before the journal and registry it was built with.
    std::unique_ptr<cardsim::CardSimulator> simulator_;
};

}  // namespace ktp::test
