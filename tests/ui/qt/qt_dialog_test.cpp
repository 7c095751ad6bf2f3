// The dialog on an X display: the template's layout in dialog units, combo boxes, handlers,
// message boxes, the wait cursor, cancel requests, and a handler that blocks in a wait.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "qt_test_app.h"
#include "ui/dialog.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/pumping_clock.h"
#include "ui/qt/qt_dialog_window.h"
#include "ui/qt/qt_window_system.h"
#include "x11_test_input.h"

namespace ktp {
namespace {

// These are the ids the tests look up or the handlers read. The static texts all share IDC_STATIC
// and are never looked up by id.
constexpr int IDC_COMMIT = 1020;
constexpr int IDC_TEST = 1005;
constexpr int IDC_CHANNEL = 1010;
constexpr int IDC_LABEL = 1099;

// This style is shared by the four drop-down lists. It carries CBS_SORT, yet the first test
// expects the test list in insertion order.
constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | CBS_SORT | WS_VSCROLL;
constexpr DWORD kText = WS_VISIBLE | WS_GROUP | SS_LEFT;
// Order matters here, because ControlWidgets returns widgets in this order and the layout test
// pairs widgets[k] with kItems[k]. Exit comes first, so it is the first tab stop and takes the
// focus. Coordinates and sizes are in dialog units.
constexpr DialogItemTemplate kItems[] = {
    {IDOK, DialogControlKind::kDefPushButton, WS_VISIBLE | WS_TABSTOP, 92, 85, 38, 14, u"Exit"},
    {IDC_COMMIT, DialogControlKind::kPushButton, WS_VISIBLE | WS_TABSTOP, 5, 84, 73, 14,
     u"Commit Changes"},
    {IDC_STATIC, DialogControlKind::kStaticText, kText, 5, 2, 17, 8, u"Test:"},
    {IDC_TEST, DialogControlKind::kDropDownList, kList, 75, 2, 55, 60, {}},
    {IDC_STATIC, DialogControlKind::kStaticText, kText, 5, 19, 66, 9, u"Channel:"},
    {IDC_CHANNEL, DialogControlKind::kDropDownList, kList, 75, 18, 55, 58, {}},
    {IDC_STATIC, DialogControlKind::kStaticText, kText, 5, 36, 63, 8, u"Connection Rate:"},
    {1032, DialogControlKind::kDropDownList, kList, 75, 34, 55, 55, {}},
    {1030, DialogControlKind::kDropDownList, kList, 75, 50, 55, 39, {}},
    {IDC_STATIC, DialogControlKind::kStaticText, kText, 5, 51, 68, 8, u"Tx Timeout:"},
    {IDC_LABEL, DialogControlKind::kStaticText, WS_VISIBLE | SS_LEFT, 18, 67, 112, 13,
     u"Reg. Domain         "},
};
// The dialog is 136 by 102 dialog units with the caption "KTP". The layout test expects the
// 8-point size, but with the family of the system general font rather than the name given here.
constexpr DialogTemplate kTemplate{
    146,    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,      0,
    136,    102,
    u"KTP", u"System",
    8,      kItems};

// A dialog shaped like the application's: lists filled at start, one handler of its own, and
// an OnOK that shows a box after the dialog has ended.
class LabDialog : public Dialog {
  public:
    using Dialog::Dialog;
    // Each handler appends one entry, and the tests compare the whole sequence.
    std::vector<std::string> log;
    std::function<void()> whileCommitting;  // replaces the commit handler's message box

