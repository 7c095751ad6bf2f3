// Configuration work: its writes kept all or nothing, the driver told of a change only once
// the change is stored.
#include "config/config_work.h"

#include <gtest/gtest.h>

#include "config/global_config.h"
#include "config_fixture.h"
#include "support/registry_keys.h"

namespace ktp {
namespace {

using test::kGlobalConfigKey;

class ConfigWork : public test::ConfigTest {
  protected:
    // Applies a record with FCCtest 1; `then` runs inside the work afterwards.
    LONG ApplyStaged(const std::function<void(Platform&)>& then) {
        return RunConfigWork(platform(), [&](Platform& work) {
            GlobalConfigRecord record;
            LoadGlobalConfig(work, &record);
            record.SetFCCtest(1);
            EXPECT_EQ(ApplyGlobalConfig(work, &record), 0);
            EXPECT_TRUE(devices_.requests.empty()) << "told before the values were stored";
            EXPECT_EQ(devices_.opens, 0) << "opened without a request";
            then(work);
        });
    }
};

TEST_F(ConfigWork, TheChangeIsAnnouncedAfterTheCommitInOrder) {
    ASSERT_EQ(ApplyStaged([](Platform& work) {
                  GlobalConfigRecord record;
                  LoadGlobalConfig(work, &record);
                  record.SetTestChan(36);
                  EXPECT_EQ(ApplyGlobalConfig(work, &record), 0);
              }),
              ERROR_SUCCESS);
    EXPECT_EQ(test::Dword(registry(), kGlobalConfigKey, u"FCCtest"), 1u);
    ASSERT_EQ(devices_.requests.size(), 2u);
    for (const auto& request : devices_.requests) {
        EXPECT_EQ(request.code, CTL_CONFIG_CHANGED);
        // The set marker and the value word, as the work sent them.
        EXPECT_EQ(request.bytes,
                  (std::vector<uint8_t>{0x46, 0xDA, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    EXPECT_EQ(devices_.openHandles, 0);
    EXPECT_EQ(devices_.opens, 2) << "one open per request";
}

TEST_F(ConfigWork, WorkThatIsNotStoredAnnouncesNothing) {
    const LONG stored = ApplyStaged([](Platform& work) {
        // A write the registry refuses: a handle that was never opened.
        const uint8_t word[4] = {};
        work.registry.RegSetValueExW(0x7777, u"TestRate", REG_DWORD, word, sizeof word);
    });
    EXPECT_EQ(stored, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(test::Dword(registry(), kGlobalConfigKey, u"FCCtest")) << "a write was kept";
    EXPECT_TRUE(devices_.requests.empty());
    EXPECT_EQ(devices_.opens, 0);
}

// The special request stores nothing and its answer is the apply's result: it goes at once.
TEST_F(ConfigWork, TheSpecialRequestIsNotHeld) {
    devices_.reply = FALSE;
    ASSERT_EQ(RunConfigWork(platform(),
                            [&](Platform& work) {
                                GlobalConfigRecord record;
                                LoadGlobalConfig(work, &record);
                                record.SetFrag(SPECIAL_CONFIG_MARKER);
                                EXPECT_EQ(ApplyGlobalConfig(work, &record), 1);
                                ASSERT_EQ(devices_.requests.size(), 1u);
                                EXPECT_EQ(devices_.requests[0].code, CTL_CONFIG_SPECIAL);
                            }),
              ERROR_SUCCESS);
    EXPECT_EQ(devices_.requests.size(), 1u);
    EXPECT_EQ(devices_.opens, 1);
}

}  // namespace
}  // namespace ktp
