#pragma once
// Every frame that a monitor interface receives, handed to a callback on a thread of its
// own (radiotap header first), until the capture goes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

#include "platform/linux/unique_fd.h"

namespace ktp::cardsim {

class MonitorCapture {
  public:
    using Handler =
        std::function<void(std::span<const uint8_t> packet, std::chrono::system_clock::time_point)>;
    // False with the reason when no packet socket can be opened on the interface.
    bool Start(unsigned ifindex, Handler handler, std::string* error);
    void Stop();
    ~MonitorCapture() { Stop(); }

  private:
    UniqueFd fd_;
    std::jthread thread_;
};

}  // namespace ktp::cardsim