  protected:
    // CB_SETCURSEL runs for k = 1 and then for k = 3, so 3 stays selected, and each item's data is
    // its index. The channel list gets 42 items and no selection, so its current index stays -1.
    // The label's placeholder text is replaced before the dialog shows.
    BOOL OnInitDialog() override {
        Dialog::OnInitDialog();
        Control* test = GetDlgItem(IDC_TEST);
        test->SendMessageW(CB_RESETCONTENT);
        const char16_t* tests[] = {u"Off", u"Tx", u"Rx", u"Freq"};
        for (int k = 0; k < 4; ++k) {
            test->SendMessageW(CB_INSERTSTRING, static_cast<WPARAM>(k), tests[k]);
            test->SendMessageW(CB_SETITEMDATA, static_cast<WPARAM>(k), k);
            if (k == 1 || k == 3) test->SendMessageW(CB_SETCURSEL, static_cast<WPARAM>(k));
        }
        Control* channel = GetDlgItem(IDC_CHANNEL);
        for (int k = 0; k < 42; ++k) {
            // Channel texts run from "1" to "42", one past the index.
            const std::u16string text = QString::number(k + 1).toStdU16String();
            channel->SendMessageW(CB_INSERTSTRING, static_cast<WPARAM>(k), text);
        }
        GetDlgItem(IDC_LABEL)->SetWindowTextW(u"Reg Domain WW");
        return TRUE;
    }
    // Dialog::OnOK runs first, so both boxes come up with the dialog already ended and off screen,
    // as the dialogOnScreen check on the second box expects.
    void OnOK() override {
        Dialog::OnOK();
        log.push_back("exit");
        // Two boxes with the dialog gone: closing the first must not end the program's run.
        windows().AfxMessageBox(u"Failed to stop Tx!!!!", MB_OK | MB_ICONHAND);
        windows().AfxMessageBox(u"Power cycle then reset unit to fully get out of test mode",
                                MB_OK | MB_ICONINFORMATION);
    }
    // Both tables are function statics, built once and shared by every LabDialog. The map is given
    // the base map, and its entries add the Commit Changes click and the channel selection change.
    const MessageMap* GetMessageMap() const override {
        static const MessageMapEntry entries[] = {
            OnBnClicked(IDC_COMMIT, &LabDialog::OnCommitChanges),
            OnCbnSelchange(IDC_CHANNEL, &LabDialog::OnChannelChanged),
        };
        static const MessageMap map{Dialog::GetMessageMap(), entries};
        return &map;
    }

  private:
    // This handler logs both selections: for example "commit 3 1" once the channel is set to index
    // 1, or "commit 3 -1" if it was never chosen. The wait cursor is set before the hook or box
    // and the arrow is restored after, so a test can check the cursor during the wait and its
    // absence afterwards.
    void OnCommitChanges() {
        log.push_back("commit " + std::to_string(GetDlgItem(IDC_TEST)->SendMessageW(CB_GETCURSEL)) +
                      " " + std::to_string(GetDlgItem(IDC_CHANNEL)->SendMessageW(CB_GETCURSEL)));
        windows().SetCursor(windows().LoadCursorW(IDC_WAIT));
        if (whileCommitting) {
            whileCommitting();
        } else {
            windows().AfxMessageBox(u"No <b>markup</b> here", MB_OK | MB_ICONHAND);
        }
        windows().SetCursor(windows().LoadCursorW(IDC_ARROW));
        log.push_back("commit done");
    }
    // The channel list starts with no selection, so two Down keys log "channel 0" and then
    // "channel 1".
    void OnChannelChanged() {
        log.push_back("channel " + std::to_string(GetDlgItem(IDC_CHANNEL)->CurSel()));
    }
};

// Returns whatever modal widget is active, cast to QDialog, or null if there is none or it is not
// a QDialog. It is called from timers that run once DoModal's loop has started.
QDialog* DialogOnScreen() {
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// The widgets of the dialog's controls, in template order.
std::vector<QWidget*> ControlWidgets(QDialog& window) {
    std::vector<QWidget*> widgets;
    // Only direct children that carry the control id property count, so Qt's own helper widgets
    // are left out. The order is that of the children list.
    for (QWidget* widget : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->property(QtDialogWindow::kControlIdProperty).isValid()) {
            widgets.push_back(widget);
        }
    }
    return widgets;
}

// Returns the first widget whose id matches, cast to W. The result is null when no control has the
// id or when its widget is not a W.
template <class W>
W* ControlWidget(QDialog& window, int id) {
    for (QWidget* widget : ControlWidgets(window)) {
        if (widget->property(QtDialogWindow::kControlIdProperty).toInt() == id) {
            return qobject_cast<W*>(widget);
        }
    }
    return nullptr;
}

// Answers each message box as it appears, noting what it showed.
class BoxAnswerer {
  public:
    // Records what was on screen when the box was answered. overWaitCursor is whether any override
    // cursor was set, and dialogOnScreen is whether the watched dialog pointer was non-null and
    // visible.
    struct Shown {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        qsizetype buttons;
        bool overWaitCursor;
        bool dialogOnScreen;
    };

