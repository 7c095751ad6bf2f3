#pragma once
// A dialog laid out like the test dialog (caption, four lists with their labels, the
// regulatory-domain label, Exit and Commit Changes), its lists filled as the test dialog
// fills them, and a terminal that plays a user: keys already typed, and keys typed when
// the program waits for one, after looking at the screen.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/term/canvas.h"
#include "ui/term/terminal.h"

namespace ktp::test {

inline constexpr int kIdcCommit = 1020;
inline constexpr int kIdcTest = 1005;
inline constexpr int kIdcChannel = 1010;
inline constexpr int kIdcRate = 1032;
inline constexpr int kIdcTimeout = 1030;
inline constexpr int kIdcRegDomain = 1099;

inline constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP;
inline constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_SORT;
inline constexpr DWORD kLabel = WS_VISIBLE | WS_GROUP | SS_LEFT;

inline constexpr DialogItemTemplate kFormItems[] = {
    {IDOK, DialogControlKind::kDefPushButton, kButton, 92, 85, 38, 14, u"Exit"},
    {kIdcCommit, DialogControlKind::kPushButton, kButton, 5, 84, 73, 14, u"Commit Changes"},
    {IDC_STATIC, DialogControlKind::kStaticText, kLabel, 5, 2, 17, 8, u"Test:"},
    {kIdcTest, DialogControlKind::kDropDownList, kList, 75, 2, 55, 60, u""},
    {IDC_STATIC, DialogControlKind::kStaticText, kLabel, 5, 19, 66, 9, u"Channel:"},
    {kIdcChannel, DialogControlKind::kDropDownList, kList, 75, 18, 55, 58, u""},
    {IDC_STATIC, DialogControlKind::kStaticText, kLabel, 5, 36, 63, 8, u"Connection Rate:"},
    {kIdcRate, DialogControlKind::kDropDownList, kList, 75, 34, 55, 55, u""},
    {kIdcTimeout, DialogControlKind::kDropDownList, kList, 75, 50, 55, 39, u""},
    {IDC_STATIC, DialogControlKind::kStaticText, kLabel, 5, 51, 68, 8, u"Tx Timeout:"},
    {kIdcRegDomain, DialogControlKind::kStaticText, kLabel, 18, 67, 112, 13,
     u"Reg. Domain         "},
};

inline constexpr DialogTemplate kFormTemplate{
    146,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    136,
    102,
    u"KTP v3.02.09",
    u"System",
    8,
    kFormItems};

inline std::vector<std::u16string> ChannelTexts() {
    std::vector<std::u16string> texts;
    for (int channel = 1; channel <= 14; ++channel) {
        const std::string text = std::to_string(channel);
        texts.emplace_back(text.begin(), text.end());
    }
    for (int channel : {34,  36,  38,  40,  42,  44,  46,  48,  52,  56,  60,  64,  100, 104,
                        108, 112, 116, 120, 124, 128, 132, 136, 140, 149, 153, 157, 161, 165}) {
        const std::string text = std::to_string(channel);
        texts.emplace_back(text.begin(), text.end());
    }
    return texts;
}

inline const std::vector<std::u16string> kTestTexts = {u"Off", u"Tx", u"Rx", u"Freq"};
inline const std::vector<std::u16string> kRateTexts = {
    u"1 Mbps",    u"2 Mbps",    u"5.5 Mbps",  u"6 Mbps",    u"9 Mbps",    u"11 Mbps",  u"12 Mbps",
    u"18 Mbps",   u"24 Mbps",   u"36 Mbps",   u"48 Mbps",   u"54 Mbps",   u"MCS 0(8)", u"MCS 1(9)",
    u"MCS 2(10)", u"MCS 3(11)", u"MCS 4(12)", u"MCS 5(13)", u"MCS 6(14)", u"MCS 7(15)"};
inline const std::vector<std::u16string> kTimeoutTexts = {
    u"None",  u"10 sec", u"30 sec", u"1 min",  u"2 min",  u"3 min", u"4 min",
    u"5 min", u"10 min", u"15 min", u"20 min", u"25 min", u"30 min"};

class FormDialog : public Dialog {
  public:
    using Handler = std::function<void(FormDialog&)>;
    FormDialog(WindowSystem& windows, Handler onCommit = {}, Handler onOk = {})
        : Dialog(kFormTemplate, windows), onCommit_(std::move(onCommit)), onOk_(std::move(onOk)) {}

