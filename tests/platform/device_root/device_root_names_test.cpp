// What a device root names on Windows: one key and one pipe per root, whatever spelling of
// its path a program is given.
#include "platform/device_root/device_root_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/text.h"

namespace ktp {
namespace {

TEST(DeviceRootNames, OneRootOneKeyAndOnePipe) {
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "ktp-names";
    const std::filesystem::path root = base / "Handheld1";
    // Spellings of the same root.
    for (const std::filesystem::path& same :
         {root, base / "Handheld1" / "", base / "x" / ".." / "Handheld1"}) {
        SCOPED_TRACE(same.string());
        EXPECT_EQ(RootIdentity(same), RootIdentity(root));
        EXPECT_EQ(MachineKeyPath(same), MachineKeyPath(root));
        EXPECT_EQ(DevicePipeName(same, u"SSI1:"), DevicePipeName(root, u"SSI1:"));
    }
    // Another root, another device: other names.
    const std::filesystem::path other = base / "Handheld2";
    EXPECT_NE(MachineKeyPath(other), MachineKeyPath(root));
    EXPECT_NE(DevicePipeName(other, u"SSI1:"), DevicePipeName(root, u"SSI1:"));
    EXPECT_NE(DevicePipeName(root, u"SSI2:"), DevicePipeName(root, u"SSI1:"));

    const std::u16string pipe = DevicePipeName(root, u"SSI1:");
    EXPECT_EQ(pipe.rfind(u"\\\\.\\pipe\\ktp-", 0), 0u) << ToUtf8(pipe);
    EXPECT_EQ(pipe.substr(pipe.size() - 5), u"-SSI1");
    EXPECT_EQ(pipe.find(u'\\', 9), std::u16string::npos) << "one name below \\\\.\\pipe\\";

    // The key: below Software\KTP\Roots, one key name (no '\') for the root, then Machine.
    const std::u16string key = MachineKeyPath(root);
    const std::u16string prefix = u"Software\\KTP\\Roots\\";
    ASSERT_EQ(key.rfind(prefix, 0), 0u) << ToUtf8(key);
    const std::u16string rootName = key.substr(prefix.size(), key.size() - prefix.size() - 8);
    EXPECT_EQ(key.substr(key.size() - 8), u"\\Machine");
    EXPECT_EQ(rootName.find(u'\\'), std::u16string::npos) << ToUtf8(rootName);
}

// Spellings that differ in case only name one directory, and one registry key, on Windows:
// they share the pipes too, accented letters as well as plain ones.
TEST(DeviceRootNames, CaseOnlySpellingsShareThePipes) {
    struct Case {
        std::u16string a, b;
        bool same;
    };
    const Case cases[] = {
        {u"C:\\kw\\handheld", u"C:\\KW\\HANDHELD", true},
        {u"C:\\kw\\Caf\u00e9", u"C:\\kw\\CAF\u00c9", true},
        {u"C:\\kw\\\u00e0\u00fe\u00f6", u"C:\\kw\\\u00c0\u00de\u00d6", true},
        {u"C:\\kw\\Caf\u00e9", u"C:\\kw\\Cafe", false},
        {u"C:\\kw\\\u00f7", u"C:\\kw\\\u00d7", false},  // division and multiplication signs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.a) + " / " + ToUtf8(c.b));
        const std::filesystem::path a(c.a), b(c.b);
        EXPECT_EQ(DevicePipeName(a, u"SSI1:") == DevicePipeName(b, u"SSI1:"), c.same);
        EXPECT_EQ(DevicePipeName(a, u"card.ctl") == DevicePipeName(b, u"card.ctl"), c.same);
        EXPECT_EQ(FoldCase(MachineKeyPath(a)) == FoldCase(MachineKeyPath(b)), c.same)
            << "the key, which the registry compares without case";
    }
}

// Key names hold at most 255 characters: a deep root's name is cut, and a hash of the whole
// path keeps two such roots apart.
TEST(DeviceRootNames, LongRootPathsStayOneKeyNameApart) {
    std::filesystem::path deep = std::filesystem::temp_directory_path();
    for (int i = 0; i < 30; ++i) deep /= "a-rather-long-directory-name";
    const std::u16string prefix = u"Software\\KTP\\Roots\\";
    const std::u16string first = RootKeyPath(deep / "one");
    const std::u16string second = RootKeyPath(deep / "two");
    EXPECT_NE(first, second);
    for (const std::u16string& key : {first, second}) {
        const std::u16string name = key.substr(prefix.size());
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.find(u'\\'), std::u16string::npos);
    }
}

}  // namespace
}  // namespace ktp
