#pragma once
// A driver served at <root>/dev/SSI1 on its own thread that records every request and
// accepts it (result 1, the request's buffer sent back) or refuses it, as told.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/device_server.h"

namespace ktp::test {

class RecordingDriver {
  public:
    explicit RecordingDriver(const std::filesystem::path& root)
        : server_(root / "dev" / "SSI1", [this](const DeviceRequest& request) {
              std::lock_guard lock(mutex_);
              requests_.push_back(request);
              return accept_ ? DeviceResponse::Reply(1, request.buffer) : DeviceResponse::Refuse();
          }) {
        std::string error;
        EXPECT_TRUE(server_.Start(&error)) << error;
    }
    void SetAccept(bool accept) {
        std::lock_guard lock(mutex_);
        accept_ = accept;
    }
    std::vector<DeviceRequest> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // How many times "SSI1:" was opened.
    uint64_t Opens() const { return server_.opens(); }
    void Forget() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

  private:
    std::mutex mutex_;
    std::vector<DeviceRequest> requests_;
    bool accept_ = true;
    DeviceServer server_;  // last: stops before the members its handler uses go away
};

}  // namespace ktp::test
