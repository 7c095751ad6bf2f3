// The handle tables the platform's services keep (the registry's, the stream devices'),
// driven through their own calls from near the wrap: numbers come round, and a number still
// open is never handed out again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/device/channel_stream_devices.h"
#include "platform/device/device_test_server.h"
#include "support/private_registry.h"
#include "support/virtual_clock.h"

namespace ktp {
namespace {

// --- The services' tables ----------------------------------------------------------------

// One service's handle table, reached through the service's own calls: two things it opens
// (keys, devices), told apart through the handle.
class ServiceHandles {
  public:
    virtual ~ServiceHandles() = default;
    virtual void ContinueAt(int64_t next) = 0;
    virtual int64_t First() const = 0;
    virtual int64_t Last() const = 0;
    // A handle on thing 0 or 1; -1 when the open failed.
    virtual int64_t Open(int thing) = 0;
    // Which thing the handle reaches, or -1.
    virtual int Reaches(int64_t handle) = 0;
    virtual bool Close(int64_t handle) = 0;
};

// The registry of the platform the tests run on (the SQLite hive on Linux, the real
// registry under Windows): two keys, each with a value saying which it is.
class RegistryHandles : public ServiceHandles {
  public:
    RegistryHandles() {
        std::string error;
        reg_ = registry_.Open(&error);
        EXPECT_NE(reg_, nullptr) << error;
        for (int thing : {0, 1}) {
            HKEY key = 0;
            EXPECT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, Path(thing), &key), ERROR_SUCCESS);
            const DWORD which = static_cast<DWORD>(thing);
            EXPECT_EQ(reg_->RegSetValueExW(key, u"Which", REG_DWORD,
                                           reinterpret_cast<const uint8_t*>(&which), 4),
                      ERROR_SUCCESS);
            EXPECT_EQ(reg_->RegCloseKey(key), ERROR_SUCCESS);
        }
    }
    void ContinueAt(int64_t next) override {
        test::ContinueHandlesAt(*reg_, static_cast<HKEY>(next));
    }
    int64_t First() const override { return 0x1000; }
    int64_t Last() const override { return 0x7FFFFFFF; }  // below the predefined keys
    int64_t Open(int thing) override {
        HKEY key = 0;
        return reg_->RegOpenKeyExW(HKEY_LOCAL_MACHINE, Path(thing), &key) == ERROR_SUCCESS ? key
                                                                                           : -1;
    }
    int Reaches(int64_t handle) override {
        DWORD which = 0, size = 4;
        return reg_->RegQueryValueExW(static_cast<HKEY>(handle), u"Which", nullptr,
                                      reinterpret_cast<uint8_t*>(&which), &size) == ERROR_SUCCESS
                   ? static_cast<int>(which)
                   : -1;
    }
    bool Close(int64_t handle) override {
        return reg_->RegCloseKey(static_cast<HKEY>(handle)) == ERROR_SUCCESS;
    }

  private:
    static std::u16string Path(int thing) { return thing == 0 ? u"Wrap\\Zero" : u"Wrap\\One"; }

    test::PrivateRegistry registry_;
    std::unique_ptr<Registry> reg_;
};

// The stream devices: "SSI1:" and "SSI2:" served on a device root, each answering with its
// own number.
class DeviceHandles : public ServiceHandles {
  public:
    DeviceHandles() {
        for (int thing : {0, 1}) {
            servers_.push_back(std::make_unique<DeviceServer>(
                root_.dev() / (thing == 0 ? "SSI1" : "SSI2"), [thing](const DeviceRequest&) {
                    const uint8_t which[1] = {static_cast<uint8_t>(thing)};
                    return DeviceResponse::Reply(1, which);
                }));
            std::string error;
            EXPECT_TRUE(servers_.back()->Start(&error)) << error;
        }
    }
    void ContinueAt(int64_t next) override { devices_.ContinueHandlesAt(next); }
    int64_t First() const override { return 0x100; }
    int64_t Last() const override { return std::numeric_limits<HANDLE>::max(); }
    int64_t Open(int thing) override {
        const HANDLE h = devices_.CreateFileW(thing == 0 ? u"SSI1:" : u"SSI2:");
        return h == INVALID_HANDLE_VALUE ? -1 : h;
    }
    int Reaches(int64_t handle) override {
        uint8_t which = 0xFF;
        DWORD returned = 0;
        return devices_.DeviceIoControl(handle, 1, nullptr, 0, &which, 1, &returned) == TRUE &&
                       returned == 1
                   ? which
                   : -1;
    }
    bool Close(int64_t handle) override { return devices_.CloseHandle(handle) == TRUE; }

  private:
    test::DeviceRoot root_;
    test::VirtualClock clock_;
    std::vector<std::unique_ptr<DeviceServer>> servers_;
    ChannelStreamDevices devices_{root_.dev(), clock_, test::kTimeout};
};

struct ServiceCase {
    const char* name;
    std::function<std::unique_ptr<ServiceHandles>()> make;
};

void PrintTo(const ServiceCase& c, std::ostream* os) {
    *os << c.name;
}

class ServiceHandleWrap : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceHandleWrap, NumbersComeRoundPastTheOnesStillOpen) {
    const std::unique_ptr<ServiceHandles> service = GetParam().make();
    // Held open across the wrap, on the first number.
    service->ContinueAt(service->First());
    const int64_t held = service->Open(0);
    ASSERT_EQ(held, service->First());

    service->ContinueAt(service->Last());
    const int64_t last = service->Open(1);
    EXPECT_EQ(last, service->Last());
    ASSERT_TRUE(service->Close(last));
    // Past the last number the count comes round to the first, which is still held.
    const int64_t wrapped = service->Open(1);
    ASSERT_NE(wrapped, -1);
    EXPECT_NE(wrapped, held);
    EXPECT_GE(wrapped, service->First());
    EXPECT_LE(wrapped, service->Last());

    // Each handle still reaches its own thing, and closing one leaves the other.
    EXPECT_EQ(service->Reaches(held), 0);
    EXPECT_EQ(service->Reaches(wrapped), 1);
    EXPECT_TRUE(service->Close(wrapped));
    EXPECT_EQ(service->Reaches(held), 0);
    EXPECT_TRUE(service->Close(held));
    EXPECT_FALSE(service->Close(held));
}

INSTANTIATE_TEST_SUITE_P(
    Services, ServiceHandleWrap,
    ::testing::Values(ServiceCase{"Registry", [] { return std::make_unique<RegistryHandles>(); }},
                      ServiceCase{"StreamDevices",
                                  [] { return std::make_unique<DeviceHandles>(); }}),
    [](const ::testing::TestParamInfo<ServiceCase>& param) { return param.param.name; });

}  // namespace
}  // namespace ktp
