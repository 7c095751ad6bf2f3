/*
 * Turns system error codes into the sentences the system's message table gives them, for a fixed
 * set of codes, and gives "Error N." for every other one. SystemErrorTextAndCode builds on
 * SystemErrorText and adds the number only where a real sentence came back.
 */
#include "platform/system_error_text.h"

namespace ktp {

std::string SystemErrorText(LONG code) {
    switch (code) {
        case ERROR_SUCCESS:
            return "The operation completed successfully.";
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough memory resources are available to process this command.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case ERROR_DISK_FULL:
            return "There is not enough space on the disk.";
        case ERROR_BAD_PATHNAME:
            return "The specified path is invalid.";
        case ERROR_BUSY:
            return "The requested resource is in use.";
        case ERROR_NOACCESS:
            return "Invalid access to memory location.";
        case ERROR_BADDB:
            return "The configuration registry database is corrupt.";
        case ERROR_BADKEY:
            return "The configuration registry key is invalid.";
        case ERROR_CANTOPEN:
            return "The configuration registry key could not be opened.";
        case ERROR_CANTREAD:
            return "The configuration registry key could not be read.";
        case ERROR_CANTWRITE:
            return "The configuration registry key could not be written.";
        case ERROR_KEY_DELETED:
            return "Illegal operation attempted on a registry key that has been marked for "
                   "deletion.";
        // Codes declared in win32.h but not listed above, such as ERROR_GEN_FAILURE (31) or
        // ERROR_MORE_DATA (234), end up here: 31 gives "Error 31.".
        default:
            return "Error " + std::to_string(code) + ".";
    }
}

std::string SystemErrorTextAndCode(LONG code) {
    const std::string text = SystemErrorText(code);
    const std::string bare = "Error " + std::to_string(code) + ".";
    // The fallback is recognised by building it again: 112 gives "There is not enough space on the
    // disk. (error 112)", while 31 gives "Error 31." alone rather than the number twice.
    return text == bare ? text : text + " (error " + std::to_string(code) + ")";
}

}  // namespace ktp