    int commits = 0;

  protected:
    BOOL OnInitDialog() override {
        Dialog::OnInitDialog();
        Fill(kIdcTest, kTestTexts, 0);
        Fill(kIdcChannel, ChannelTexts(), 0);
        Fill(kIdcRate, kRateTexts, 0);
        Fill(kIdcTimeout, kTimeoutTexts, 0);
        GetDlgItem(kIdcRegDomain)->SetWindowTextW(u"Reg Domain WW");
        return TRUE;
    }
    void OnOK() override {
        Dialog::OnOK();
        if (onOk_) onOk_(*this);
    }
    const MessageMap* GetMessageMap() const override {
        static const MessageMapEntry entries[] = {
            OnBnClicked(kIdcCommit, &FormDialog::OnCommitChanges),
        };
        static const MessageMap map{Dialog::GetMessageMap(), entries};
        return &map;
    }

  private:
    void OnCommitChanges() {
        ++commits;
        if (onCommit_) onCommit_(*this);
    }
    void Fill(int id, const std::vector<std::u16string>& texts, int selected) {
        Control* list = GetDlgItem(id);
        list->SendMessageW(CB_RESETCONTENT);
        for (size_t k = 0; k < texts.size(); ++k) {
            list->SendMessageW(CB_INSERTSTRING, k, texts[k]);
            list->SendMessageW(CB_SETITEMDATA, k, static_cast<LPARAM>(k));
        }
        list->SendMessageW(CB_SETCURSEL, static_cast<WPARAM>(selected));
    }

    Handler onCommit_;
    Handler onOk_;
};

inline std::u16string Selected(Dialog& dialog, int id) {
    Control* list = dialog.GetDlgItem(id);
    return list->CurSel() < 0 ? u"" : list->ItemText(list->CurSel());
}

// Keys already typed are read first; when the program waits for a key and none is typed,
// the user looks at the screen and types the next one (none: the user has gone away,
// which ends the wait with kHangUp; a wait with a time limit then ends without a key).
class FakeTerminal final : public Terminal {
  public:
    using User = std::function<std::optional<Key>(const Canvas& screen)>;

    explicit FakeTerminal(TermSize size = {24, 80}) : size_(size), shown_(size.rows, size.cols) {}

    void Type(std::vector<Key> keys) { typed_.insert(typed_.end(), keys.begin(), keys.end()); }
    void Type(const std::string& text) {
        for (char c : text) typed_.push_back(Key::Char(static_cast<char32_t>(c)));
    }
    void SetUser(User user) { user_ = std::move(user); }
    // The user's keys in turn, each typed when the program next waits, one per wait.
    void Script(std::vector<Key> keys) {
        auto remaining = std::make_shared<std::deque<Key>>(keys.begin(), keys.end());
        user_ = [remaining](const Canvas&) -> std::optional<Key> {
            if (remaining->empty()) return std::nullopt;
            const Key key = remaining->front();
            remaining->pop_front();
            return key;
        };
    }
    void Resize(TermSize size) { size_ = size; }

    const Canvas& Shown() const { return shown_; }
    // Every screen the program showed, as text.
    const std::vector<std::string>& Screens() const { return screens_; }
    int Waits() const { return waits_; }
    size_t TypedLeft() const { return typed_.size(); }

    TermSize Size() override { return size_; }
    void Show(const Canvas& canvas) override {
        shown_ = canvas;
        screens_.push_back(canvas.Text());
    }
    std::optional<Key> ReadKey(int timeoutMs) override {
        if (!typed_.empty()) {
            const Key key = typed_.front();
            typed_.pop_front();
            return key;
        }
        if (timeoutMs == 0) return std::nullopt;
        ++waits_;
        if (user_) {
            if (std::optional<Key> key = user_(shown_)) return key;
        }
        // A wait with a time limit ends without a key; one without would never end.
        if (timeoutMs > 0) return std::nullopt;
        return Key::Of(Key::Code::kHangUp);
    }

  private:
    TermSize size_;
    Canvas shown_;
    std::deque<Key> typed_;
    User user_;
    std::vector<std::string> screens_;
    int waits_ = 0;
};

inline Key K(Key::Code code) {
    return Key::Of(code);
}

}  // namespace ktp::test
