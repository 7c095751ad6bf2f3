#pragma once
// Every text the utility shows in a message box.
#include <string>
#include <string_view>

#include "platform/win32.h"

namespace ktp {

inline constexpr std::u16string_view kNoCardMessage =
    u"You must have the card inserted and an NRX driver loaded!";
inline constexpr std::u16string_view kPreviousRunMessage =
    u"Found previous KTP running!  Please suspend/resume the unit and rerun the KTP.";

inline constexpr std::u16string_view kStopTxFailedMessage = u"Failed to stop Tx!!!!";
inline constexpr std::u16string_view kStartTxFailedMessage = u"Failed to start Tx!!!!";
inline constexpr std::u16string_view kMcsRateMessage = u"Must use N to support MCS rates";
inline constexpr std::u16string_view kARateMessage = u"Cannot use rates 1,2,5.5 or 11 in A mode";
inline constexpr std::u16string_view kAChannelMessage =
    u"Cannot use A channels without an ABG card!";
inline constexpr std::u16string_view kAfterFreqMessage =
    u"Cannot run this test after running FREQ tests!";
inline constexpr std::u16string_view kNoTestModeMessage = u"Device did not enter test mode!!!!";

// A stage or a restore that could not be stored: this text, what the system says of the
// failure, then the advice (RegistryWriteFailedMessage).
inline constexpr std::u16string_view kRegistryWriteFailedMessage =
    u"The handheld's registry could not be written: ";
inline constexpr std::u16string_view kTestNotStoredAdvice =
    u"The test was not stored, so do not power-cycle: free space on the handheld or repair "
    u"its registry, then commit again.";
inline constexpr std::u16string_view kTestModeNotClearedAdvice =
    u"Test mode was not cleared and may come back after a power cycle: free space on the "
    u"handheld or repair its registry, then run KTP again.";

inline constexpr std::u16string_view kLeaveTestModeMessage =
    u"Power cycle then reset unit to fully get out of test mode";
inline constexpr std::u16string_view kPowerCycleMessage =
    u"Power Cycle Device to put into test mode and keep this program running";
inline constexpr std::u16string_view kPowerCycleDoneMessage =
    u"Click Ok to continue once the power cycle is complete";

// What the user is told when registry work whose outcome the workflow reports (a stage, a
// restore, a repair) could not be stored (RunConfigWork): a failure instead of a success
// that did not happen. The configuration code itself stays silent about failed writes.
std::u16string RegistryWriteFailedMessage(LONG result, std::u16string_view advice);

}  // namespace ktp
