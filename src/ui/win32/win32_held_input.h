#pragma once
// Input for a dialog box that comes while one of its handlers runs. A handler blocks the
// dialog's thread, so the user's clicks and keys wait in the thread's queue, to be handled
// once it has returned. A message box shown by the handler would take them out of the queue
// itself and, with the dialog disabled under it, drop them. So the waiting input is taken in
// before a box opens, kept, and put back into the queue, in order, after the handler.
#include <cstdint>
#include <vector>

namespace ktp {

class Win32HeldInput {
  public:
    // A handler of the dialog starts and ends (handlers may nest: a box's loop can run one).
    void HandlerStarts() { ++running_; }
    // After the outermost handler: the kept input goes back into the queue of the dialog's
    // thread, unless the dialog no longer takes input (it has ended).
    void HandlerEnds(bool dialogTakesInput);
    // While a handler runs: takes in the keyboard and mouse input for the dialog box (an
    // HWND) and its controls that waits in the queue.
    void TakeWaitingInput(void* dialog);

  private:
    struct Kept {  // the message, as the queue gave it
        void* window;
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    int running_ = 0;
    std::vector<Kept> kept_;
};

}  // namespace ktp
