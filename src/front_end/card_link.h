#pragma once
// The front-ends' link to the card service, when one plays the handheld's card: its events
// read off card.ctl every few tens of milliseconds on a thread of the link's own and handed
// to a listener (the application). A real handheld has no card service: no link is made,
// and the panel's times are KTP's own sightings.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/card_news.h"

namespace ktp {

class CardLink {
  public:
    // How often the card's events are read: the card's end reaches the generator within this
    // and a round trip.
    static constexpr std::chrono::milliseconds kRound{20};

    CardLink(std::filesystem::path root, CardListener& listener);
    ~CardLink();
    CardLink(const CardLink&) = delete;
    CardLink& operator=(const CardLink&) = delete;

    // True when a card service answers on the root (its state was read); the thread runs.
    bool Start();
    void Stop();

  private:
    std::filesystem::path root_;
    CardListener& listener_;
    std::jthread thread_;
};

// "ktp-card --root '/the root' power-cycle"
std::string SimulatorPowerCycleCommand(const std::filesystem::path& root);

}  // namespace ktp