    // `readingMs`: how long each box stays on the screen before it is answered.
    explicit BoxAnswerer(const QDialog* const* dialog, int readingMs = 0)
        : dialog_(dialog), readingMs_(readingMs) {
        // Polling every 5 ms from the event loop also answers boxes shown by the nested loops
        // inside handlers. The timer is a member, so it stops when the answerer is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }
    std::vector<Shown> shown;

  private:
    // A box is answered only after it has been the active modal widget for readingMs. reading_
    // notes which box is being timed, so a new box restarts the clock, and QPointer clears it if
    // the box is destroyed.
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        if (box != reading_) {
            reading_ = box;
            readingSince_.start();
        }
        if (readingSince_.elapsed() < readingMs_) return;
        // It is cleared before the click so that the next box, even at the same address, is timed
        // afresh.
        reading_ = nullptr;
        shown.push_back({box->windowTitle(), box->text(), box->icon(), box->buttons().size(),
                         QGuiApplication::overrideCursor() != nullptr,
                         *dialog_ != nullptr && (*dialog_)->isVisible()});
        box->button(QMessageBox::Ok)->click();
    }
    // A pointer to a pointer lets each poll see a window found after construction, such as window_
    // once the dialog is on screen.
    const QDialog* const* dialog_;
    const int readingMs_;
    QPointer<QMessageBox> reading_;
    QElapsedTimer readingSince_;
    QTimer timer_;
};

class QtDialogTest : public testing::Test {
  protected:
    // The test is skipped without a display. The xcb platform is used because these tests need
    // real X windows.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs an X display: run under xvfb-run -a";
        }
        test::TestApplication("xcb");
        // This name appears as the title of the message boxes.
        windows_.SetAppName(u"KTP unit");
    }

    // Runs the dialog; `steps` act on its window once it is on screen. A dialog that the
    // steps leave open is ended with -2 so that a failing test cannot hang.
    INT_PTR RunWithSteps(const std::function<void(QDialog&)>& steps) {
        // Queued before DoModal, this runs once DoModal's loop turns, when the dialog is the
        // active modal widget. A dialog the steps leave open is ended with -2, so DoModal returns.
        QTimer::singleShot(0, [&] {
            window_ = DialogOnScreen();
            if (window_ == nullptr) {
                ADD_FAILURE() << "no dialog on screen";
            } else {
                window_->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
                steps(*window_);
            }
            if (!dialog_.IsEnded()) dialog_.EndDialog(-2);
        });
        return dialog_.DoModal();
    }

    // Declaration order is construction order. clock_ wraps systemClock_ and dialog_ is built with
    // windows_, so each must follow what it uses.
    SystemClock systemClock_;
    PumpingClock clock_{systemClock_};
    QtWindowSystem windows_;
    LabDialog dialog_{kTemplate, windows_};
    QDialog* window_ = nullptr;
};

// Maps one edge from dialog units to pixels, rounding halves away from zero; perBase is 4 across
// and 8 down. For example, 136 units at a base of 6 gives 136 * 6 / 4 = 204.
int Edge(int dialogUnits, int baseUnit, int perBase) {
    return static_cast<int>(std::lround(static_cast<double>(dialogUnits) * baseUnit / perBase));
}

