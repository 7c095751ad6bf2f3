/*
 * Builds the registry failure text: the fixed lead-in, the system's text for result, a space, then
 * the advice.
 */
#include "app/messages.h"

#include "base/text.h"
#include "platform/system_error_text.h"

namespace ktp {

std::u16string RegistryWriteFailedMessage(LONG result, std::u16string_view advice) {
    std::u16string text(kRegistryWriteFailedMessage);
    text += FromUtf8(SystemErrorText(result));
    text += u' ';
    text += advice;
    return text;
}

}  // namespace ktp
