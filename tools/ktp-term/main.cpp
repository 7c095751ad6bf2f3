// ktp-term: the regulatory test dialog in a terminal, for technicians on a headless rig
// (over SSH, say), or played from a lab script. The same application runs as in the
// window; only the window system differs. Works on the device root of $KTP_ROOT or the
// default.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/input_file.h"
#include "cli/guarded_main.h"
#include "cli/options_help.h"
#include "cli/shared_options.h"
#include "dialog_lists.h"
#include "front_end/dialog_front_end.h"
#include "platform/device_root/device_root.h"
#include "script.h"
#include "script_windows.h"
#include "terminal_form.h"
#include "ui/term/redrawing_clock.h"

namespace {

// The exit statuses described here are the ones RunScript and RunInTerminal return, so a change to
// one must be made in the other.
void PrintHelp(std::ostream& out) {
    out << "usage: ktp-term [--root DIR] [--script FILE]\n"
           "       ktp-term --help | --version\n"
           "\n"
           "Runs the regulatory test dialog in this terminal: the lists, the regulatory domain\n"
           "and the two buttons as a form; message boxes as prompts (Enter acknowledges them);\n"
           "a busy line with what the dialog waits for and when it gives up (keys typed\n"
           "meanwhile are dropped); while a test runs, the live test panel on the status line.\n"
           "When the dialog closes, a summary of the run's tests goes to standard output.\n"
           "\n"
           "Keys:\n"
           "  Tab, Shift-Tab       next or previous control; the arrow keys move by position\n"
           "  Left, Right          previous or next entry of a list\n"
           "  typing               the entry that begins so (\"36\", \"6 M\", \"n\")\n"
           "  Enter, Space, F4     open a list (then Up, Down, Page Up/Down, Home, End or\n"
           "                       typing, and Enter to choose, Escape to close it)\n"
           "  Enter, Space         click the button with the focus\n"
           "  Escape               close the dialog without the Exit steps (cancel); while a\n"
           "                       test runs the radio stays in it\n";
    // Column 18 is where the description starts in the own option's text: two blanks, "--script
    // FILE" and three blanks.
    ktp::cli::PrintOptionsHelp(
        out,
        {.column = 18,
         .own = "  --script FILE   plays FILE (- for standard input; at most 1 MiB) instead of\n"
                "                  reading keys (below)\n"});
    out << "\n"
           "Script actions, one a line:\n"
           "  select LIST ENTRY    choose an entry: select Test Tx, select Channel 36,\n"
           "                       select \"Connection Rate\" \"6 Mbps\", select \"Tx Timeout\" "
           "None\n"
           "  commit               click \"Commit Changes\"\n"
           "  exit                 click \"Exit\" (the last action)\n"
           "  cancel               close the dialog without the Exit steps (the last action)\n"
           "  pause SECONDS        wait, such as pause 30 or pause 0.5\n"
           "  auto-power-cycle     from here on, when the dialog asks for a power cycle to\n"
           "                       enter test mode, power-cycle the simulated card (as\n"
           "                       `ktp-card power-cycle` does) before answering\n"
           "\n"
           "Lists: Test, Channel, \"Connection Rate\", \"Tx Timeout\"; entries as the lists show\n"
           "them (names compare without regard to case). Put names with blanks in double\n"
           "quotes. # starts a comment; blank lines are skipped. The whole script is checked\n"
           "before anything runs. Message boxes are answered at once and printed as\n"
           "[error] TEXT or [info] TEXT; a wait of a second or more as [wait] WHAT: N.N s,\n"
           "WHAT being what the dialog waited for. A script that ends with the dialog still\n"
           "open closes it with a cancel request.\n"
           "\n"
           "Exit status: 0 when the dialog ran (with --script: the whole script ran and no\n"
           "error box was shown); 1 for a bad command line, a bad script or a device root\n"
           "that cannot be opened; 2 when a script could not run to its end (the dialog did\n"
           "not open, or the card could not be power-cycled); 3 when a script ran to its end\n"
           "but the dialog showed an error box ([error] lines: a refused commit, \"Failed to\n"
           "start Tx!!!!\", \"Failed to stop Tx!!!!\", ...); 4 when a test that ended could not\n"
           "be appended to the test record (a full disk: it is kept beside the record and\n"
           "filed at the next start where it could be kept, as said).\n";
}

// A lab script is a page of actions; this bounds what a wrong file (or /dev/zero) can cost.
constexpr uint64_t kMaxScriptBytes = 1 * ktp::kMiB;

// The prefix for cli::Fail. RunScript writes "ktp-term: " itself when it reports several lines.
constexpr std::string_view kName = "ktp-term";

// The dialog played from a lab script: message boxes answered and printed, the waits'
// progress on one line.
class ScriptFrontEnd final : public ktp::DialogFrontEnd {
  public:
    // Only a reference is kept, so the actions must outlive the front end. In RunScript both are
    // locals of the same scope.
    explicit ScriptFrontEnd(const std::vector<ktp::ScriptAction>& actions) : actions_(actions) {}
    // The windows come first because the clock wraps them, and Load comes last because it takes
    // the clock.
    void Open(const std::filesystem::path& root, ktp::Clock& hostClock) override {
        windows_.emplace(std::cout, hostClock, root, ktp::term::OutputIsTerminal());
        // The dialog's waits report their progress while they last.
        clock_.emplace(hostClock, *windows_);
        windows_->Load(actions_, *clock_);
    }
    ktp::ScriptWindows& windows() override { return *windows_; }
    ktp::Clock& clock() override { return *clock_; }
    // With a script, the panel drives the printed wait progress instead of a status line.
    void ShowPanel(ktp::TestApp& app) override { windows_->FollowWaits(app.Panel()); }
    // RunScript reads false here as a device root that could not be opened.
    bool opened() const { return windows_.has_value(); }

