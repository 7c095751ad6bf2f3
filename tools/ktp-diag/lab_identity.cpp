#include "lab_identity.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/json_line.h"
#include "base/json_object.h"
#include "record/record_reader.h"

namespace ktp::diag {

std::filesystem::path LabIdentityFile(const std::filesystem::path& root) {
    return root / "lab-identity.json";
}

LabIdentity ReadLabIdentity(const std::filesystem::path& root) {
    const std::filesystem::path file = LabIdentityFile(root);
    std::error_code ec;
    // A name or two: anything larger, or not a plain file, is not ours.
    if (!std::filesystem::is_regular_file(file, ec) ||
        std::filesystem::file_size(file, ec) > 16 * 1024 || ec) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::optional<JsonFields> fields = ParseJsonLine(text);
    if (!fields) return {};
    return {FieldText(*fields, "operator"), FieldText(*fields, "laboratory")};
}

bool RememberLabIdentity(const std::filesystem::path& root, const LabIdentity& identity,
                         std::string* error) {
    const std::filesystem::path file = LabIdentityFile(root);
    std::filesystem::path temp = file;
    temp += ".new";
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << JsonObject()
                   .Text("operator", identity.operatorName)
                   .Text("laboratory", identity.laboratory)
                   .str()
            << "\n";
        out.close();
        if (!out) {
            std::filesystem::remove(temp, ec);
            *error = "cannot write " + file.string();
            return false;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        *error = "cannot write " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace ktp::diag
