#pragma once
// The modal dialog: built from a template, initialised by OnInitDialog, driven by the
// user's actions through its message map until EndDialog. A window system shows it and
// feeds it the user's actions; the dialog's own code never sees which window system runs it.
//
//   class MyDialog : public ktp::Dialog {
//       const ktp::MessageMap* GetMessageMap() const override {
//           static const ktp::MessageMapEntry entries[] = {
//               ktp::OnBnClicked(IDC_GO, &MyDialog::OnGo),
//           };
//           static const ktp::MessageMap map{Dialog::GetMessageMap(), entries};
//           return &map;
//       }
//       void OnGo();
//   };
#include <deque>
#include <span>
#include <vector>

#include "ui/control.h"
#include "ui/dialog_template.h"
#include "ui/message_map.h"
#include "ui/win_user.h"

namespace ktp {

class WindowSystem;

// What a window system shows of a running dialog; told of every change the dialog's code
// makes, so that the window follows the controls' state.
class DialogView {
  public:
    virtual ~DialogView() = default;
    virtual void TextChanged(const Control& control) = 0;
    virtual void ItemsReset(const Control& control) = 0;
    virtual void ItemInserted(const Control& control, int index) = 0;
    virtual void ItemDataChanged(const Control& control, int index) = 0;
    virtual void SelectionChanged(const Control& control) = 0;
    // EndDialog was called: the window goes away now, even if the handler that ended it
    // still has work to do (message boxes, say).
    virtual void Ended() = 0;
};

class Dialog {
  public:
    // The template's texts and control list must outlive the dialog.
    Dialog(const DialogTemplate& dialogTemplate, WindowSystem& windows);
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Builds the controls from the template and runs the dialog until EndDialog. Returns
    // the value given to EndDialog, or -1 when the window system could not run it.
    INT_PTR DoModal();
    // Ends the modal run with the given result once the current handler returns.
    void EndDialog(INT_PTR result);
    // The control with this id (the first, as for IDC_STATIC), or null when there is none.
    // Controls exist from the start of DoModal until the next DoModal or the dialog's end.
    Control* GetDlgItem(int id);

    const DialogTemplate& Template() const { return template_; }
    WindowSystem& windows() const { return windows_; }

    // For the window system that runs the dialog.
    std::span<Control> Controls() { return controls_; }
    void AttachView(DialogView* view) { view_ = view; }
    // WM_INITDIALOG: calls OnInitDialog. TRUE: put the focus on the first tab-stop control.
    BOOL InitDialog();
    // The user clicked a button (id, BN_CLICKED), or asked to cancel with the close box or
    // Escape (IDCANCEL, BN_CLICKED). Routed through the message map.
    void UserCommand(int id, UINT code);
    void UserCancel() { UserCommand(IDCANCEL, BN_CLICKED); }
    // The user chose entry `index` of combo box `id`: the selection moves, then
    // CBN_SELCHANGE goes through the message map. An index out of range is ignored.
    void UserSelect(int id, int index);
    bool IsEnded() const { return ended_; }
    INT_PTR Result() const { return result_; }

  protected:
    // CDialog::OnInitDialog: nothing to do here; TRUE lets the framework set the focus.
    virtual BOOL OnInitDialog();
    // CDialog::OnOK: ends the dialog with IDOK.
    virtual void OnOK();
    // CDialog::OnCancel: ends the dialog with IDCANCEL.
    void OnCancel();
    // This class's map: IDOK to OnOK, IDCANCEL to OnCancel.
    virtual const MessageMap* GetMessageMap() const;

  private:
    friend class Control;  // tells the view of its changes

    struct UserInput {
        int id;
        UINT code;
        int index;  // CBN_SELCHANGE: the chosen entry
    };

    void Deliver(const UserInput& input);
    void DrainPending();
    void Apply(const UserInput& input);
    bool OnCmdMsg(int id, UINT code);
    DialogView* view() const { return view_; }

    DialogTemplate template_;
    WindowSystem& windows_;
    std::vector<Control> controls_;
    DialogView* view_ = nullptr;
    bool running_ = false;
    bool ended_ = false;
    INT_PTR result_ = 0;
    // Input that arrives while a handler runs waits for it to return, in order, as input
    // queued behind a busy dialog thread does.
    bool dispatching_ = false;
    std::deque<UserInput> pending_;
};

}  // namespace ktp