  private:
    const std::vector<ktp::ScriptAction>& actions_;
    std::optional<ktp::ScriptWindows> windows_;
    std::optional<ktp::RedrawingClock> clock_;
};

// Reads and checks the whole script before the dialog starts, then maps the outcome to an exit
// status. The checks run in priority order: not opened, records not filed, stopped early, error
// box shown.
int RunScript(const std::string& scriptName, const std::filesystem::path& root) {
    std::string text;
    std::string error;
    // A name of "-" reads std::cin, and the text is capped at kMaxScriptBytes.
    if (!ktp::ReadInputFile(scriptName, "the script", std::cin, kMaxScriptBytes, &text, &error)) {
        return ktp::cli::Fail(std::cerr, kName, error);
    }
    std::vector<ktp::ScriptAction> actions;
    std::vector<std::string> errors;
    // Every bad line is reported, and nothing runs.
    if (!ktp::ParseScript(text, ktp::TestDialogLists(), &actions, &errors)) {
        for (const std::string& line : errors) std::cerr << "ktp-term: " << line << "\n";
        std::cerr << "ktp-term: the script was not run\n";
        return 1;
    }

    ScriptFrontEnd frontEnd(actions);
    // The status from RunTestDialog is passed on only when it is kTestsNotFiled. The script's own
    // outcome decides every other case.
    const int status = ktp::RunTestDialog("ktp-term", frontEnd, root, std::cout, std::cerr);
    if (!frontEnd.opened()) return 1;  // the root could not be opened, as said
    const ktp::ScriptWindows& windows = frontEnd.windows();
    if (!windows.DialogOpened()) {
        std::cerr << "ktp-term: the dialog did not open; the script did not run\n";
        return 2;
    }
    // Checked before the script's failures, so an unfiled test gives 4 even when the script also
    // stopped early or showed an error box.
    if (status == ktp::kTestsNotFiled) return status;  // the lab's record lacks a test: said
    // An error, or actions left over, means the script stopped early. That gives 2, ahead of 3.
    if (!windows.Error().empty() || windows.ActionsNotRun() > 0) {
        std::cerr << "ktp-term: the script did not run to its end (" << windows.ActionsNotRun()
                  << " actions not run) " << windows.Error() << "\n";
        return 2;
    }
    // Reached only when every action ran.
    if (windows.ErrorBoxShown()) {
        std::cerr << "ktp-term: the script ran to its end; the dialog showed an error\n";
        return 3;
    }
    return 0;
}

int Main(int argc, char** argv) {
    enum { kScript = ktp::cli::kFirstOwnOption };
    std::string rootOption;
    std::string script;
    bool scripted = false;
    // Returning a status ends the command line with it, and nullopt lets parsing go on. An empty
    // value such as "--script=" is refused like a missing one, and so is a second --script.
    const auto scriptOption = [&](int c,
                                  const ktp::cli::OptionReader& reader) -> std::optional<int> {
        // Also for --script without its value.
        if (c == ktp::cli::OptionReader::kMissingValue || reader.value().empty()) {
            return ktp::cli::Fail(std::cerr, kName, "--script needs a file (- for standard input)");
        }
        if (scripted) return ktp::cli::Fail(std::cerr, kName, "--script given twice");
        scripted = true;
        script = reader.value();
        return std::nullopt;
    };
    std::vector<std::string> rest;
    // A status from ReadCommandLine ends Main with that status.
    if (const auto status = ktp::cli::ReadCommandLine(
            {kName, PrintHelp}, {argv + 1, argv + argc}, &rootOption, &rest, std::cout, std::cerr,
            {{"script", required_argument, nullptr, kScript}}, scriptOption)) {
        return *status;
    }
    // The tool takes no positional arguments.
    if (!rest.empty()) {
        return ktp::cli::Fail(std::cerr, kName,
                              "unexpected argument '" + rest[0] + "' (see ktp-term --help)");
    }
    // The root is resolved once, so both modes work on the same device root.
    const std::filesystem::path root = ktp::ResolveDeviceRoot(rootOption);
    return scripted ? RunScript(script, root) : ktp::term::RunInTerminal(root);
}

}  // namespace

int main(int argc, char** argv) {
    // Main runs inside cli::GuardedMain under the program's name.
    return ktp::cli::GuardedMain("ktp-term", [&] { return Main(argc, argv); });
}
