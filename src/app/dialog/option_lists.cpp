/*
 * The four fixed option tables, and the value lookup the dialog uses to repair stored settings.
 * Each table keeps text and value at the same index. FillList inserts each entry at its index, and
 * ReadSelection maps a selected position back through values. So texts and values must stay in
 * step, count must not exceed kMaxEntries, and each text must fit nine characters.
 */
#include "app/dialog/option_lists.h"

#include "app/dialog/dialog_template.h"
#include "config/global_config_record.h"

namespace ktp {

using Offset = GlobalConfigRecord::Offset;

// Scans only the first count entries and stops at the first match, so a duplicated value such as
// rate 12 is found at index 3.
bool OptionList::HasValue(int32_t value) const {
    for (int k = 0; k < count; ++k) {
        if (values[k] == value) return true;
    }
    return false;
}

// Display order Off, Tx, Rx, Freq against the test modes 0, 1, 3, 2.
const OptionList kTestList = {
    IDC_TEST, 4, {u"Off", u"Tx", u"Rx", u"Freq"}, {0, 1, 3, 2}, Offset::FCCtest,
};

// Positions 0 to 13 hold channels 1 to 14; each later value exceeds kHighestBgChannel, so a commit
// refuses it on a card without five-GHz channels. The 42 entries fill kMaxEntries exactly.
const OptionList kChannelList = {
    IDC_CHANNEL,
    42,
    {u"1",   u"2",   u"3",   u"4",   u"5",   u"6",   u"7",   u"8",   u"9",   u"10",  u"11",
     u"12",  u"13",  u"14",  u"34",  u"36",  u"38",  u"40",  u"42",  u"44",  u"46",  u"48",
     u"52",  u"56",  u"60",  u"64",  u"100", u"104", u"108", u"112", u"116", u"120", u"124",
     u"128", u"132", u"136", u"140", u"149", u"153", u"157", u"161", u"165"},
    {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,
     34,  36,  38,  40,  42,  44,  46,  48,  52,  56,  60,  64,  100, 104,
     108, 112, 116, 120, 124, 128, 132, 136, 140, 149, 153, 157, 161, 165},
    Offset::TestChan,
};

// Units of 500 kbit/s; the MCS entries repeat the values of the OFDM rates 6 to 54 Mbit/s.
const OptionList kRateList = {
    IDC_RATE,
    20,
    {u"1 Mbps",    u"2 Mbps",    u"5.5 Mbps",  u"6 Mbps",    u"9 Mbps",    u"11 Mbps",  u"12 Mbps",
     u"18 Mbps",   u"24 Mbps",   u"36 Mbps",   u"48 Mbps",   u"54 Mbps",   u"MCS 0(8)", u"MCS 1(9)",
     u"MCS 2(10)", u"MCS 3(11)", u"MCS 4(12)", u"MCS 5(13)", u"MCS 6(14)", u"MCS 7(15)"},
    {2, 4, 11, 12, 18, 22, 24, 36, 48, 72, 96, 108, 12, 18, 24, 36, 48, 72, 96, 108},
    Offset::TestRate,
};

// Seconds; "None" is the configuration's default time-out.
const OptionList kTxTimeoutList = {
    IDC_TX_TIMEOUT,
    13,
    {u"None", u"10 sec", u"30 sec", u"1 min", u"2 min", u"3 min", u"4 min", u"5 min", u"10 min",
     u"15 min", u"20 min", u"25 min", u"30 min"},
    {60000, 10, 30, 60, 120, 180, 240, 300, 600, 900, 1200, 1500, 1800},
    Offset::txTestTime,
};

// SelectedPositions is sized from this array and indexed in the same order, so reordering it
// changes which list each position belongs to.
const std::array<const OptionList*, 4> kOptionLists = {&kTestList, &kChannelList, &kRateList,
                                                       &kTxTimeoutList};

}  // namespace ktp
