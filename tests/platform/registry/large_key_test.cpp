// Keys larger than the hive's enumeration window (a thousand items, a quarter megabyte of
// data): enumerated whole and in order, counted, opened from, and sorted for export in
// bounded memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/text.h"
#include "config/set_recorder.h"
#include "platform/registry/folded_name_sort.h"
#include "platform/registry/key_contents.h"
#include "platform/registry/linux/sqlite_registry.h"
#include "platform/registry/reg_file.h"
#include "support/hive_values.h"
#include "support/temp_dir.h"

namespace ktp {
namespace {

constexpr std::u16string_view kLarge = u"Bench\\Large";
constexpr int kItems = 2600;  // two windows and part of a third

std::u16string Name(const char* stem, int i) {
    return FromUtf8(stem + std::to_string(i));
}

class LargeKey : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        reg_ = SqliteRegistry::Open(dir_.path() / "registry.db", &error);
        ASSERT_NE(reg_, nullptr) << error;
        ASSERT_EQ(reg_->RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLarge, &key_), ERROR_SUCCESS);
        ASSERT_EQ(reg_->BeginTransaction(), ERROR_SUCCESS);
        // Names set in an order of their own (enumeration gives the order they were set
        // in), the rows of another key in between, and a few values large enough to end a
        // window by their size.
        for (int i = 0; i < kItems; ++i) {
            const int n = (i * 7919) % kItems;
            const std::vector<uint8_t> data =
                n % 500 == 0 ? std::vector<uint8_t>(100 * 1024, static_cast<uint8_t>(n))
                             : test::DwordBytes(static_cast<uint32_t>(n));
            ASSERT_EQ(reg_->RegSetValueExW(key_, Name("Value", n), REG_BINARY, data.data(),
                                           static_cast<DWORD>(data.size())),
                      ERROR_SUCCESS);
            setOrder_.push_back(Name("Value", n));
            if (i % 3 == 0) test::SetDword(*reg_, u"Bench\\Other", Name("Other", i), 1);
            HKEY sub = 0;
            ASSERT_EQ(reg_->RegCreateKeyExW(key_, Name("Sub", n), &sub), ERROR_SUCCESS);
            if (n % 2 == 0)
                test::SetDword(*reg_, std::u16string(kLarge) + u"\\" + Name("Sub", n), u"Mark",
                               static_cast<uint32_t>(n));
            reg_->RegCloseKey(sub);
        }
        ASSERT_EQ(reg_->CommitTransaction(), ERROR_SUCCESS);
    }
    void TearDown() override { reg_->RegCloseKey(key_); }

    test::TempDir dir_;
    std::unique_ptr<SqliteRegistry> reg_;
    HKEY key_ = 0;
    std::vector<std::u16string> setOrder_;
};

TEST_F(LargeKey, IsEnumeratedWholeInOrderAndCounted) {
    DWORD subKeys = 0, values = 0;
    ASSERT_EQ(reg_->RegQueryInfoKeyW(key_, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, static_cast<DWORD>(kItems));
    EXPECT_EQ(values, static_cast<DWORD>(kItems));

    std::vector<RegistryValue> read;
    ASSERT_EQ(ReadValues(*reg_, key_, &read), ERROR_SUCCESS);
    ASSERT_EQ(read.size(), setOrder_.size());
    for (size_t i = 0; i < read.size(); ++i) {
        ASSERT_EQ(read[i].name, setOrder_[i]) << i;
        const int n = std::stoi(ToUtf8(read[i].name.substr(5)));
        EXPECT_EQ(read[i].data.size(), n % 500 == 0 ? 100u * 1024 : 4u) << i;
    }

    std::vector<std::u16string> names;
    ASSERT_EQ(ReadSubKeyNames(*reg_, key_, &names), ERROR_SUCCESS);
    std::vector<std::u16string> sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return LessFolded(a, b); });
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()) - sorted.begin(), kItems);
}

