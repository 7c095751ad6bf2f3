#include "platform/device_root/device_root_lock.h"

#include <cstdio>

namespace ktp {

std::string InUseMessage(const std::filesystem::path& root, std::string_view holderText) {
    // The holder's text comes from a file anyone with the root could have written: printed
    // raw, its escape sequences would reach the terminal that shows the message.
    std::string holder;
    for (const char c : holderText) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            holder.push_back(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            holder += escaped;
        }
    }
    return "device root " + root.string() + " is in use by " +
           (holder.empty() ? std::string("another program") : holder) +
           "; only one program at a time may stage tests on a handheld, so close that one first";
}

}  // namespace ktp
