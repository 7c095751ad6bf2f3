// Keys as deep as the registry holds them: made in one call, deleted with their whole tree,
// and one level deeper (or a name one character longer) refused however it is asked for.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "base/text.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

// `levels` keys named k0, k1, ... each below the one before.
std::u16string Chain(size_t levels, size_t first = 0) {
    std::u16string path;
    for (size_t i = first; i < first + levels; ++i) {
        if (!path.empty()) path += u'\\';
        path += u"k" + FromUtf8(std::to_string(i));
    }
    return path;
}

int64_t Count(const std::filesystem::path& hive, const char* table) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(hive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, ("SELECT count(*) FROM \"" + std::string(table) + "\"").c_str(), -1,
                           &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        count = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return count;
}

TEST(DeepKeys, DeepestTreeIsMadeAndDeletedWholeAndDeeperIsRefused) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "registry.db";
    std::string error;
    auto reg = SqliteRegistry::Open(file, &error);
    ASSERT_NE(reg, nullptr) << error;
    const int64_t keysBefore = Count(file, "keys");

    HKEY deepest = 0;
    ASSERT_EQ(reg->RegCreateKeyExW(HKEY_LOCAL_MACHINE, Chain(kMaxKeyDepth), &deepest),
              ERROR_SUCCESS);
    const uint8_t byte = 1;
    ASSERT_EQ(reg->RegSetValueExW(deepest, u"Leaf", REG_BINARY, &byte, 1), ERROR_SUCCESS);
    HKEY middle = 0;
    ASSERT_EQ(reg->RegOpenKeyExW(HKEY_LOCAL_MACHINE, Chain(500), &middle), ERROR_SUCCESS);
    ASSERT_EQ(reg->RegSetValueExW(middle, u"Mid", REG_BINARY, &byte, 1), ERROR_SUCCESS);

    const struct {
        const char* what;
        HKEY parent;
        std::u16string subKey;
        LONG rc;
    } cases[] = {
        {"one level too deep from the top", HKEY_LOCAL_MACHINE, Chain(kMaxKeyDepth + 1),
         ERROR_INVALID_PARAMETER},
        {"below the deepest key", deepest, u"x", ERROR_INVALID_PARAMETER},
        {"too deep below a key half-way", middle, Chain(13, 500), ERROR_INVALID_PARAMETER},
        {"as deep as may be below it", middle, Chain(11, 500) + u"\\\\sibling\\", ERROR_SUCCESS},
        {"far too deep", HKEY_LOCAL_MACHINE, Chain(5000), ERROR_INVALID_PARAMETER},
        // A long name costs at every level below it, so its bound goes with the depth's.
        {"a name one character too long", HKEY_LOCAL_MACHINE,
         u"Names\\" + std::u16string(kMaxKeyName + 1, u'n'), ERROR_INVALID_PARAMETER},
        {"the longest name", HKEY_LOCAL_MACHINE, u"Names\\" + std::u16string(kMaxKeyName, u'n'),
         ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key = 0;
        EXPECT_EQ(reg->RegCreateKeyExW(c.parent, c.subKey, &key), c.rc);
        if (key != 0) reg->RegCloseKey(key);
    }
    reg->RegCloseKey(middle);

    // The whole tree goes in one call, its values with it.
    EXPECT_EQ(reg->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"k0"), ERROR_SUCCESS);
    EXPECT_EQ(reg->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Names"), ERROR_SUCCESS);
    EXPECT_EQ(reg->RegSetValueExW(deepest, u"Leaf", REG_BINARY, &byte, 1), ERROR_KEY_DELETED);
    reg->RegCloseKey(deepest);
    reg.reset();
    EXPECT_EQ(Count(file, "keys"), keysBefore);
    EXPECT_EQ(Count(file, "values"), 0);
}

}  // namespace
}  // namespace ktp