TEST_F(QtDialogTest, ShowsTheTemplateInDialogUnitsWithTheStateOnInitDialogSet) {
    const INT_PTR result = RunWithSteps([&](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), "KTP");
        EXPECT_EQ(window.font().family(),
                  QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        EXPECT_EQ(window.font().pointSize(), 8);
        const DialogBaseUnits units = MeasureBaseUnits(window.font());
        ASSERT_GT(units.cx, 3);
        ASSERT_GT(units.cy, 7);
        EXPECT_EQ(window.size(), QSize(Edge(136, units.cx, 4), Edge(102, units.cy, 8)));

        const std::vector<QWidget*> widgets = ControlWidgets(window);
        ASSERT_EQ(widgets.size(), std::size(kItems));
        for (std::size_t k = 0; k < widgets.size(); ++k) {
            const DialogItemTemplate& item = kItems[k];
            const QRect geometry = widgets[k]->geometry();
            const int left = Edge(item.x, units.cx, 4);
            const int top = Edge(item.y, units.cy, 8);
            EXPECT_EQ(geometry.topLeft(), QPoint(left, top)) << "control " << k;
            // The width is the difference of the mapped right and left edges, as MapDialogRect
            // computes it, not the mapped cx alone.
            EXPECT_EQ(geometry.width(), Edge(item.x + item.cx, units.cx, 4) - left) << k;
            // Drop-down lists keep their own size-hint height, so the template's cy is not applied
            // to them.
            if (item.kind == DialogControlKind::kDropDownList) {
                EXPECT_EQ(geometry.height(), widgets[k]->sizeHint().height()) << k;
            } else {
                EXPECT_EQ(geometry.height(), Edge(item.y + item.cy, units.cy, 8) - top) << k;
            }
            EXPECT_TRUE(widgets[k]->isVisible()) << k;
            // Each label's text must fit within its mapped width in the dialog's font.
            if (auto* label = qobject_cast<QLabel*>(widgets[k])) {  // no text cut off
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), geometry.width())
                    << label->text().toStdString();
            }
        }

        auto* test = ControlWidget<QComboBox>(window, IDC_TEST);
        auto* channel = ControlWidget<QComboBox>(window, IDC_CHANNEL);
        ASSERT_TRUE(test && channel);
        QStringList tests;
        for (int k = 0; k < test->count(); ++k) tests << test->itemText(k);
        EXPECT_EQ(tests, QStringList({"Off", "Tx", "Rx", "Freq"}));  // never sorted
        for (int k = 0; k < test->count(); ++k) {
            EXPECT_EQ(test->itemData(k), QVariant::fromValue<qlonglong>(k)) << "item data of " << k;
        }
        EXPECT_EQ(test->currentIndex(), 3);  // the last one selected
        EXPECT_EQ(channel->count(), 42);
        EXPECT_EQ(channel->currentIndex(), -1);  // filled, nothing selected
        // The popup shows more than one and fewer than all 42 items at once.
        EXPECT_GT(channel->maxVisibleItems(), 1);
        EXPECT_LT(channel->maxVisibleItems(), 42);
        EXPECT_EQ(ControlWidget<QLabel>(window, IDC_LABEL)->text(), "Reg Domain WW");

        auto* exit = ControlWidget<QPushButton>(window, IDOK);
        EXPECT_TRUE(exit->isDefault());
        EXPECT_EQ(window.focusWidget(), exit);  // the first tab stop

        // The screenshot is kept as an artifact. Its pixel size is the window's size times the
        // device pixel ratio.
        ASSERT_TRUE(QDir().mkpath(KTP_ARTIFACT_DIR));
        const QImage shot = window.grab().toImage();
        EXPECT_EQ(shot.size(), window.size() * window.devicePixelRatio());
        EXPECT_TRUE(shot.save(QStringLiteral(KTP_ARTIFACT_DIR "/dialog.png")));

        // Escape cancels: IDCANCEL is returned and OnOK never runs, so the log stays empty.
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dialog_.log.empty());
}

