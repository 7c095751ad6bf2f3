#pragma once
// The window of a running dialog: a QDialog with one widget per control, placed at the
// template's positions, following the controls' state and feeding the user's actions back.
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/dialog_units.h"
#include "ui/qt/held_input.h"

namespace ktp {

class QtDialogWindow final : public QDialog, public DialogView {
  public:
    // Each widget carries its control id in this property.
    static constexpr const char* kControlIdProperty = "dialogControlId";

    // `panel`: the lines of the strip under the template's area (see QtWindowSystem).
    explicit QtDialogWindow(Dialog& dialog,
                            std::function<std::vector<std::string>()> panel = nullptr);
    // Reads the panel's lines again and fits the strip and the window to them.
    void UpdatePanel();
    void FocusFirstTabStop();
    // Before a message box opens during a handler: takes in the input that came while the
    // handler waited, to be handed to the dialog after it (see HeldInput).
    void TakeWaitingInput() { heldInput_.TakeWaitingInput(); }

    void TextChanged(const Control& control) override;
    void ItemsReset(const Control& control) override;
    void ItemInserted(const Control& control, int index) override;
    void ItemDataChanged(const Control& control, int index) override;
    void SelectionChanged(const Control& control) override;
    void Ended() override;

  protected:
    // Escape and the caption's close box: a cancel request, which the dialog may defer.
    void reject() override;

  private:
    QWidget* CreateWidget(const Control& control);
    QWidget* WidgetOf(const Control& control) const;
    // Runs a handler of the dialog; the input that came meanwhile follows it, in order.
    void RunHandler(const std::function<void()>& handler);
    // After a handler: lets the input it held back through (see PumpingClock).
    void ReleaseDeferredInput();

    Dialog& dialog_;
    DialogBaseUnits units_;
    QSize templateSize_;
    std::function<std::vector<std::string>()> panel_;
    QLabel* stateLabel_ = nullptr;  // the panel's first line: what the radio does
    QLabel* panelLabel_ = nullptr;
    QTimer panelTimer_;
    std::vector<QWidget*> widgets_;  // in the order of dialog_.Controls()
    HeldInput heldInput_{*this, [this] { return !dialog_.IsEnded(); }};
};

}  // namespace ktp
