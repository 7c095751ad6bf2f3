/*
 * Drives RunVerbProgram through a program of two verbs whose runs only record what they were
 * handed and return 7, so status 7 shows a verb ran and ran_ shows with what. The tests cover
 * finding the verb and its help, the shared --root given before the verb, the three root needs (a
 * bare path, an existing directory, an opened root holding a lock), and options a verb owns. Run
 * clears out_, err_ and ran_ first, so each case sees only its own output and its own run.
 */
#include "cli/verb_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ktp::cli {
namespace {

// A program of two verbs that records what its verbs were given.
class VerbProgramTest : public ::testing::Test {
  protected:
    // opened keeps only whether call.opened was non-null, since the opened root does not outlive
    // the call.
    struct Ran {
        std::string verb;
        std::vector<std::string> args;
        std::filesystem::path root;
        bool opened = false;
    };

    // Both verbs share the root need. Only show gets a use, usage, summary and more help, so set's
    // help is the bare "set \n\n".
    std::vector<Verb> Verbs(RootNeed need, RootUse use = RootUse::kExclusive) {
        // The verb name is captured by value into each run. The 7 it returns differs from the
        // program's own 0 and 1, so a status alone tells whether a verb ran.
        const auto record = [this](std::string verb) {
            return [this, verb](VerbCall& call) {
                ran_ = Ran{verb, call.args, call.root, call.opened != nullptr};
                // onRun_ lets a test look at the call while the verb runs, for example while the
                // root's lock is held.
                if (onRun_) onRun_(call);
                return 7;
            };
        };
        return {{.name = "show",
                 .usage = "KEY",
                 .summary = "prints the key",
                 .run = record("show"),
                 .need = need,
                 .use = use,
                 .moreHelp = "KEY is a path.\n"},
                {.name = "set", .usage = "", .summary = "", .run = record("set"), .need = need}};
    }

    int Run(const std::vector<Verb>& verbs, std::vector<std::string> args, bool anyCase = false) {
        out_.str("");
        err_.str("");
        ran_.reset();
        // The program prints "the whole help" for its own help. It accepts "/?" as another help
        // word, before or just after a verb, and matches verb names in any case only when anyCase
        // is set.
        const VerbProgram program{
            .program = {"prog", [](std::ostream& out) { out << "the whole help\n"; }},
            .verbsInAnyCase = anyCase,
            .otherHelp = "/?"};
        return RunVerbProgram(program, verbs, std::move(args), out_, err_);
    }

    // The fixture never creates this directory, so tests can check whether RunVerbProgram made it.
    std::string Root() const { return (temp_.path() / "root").string(); }

    test::TempDir temp_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::optional<Ran> ran_;
    std::function<void(VerbCall&)> onRun_;
};

TEST_F(VerbProgramTest, FindsTheVerbOrSaysWhatIsWrongInOneLine) {
    const struct {
        std::vector<std::string> args;
        bool anyCase;
        int status;
        std::string out;
        std::string err;
        std::string verb;  // the verb that ran, if any
    } cases[] = {
        {{}, false, 1, "", "prog: no verb given (prog --help lists them)\n", ""},
        {{"frob"}, false, 1, "", "prog: unknown verb 'frob' (prog --help lists them)\n", ""},
        {{"SHOW", "a"}, false, 1, "", "prog: unknown verb 'SHOW' (prog --help lists them)\n", ""},
        {{"SHOW", "a"}, true, 7, "", "", "show"},
        {{"--help"}, false, 0, "the whole help\n", "", ""},
        {{"/?"}, false, 0, "the whole help\n", "", ""},
        {{"--", "--help"}, false, 0, "the whole help\n", "", ""},
        {{"show", "--help"},
         false,
         0,
         "usage: prog [--root DIR] show KEY\nprints the key\n\nKEY is a path.\n",
         "",
         ""},
        {{"show", "/?"},
         false,
         0,
         "usage: prog [--root DIR] show KEY\nprints the key\n\nKEY is a path.\n",
         "",
         ""},
        {{"set", "-h"}, false, 0, "usage: prog [--root DIR] set \n\n", "", ""},
        // Only the first argument after the verb asks for its help; the rest are the verb's.
        {{"show", "a", "--help"}, false, 7, "", "", "show"},
        {{"--bogus", "show"},
         false,
         1,
         "",
         "prog: unknown option '--bogus' (see prog --help)\n",
         ""},
    };
    // With RootNeed::kPath no case needs a root to exist or be given.
    const auto verbs = Verbs(RootNeed::kPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Run(verbs, c.args, c.anyCase), c.status);
        EXPECT_EQ(out_.str(), c.out);
        EXPECT_EQ(err_.str(), c.err);
        // An unset ran_ compares as "", the value of cases in which no verb ran.
        EXPECT_EQ(ran_ ? ran_->verb : "", c.verb);
    }
}