// An index behind the window (a walk begun again) or far ahead of it, and an open of a
// sub-key listed in another window, are answered as in order.
TEST_F(LargeKey, IsReadAtAnyIndexAndOpenedFromAnyWindow) {
    std::u16string name;
    for (const DWORD index : {2599u, 5u, 1024u, 1023u, 2048u, 0u}) {
        SCOPED_TRACE(index);
        std::vector<uint8_t> data;
        DWORD type = 0;
        ASSERT_EQ(reg_->RegEnumValueW(key_, index, &name, &type, &data), ERROR_SUCCESS);
        EXPECT_EQ(name, setOrder_[index]);
        ASSERT_EQ(reg_->RegEnumKeyExW(key_, index, &name), ERROR_SUCCESS);
        HKEY sub = 0;
        ASSERT_EQ(reg_->RegOpenKeyExW(key_, name, &sub), ERROR_SUCCESS);
        DWORD subKeys = 9, values = 9;
        ASSERT_EQ(reg_->RegQueryInfoKeyW(sub, &subKeys, &values), ERROR_SUCCESS);
        EXPECT_EQ(subKeys, 0u);
        EXPECT_EQ(values, std::stoi(ToUtf8(name.substr(3))) % 2 == 0 ? 1u : 0u) << ToUtf8(name);
        reg_->RegCloseKey(sub);
    }
    EXPECT_EQ(reg_->RegEnumKeyExW(key_, kItems, &name), ERROR_NO_MORE_ITEMS);
    HKEY missing = 0;
    EXPECT_EQ(reg_->RegOpenKeyExW(key_, u"Sub99999", &missing), ERROR_FILE_NOT_FOUND);
}

// A walk skips opening the sub-keys that hold nothing: the hive tells them as it lists them,
// from the hive as it stands at the listing.
TEST_F(LargeKey, TellsWhichSubKeysHoldNothingAsItListsThem) {
    // Odd sub-keys hold nothing, but for one that holds a key and nothing else.
    HKEY made = 0;
    ASSERT_EQ(reg_->RegCreateKeyExW(key_, u"Sub1\\Below", &made), ERROR_SUCCESS);
    reg_->RegCloseKey(made);
    std::u16string name;
    bool holdsNothing = false;
    for (const DWORD index : {0u, 1u, 2u, 1500u, 1501u, 2599u}) {
        ASSERT_EQ(reg_->EnumSubKeyTellingEmpty(key_, index, &name, &holdsNothing), ERROR_SUCCESS);
        const int n = std::stoi(ToUtf8(name.substr(3)));
        EXPECT_EQ(holdsNothing, n % 2 == 1 && n != 1) << ToUtf8(name);
    }
    EXPECT_EQ(reg_->EnumSubKeyTellingEmpty(key_, kItems, &name, &holdsNothing),
              ERROR_NO_MORE_ITEMS);

    // One found empty, then filled by this connection or by another one, is listed again as
    // holding something.
    std::string error;
    auto other = SqliteRegistry::Open(dir_.path() / "registry.db", &error);
    ASSERT_NE(other, nullptr) << error;
    for (Registry* writer :
         {static_cast<Registry*>(reg_.get()), static_cast<Registry*>(other.get())}) {
        DWORD empty = 0;
        while (reg_->EnumSubKeyTellingEmpty(key_, empty, &name, &holdsNothing) == ERROR_SUCCESS &&
               !holdsNothing) {
            ++empty;
        }
        ASSERT_TRUE(holdsNothing);
        test::SetDword(*writer, std::u16string(kLarge) + u"\\" + name, u"Now", 1);
        std::u16string again;
        ASSERT_EQ(reg_->EnumSubKeyTellingEmpty(key_, empty, &again, &holdsNothing), ERROR_SUCCESS);
        EXPECT_EQ(again, name);
        EXPECT_FALSE(holdsNothing) << ToUtf8(name);
    }
}

// Export of a tree whose sub-keys the hive tells empty is the export of a registry that
// tells nothing and has each one opened.
TEST_F(LargeKey, ExportsAsARegistryThatTellsNothingOfItsSubKeys) {
    HKEY made = 0;
    ASSERT_EQ(reg_->RegCreateKeyExW(key_, u"Sub1\\Below\\Deeper", &made), ERROR_SUCCESS);
    reg_->RegCloseKey(made);
    std::string error, told, opened;
    ASSERT_TRUE(ExportRegFile(*reg_, kLarge, &told, &error)) << error;
    test::SetRecorder plain(*reg_);
    ASSERT_TRUE(ExportRegFile(plain, kLarge, &opened, &error)) << error;
    EXPECT_GT(told.size(), size_t{100 * 1024});
    EXPECT_TRUE(told == opened);
}

