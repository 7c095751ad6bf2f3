// ktp-reg's value text with any bytes: /d DATA for every type, and any stored bytes shown
// as reg query shows them. What a number or a run of hex reads back as is what was parsed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/win32.h"
#include "value_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ktp::fuzz::Fault;
    using namespace ktp;
    using namespace ktp::reg;
    if (size < 2) return 0;
    // First byte: the type (the named ones, or any number); second: the separator's length.
    constexpr DWORD kTypes[] = {REG_SZ,    REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,
                                REG_QWORD, REG_BINARY,    REG_NONE};
    const DWORD type = data[0] < 0xF0 ? kTypes[data[0] % std::size(kTypes)] : data[0] & 0x0F;
    const size_t separatorSize = std::min<size_t>(data[1] % 3, size - 2);
    const std::string separator(reinterpret_cast<const char*>(data + 2), separatorSize);
    const std::string text(reinterpret_cast<const char*>(data + 2 + separatorSize),
                           size - 2 - separatorSize);

    // Whatever the hive holds can be shown.
    (void)FormatData(type, std::vector<uint8_t>(text.begin(), text.end()));
    DWORD named = 0, again = 0;
    if (ParseTypeName(text, &named) &&
        (!ParseTypeName(TypeName(named), &again) || again != named)) {
        Fault("a type's own name does not read back as that type");
    }

    std::vector<uint8_t> parsed;
    std::string error;
    if (!ParseData(type, text, separator, &parsed, &error)) {
        if (error.empty()) Fault("refused without a reason");
        return 0;
    }
    const std::string shown = FormatData(type, parsed);
    const bool readsBack =
        type == REG_DWORD || type == REG_QWORD || type == REG_BINARY || type == REG_NONE;
    if (readsBack) {
        std::vector<uint8_t> reread;
        if (!ParseData(type, shown, separator, &reread, &error) || reread != parsed) {
            Fault("'" + shown + "' does not read back as what it shows");
        }
    }
    return 0;
}
