// add and delete: change one value, every value or a whole key.
#include <functional>
#include <vector>

#include "base/text.h"
#include "command_line.h"
#include "platform/system_error_text.h"
#include "value_text.h"
#include "verbs.h"

namespace ktp::reg {

namespace {

// Suffix for a failure message: the system's text and code for rc, after ': '.
std::string Code(LONG rc) {
    return ": " + SystemErrorTextAndCode(rc);
}

// An empty name stands for the key's default value, the one /ve selects.
std::string ValueLabel(const std::u16string& name) {
    return name.empty() ? "the default value" : "value '" + ToUtf8(name) + "'";
}

// All of `work` or none of it: on Windows a batch's journal undoes what a killed run had
// done when the registry is next opened (a tree's deletion goes key by key there).
LONG InOneBatch(Registry& reg, const std::function<LONG()>& work) {
    // Work runs only when the batch began. On success the commit's own result is returned, and any
    // failure rolls back and returns the first failing code.
    LONG rc = reg.BeginTransaction();
    if (rc == ERROR_SUCCESS) rc = work();
    if (rc == ERROR_SUCCESS) return reg.CommitTransaction();
    reg.RollbackTransaction();
    return rc;
}

bool ValueExists(Registry& reg, HKEY key, const std::u16string& name) {
    // Asks for the size alone, with no type or data buffer, so only the value's existence decides
    // the result.
    DWORD size = 0;
    return reg.RegQueryValueExW(key, name, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

}  // namespace

int RunAdd(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(
            args, {{"v", true}, {"ve", false}, {"t", true}, {"d", true}, {"s", true}, {"f", false}},
            {"KEY"}, &cl, &error)) {
        return cli::Fail(err, kName, error);
    }
    // /v and /ve both name the value to set, and /t, /d and /s only describe that value, so they
    // are refused without one.
    if (cl.Has("v") && cl.Has("ve")) return cli::Fail(err, kName, "give /v NAME or /ve, not both");
    const bool setsValue = cl.Has("v") || cl.Has("ve");
    if (!setsValue && (cl.Has("t") || cl.Has("d") || cl.Has("s"))) {
        return cli::Fail(err, kName, "/t, /d and /s need the value: /v NAME or /ve");
    }
    std::u16string subKey;
    std::string display;
    if (!ParseKeyArgument(cl.positional[0], &subKey, &display, &error))
        return cli::Fail(err, kName, error);

    // With no /t the value is REG_SZ, so /s then fails because it needs REG_MULTI_SZ.
    DWORD type = REG_SZ;
    if (cl.Has("t") && !ParseTypeName(cl.Get("t"), &type)) {
        return cli::Fail(err, kName,
                         "unknown type '" + cl.Get("t") +
                             "' (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, "
                             "REG_BINARY, REG_NONE)");
    }
    if (cl.Has("s") && type != REG_MULTI_SZ)
        return cli::Fail(err, kName, "/s is for REG_MULTI_SZ only");
    std::vector<uint8_t> data;
    const std::string text = cl.Has("d") ? cl.Get("d") : "";
    // Without /d the data is parsed from empty text, and the REG_MULTI_SZ separator defaults to
    // the two characters backslash and zero.
    if (setsValue && !ParseData(type, text, cl.Has("s") ? cl.Get("s") : "\\0", &data, &error)) {
        return cli::Fail(err, kName, error);
    }
    // A number type has no empty form, so /d is required for REG_DWORD and REG_QWORD.
    if (setsValue && (type == REG_DWORD || type == REG_QWORD) && !cl.Has("d")) {
        return cli::Fail(err, kName, TypeName(type) + " needs its number: /d DATA");
    }

    // Said before the call, which would only answer "The parameter is incorrect."
    if (const std::string refusal = KeyPathRefusal(subKey); !refusal.empty()) {
        return cli::Fail(err, kName, "cannot create the key: " + refusal);
    }
    // The key is created, or opened when it exists, even when no value follows, so add with KEY
    // alone only makes the key.
    Registry::Key opened(reg);
    if (LONG rc = opened.Create(HKEY_LOCAL_MACHINE, subKey); rc != ERROR_SUCCESS) {
        return cli::Fail(err, kName, "cannot create " + display + Code(rc));
    }
    const HKEY key = opened.get();
    LONG rc = ERROR_SUCCESS;
    if (setsValue) {
        const std::u16string name = cl.Has("v") ? FromUtf8(cl.Get("v")) : u"";
        // Overwriting asks first only when the value exists and /f is absent; without a terminal
        // the refusal tells the user to add /f.
        if (!cl.Has("f") && ValueExists(reg, key, name) &&
            !Confirm("Value " + (name.empty() ? "(Default)" : ToUtf8(name)) +
                         " exists, overwrite (Yes/No)?",
                     ValueLabel(name) + " exists in " + display + "; add /f to overwrite it",
                     &error)) {
            return cli::Fail(err, kName, error);
        }
        rc = reg.RegSetValueExW(key, name, type, data.data(), static_cast<DWORD>(data.size()));
    }
    opened.Close();
    if (rc != ERROR_SUCCESS)
        return cli::Fail(err, kName, "cannot set the value in " + display + Code(rc));
    out << kDone << "\n";
    return 0;
}

int RunDelete(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(args, {{"v", true}, {"ve", false}, {"va", false}, {"f", false}}, {"KEY"},
                          &cl, &error)) {
        return cli::Fail(err, kName, error);
    }
    // Each Has gives a bool that adds as 0 or 1, so this counts the mode switches given.
    if (cl.Has("v") + cl.Has("ve") + cl.Has("va") > 1) {
        return cli::Fail(err, kName, "give one of /v NAME, /ve and /va");
    }
    std::u16string subKey;
    std::string display;
    if (!ParseKeyArgument(cl.positional[0], &subKey, &display, &error))
        return cli::Fail(err, kName, error);

