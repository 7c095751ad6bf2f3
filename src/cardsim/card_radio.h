#pragma once
// What the driver tells a real radio that plays the card's (ktp-card run --radio): a test
// begins, a test ends. The simulated air needs no telling.
#include <cstdint>

#include "cardsim/driver_start_settings.h"

namespace ktp::cardsim {

class CardRadio {
  public:
    virtual ~CardRadio() = default;
    // The driver runs a test (mode 0: none) under the card's RegDomain. False when the
    // radio refused it (it then stays in normal operation, and has said why).
    virtual bool TestBegins(const TestSettings& test, uint32_t regDomain) = 0;
    // The test ended or the card went: the radio goes back to normal operation.
    virtual void TestEnds() = 0;
};

}  // namespace ktp::cardsim
