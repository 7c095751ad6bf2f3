#pragma once
// Input for a dialog that comes while one of its handlers runs. A handler blocks the
// dialog's thread: its sleeps leave the user's input waiting in Qt's queue (see
// PumpingClock), to be handled once it has returned, as input queues behind a busy dialog
// thread on the handheld. A message box shown by the handler would run that queue itself
// and, being modal, drop what was meant for the dialog. So the input is taken in before a
// box opens, kept, and handed to the dialog in order after the handler.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QEvent;
class QEventLoop;
class QWidget;

namespace ktp {

class HeldInput final : public QObject, public QAbstractNativeEventFilter {
  public:
    // `takesInput`: the window's dialog still takes input (it has not ended).
    HeldInput(QWidget& window, std::function<bool()> takesInput);
    ~HeldInput() override;
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    // Runs a handler of the window's dialog: input for the window that Qt delivers while
    // it runs is kept, not handled, and handed over in order once it has returned, for as
    // long as the dialog takes input.
    void RunHandler(const std::function<void()>& handler);
    // While a handler runs: takes in the input that has reached the display so far, before
    // a box would swallow it.
    void TakeWaitingInput();

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    struct Kept {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    bool ForWindow(QObject* receiver) const;
    void HandOver();
    void Deliver(const Kept& kept);

    QWidget& window_;
    std::function<bool()> takesInput_;
    int running_ = 0;  // handlers under way (one may run another's held input)
    std::deque<Kept> kept_;
    QEventLoop* takingIn_ = nullptr;  // set while TakeWaitingInput waits for its marker
    uint32_t markerAtom_ = 0;         // the X atom of the marker property, once known
};

}  // namespace ktp
