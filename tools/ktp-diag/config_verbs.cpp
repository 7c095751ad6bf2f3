// The configuration verbs: the global configuration record (load, change and apply) and
// the two test-mode network writers.
#include <charconv>
#include <cstdint>
#include <string>

#include "base/json_object.h"
#include "base/text.h"
#include "config/global_config.h"
#include "config/network_settings.h"
#include "platform/platform.h"
#include "verbs.h"

namespace ktp::diag {

namespace {

// A 32-bit word: decimal, 0x-prefixed hexadecimal, or a negative decimal taken as its
// two's complement (so RoamTrigger=-1 reads as 0xFFFFFFFF, as the registry would hold it).
bool ParseWord(const std::string& text, uint32_t* word) {
    // "-1" gives 0xFFFFFFFF, "-2147483648" gives 0x80000000, "0x1F" gives 31; "-2147483649",
    // "-0x5" (read as decimal, stops at the x) and "0x" alone are rejected.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const bool negative = first != last && *first == '-';
    if (negative) ++first;
    int base = 10;
    if (!negative && last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        base = 16;
        first += 2;
    }
    // Rejects an empty number and a second sign, as in "--5" or "0x+5".
    if (first == last || *first == '-' || *first == '+') return false;
    // Parsed into 64 bits so values just beyond 32 bits are range-checked below rather than
    // failing inside from_chars.
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || end != last) return false;
    // Negatives reach down to -2^31; positives up to 2^32 - 1.
    if (negative ? magnitude > 0x80000000u : magnitude > 0xFFFFFFFFu) return false;
    *word = static_cast<uint32_t>(negative ? 0x100000000u - magnitude : magnitude);
    return true;
}

// Value names compare case-insensitively, as in the registry.
const GlobalConfigField* FindFieldFolded(std::u16string_view name) {
    // Linear scan of the field table; the first folded match wins.
    const std::u16string folded = FoldCase(name);
    for (const auto& field : kGlobalConfigFields) {
        if (FoldCase(field.name) == folded) return &field;
    }
    return nullptr;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return FoldCase(a) == FoldCase(b);
}

JsonObject RecordJson(const GlobalConfigRecord& record) {
    JsonObject json;
    bool textFieldsShown = false;
    for (const auto& field : kGlobalConfigFields) {
        // certPath and adminPWD are text, not words from the table; they are emitted once, just
        // before the first field laid out after certPath, so the JSON keeps the record's order.
        if (!textFieldsShown && field.offset > GlobalConfigRecord::Offset::certPath) {
            JsonObject password;
            password.Number("length", record.adminPWDLength()).Text("text", record.adminPWDText());
            json.Text("certPath", record.certPath()).Object("adminPWD", password);
            textFieldsShown = true;
        }
        json.Number(ToUtf8(field.name), record.Word(field.offset));
    }
    return json;
}

int RunLoadConfig(Platform& platform, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
    if (!args.empty()) {
        err << "ktp-diag: load-config takes no arguments, got '" << args[0] << "'\n";
        return 1;
    }
    GlobalConfigRecord record;
    const int result = LoadGlobalConfig(platform, &record);
    JsonObject json;
    // The record is printed even when the load's result is not success.
    json.Number("result", result).Object("record", RecordJson(record));
    out << json << "\n";
    return ExitStatusFor(result, 0);
}

// NAME of a NAME=VALUE.
std::string FieldName(const std::string& assignment) {
    // Without an '=' the whole text is the name.
    return assignment.substr(0, assignment.find('='));
}

// Applies one NAME=VALUE to the record; a one-line message on err when it cannot.
bool ChangeField(GlobalConfigRecord* record, const std::string& assignment, std::ostream& err) {
    const size_t equals = assignment.find('=');
    // "=5" has an empty name and is rejected with the malformed ones.
    if (equals == std::string::npos || equals == 0) {
        err << "ktp-diag: apply-config: expected NAME=VALUE, got '" << assignment << "'\n";
        return false;
    }
    const std::string name = FieldName(assignment);
    const std::string value = assignment.substr(equals + 1);
    const std::u16string wideName = FromUtf8(name);
    // The two text fields are matched first; every other name must be a numeric field.
    if (SameName(wideName, kCertPathName)) {
        if (record->SetCertPath(value)) return true;
        err << "ktp-diag: apply-config: certPath holds at most "
            << GlobalConfigRecord::kCertPathSize - 1 << " characters, got " << value.size() << "\n";
        return false;
    }
    if (SameName(wideName, kAdminPwdName)) {
        if (record->SetAdminPWD(value)) return true;
        err << "ktp-diag: apply-config: adminPWD holds at most "
            << GlobalConfigRecord::kAdminPwdMaxLength << " characters, got " << value.size()
            << "\n";
        return false;
    }
    const GlobalConfigField* field = FindFieldFolded(wideName);
    if (field == nullptr) {
        err << "ktp-diag: apply-config: no field named '" << name << "' (load-config lists them)\n";
        return false;
    }
    uint32_t word = 0;
    if (!ParseWord(value, &word)) {
        err << "ktp-diag: apply-config: " << ToUtf8(field->name)
            << " must be a 32-bit number (decimal or 0x hex), got '" << value << "'\n";
        return false;
    }
    record->SetWord(field->offset, word);
    return true;
}

int RunApplyConfig(Platform& platform, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err) {
    GlobalConfigRecord record;
    // Changes are applied on top of what the load left in the record.
    LoadGlobalConfig(platform, &record);
    bool certPathGiven = false;
    for (const auto& assignment : args) {
        // The first bad assignment ends the verb with 1 before anything is stored; a later
        // assignment to the same field overrides an earlier one.
        if (!ChangeField(&record, assignment, err)) return 1;
        // Compared case-folded, so "CERTPATH=..." also counts as a given path.
        certPathGiven = certPathGiven || SameName(FromUtf8(FieldName(assignment)), kCertPathName);
    }
    int result = 0;
    // A path given here replaces a longer stored one even when it reads the same as the
    // cut text the record loaded.
    const CertPathOrigin certPath =
        certPathGiven ? CertPathOrigin::kGiven : CertPathOrigin::kLoaded;
    // result is set inside the callback, so it is read only after StoreChecked succeeded.
    if (!StoreChecked(platform, "apply-config", err, [&](Platform& checked) {
            result = ApplyGlobalConfig(checked, &record, certPath);
        })) {
        return 1;
    }
    JsonObject json;
    json.Number("result", result);
    out << json << "\n";
    return ExitStatusFor(result, 0);
}

int RunNetwork(Platform& platform, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
    if (args.size() != 2) {
        err << "ktp-diag: network needs static|dhcp CARDTYPE\n";
        return 1;
    }
    if (args[0] != "static" && args[0] != "dhcp") {
        err << "ktp-diag: network: expected static or dhcp, got '" << args[0] << "'\n";
        return 1;
    }
    uint32_t cardType = 0;
    // The number is reinterpreted as signed below, so "-1" and "0xFFFFFFFF" both store card type
    // -1.
    if (!ParseWord(args[1], &cardType)) {
        err << "ktp-diag: network: CARDTYPE must be a 32-bit number, got '" << args[1] << "'\n";
        return 1;
    }
    const bool staticAddress = args[0] == "static";
    if (!StoreChecked(platform, "network", err, [&](Platform& checked) {
            SetTestNetworkSettings(checked.registry, staticAddress, static_cast<int32_t>(cardType));
        })) {
        return 1;
    }
    JsonObject json;
    json.Text("mode", args[0]).Number("cardType", static_cast<int32_t>(cardType));
    out << json << "\n";
    return 0;
}

int RunWifiDisabled(Platform& platform, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
    uint32_t disabled = 0;
    // ParseWord runs only when there is exactly one argument, since the size check short-circuits.
    if (args.size() != 1 || !ParseWord(args[0], &disabled)) {
        err << "ktp-diag: wifi-disabled needs one 32-bit VALUE"
            << (args.size() == 1 ? ", got '" + args[0] + "'" : std::string()) << "\n";
        return 1;
    }
    if (!StoreChecked(platform, "wifi-disabled", err,
                      [&](Platform& checked) { SetWifiDisabled(checked.registry, disabled); })) {
        return 1;
    }
    JsonObject json;
    json.Number("Disabled", disabled);
    out << json << "\n";
    return 0;
}

}  // namespace

// Only load-config asks for RootUse::kRead; the others take the Verb's default use of the root.
std::vector<Verb> ConfigVerbs() {
    return {
        {"load-config", "", "load the global configuration record and print every field",
         &RunLoadConfig, RootUse::kRead},
        {"apply-config", "[NAME=VALUE ...]",
         "load the record, change fields by value name, apply it, print the result",
         &RunApplyConfig},
        {"network", "static|dhcp CARDTYPE",
         "write the test-mode static addresses, or DHCP and clear the staged test", &RunNetwork},
        {"wifi-disabled", "VALUE", "set the Wi-Fi policy value Disabled", &RunWifiDisabled},
    };
}

}  // namespace ktp::diag
