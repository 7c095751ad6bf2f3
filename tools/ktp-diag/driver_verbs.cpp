// The driver verbs: the adapter status query and the two test-mode commands.
#include <charconv>
#include <cstdio>
#include <string>

#include "base/json_object.h"
#include "base/text.h"
#include "driver/adapter_status_query.h"
#include "driver/field_text.h"
#include "driver/test_commands.h"
#include "verbs.h"

namespace ktp::diag {

namespace {

std::string Hex(const uint8_t* bytes, size_t size, std::string_view separator = "") {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (i != 0) out += separator;
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

std::string DottedAddress(const uint8_t* bytes) {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

int RunStatus(Platform& platform, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err) {
    if (!args.empty()) {
        err << "ktp-diag: status takes no arguments, got '" << args[0] << "'\n";
        return 1;
    }
    AdapterStatus status;
    const int result = QueryAdapterStatus(platform, &status);
    JsonObject driverDefined;
    for (const AdapterStatus::Span& span : AdapterStatus::kDriverDefinedSpans) {
        driverDefined.Text(std::to_string(span.offset),
                           Hex(status.data() + span.offset, span.size));
    }
    JsonObject json;
    json.Number("result", result)
        .Number("CardState", status.CardState())
        .Text("ActiveConfigName",
              FieldText(status.ActiveConfigName(), AdapterStatus::kActiveConfigNameSize))
        .Text("IpAddress", DottedAddress(status.IpAddress()))
        .Text("ClientName", FieldText(status.ClientName(), AdapterStatus::kClientNameSize))
        .Text("PeerMac", Hex(status.PeerMac(), AdapterStatus::kPeerMacSize, ":"))
        .Number("EapType", status.EapType())
        .Text("DriverVersion", HexWord(status.DriverVersion()))
        .Number("CardType", status.CardType())
        .Object("driverDefined", driverDefined);
    out << json << "\n";
    return ExitStatusFor(result, 0);
}

// A signed 32-bit number, decimal or 0x-prefixed hexadecimal (channel flags read best in hex).
bool ParseInt32(const std::string& text, int32_t* value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    bool negative = false;
    if (first != last && *first == '-') {
        negative = true;
        ++first;
    }
    int base = 10;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        base = 16;
        first += 2;
    }
    if (first == last || *first == '-' || *first == '+') return false;
    int64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || end != last) return false;
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
    *value = static_cast<int32_t>(signedValue);
    return true;
}

using TestOperation = int (*)(Platform&, int32_t, int32_t, int32_t, int32_t, int32_t);

// `success`: the operation's result when it worked (staging gives 5, the command 0).
// `stored`: the operation's registry writes are its outcome (staging), not a side effect
// that it ignores (the live command's clearing of FCCtest).
int RunSelection(const char* verb, TestOperation operation, int success, bool stored,
                 Platform& platform, const std::vector<std::string>& args, std::ostream& out,
                 std::ostream& err) {
    static const char* const names[] = {"MODE", "RATE", "CHANNEL", "POWER", "TIME"};
    if (args.size() != 5) {
        err << "ktp-diag: " << verb << " needs MODE RATE CHANNEL POWER TIME, got " << args.size()
            << " argument" << (args.size() == 1 ? "" : "s") << "\n";
        return 1;
    }
    int32_t values[5] = {};
    for (size_t i = 0; i < 5; ++i) {
        if (!ParseInt32(args[i], &values[i])) {
            err << "ktp-diag: " << verb << ": " << names[i]
                << " must be a 32-bit integer (decimal or 0x hex), got '" << args[i] << "'\n";
            return 1;
        }
    }
    int result = 0;
    const auto run = [&](Platform& on) {
        result = operation(on, values[0], values[1], values[2], values[3], values[4]);
    };
    if (!stored) {
        run(platform);
    } else if (!StoreChecked(platform, verb, err, run)) {
        return 1;
    }
    JsonObject json;
    json.Number("mode", values[0])
        .Number("rate", values[1])
        .Number("channel", values[2])
        .Number("power", values[3])
        .Number("time", values[4])
        .Number("result", result);
    out << json << "\n";
    return ExitStatusFor(result, success);
}

int RunStage(Platform& platform, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
    return RunSelection("stage", &StageTestSettings, 5, true, platform, args, out, err);
}

int RunCommand(Platform& platform, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
    return RunSelection("command", &SendTestCommand, 0, false, platform, args, out, err);
}

}  // namespace

const char kSelectionCodes[] =
    "Codes of stage and command:\n"
    "  MODE     0 Off, 1 Tx, 2 Freq, 3 Rx\n"
    "  RATE     in 500 kbit/s: 2 (1 Mbps), 4 (2), 11 (5.5), 12 (6), 18 (9), 22 (11), 24 (12),\n"
    "           36 (18), 48 (24), 72 (36), 96 (48), 108 (54 Mbps)\n"
    "  CHANNEL  the channel's number: 1-14, or 34-165 on a card with 5 GHz (0x hex keeps\n"
    "           flag bits)\n"
    "  POWER    TestPwr, the transmit power the driver is given (the dialog stores 0)\n"
    "  TIME     the Tx Timeout in seconds: 60000 None, 10, 30, 60, 120, 180, 240, 300, 600,\n"
    "           900, 1200, 1500, 1800; 0 or less runs without a limit\n";

std::vector<Verb> DriverVerbs() {
    return {
        {"status", "", "query the adapter status (driver, registry, adapter list)", &RunStatus,
         RootUse::kRead},
        {"stage", "MODE RATE CHANNEL POWER TIME",
         "store a test for the driver's next start (result 5: stored)", &RunStage},
        {"command", "MODE RATE CHANNEL POWER TIME",
         "send a test command to the running driver (result 0: accepted)", &RunCommand},
    };
}

}  // namespace ktp::diag
