// A device root is the handheld's, and only its user's: created private whatever the umask,
// and refused, with what to fix, when another user owns or could change it or has planted
// a link for its hive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "root_tools.h"
#include "support/card_process.h"
#include "support/temp_dir.h"

namespace ktp::test {
namespace {

TEST(RootPermissions, NewRootAndDeviceSocketsArePrivateWhateverTheUmask) {
    TempDir dir;
    const std::filesystem::path root = dir.path() / "shared" / "handheld";
    const ProgramResult run = MakeRoot(root, "000");
    ASSERT_EQ(run.exitCode, 0) << run.Both();
    EXPECT_EQ(ModeOf(root), 0700u);
    EXPECT_EQ(ModeOf(root / "dev"), 0700u);
    EXPECT_EQ(ModeOf(root / "registry.db") & 077u, 0u);

    const mode_t old = umask(0);
    CardProcess card(kKtpCard, root);
    umask(old);
    ASSERT_TRUE(card.WaitServing()) << card.Output();
    for (const char* socket : {"SSI1", "card.ctl"}) {
        EXPECT_EQ(ModeOf(root / "dev" / socket) & 077u, 0u) << socket;
    }
}

struct Plant {
    const char* name;
    // Changes a seeded root; false when this user cannot (the case is then skipped).
    std::function<bool(const std::filesystem::path& root, const std::filesystem::path& outside)>
        apply;
    const char* message;  // what the refusal says
};

TEST(RootPermissions, PlantedOrSharedRootIsRefusedWithWhatToFix) {
    const Plant plants[] = {
        {"hive is a dangling link into another user's reach",
         [](const auto& root, const auto& outside) {
             std::filesystem::remove(root / "registry.db");
             std::filesystem::create_symlink(outside / "victim.db", root / "registry.db");
             return true;
         },
         "is not a regular file (a symbolic link); remove it"},
        {"root writable by everyone",
         [](const auto& root, const auto&) { return chmod(root.c_str(), 0777) == 0; },
         "can be changed by other users (mode 0777); make it private: chmod go-w"},
        {"dev/ writable by the group",
         [](const auto& root, const auto&) { return chmod((root / "dev").c_str(), 0770) == 0; },
         "device directory"},
        {"hive writable by others",
         [](const auto& root, const auto&) {
             return chmod((root / "registry.db").c_str(), 0666) == 0;
         },
         "registry hive"},
        {"root owned by another user",
         [](const auto& root, const auto&) { return chown(root.c_str(), 4242, 4242) == 0; },
         "belongs to another user (uid 4242)"},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.name);
        TempDir dir;
        const std::filesystem::path root = dir.path() / "handheld";
        ASSERT_EQ(MakeRoot(root).exitCode, 0);
        if (!plant.apply(root, dir.path())) {
            std::cerr << "skipped (this user cannot do it): " << plant.name << "\n";
            continue;
        }
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {kKtpReg, "query", kConfigsKey}, {kKtpDiag, "stage", "3", "2", "1", "0", "60"}}) {
            const ProgramResult run = RunOn(root, args);
            EXPECT_EQ(run.exitCode, 1) << run.Both();
            EXPECT_TRUE(Contains(run.err, plant.message)) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "victim.db"));
    }
}

// A root reached through a symbolic link: the user's own link is followed to the root it
// leads to (the hive itself is never opened through a link); another user's, which could
// be pointed anywhere at any moment, is refused by name.
TEST(RootPermissions, RootThroughALinkIsUsedOnlyWhenTheLinkIsTheUsers) {
    TempDir dir;
    const std::filesystem::path real = dir.path() / "handheld";
    const std::filesystem::path own = dir.path() / "own-link";
    const std::filesystem::path other = dir.path() / "other-link";
    ASSERT_EQ(MakeRoot(real).exitCode, 0);
    std::filesystem::create_directory_symlink(real, own);
    const ProgramResult viaOwn = RunOn(own, {kKtpReg, "query", kConfigsKey});
    EXPECT_EQ(viaOwn.exitCode, 0) << viaOwn.Both();
    EXPECT_TRUE(Contains(viaOwn.out, "ActiveConfig")) << viaOwn.out;

    std::filesystem::create_directory_symlink(real, other);
    if (lchown(other.c_str(), 4242, 4242) != 0) {
        GTEST_SKIP() << "this user cannot give a link to another user";
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {kKtpReg, "query", kConfigsKey}, {kKtpDiag, "stage", "3", "2", "1", "0", "60"}}) {
        const ProgramResult run = RunOn(other, args);
        EXPECT_EQ(run.exitCode, 1) << run.Both();
        EXPECT_TRUE(Contains(run.err, ": device root " + other.string() +
                                          " is reached through the symbolic link " +
                                          other.string() +
                                          ", which belongs to another user (uid 4242) and could "
                                          "be pointed elsewhere; use a device root of your own "
                                          "(--root or KTP_ROOT)\n"))
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

}  // namespace
}  // namespace ktp::test