// BoxAnswerer watches window_, which is set when the steps start. The commit box is answered while
// the dialog is up. Return, with focus off Commit Changes, triggers the default Exit button, so
// OnOK logs "exit" and shows two boxes with the dialog gone, three boxes in all.
TEST_F(QtDialogTest, ClicksSelectionsAndEnterReachTheHandlers) {
    BoxAnswerer boxes(&window_);
    const INT_PTR result = RunWithSteps([&](QDialog& window) {
        auto* channel = ControlWidget<QComboBox>(window, IDC_CHANNEL);
        channel->setFocus();
        // Each Down key changes the selection and reaches OnChannelChanged.
        QTest::keyClick(channel, Qt::Key_Down);
        QTest::keyClick(channel, Qt::Key_Down);
        EXPECT_EQ(channel->currentIndex(), 1);
        EXPECT_EQ(dialog_.GetDlgItem(IDC_CHANNEL)->CurSel(), 1);

        // The handler, including its answered box, runs within the click, so the arrow is back
        // right after.
        QTest::mouseClick(ControlWidget<QPushButton>(window, IDC_COMMIT), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the arrow again

        channel->setFocus();  // away from "Commit Changes", which took Enter while focused
        EXPECT_TRUE(ControlWidget<QPushButton>(window, IDOK)->isDefault());
        QTest::keyClick(&window, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog_.log, (std::vector<std::string>{"channel 0", "channel 1", "commit 3 1",
                                                     "commit done", "exit"}));
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].title, "KTP unit");
    EXPECT_EQ(boxes.shown[0].text, "No <b>markup</b> here");
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.shown[0].buttons, 1);
    EXPECT_FALSE(boxes.shown[0].overWaitCursor);  // a box is always usable
    EXPECT_TRUE(boxes.shown[0].dialogOnScreen);
    EXPECT_EQ(boxes.shown[1].text, "Failed to stop Tx!!!!");
    EXPECT_FALSE(boxes.shown[1].dialogOnScreen);  // EndDialog took the window away
    EXPECT_EQ(boxes.shown[2].text, "Power cycle then reset unit to fully get out of test mode");
    EXPECT_EQ(boxes.shown[2].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.shown[2].buttons, 1);
}

