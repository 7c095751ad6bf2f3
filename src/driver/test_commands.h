#pragma once
// The two ways to run a regulatory test: stage it for the driver's next start, or hand it
// to the running driver. Both take a test selection: mode, rate, channel, power, time.
#include <cstdint>

namespace ktp {

struct Platform;

constexpr int kStageStored = 5;  // StageTestSettings: stored and announced

// Stores the selection in the global configuration so that the driver starts in that test
// after the next power cycle. kStageStored, or 1 when an argument was rejected (nothing
// touched) or the record could not be applied.
int StageTestSettings(Platform& platform, int32_t mode, int32_t rate, int32_t channel,
                      int32_t power, int32_t time);

// Sends the selection to the running driver (mode 0 ends the test); on success clears the
// staged FCCtest. 0 when the driver accepted it, 1 when an argument was rejected or the
// request failed (then the registry is untouched).
int SendTestCommand(Platform& platform, int32_t mode, int32_t rate, int32_t channel, int32_t power,
                    int32_t time);

}  // namespace ktp