TEST_F(VerbProgramTest, TheVerbGetsItsArgumentsAndTheRootNamedBeforeIt) {
    // Everything after the verb reaches it unread, including "/v" and "-f", which look like
    // options.
    EXPECT_EQ(Run(Verbs(RootNeed::kPath), {"--root", Root(), "show", "/v", "-f", "x"}), 7);
    ASSERT_TRUE(ran_);
    EXPECT_EQ(ran_->args, (std::vector<std::string>{"/v", "-f", "x"}));
    EXPECT_EQ(ran_->root, Root());
    EXPECT_FALSE(ran_->opened);
    // kPath hands over the path without creating or opening the root.
    EXPECT_FALSE(std::filesystem::exists(Root())) << "a path-only verb made its root";
}

TEST_F(VerbProgramTest, AVerbThatReadsNeedsARootThatExistsAndMakesNone) {
    // kExisting refuses a missing root before the verb runs: status 1, an error line that names
    // the root, and no directory made.
    EXPECT_EQ(Run(Verbs(RootNeed::kExisting), {"--root", Root(), "show"}), 1);
    EXPECT_FALSE(ran_);
    EXPECT_EQ(err_.str().rfind("prog: device root " + Root() + " does not exist", 0), 0u)
        << err_.str();
    EXPECT_FALSE(std::filesystem::exists(Root()));

    // Once the directory exists, the same command line runs the verb.
    std::filesystem::create_directory(Root());
    EXPECT_EQ(Run(Verbs(RootNeed::kExisting), {"--root", Root(), "show"}), 7);
    EXPECT_TRUE(ran_);
}

TEST_F(VerbProgramTest, AnOpenedRootHoldsTheLockForAVerbThatChangesIt) {
    std::string secondError;
    // Inside the verb, the opened root carries a registry and a lock, and a second exclusive open
    // of the same root must fail; its error lands in secondError for the check after Run.
    onRun_ = [&](VerbCall& call) {
        ASSERT_TRUE(call.opened);
        EXPECT_TRUE(call.opened->registry);
        EXPECT_TRUE(call.opened->lock);
        EXPECT_EQ(OpenedDeviceRoot::Open(call.root, RootUse::kExclusive, &secondError), nullptr);
    };
    EXPECT_EQ(Run(Verbs(RootNeed::kOpened), {"--root", Root(), "show"}), 7) << err_.str();
    ASSERT_TRUE(ran_);
    EXPECT_TRUE(ran_->opened);
    EXPECT_FALSE(secondError.empty()) << "a second program got the root while the verb ran";

    // Given back when the verb is done.
    std::string error;
    // After Run returns, the lock has been released, so an exclusive open succeeds.
    EXPECT_NE(OpenedDeviceRoot::Open(Root(), RootUse::kExclusive, &error), nullptr) << error;
}

TEST_F(VerbProgramTest, ARootThatCannotBeOpenedRunsNothing) {
    // A reading verb makes no root, so there is none to open.
    EXPECT_EQ(Run(Verbs(RootNeed::kOpened, RootUse::kRead), {"--root", Root(), "show"}), 1);
    EXPECT_FALSE(ran_);
    EXPECT_EQ(err_.str().rfind("prog: ", 0), 0u) << err_.str();
    EXPECT_FALSE(std::filesystem::exists(Root()));
}

TEST_F(VerbProgramTest, AVerbWithOptionsReadsThemAndTheSharedOnesAfterIt) {
    enum { kLevel = kFirstOwnOption };
    std::string level;
    std::vector<Verb> verbs = Verbs(RootNeed::kPath);
    // show now reads --level itself. The handler stores the value and returns nullopt, and the run
    // carries on to the verb.
    verbs[0].options = VerbOptions{{{"level", required_argument, nullptr, kLevel}},
                                   [&](int c, const OptionReader& reader) -> std::optional<int> {
                                       if (c == kLevel) level = reader.value();
                                       return std::nullopt;
                                   }};
    // A verb with options reads them after its name, and the shared --root there too; all
    // arguments are consumed, so args stays empty.
    EXPECT_EQ(Run(verbs, {"show", "--level=3", "--root", Root()}), 7) << err_.str();
    ASSERT_TRUE(ran_);
    EXPECT_EQ(level, "3");
    EXPECT_EQ(ran_->root, Root());
    EXPECT_TRUE(ran_->args.empty());

    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"show", "stray"}, 1, "", "prog: unexpected argument 'stray' for show\n"},
        // Another verb's option is not this one's.
        {{"set", "--level=3"}, 1, "", "prog: unknown option '--level' (see prog --help)\n"},
        // With options of its own, --help is the program's.
        {{"show", "--help"}, 0, "the whole help\n", ""},
    };
    // An empty VerbOptions makes set read options with none of its own, so show's --level is
    // unknown to it. For a verb with options, a stray word is refused and --help after it prints
    // the program's help.
    verbs[1].options = VerbOptions{};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Run(verbs, c.args), c.status);
        EXPECT_EQ(out_.str(), c.out);
        EXPECT_EQ(err_.str(), c.err);
        // None of these command lines reaches a verb.
        EXPECT_FALSE(ran_);
    }
}

}  // namespace
}  // namespace ktp::cli
