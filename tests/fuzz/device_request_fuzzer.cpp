// Framed requests to the simulated card's driver with any bytes, as a client of "SSI1:"
// could send them: a frame decodes only when it encodes back to the same bytes, and what
// the driver sends back, and its status after it, is a well-formed reply that fits the
// request's buffer. Each request meets the driver twice, started afresh from the seeded
// hive: in normal operation, and started in test mode (a test command is obeyed only then).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "card/card_layout.h"
#include "card/control_codes.h"
#include "cardsim/card_driver.h"
#include "cardsim/journal.h"
#include "fuzz_support.h"
#include "platform/device/device_frame.h"
#include "platform/registry/linux/sqlite_registry.h"

namespace ktp::fuzz {
namespace {

struct Rig {
    Rig() {
        std::string error;
        registry = SqliteRegistry::Open(SeededRoot() / "registry.db", &error);
        if (!registry) Fault("cannot open the seeded hive: " + error);
        driver = std::make_unique<cardsim::CardDriver>(*registry, journal, cardsim::CardIdentity{},
                                                       nullptr);
    }
    std::unique_ptr<Registry> registry;
    cardsim::Journal journal{[](const std::string&) {}};
    std::unique_ptr<cardsim::CardDriver> driver;
};

// Test mode staged for the next driver start, as the utility stages it.
void StageTestMode(Registry& registry) {
    HKEY key = 0;
    if (registry.RegCreateKeyExW(HKEY_LOCAL_MACHINE, std::u16string(kGlobalConfigKeyPath), &key) !=
        ERROR_SUCCESS) {
        Fault("cannot open the global configuration");
    }
    const uint8_t txMode[4] = {1, 0, 0, 0};
    if (registry.RegSetValueExW(key, u"FCCtest", REG_DWORD, txMode, sizeof txMode) !=
        ERROR_SUCCESS) {
        Fault("cannot stage test mode");
    }
    registry.RegCloseKey(key);
}

// The driver's answer, if it sends one, is a reply that fits the request's buffer.
void CheckAnswer(const DeviceRequest& request, const DeviceResponse& response) {
    if (response.action != DeviceResponse::Action::kSend) return;
    DeviceReply reply;
    if (!DecodeDeviceReply(response.message, static_cast<uint32_t>(request.buffer.size()),
                           &reply)) {
        Fault("the driver's answer is no reply that fits the request's buffer");
    }
}

}  // namespace
}  // namespace ktp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktp;
    using namespace ktp::fuzz;
    static Rig rig;
    static const DeviceRequest status{CTL_GET_STATUS,
                                      std::vector<uint8_t>(kGetStatusRequestSize - 4, 0)};
    const std::span<const uint8_t> message(data, size);
    DeviceRequest request;
    if (!DecodeDeviceRequest(message, &request)) return 0;
    const auto encoded = EncodeDeviceRequest(request.code, request.buffer);
    if (!std::equal(encoded.begin(), encoded.end(), message.begin(), message.end())) {
        Fault("a request frame decodes to something that encodes otherwise");
    }
    const auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    for (const bool testMode : {false, true}) {
        if (rig.registry->BeginTransaction() != ERROR_SUCCESS) Fault("cannot begin");
        if (testMode) StageTestMode(*rig.registry);
        rig.driver->Start(now);
        CheckAnswer(request, rig.driver->Handle(request, now));
        CheckAnswer(status, rig.driver->Handle(status, now));
        rig.driver->EndTestIfDue(now + std::chrono::hours(24));
        rig.driver->Unload("eject");
        rig.registry->RollbackTransaction();
    }
    return 0;
}