// The hive lists sub-keys by their folded names in UTF-8, export orders them by UTF-16 (as
// the handheld's registry does): the two part over characters beyond the first 64k, and
// such a key is exported in the file's order all the same.
TEST(ExportOrder, SubKeysTheHiveListsInAnotherOrderAreExportedSorted) {
    test::TempDir dir;
    std::string error;
    auto reg = SqliteRegistry::Open(dir.path() / "registry.db", &error);
    ASSERT_NE(reg, nullptr) << error;
    const std::u16string names[] = {u"B", u"\uFF21", u"\U0001F600", u"a"};
    for (const std::u16string& name : names) {
        test::SetDword(*reg, u"Bench\\Order\\" + name, u"Here", 1);
    }
    std::string bytes;
    ASSERT_TRUE(ExportRegFile(*reg, u"Bench\\Order", &bytes, &error)) << error;
    const std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    std::vector<size_t> at;
    for (const std::u16string_view name : {u"a", u"B", u"\U0001F600", u"\uFF21"}) {
        at.push_back(text.find(u"\\Order\\" + std::u16string(name) + u"]"));
        ASSERT_NE(at.back(), std::u16string::npos) << ToUtf8(name);
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

// An ostream that cannot go back, as a pipe.
class ForwardOnly : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The order found wrong only after most of the file has gone to the stream: the stream is
// written again from where the key's sub-keys began, and the file is the one made in
// memory; a stream that cannot go back fails the export instead of leaving the file out of
// order.
TEST(ExportOrder, SubKeysFoundOutOfOrderLateAreWrittenAgainInTheStream) {
    test::TempDir dir;
    std::string error;
    auto reg = SqliteRegistry::Open(dir.path() / "registry.db", &error);
    ASSERT_NE(reg, nullptr) << error;
    ASSERT_EQ(reg->BeginTransaction(), ERROR_SUCCESS);
    // Well past the 64 KB the file is handed on in, then the two the hive lists the other
    // way round.
    for (int i = 0; i < 1000; ++i) test::SetDword(*reg, u"Bench\\Late\\" + Name("k", i), u"V", 1);
    for (const std::u16string& name : {std::u16string(u"\uFF21"), std::u16string(u"\U0001F600")}) {
        test::SetDword(*reg, u"Bench\\Late\\" + name, u"V", 1);
    }
    ASSERT_EQ(reg->CommitTransaction(), ERROR_SUCCESS);

    std::string inMemory;
    ASSERT_TRUE(ExportRegFile(*reg, u"Bench\\Late", &inMemory, &error)) << error;
    const std::u16string text(reinterpret_cast<const char16_t*>(inMemory.data()),
                              inMemory.size() / 2);
    EXPECT_LT(text.find(u"\\Late\\\U0001F600]"), text.find(u"\\Late\\\uFF21]"));
    EXPECT_GT(inMemory.size(), size_t{100 * 1024});

    std::ostringstream stream("before", std::ios::ate);
    ASSERT_TRUE(ExportRegFile(*reg, u"Bench\\Late", stream, &error)) << error;
    EXPECT_EQ(stream.str(), "before" + inMemory);

    ForwardOnly pipe;
    std::ostream forwardOnly(&pipe);
    EXPECT_FALSE(ExportRegFile(*reg, u"Bench\\Late", forwardOnly, &error));
    EXPECT_NE(error.find("out of order"), std::string::npos) << error;
}

// The sort spills to temporary files past its budget and merges them; the order is the one
// an in-memory stable sort by folded name gives, equal names in the order they came.
TEST(FoldedNameSort, SortsPastItsBudgetAsInMemory) {
    std::vector<RegistryValue> input;
    for (int i = 0; i < 3000; ++i) {
        const int n = (i * 613) % 1000;  // each name three times, in three spellings
        std::u16string name = Name(i % 3 == 0 ? "name" : i % 3 == 1 ? "NAME" : "Name", n);
        if (n % 97 == 0) name += u"\u00e9\u00c9";  // folded beyond ASCII
        input.push_back({name, static_cast<DWORD>(i), std::vector<uint8_t>(i % 13, 1)});
    }
    std::vector<RegistryValue> expected = input;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return LessFolded(a.name, b.name); });
    for (const size_t budget : {size_t{1} << 30, size_t{4096}, size_t{1}}) {
        SCOPED_TRACE(budget);
        FoldedNameSort sort(budget);
        std::string error;
        for (const RegistryValue& v : input) ASSERT_TRUE(sort.Add(v, &error)) << error;
        std::vector<RegistryValue> out;
        ASSERT_TRUE(sort.Drain(
            [&](const RegistryValue& v) {
                out.push_back(v);
                return true;
            },
            &error))
            << error;
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i].name, expected[i].name) << i;
            ASSERT_EQ(out[i].type, expected[i].type) << i;
            ASSERT_EQ(out[i].data, expected[i].data) << i;
        }
    }
}

}  // namespace
}  // namespace ktp
