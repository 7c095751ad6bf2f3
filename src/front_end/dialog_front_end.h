#pragma once
// The one sequence every front-end of the test dialog runs (the Qt window, the Win32 dialog
// box, the terminal form, a lab script): open the device root for this program alone, build
// the application on the front-end's window system, give it the simulated card when one
// plays the card, run the dialog, then print the run's summary and any trouble with the
// test record.
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace ktp {

class Clock;
class TestApp;
class WindowSystem;

class DialogFrontEnd {
  public:
    virtual ~DialogFrontEnd() = default;

    // The root is open: make the window system, and the clock the dialog's waits run on
    // (the host's, or one wrapped around it that keeps the windows painted meanwhile).
    virtual void Open(const std::filesystem::path& root, Clock& hostClock) = 0;
    virtual WindowSystem& windows() = 0;
    virtual Clock& clock() = 0;
    // The application exists: show its live test panel, where the front-end has one.
    virtual void ShowPanel(TestApp& app) { (void)app; }
    // The dialog has closed; the summary comes next (a terminal form gives the terminal
    // back here, so the summary lands on it as it was).
    virtual void Closed() {}
    // The root could not be opened: say so where the user looks.
    virtual void Refuse(std::string_view program, const std::string& message, std::ostream& err);
};

// The exit status of a run that could not append every test that ended to the test record.
inline constexpr int kTestsNotFiled = 4;

// The dialog on the device root `root`; its exit status, 1 when the root could not be opened
// (said through Refuse), kTestsNotFiled when a test that ended is not in the record (said on
// `err`).
int RunTestDialog(std::string_view program, DialogFrontEnd& frontEnd,
                  const std::filesystem::path& root, std::ostream& out, std::ostream& err);

}  // namespace ktp
