/*
 * Both radio openers fail on Windows: each writes its reason to *error, ignores its name arguments
 * and returns a null pointer.
 */
#include "cardsim/radio.h"

namespace ktp::cardsim {

std::unique_ptr<Radio> OpenRadio(const std::string&, const std::string&, std::string* error) {
    *error = "no radio on Windows: the card's radio is driven through Linux's nl80211";
    return nullptr;
}

std::unique_ptr<RadioAir> OpenRadioAir(const std::string&, std::string* error) {
    *error = "no radio on Windows: the air's monitor is driven through Linux's nl80211";
    return nullptr;
}

}  // namespace ktp::cardsim