    Registry::Key opened(reg);
    if (LONG rc = opened.Open(HKEY_LOCAL_MACHINE, subKey); rc != ERROR_SUCCESS) {
        return cli::Fail(err, kName,
                         rc == ERROR_FILE_NOT_FOUND ? "key " + display + " does not exist"
                                                    : "cannot open " + display + Code(rc));
    }
    const HKEY key = opened.get();
    LONG rc = ERROR_SUCCESS;
    std::string what;
    if (cl.Has("va")) {
        if (cl.Has("f") ||
            Confirm("Delete all values under the registry key " + display + " (Yes/No)?",
                    "deleting every value of " + display + " needs /f", &error)) {
            // All or none of them. The names are read in one enumeration first: a deletion
            // changes the key, and each change would make the next enumeration call read the
            // key afresh.
            rc = InOneBatch(reg, [&] {
                std::vector<std::u16string> names;
                std::u16string name;
                LONG listed = ERROR_SUCCESS;
                // Indexes climb until a call fails. ERROR_NO_MORE_ITEMS ends the list normally,
                // and any other code aborts the batch before anything is deleted.
                for (DWORD i = 0; listed == ERROR_SUCCESS; ++i) {
                    listed = reg.RegEnumValueW(key, i, &name, nullptr, nullptr);
                    if (listed == ERROR_SUCCESS) names.push_back(name);
                }
                if (listed != ERROR_NO_MORE_ITEMS) return listed;
                for (const std::u16string& each : names) {
                    // The first failed deletion ends the lambda, and InOneBatch rolls back the
                    // values already deleted.
                    if (LONG deleted = reg.RegDeleteValueW(key, each); deleted != ERROR_SUCCESS) {
                        return deleted;
                    }
                }
                return LONG{ERROR_SUCCESS};
            });
            what = "the values of " + display;
        }
    } else if (cl.Has("v") || cl.Has("ve")) {
        const std::u16string name = cl.Has("v") ? FromUtf8(cl.Get("v")) : u"";
        // Checked before asking, so a missing value fails without a question.
        if (!ValueExists(reg, key, name)) {
            return cli::Fail(err, kName, display + " has no " + ValueLabel(name));
        }
        if (cl.Has("f") ||
            Confirm("Delete the registry value " + (name.empty() ? "(Default)" : ToUtf8(name)) +
                        " (Yes/No)?",
                    "deleting " + ValueLabel(name) + " of " + display + " needs /f", &error)) {
            rc = reg.RegDeleteValueW(key, name);
            what = ValueLabel(name);
        }
    } else if (subKey.empty()) {
        // An empty sub-key means the KEY argument named the root itself.
        return cli::Fail(err, kName, "HKEY_LOCAL_MACHINE itself cannot be deleted");
    } else if (cl.Has("f") ||
               Confirm("Permanently delete the registry key " + display + " (Yes/No)?",
                       "deleting " + display + " needs /f", &error)) {
        // Deleted by path from HKLM rather than through the opened handle, which stays open until
        // after the batch.
        rc = InOneBatch(reg, [&] { return reg.RegDeleteKeyW(HKEY_LOCAL_MACHINE, subKey); });
        what = display;
    }
    opened.Close();
    // A refused or cancelled confirmation sets error and leaves rc at ERROR_SUCCESS, so error is
    // checked first; otherwise a refusal would print done.
    if (!error.empty()) return cli::Fail(err, kName, error);
    if (rc != ERROR_SUCCESS) return cli::Fail(err, kName, "cannot delete " + what + Code(rc));
    out << kDone << "\n";
    return 0;
}

}  // namespace ktp::reg
