// Framed requests to the simulated card's driver with any bytes, as a client of "SSI1:"
// could send them: a frame decodes only when it encodes back to the same bytes, and what
// the driver sends back is a well-formed reply that fits the request's buffer. The driver
// starts afresh from the seeded hive for every input.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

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

}  // namespace
}  // namespace ktp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktp::fuzz;
    static Rig rig;
    const std::span<const uint8_t> message(data, size);
    ktp::DeviceRequest request;
    if (!ktp::DecodeDeviceRequest(message, &request)) return 0;
    const auto encoded = ktp::EncodeDeviceRequest(request.code, request.buffer);
    if (!std::equal(encoded.begin(), encoded.end(), message.begin(), message.end())) {
        Fault("a request frame decodes to something that encodes otherwise");
    }
    if (rig.registry->BeginTransaction() != ktp::ERROR_SUCCESS) Fault("cannot begin");
    const auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    rig.driver->Start(now);
    const ktp::DeviceResponse response = rig.driver->Handle(request, now);
    rig.driver->EndTestIfDue(now + std::chrono::hours(24));
    rig.driver->Unload("eject");
    rig.registry->RollbackTransaction();
    if (response.action != ktp::DeviceResponse::Action::kSend) return 0;
    ktp::DeviceReply reply;
    if (!ktp::DecodeDeviceReply(response.message, static_cast<uint32_t>(request.buffer.size()),
                                &reply)) {
        Fault("the driver's answer is no reply that fits the request's buffer");
    }
    return 0;
}
