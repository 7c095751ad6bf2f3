// query KEY [/v NAME | /ve] [/s]: prints keys and values as reg.exe query does.
#include <algorithm>
#include <vector>

#include "base/text.h"
#include "command_line.h"
#include "platform/registry/key_contents.h"
#include "platform/system_error_text.h"
#include "value_text.h"
#include "verbs.h"

namespace ktp::reg {

namespace {

constexpr const char* kIndent = "    ";

std::string ValueLine(const RegistryValue& v) {
    const std::string name = v.name.empty() ? "(Default)" : ToUtf8(v.name);
    return kIndent + name + kIndent + TypeName(v.type) + kIndent + FormatData(v.type, v.data) +
           "\n";
}

class Query {
  public:
    // With only, /s lists the value of that name alone (the default value when empty).
    Query(Registry& reg, std::ostream& out, const std::u16string* only = nullptr)
        : reg_(reg), out_(out), only_(only), onlyFolded_(only != nullptr ? FoldCase(*only) : u"") {}

    // The key's values, a blank line, then its sub-keys by full name.
    LONG ListKey(HKEY key, const std::string& display) {
        std::vector<RegistryValue> values;
        std::vector<std::u16string> subKeys;
        if (LONG rc = ReadValues(reg_, key, &values); rc != ERROR_SUCCESS) return rc;
        if (LONG rc = ReadSubKeyNames(reg_, key, &subKeys); rc != ERROR_SUCCESS) return rc;
        out_ << "\n" << display << "\n";
        for (const auto& v : values) out_ << ValueLine(v);
        if (!values.empty() && !subKeys.empty()) out_ << "\n";
        for (const auto& sub : subKeys) out_ << display << "\\" << ToUtf8(sub) << "\n";
        if (!values.empty() && subKeys.empty()) out_ << "\n";
        return ERROR_SUCCESS;
    }

    // /s: every key of the subtree with its values (only the named one with /v or /ve),
    // each key followed by a blank line. display is the key's full name; it is extended for
    // each sub-key in turn and given back as it came.
    LONG ListTree(HKEY key, std::string* display) {
        // Each list is simply enumerated: counting a large key first would cost a pass of
        // its own, and an empty list answers its first enumeration at once.
        LONG rc = ERROR_SUCCESS;
        // Printed before any sub-key is walked, each line as it is read: the listing goes
        // out a chunk at a time, so a key of any size takes the same memory. With /v or /ve
        // a key is listed only when it has that value, which is one line at most.
        lines_.clear();
        if (only_ == nullptr) listing_.append(*display).append(1, '\n');
        rc = ForEachValue(reg_, key, [&](const RegistryValue& v) {
            if (only_ == nullptr) {
                listing_ += ValueLine(v);
                if (listing_.size() >= kListingChunk) Flush();
            } else if (FoldCase(v.name) == onlyFolded_) {
                lines_ += ValueLine(v);
            }
        });
        if (rc != ERROR_SUCCESS) return rc;
        if (only_ == nullptr || !lines_.empty()) {
            if (only_ != nullptr) listing_.append(*display).append(1, '\n').append(lines_);
            listing_.append(1, '\n');
            if (listing_.size() >= kListingChunk) Flush();
            if (only_ != nullptr) ++matches_;
        }
        // Sub-keys one at a time, by index, each walked as it is listed: the registry holds
        // the list (a snapshot's), not this walk.
        const size_t length = display->size();
        std::u16string sub;
        bool holdsNothing = false;
        for (DWORD i = 0;; ++i) {
            rc = reg_.EnumSubKeyTellingEmpty(key, i, &sub, &holdsNothing);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) return rc;
            // Most keys of a large tree hold nothing: listed without being opened.
            if (holdsNothing) {
                if (only_ == nullptr) {
                    AppendUtf8(&listing_.append(*display).append(1, '\\'), sub);
                    listing_.append("\n\n");
                    if (listing_.size() >= kListingChunk) Flush();
                }
                continue;
            }
            HKEY child = 0;
            if (rc = reg_.RegOpenKeyExW(key, sub, &child); rc != ERROR_SUCCESS) return rc;
            display->push_back('\\');
            AppendUtf8(display, sub);
            rc = ListTree(child, display);
            display->resize(length);
            reg_.RegCloseKey(child);
            if (rc != ERROR_SUCCESS) return rc;
        }
        return ERROR_SUCCESS;
    }

    int matches() const { return matches_; }

    // Hands what ListTree has listed to the output; the listing goes out a chunk at a time.
    void Flush() {
        out_ << listing_;
        listing_.clear();
    }

  private:
    static constexpr size_t kListingChunk = 64 * 1024;

    Registry& reg_;
    std::ostream& out_;
    const std::u16string* only_;
    const std::u16string onlyFolded_;
    std::string lines_;
    std::string listing_;
    int matches_ = 0;
};

}  // namespace

int RunQuery(Registry& reg, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(args, {{"v", true}, {"ve", false}, {"s", false}}, {"KEY"}, &cl, &error)) {
        return cli::Fail(err, kName, error);
    }
    if (cl.Has("v") && cl.Has("ve")) return cli::Fail(err, kName, "give /v NAME or /ve, not both");
    std::u16string subKey;
    std::string display;
    if (!ParseKeyArgument(cl.positional[0], &subKey, &display, &error))
        return cli::Fail(err, kName, error);

    Registry::Key opened(reg);
    if (LONG rc = opened.Open(HKEY_LOCAL_MACHINE, subKey); rc != ERROR_SUCCESS) {
        return cli::Fail(err, kName,
                         rc == ERROR_FILE_NOT_FOUND
                             ? "key " + display + " does not exist"
                             : "cannot open " + display + ": " + SystemErrorTextAndCode(rc));
    }
    const HKEY key = opened.get();
    // The whole listing comes from one state of the hive, even while another process writes.
    Registry::ReadScope snapshot(reg);
    const bool named = cl.Has("v") || cl.Has("ve");
    const std::u16string name = cl.Has("v") ? FromUtf8(cl.Get("v")) : u"";
    Query query(reg, out, named ? &name : nullptr);
    LONG rc = ERROR_SUCCESS;
    std::string missing;
    if (cl.Has("s")) {
        out << "\n";
        std::string path = display;
        rc = query.ListTree(key, &path);
        query.Flush();
        if (rc == ERROR_SUCCESS && named) {
            out << "End of search: " << query.matches() << " match(es) found.\n";
        }
    } else if (named) {
        // Found by enumeration, so that the line shows the name as the hive spells it.
        std::vector<RegistryValue> values;
        rc = ReadValues(reg, key, &values);
        const auto it = std::find_if(values.begin(), values.end(), [&](const RegistryValue& v) {
            return FoldCase(v.name) == FoldCase(name);
        });
        if (rc == ERROR_SUCCESS && it != values.end()) {
            out << "\n" << display << "\n" << ValueLine(*it) << "\n";
        } else if (rc == ERROR_SUCCESS) {
            missing = name.empty() ? "the default value" : "value '" + ToUtf8(name) + "'";
        }
    } else {
        rc = query.ListKey(key, display);
    }
    opened.Close();
    if (!missing.empty()) return cli::Fail(err, kName, display + " has no " + missing);
    if (rc != ERROR_SUCCESS) {
        return cli::Fail(err, kName,
                         "reading " + display + " failed: " + SystemErrorTextAndCode(rc));
    }
    return 0;
}

}  // namespace ktp::reg
