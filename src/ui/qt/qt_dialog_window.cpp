/*
 * Shows a Dialog as a Qt window and acts as its DialogView. The constructor sizes the frame from
 * the template in dialog units and creates one widget per control in order, so widgets_[k] belongs
 * to Controls()[k]. Clicks and combo choices run through HeldInput into the dialog's user entry
 * points, while the dialog's change callbacks update the matching widget, with combo signals
 * blocked. With a panel source, a state line and panel text are polled each second below the
 * template area, and the window grows to fit them. Ended closes the window with the dialog's
 * result.
 */
#include "ui/qt/qt_dialog_window.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVariant>
#include <algorithm>

#include "ui/dialog_units.h"
#include "ui/panel_state_line.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_x11.h"
#include "ui/x11/x11_windows.h"

namespace ktp {
namespace {

Qt::WindowFlags FlagsFor(const DialogTemplate& dialogTemplate) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // CustomizeWindowHint leaves only the hints named here, so the close button appears only with
    // WS_SYSMENU.
    if ((dialogTemplate.style & WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

}  // namespace

QtDialogWindow::QtDialogWindow(Dialog& dialog, std::function<std::vector<std::string>()> panel)
    : QDialog(nullptr, FlagsFor(dialog.Template())), dialog_(dialog), panel_(std::move(panel)) {
    const DialogTemplate& dialogTemplate = dialog.Template();
    setWindowTitle(ToQString(dialogTemplate.caption));
    setFont(DialogFont(dialogTemplate));
    // Must follow setFont: the frame below and every control in CreateWidget are mapped with these
    // units.
    units_ = MeasureBaseUnits(font());
    const PixelRect frame = MapDialogRect(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx,
                                          dialogTemplate.cy, units_);
    // The template's own client area; UpdatePanel grows the window past it and shrinks it back to
    // it.
    templateSize_ = QSize(frame.cx, frame.cy);
    setFixedSize(templateSize_);
    move(frame.x, frame.y);
    // Created in template order, which makes it the tab order too.
    for (const Control& control : dialog.Controls()) widgets_.push_back(CreateWidget(control));
    if (panel_) {
        // Not a control of the template: no id, no focus, below everything the template has.
        stateLabel_ = new QLabel(this);
        stateLabel_->setObjectName("testState");
        stateLabel_->setTextFormat(Qt::PlainText);
        stateLabel_->setAlignment(Qt::AlignCenter);
        stateLabel_->setFocusPolicy(Qt::NoFocus);
        QFont bold = stateLabel_->font();
        bold.setBold(true);
        stateLabel_->setFont(bold);
        stateLabel_->hide();
        panelLabel_ = new QLabel(this);
        panelLabel_->setObjectName("testPanel");
        panelLabel_->setTextFormat(Qt::PlainText);
        panelLabel_->setWordWrap(true);
        panelLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        panelLabel_->setFocusPolicy(Qt::NoFocus);
        panelLabel_->setFrameShape(QFrame::StyledPanel);
        panelLabel_->hide();
        // The immediate call shows the panel without waiting for the first tick.
        connect(&panelTimer_, &QTimer::timeout, this, [this] { UpdatePanel(); });
        panelTimer_.start(1000);
        UpdatePanel();
    }
}

namespace {

// The state line's colours, to be read across the bench: green while the radio radiates or
// listens in its test, amber in test mode without a frame going out, grey out of it.
QString StateStyle(const QString& state) {
    // Grey, used for kIdle and kNone alike.
    const char* background = "#d0d0d0";
    const char* color = "#202020";
    switch (LookOfPanelLine(state.toStdU16String())) {
        case PanelStateLook::kRadiating:
            background = "#1e8c3a";
            color = "#ffffff";
            break;
        case PanelStateLook::kTestMode:
            background = "#e0a000";
            color = "#ffffff";
            break;
        case PanelStateLook::kIdle:
        case PanelStateLook::kNone:
            break;
    }
    return QString("QLabel { background: %1; color: %2; padding: 2px; }").arg(background, color);
}

}  // namespace

void QtDialogWindow::UpdatePanel() {
    // The labels exist only when the constructor got a panel source.
    if (panelLabel_ == nullptr) return;
    QStringList lines;
    for (const std::string& line : panel_()) lines << QString::fromStdString(line);
    // No panel lines: both labels hide and the window returns to the template size.
    if (lines.isEmpty()) {
        stateLabel_->hide();
        panelLabel_->hide();
        setFixedSize(templateSize_);
        return;
    }
    // The first line goes to the coloured state label; the remaining lines, joined by newlines, go
    // to the panel label.
    const QString state = lines.takeFirst();
    const QString text = lines.join('\n');
    // Nothing has changed since the last update, so the layout is left as it is.
    if (panelLabel_->isVisible() && panelLabel_->text() == text && stateLabel_->text() == state) {
        return;
    }
    // As wide as its longest line, within reason; long lines wrap.
    constexpr int kMargin = 4;
    constexpr int kWidest = 720;
    const QFontMetrics metrics(panelLabel_->font());
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // With a 300-pixel template and a 500-pixel widest line: min(516, 720) = 516, then max(300,
    // 516) = 516, so labels are 508 wide; a 900-pixel line is capped at 720 and wraps; a 200-pixel
    // line leaves the template width of 300.
    const int width = std::max(templateSize_.width(), std::min(widest + 4 * kMargin, kWidest));
    const int labelWidth = width - 2 * kMargin;
    stateLabel_->setText(state);
    stateLabel_->setStyleSheet(StateStyle(state));
    const int stateHeight = QFontMetrics(stateLabel_->font()).height() + 2 * kMargin;
    stateLabel_->setGeometry(kMargin, templateSize_.height(), labelWidth, stateHeight);
    stateLabel_->show();
    panelLabel_->setText(text);
    // height carries two margins; the label takes height - kMargin, leaving one margin below it
    // inside the window height set last.
    const int height = panelLabel_->heightForWidth(labelWidth) + 2 * kMargin;
    panelLabel_->setGeometry(kMargin, templateSize_.height() + stateHeight + kMargin, labelWidth,
                             height - kMargin);
    // With only a state line the panel label hides, and the state label still shows.
    panelLabel_->setVisible(!text.isEmpty());
    setFixedSize(width, templateSize_.height() + stateHeight + kMargin + height);
}

QWidget* QtDialogWindow::CreateWidget(const Control& control) {
    const DialogItemTemplate& item = control.Template();
    const int id = item.id;
    // For a drop-down list, cy is replaced below by the closed box's height.
    PixelRect rect = MapDialogRect(item.x, item.y, item.cx, item.cy, units_);
    QWidget* widget = nullptr;
    switch (item.kind) {
        case DialogControlKind::kPushButton:
        case DialogControlKind::kDefPushButton: {
            auto* button = new QPushButton(ToQString(control.WindowText()), this);
            button->setDefault(item.kind == DialogControlKind::kDefPushButton);
            button->setAutoDefault(true);  // a focused button takes Enter itself
            // id is captured by value; the click runs inside RunHandler, so input that comes
            // during the handler is held and handed over afterwards.
            connect(button, &QPushButton::clicked, this, [this, id] {
                RunHandler([this, id] { dialog_.UserCommand(id, BN_CLICKED); });
            });
            widget = button;
            break;
        }
        case DialogControlKind::kStaticText: {
            auto* label = new QLabel(ToQString(control.WindowText()), this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = label;
            break;
        }
        case DialogControlKind::kDropDownList: {
            auto* combo = new QComboBox(this);
            combo->setEditable(false);
            // The template's height includes the dropped-down list; the closed box is as
            // high as the font needs, and the list shows what fits in the rest.
            const int closed = combo->sizeHint().height();
            // With rect.cy 60, a closed box of 22 and items 14 high, (60 - 22) / 14 = 2 visible
            // entries; a template shorter than the closed box gives 0 or less, raised to 1.
            const int itemHeight = std::max(1, QFontMetrics(font()).height());
            combo->setMaxVisibleItems(std::max(1, (rect.cy - closed) / itemHeight));
            rect.cy = closed;
            // activated fires only on the user's choice, not on setCurrentIndex, so the model's
            // own selection changes do not come back as user input.
            connect(combo, &QComboBox::activated, this, [this, id](int index) {
                RunHandler([this, id, index] { dialog_.UserSelect(id, index); });
            });
            widget = combo;
            break;
        }
    }
    widget->setGeometry(rect.x, rect.y, rect.cx, rect.cy);
    // Lets code that holds only the widget find its control id.
    widget->setProperty(kControlIdProperty, id);
    if (item.kind == DialogControlKind::kStaticText) {
        widget->setFocusPolicy(Qt::NoFocus);
    } else {
        // Without WS_TABSTOP a control is skipped by Tab but still takes focus when clicked.
        widget->setFocusPolicy((item.style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if ((item.style & WS_VISIBLE) == 0) widget->hide();
    return widget;
}

// Focuses the first control that is both a tab stop and visible; if there is none, the focus stays
// where it is.
void QtDialogWindow::FocusFirstTabStop() {
    const auto controls = dialog_.Controls();
    for (std::size_t k = 0; k < controls.size(); ++k) {
        const DWORD style = controls[k].Template().style;
        if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0) {
            widgets_[k]->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QWidget* QtDialogWindow::WidgetOf(const Control& control) const {
    const auto controls = dialog_.Controls();
    // The control's position in Controls() is its widget's index, because widgets_ was built in
    // that order; an index past the end gives null, which every caller's qobject_cast turns into
    // doing nothing.
    const auto index = static_cast<std::size_t>(&control - controls.data());
    return index < widgets_.size() ? widgets_[index] : nullptr;
}

void QtDialogWindow::TextChanged(const Control& control) {
    QWidget* widget = WidgetOf(control);
    // Labels and buttons show text; a combo box ignores a text change.
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(ToQString(control.WindowText()));
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(ToQString(control.WindowText()));
    }
}

void QtDialogWindow::ItemsReset(const Control& control) {
    if (auto* combo = qobject_cast<QComboBox*>(WidgetOf(control))) {
        // Keeps the combo's own signals quiet while the model rewrites it.
        const QSignalBlocker blocker(combo);
        combo->clear();
    }
}

void QtDialogWindow::ItemInserted(const Control& control, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(WidgetOf(control))) {
        const QSignalBlocker blocker(combo);
        combo->insertItem(index, ToQString(control.ItemText(index)));
        // The first entry of an empty box would otherwise become current on its own.
        combo->setCurrentIndex(control.CurSel());
    }
}

void QtDialogWindow::ItemDataChanged(const Control& control, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(WidgetOf(control))) {
        // The value is stored as qlonglong under the default user role.
        combo->setItemData(index, QVariant::fromValue<qlonglong>(control.ItemData(index)));
    }
}

void QtDialogWindow::SelectionChanged(const Control& control) {
    if (auto* combo = qobject_cast<QComboBox*>(WidgetOf(control))) {
        const QSignalBlocker blocker(combo);
        // CurSel of -1 leaves no entry shown as current.
        combo->setCurrentIndex(control.CurSel());
    }
}

void QtDialogWindow::RunHandler(const std::function<void()>& handler) {
    heldInput_.RunHandler(handler);
    // Runs only after HeldInput has handed over the kept input.
    ReleaseDeferredInput();
}

void QtDialogWindow::ReleaseDeferredInput() {
    // Without an X11 display there is nothing to do.
    if (Display* display = QtX11Display()) NudgeX11Window(display, winId());
}

void QtDialogWindow::Ended() {
    // Ends QDialog's modal run with the dialog's result narrowed to int.
    done(static_cast<int>(dialog_.Result()));
}

void QtDialogWindow::reject() {
    // Escape and the close box arrive here; base reject is not called, so the window stays open
    // until the message map's handler calls EndDialog and Ended runs.
    dialog_.UserCancel();
}

}  // namespace ktp
