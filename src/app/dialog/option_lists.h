#pragma once
// The dialog's four fixed option tables: the text and value of every list entry, and the
// field of the global configuration record each list is bound to. A list's entries stand
// in table order, so an entry's position in its combo box is its index here.
#include <array>
#include <cstdint>
#include <string_view>

namespace ktp {

struct OptionList {
    static constexpr int kMaxEntries = 42;
    static constexpr int kTextSlot = 10;  // nine characters and the terminator

    int controlId;
    int count;
    char16_t texts[kMaxEntries][kTextSlot];
    int32_t values[kMaxEntries];
    uint32_t fieldOffset;  // the bound GlobalConfigRecord field

    std::u16string_view Text(int index) const { return texts[index]; }
    // True when one of the list's entries carries this value.
    bool HasValue(int32_t value) const;
};

extern const OptionList kTestList;
extern const OptionList kChannelList;
extern const OptionList kRateList;
extern const OptionList kTxTimeoutList;

// The order in which the lists are always filled and read: Test, Channel, Connection
// Rate, Tx Timeout.
extern const std::array<const OptionList*, 4> kOptionLists;

// Connection Rate positions from here on are the MCS rates.
constexpr int kFirstMcsRatePosition = 12;

}  // namespace ktp
