// The dialog as a form in this terminal (ncurses), with the running test on a status line.
#include "terminal_form.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "front_end/dialog_front_end.h"
#include "panel_status_line.h"
#include "ui/term/ncurses_terminal.h"
#include "ui/term/redrawing_clock.h"
#include "ui/term/term_window_system.h"

namespace ktp::term {

namespace {

// The dialog as a form on the terminal, the live test panel on the status line outside it.
class TerminalFrontEnd final : public DialogFrontEnd {
  public:
    explicit TerminalFrontEnd(std::unique_ptr<NcursesTerminal> terminal)
        : terminal_(std::move(terminal)) {}
    void Open(const std::filesystem::path&, Clock& hostClock) override {
        windows_.emplace(*terminal_, hostClock);
        // The handlers' sleeps and polls run on the dialog's thread: keep the busy line going.
        clock_.emplace(hostClock, *windows_);
    }
    WindowSystem& windows() override { return *windows_; }
    Clock& clock() override { return *clock_; }
    void ShowPanel(TestApp& app) override {
        windows_->ShowActivity([&app](bool waiting) {
            return PanelStatusLine(app.PanelLines(), app.Recorder().Running().has_value(), waiting);
        });
    }
    // The summary and any refusal go to the terminal as it was, after the form.
    void Closed() override { terminal_.reset(); }
    void Refuse(std::string_view program, const std::string& message, std::ostream& err) override {
        terminal_.reset();
        DialogFrontEnd::Refuse(program, message, err);
    }

  private:
    std::unique_ptr<NcursesTerminal> terminal_;
    std::optional<TermWindowSystem> windows_;
    std::optional<RedrawingClock> clock_;
};

}  // namespace

int RunInTerminal(const std::filesystem::path& root) {
    std::string error;
    // The terminal first: without one, the device root is left alone.
    auto terminal = NcursesTerminal::Open(&error);
    if (!terminal) {
        std::cerr << "ktp-term: " << error << " (--script runs without one)\n";
        return 1;
    }
    TerminalFrontEnd frontEnd(std::move(terminal));
    return RunTestDialog("ktp-term", frontEnd, root, std::cout, std::cerr);
}

}  // namespace ktp::term
