#pragma once
// A subscriber's end of the card's events: asks card.ctl for what came after the last event
// it read, so that reading often enough misses nothing. The first read brings the card's
// state ({"event": "state"}); a card service started anew is followed from its state again.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cardsim/card_control.h"

namespace ktp::cardsim {

class CardEventReader {
  public:
    explicit CardEventReader(std::filesystem::path root) : root_(std::move(root)) {}

    // The event lines since the last read (none when nothing happened). False with the
    // reason when the card service did not answer within `timeout`.
    bool Read(std::vector<std::string>* lines, std::string* error,
              std::chrono::milliseconds timeout);

  private:
    std::filesystem::path root_;
    uint64_t last_ = kSubscribe;
};

}  // namespace ktp::cardsim
