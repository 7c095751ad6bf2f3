#pragma once
// A real radio as the card's (ktp-card run --radio): the driver tells it when a test
// begins and ends, and it puts the radio there, says in the journal what the radio does or
// why it refused, and, with the air's monitor (--air), what the air carried during the
// test and where its first frames were saved.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cardsim/card_radio.h"
#include "cardsim/journal.h"
#include "cardsim/radio.h"

namespace ktp::cardsim {

class RadioCard final : public CardRadio {
  public:
    // air may be null. The air's captures are written to captureDir.
    RadioCard(std::unique_ptr<Radio> radio, std::unique_ptr<RadioAir> air,
              std::filesystem::path captureDir, Journal& journal);

    const std::string& adapterName() const { return radio_->name(); }
    RadioAir* air() const { return air_.get(); }

    // The driver runs a test (mode 0: none). False when the radio refused it; the
    // journal's "radio" line then says why and the radio stays in normal operation.
    bool TestBegins(const TestSettings& test, uint32_t regDomain) override;
    // The test ended (or the card went): the journal says what the radio received and
    // what the air carried, and the radio goes back to normal operation.
    void TestEnds() override;

  private:
    std::unique_ptr<Radio> radio_;
    std::unique_ptr<RadioAir> air_;
    std::filesystem::path captureDir_;
    Journal& journal_;
    std::optional<TestSettings> running_;
};

}  // namespace ktp::cardsim
