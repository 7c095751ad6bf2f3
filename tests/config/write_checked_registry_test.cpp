// Registry work whose outcome is reported: kept all or not at all, with the first failed
// write's result.
#include "config/write_checked_registry.h"

#include <gtest/gtest.h>

#include "support/hive_values.h"
#include "support/private_registry.h"

namespace ktp {
namespace {

using test::Dword;

class WriteChecked : public ::testing::Test {
  protected:
    WriteChecked() {
        std::string error;
        hive_ = registry_.Open(&error);
        EXPECT_NE(hive_, nullptr) << error;
        test::SetDword(*hive_, u"Comm\\GlobalConfig", u"FCCtest", 0);
    }
    // Writes FCCtest and TestChan through the checked registry, with `between` in between.
    LONG Stage(const std::function<LONG(Registry&)>& between) {
        WriteCheckedRegistry checked(*hive_);
        HKEY key = 0;
        EXPECT_EQ(checked.RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Comm\\GlobalConfig", &key),
                  ERROR_SUCCESS);
        test::SetDwordValue(checked, key, u"FCCtest", 1);
        between(checked);
        test::SetDwordValue(checked, key, u"TestChan", 36);
        checked.RegCloseKey(key);
        return checked.Finish();
    }

    test::PrivateRegistry registry_;
    std::unique_ptr<Registry> hive_;
};

TEST_F(WriteChecked, AllWritesAreKeptWhenNoneFails) {
    EXPECT_EQ(Stage([](Registry&) { return ERROR_SUCCESS; }), ERROR_SUCCESS);
    EXPECT_EQ(Dword(*hive_, u"Comm\\GlobalConfig", u"FCCtest"), 1u);
    EXPECT_EQ(Dword(*hive_, u"Comm\\GlobalConfig", u"TestChan"), 36u);
}

TEST_F(WriteChecked, FailedWriteUndoesTheOnesBeforeAndStopsTheOnesAfter) {
    const LONG result = Stage([](Registry& checked) {
        // A write the registry refuses: a handle that was never opened.
        return test::SetDwordValue(checked, 0x7777, u"TestRate", 12);
    });
    EXPECT_EQ(result, ERROR_INVALID_HANDLE);
    EXPECT_EQ(Dword(*hive_, u"Comm\\GlobalConfig", u"FCCtest"), 0u);
    EXPECT_FALSE(Dword(*hive_, u"Comm\\GlobalConfig", u"TestChan").has_value());
}

TEST_F(WriteChecked, DeletingWhatIsNotThereIsNoFailure) {
    EXPECT_EQ(Stage([](Registry& checked) {
                  return checked.RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Comm\\Nowhere");
              }),
              ERROR_SUCCESS);
    EXPECT_EQ(Dword(*hive_, u"Comm\\GlobalConfig", u"TestChan"), 36u);
}

}  // namespace
}  // namespace ktp
