#include "ui/qt/held_input.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ktp {
namespace {

// How long to wait for the display to answer the marker; it answers in a round trip.
constexpr int kTakeInLimitMs = 2000;
constexpr char kMarkerName[] = "_KTP_INPUT_MARK";

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Close:  // the close box: the window manager's request, the user's act
            return true;
        default:
            return false;
    }
}

xcb_connection_t* QtXcbConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qGuiApp == nullptr) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

HeldInput::HeldInput(QWidget& window, std::function<bool()> takesInput)
    : window_(window), takesInput_(std::move(takesInput)) {}

HeldInput::~HeldInput() {
    if (running_ > 0) QCoreApplication::instance()->removeEventFilter(this);
}

void HeldInput::RunHandler(const std::function<void()>& handler) {
    if (running_++ == 0) QCoreApplication::instance()->installEventFilter(this);
    handler();
    if (--running_ > 0) return;
    QCoreApplication::instance()->removeEventFilter(this);
    HandOver();
}

void HeldInput::HandOver() {
    // One at a time from the front: an input that runs another handler hands the rest over
    // itself when that handler returns, the rest first, then what came meanwhile.
    while (!kept_.empty()) {
        if (!takesInput_()) {
            kept_.clear();  // the dialog has ended: its input goes with it
            return;
        }
        Kept next = std::move(kept_.front());
        kept_.pop_front();
        if (next.receiver.isNull()) continue;
        // A press whose release never came (the box opened in between) would leave a
        // button held down: the click is dropped whole.
        if (next.event->type() == QEvent::MouseButtonPress &&
            std::none_of(kept_.begin(), kept_.end(), [](const Kept& later) {
                return later.event->type() == QEvent::MouseButtonRelease;
            })) {
            continue;
        }
        Deliver(next);
    }
}

void HeldInput::Deliver(const Kept& kept) {
    const auto* mouse = dynamic_cast<const QMouseEvent*>(kept.event.get());
    if (mouse == nullptr || kept.receiver != window_.windowHandle()) {
        QCoreApplication::sendEvent(kept.receiver.data(), kept.event.get());
        return;
    }
    // Through the window, a release no longer reaches the button as the end of its press
    // once a message box has come between them: the click would be lost. The widget under
    // the point takes the event itself, as the window would have passed it on.
    const QPoint point = mouse->position().toPoint();
    QWidget* target = window_.childAt(point);
    if (target == nullptr) target = &window_;
    QMouseEvent atTarget(mouse->type(), target->mapFrom(&window_, point), mouse->scenePosition(),
                         mouse->globalPosition(), mouse->button(), mouse->buttons(),
                         mouse->modifiers(), mouse->pointingDevice());
    QCoreApplication::sendEvent(target, &atTarget);
}

void HeldInput::TakeWaitingInput() {
    if (running_ == 0 || takingIn_ != nullptr || !takesInput_()) return;
    xcb_connection_t* connection = QtXcbConnection();
    if (connection == nullptr) return;
    if (markerAtom_ == XCB_ATOM_NONE) markerAtom_ = InternAtom(connection, kMarkerName);
    if (markerAtom_ == XCB_ATOM_NONE) return;

    // The display answers a change of a property of ours after everything it sent before:
    // once the answer is in, so is all input made until now. Appending nothing changes
    // nothing, yet still notifies.
    QEventLoop loop;
    takingIn_ = &loop;
    QCoreApplication::instance()->installNativeEventFilter(this);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND,
                        static_cast<xcb_window_t>(window_.winId()), markerAtom_, XCB_ATOM_INTEGER,
                        32, 0, nullptr);
    xcb_flush(connection);
    QTimer::singleShot(kTakeInLimitMs, &loop, &QEventLoop::quit);
    loop.exec();  // the waiting input comes through here, into eventFilter
    QCoreApplication::instance()->removeNativeEventFilter(this);
    takingIn_ = nullptr;
}

bool HeldInput::ForWindow(QObject* receiver) const {
    if (receiver == window_.windowHandle()) return true;
    return receiver->isWidgetType() && static_cast<QWidget*>(receiver)->window() == &window_;
}

bool HeldInput::eventFilter(QObject* receiver, QEvent* event) {
    // Once the dialog has ended, its window closes (through the window system, so that
    // close looks like the user's) and its input no longer matters.
    if (running_ == 0 || !event->spontaneous() || !IsUserInput(event->type()) ||
        !ForWindow(receiver) || !takesInput_()) {
        return false;
    }
    kept_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
    if (event->type() == QEvent::Close) event->ignore();  // not closed: not yet
    return true;
}

bool HeldInput::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (takingIn_ == nullptr || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (property->window == static_cast<xcb_window_t>(window_.winId()) &&
        property->atom == markerAtom_) {
        takingIn_->quit();
    }
    return false;
}

}  // namespace ktp
