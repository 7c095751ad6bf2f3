// The dialog as it opens: lists filled in table order, the stored test settings selected
// (repaired in memory only), the regulatory domain label. No card is needed for this.
#include <gtest/gtest.h>

#include <string>

#include "app/app_fixture.h"
#include "app/dialog/dialog.h"
#include "app/dialog/dialog_template.h"

namespace ktp::test {
namespace {

struct Shown {
    std::u16string test, channel, rate, timeout, label;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << ToUtf8(shown.test) << " | " << ToUtf8(shown.channel) << " | "
               << ToUtf8(shown.rate) << " | " << ToUtf8(shown.timeout) << " | "
               << ToUtf8(shown.label);
}

std::u16string Selected(Dialog& dialog, int id) {
    const Control* combo = dialog.GetDlgItem(id);
    return combo->CurSel() < 0 ? u"(none)" : combo->ItemText(combo->CurSel());
}

std::vector<std::u16string> Entries(Dialog& dialog, int id) {
    const Control* combo = dialog.GetDlgItem(id);
    std::vector<std::u16string> texts;
    for (int k = 0; k < combo->ItemCount(); ++k) {
        EXPECT_EQ(combo->ItemData(k), k) << "item data of entry " << k << " of list " << id;
        texts.push_back(combo->ItemText(k));
    }
    return texts;
}

class DialogInitTest : public AppFixture {
  protected:
    // Opens the dialog on the stored configuration, looks at it, and cancels.
    void OpenDialog(std::function<void(Dialog&)> look) {
        windows_.Play({UserAction::Call(std::move(look)), UserAction::Cancel()});
        TestDialog dialog(app());
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << windows_.ScriptError();
    }
    Shown OpenAndRead() {
        Shown shown;
        OpenDialog([&](Dialog& dialog) {
            shown = {Selected(dialog, IDC_TEST), Selected(dialog, IDC_CHANNEL),
                     Selected(dialog, IDC_RATE), Selected(dialog, IDC_TX_TIMEOUT),
                     dialog.GetDlgItem(IDC_REG_DOMAIN)->WindowText()};
        });
        return shown;
    }
};

TEST_F(DialogInitTest, ListsHoldEveryEntryInTableOrder) {
    OpenDialog([](Dialog& dialog) {
        EXPECT_EQ(Entries(dialog, IDC_TEST),
                  (std::vector<std::u16string>{u"Off", u"Tx", u"Rx", u"Freq"}));
        EXPECT_EQ(Entries(dialog, IDC_CHANNEL),
                  (std::vector<std::u16string>{
                      u"1",   u"2",   u"3",   u"4",   u"5",   u"6",   u"7",   u"8",   u"9",
                      u"10",  u"11",  u"12",  u"13",  u"14",  u"34",  u"36",  u"38",  u"40",
                      u"42",  u"44",  u"46",  u"48",  u"52",  u"56",  u"60",  u"64",  u"100",
                      u"104", u"108", u"112", u"116", u"120", u"124", u"128", u"132", u"136",
                      u"140", u"149", u"153", u"157", u"161", u"165"}));
        EXPECT_EQ(Entries(dialog, IDC_RATE),
                  (std::vector<std::u16string>{
                      u"1 Mbps",    u"2 Mbps",    u"5.5 Mbps",  u"6 Mbps",    u"9 Mbps",
                      u"11 Mbps",   u"12 Mbps",   u"18 Mbps",   u"24 Mbps",   u"36 Mbps",
                      u"48 Mbps",   u"54 Mbps",   u"MCS 0(8)",  u"MCS 1(9)",  u"MCS 2(10)",
                      u"MCS 3(11)", u"MCS 4(12)", u"MCS 5(13)", u"MCS 6(14)", u"MCS 7(15)"}));
        EXPECT_EQ(Entries(dialog, IDC_TX_TIMEOUT),
                  (std::vector<std::u16string>{u"None", u"10 sec", u"30 sec", u"1 min", u"2 min",
                                               u"3 min", u"4 min", u"5 min", u"10 min", u"15 min",
                                               u"20 min", u"25 min", u"30 min"}));
    });
}

TEST_F(DialogInitTest, ConfigurationDefaultsShowOffChannelOneSlowestRateNoTimeout) {
    ASSERT_EQ(registry().RegDeleteKeyW(HKEY_LOCAL_MACHINE, kGlobalConfigKey), ERROR_SUCCESS);
    EXPECT_EQ(OpenAndRead(), (Shown{u"Off", u"1", u"1 Mbps", u"None", u"Reg Domain WW"}));
}

struct StoredCase {
    uint32_t mode, channel, rate, time, regDomain;
    Shown shown;
};

class StoredSettingsTest : public DialogInitTest,
                           public ::testing::WithParamInterface<StoredCase> {};

// The stored values, as the case's name: a test's name says what it stores, and stays the
// same from one build to the next.
std::string StoredCaseName(const ::testing::TestParamInfo<StoredCase>& info) {
    const StoredCase& c = info.param;
    return "Mode" + std::to_string(c.mode) + "Channel" + std::to_string(c.channel) + "Rate" +
           std::to_string(c.rate) + "Time" + std::to_string(c.time) + "Domain" +
           std::to_string(c.regDomain);
}

TEST_P(StoredSettingsTest, SelectsTheMatchingEntryOfEachList) {
    const StoredCase& c = GetParam();
    StageTest(registry(), c.mode, c.channel, c.rate, 0, c.time);
    SetDword(registry(), kGlobalConfigKey, u"RegDomain", c.regDomain);
    EXPECT_EQ(OpenAndRead(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    , StoredSettingsTest,
    ::testing::Values(
        // Display order Off, Tx, Rx, Freq against the modes 0, 1, 3, 2.
        StoredCase{3, 36, 11, 10, 0, {u"Rx", u"36", u"5.5 Mbps", u"10 sec", u"Reg Domain FCC"}},
        StoredCase{
            2, 165, 22, 1800, 1, {u"Freq", u"165", u"11 Mbps", u"30 min", u"Reg Domain ETSI"}},
        // Channels outside the list become 1, rates outside the legal set 2 (1 Mbps).
        StoredCase{1, 15, 0, 60, 2, {u"Tx", u"1", u"1 Mbps", u"1 min", u"Reg Domain TELEC"}},
        StoredCase{0, 0x1024, 5, 60000, 3, {u"Off", u"1", u"1 Mbps", u"None", u"Reg Domain WW"}},
        // The MCS entries repeat the OFDM values; the OFDM entry, the one a commit can
        // have stored, is shown.
        StoredCase{0, 14, 12, 60000, 4, {u"Off", u"14", u"6 Mbps", u"None", u"Reg Domain KCC"}},
        StoredCase{0, 1, 108, 60000, 7, {u"Off", u"1", u"54 Mbps", u"None", u"Reg Domain WW"}},
        // Values no entry carries leave the Test and Tx Timeout lists without a selection.
        StoredCase{7, 1, 2, 45, 0, {u"(none)", u"1", u"1 Mbps", u"(none)", u"Reg Domain FCC"}}),
    StoredCaseName);

TEST_F(DialogInitTest, RepairsStayInMemory) {
    StageTest(registry(), 1, 15, 5, 0, 60000);
    OpenAndRead();
    EXPECT_EQ(app().GlobalConfig().TestChan(), 1u);
    EXPECT_EQ(app().GlobalConfig().TestRate(), 2u);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"TestChan"), 15u);
    EXPECT_EQ(Dword(registry(), kGlobalConfigKey, u"TestRate"), 5u);
}

}  // namespace
}  // namespace ktp::test