// Both requests must cancel without running any handler, and each uses a fresh dialog.
TEST_F(QtDialogTest, EscapeAndTheCloseBoxCancel) {
    const std::function<void(QDialog&)> requests[] = {
        [](QDialog& window) { QTest::keyClick(&window, Qt::Key_Escape); },
        [](QDialog& window) { window.close(); },
    };
    for (const auto& request : requests) {
        LabDialog dialog(kTemplate, windows_);
        // request and dialog are captured by reference. The timer fires inside this iteration's
        // DoModal, while both are still in scope.
        QTimer::singleShot(0, [&] {
            if (QDialog* window = DialogOnScreen()) request(*window);
            if (!dialog.IsEnded()) dialog.EndDialog(-2);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(dialog.log.empty());
    }
}

// Counts the events of one type that reach any object.
class EventCounter : public QObject {
  public:
    // Filters the watched object; installed on the application instance, it sees events for every
    // object. Returning false lets each event go on to its target, so counting changes nothing.
    EventCounter(QObject* watched, QEvent::Type type) : type_(type) {
        watched->installEventFilter(this);
    }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
        return false;
    }

  private:
    QEvent::Type type_;
};

// The commit hook blocks for 600 ms on the pumping clock. Meanwhile timers, painting and the wait
// cursor must work, yet a key pressed at 100 ms must not be delivered until the handler returns.
// Then that Escape cancels the dialog.
TEST_F(QtDialogTest, ABlockingWaitPaintsAndShowsTheWaitCursorButLeavesInputForLater) {
    bool timerRan = false;
    bool waitCursorShown = false;
    int paints = 0;
    // These start values fail their checks if the hook never runs.
    int keysDuringWait = -1;
    bool endedDuringWait = true;
    uint64_t waited = 0;
    dialog_.whileCommitting = [&] {
        QDialog* window = window_;
        // The counters live only for the hook, so they count events during the wait alone. The
        // label's new text must cause at least one repaint.
        EventCounter labelPaints(ControlWidget<QLabel>(*window, IDC_LABEL), QEvent::Paint);
        EventCounter keys(QCoreApplication::instance(), QEvent::KeyPress);
        dialog_.GetDlgItem(IDC_LABEL)->SetWindowTextW(u"Waiting");
        // This fires at about 100 ms, inside the 600 ms sleep, because that sleep runs the event
        // loop in slices.
        QTimer::singleShot(100, [&] {
            timerRan = true;
            const QCursor* cursor = QGuiApplication::overrideCursor();
            waitCursorShown = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            // The key is sent over a separate X connection, so it arrives as ordinary X input
            // rather than a posted Qt event.
            test::PressKeyFromAnotherClient(window->winId(), test::kEscapeKey);
        });
        const uint64_t start = clock_.NowMs();
        clock_.Sleep(600);
        // This is measured on the same clock, so at least 600 ms must have passed.
        waited = clock_.NowMs() - start;
        paints = labelPaints.count;
        keysDuringWait = keys.count;
        endedDuringWait = dialog_.IsEnded();
    };
    const INT_PTR result = RunWithSteps([&](QDialog& window) {
        QTest::mouseClick(ControlWidget<QPushButton>(window, IDC_COMMIT), Qt::LeftButton);
        // Now the Escape pressed during the wait comes through.
        for (int k = 0; k < 300 && !dialog_.IsEnded(); ++k) QTest::qWait(10);
    });
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(waitCursorShown);
    EXPECT_GE(paints, 1);
    EXPECT_GE(waited, 600u);
    EXPECT_EQ(keysDuringWait, 0);
    EXPECT_FALSE(endedDuringWait);
    EXPECT_EQ(result, IDCANCEL);
    // The channel was never chosen, hence -1. There is no "exit" because Escape cancels.
    EXPECT_EQ(dialog_.log, (std::vector<std::string>{"commit 3 -1", "commit done"}));
}

// A click on "Exit" or a close request made while a handler waits is held until the
// handler has returned, also when the handler shows a message box after the wait: the box
// must not swallow it.
TEST_F(QtDialogTest, InputDuringAWaitReachesTheDialogAfterTheHandlerEvenPastAMessageBox) {
    // Each case sends one request at 100 ms into a 400 ms wait, and the handler then shows a box
    // that the answerer keeps up for 300 ms. The dialog must end only after that: a click on Exit
    // gives IDOK and OnOK's "exit", and a close gives IDCANCEL.
    struct Case {
        const char* request;
        INT_PTR result;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"click on Exit", IDOK, {"commit 3 -1", "commit done", "exit"}},
        {"close request", IDCANCEL, {"commit 3 -1", "commit done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        LabDialog dialog(kTemplate, windows_);
        QDialog* window = nullptr;
        // The answerer watches the local window, which the timer below sets once the dialog is up.
        BoxAnswerer boxes(&window, 300);  // the user reads the box
        bool requestSent = false;
        dialog.whileCommitting = [&] {
            QTimer::singleShot(100, [&] {
                const bool click = c.result == IDOK;
                if (click) {
                    const QWidget* exit = ControlWidget<QPushButton>(*window, IDOK);
                    // The X event's coordinates are relative to the dialog window, so the button's
                    // center is mapped into dialog coordinates.
                    const QPoint center = exit->mapTo(window, exit->rect().center());
                    test::ClickFromAnotherClient(window->winId(), center.x(), center.y());
                } else {
                    test::CloseFromAnotherClient(window->winId());
                }
                requestSent = true;
            });
            clock_.Sleep(400);
            // The box is shown after the sleep, while the request made during the sleep is still
            // held back.
            windows_.AfxMessageBox(u"Failed to start Tx!!!!", MB_OK | MB_ICONHAND);
        };
        // Starts the commit from within DoModal's loop. Up to 300 waits of 10 ms let the held
        // request end the dialog; otherwise it is ended with -2.
        QTimer::singleShot(0, [&] {
            window = DialogOnScreen();
            ASSERT_NE(window, nullptr);
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            QTest::mouseClick(ControlWidget<QPushButton>(*window, IDC_COMMIT), Qt::LeftButton);
            for (int k = 0; k < 300 && !dialog.IsEnded(); ++k) QTest::qWait(10);
            if (!dialog.IsEnded()) dialog.EndDialog(-2);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_TRUE(requestSent);
        EXPECT_EQ(dialog.log, c.log);
        ASSERT_FALSE(boxes.shown.empty());
        // The commit handler's box comes first, and in the click case OnOK's two boxes follow.
        EXPECT_EQ(boxes.shown[0].text, "Failed to start Tx!!!!");
    }
}

}  // namespace
}  // namespace ktp
