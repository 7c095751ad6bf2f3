#pragma once
// The real terminal, through ncurses: the terminal's own key sequences (terminfo), its
// size and changes of size, and output that sends only what changed, which keeps the
// busy indicator cheap over a slow SSH link. One per process (ncurses has one screen).
#include <memory>
#include <string>

#include "ui/term/terminal.h"

namespace ktp {

class NcursesTerminal final : public Terminal {
  public:
    // Takes over standard input and output; null with the reason when they are not a
    // terminal that ncurses can drive.
    static std::unique_ptr<NcursesTerminal> Open(std::string* error);
    // Gives the terminal back as it was.
    ~NcursesTerminal() override;
    NcursesTerminal(const NcursesTerminal&) = delete;
    NcursesTerminal& operator=(const NcursesTerminal&) = delete;

    TermSize Size() override;
    void Show(const Canvas& canvas) override;
    std::optional<Key> ReadKey(int timeoutMs) override;

  private:
    NcursesTerminal() = default;
};

}  // namespace ktp
