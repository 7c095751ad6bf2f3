/*
 * Builds the JSON line for one journal sample and appends lines to the test journal in the device
 * root, creating the file readable and writable by its owner alone.
 */
#include "record/journal.h"

#include <fstream>
#include <system_error>

#include "base/json_object.h"
#include "record/record.h"
#include "record/schema.h"

namespace ktp {

std::filesystem::path TestJournalPath(const std::filesystem::path& deviceRoot) {
    return deviceRoot / "test-journal.jsonl";
}

std::string SampleLine(const JournalSample& sample) {
    using namespace journal_field;
    JsonObject line;
    line.Text(kEvent, kSampleEvent)
        .Text(kAt, FormatUtc(sample.at))
        .Text(kCommitted, sample.committed)
        .Text(kMode, sample.mode)
        .Number(kChannel, sample.channel)
        .Bool(kInTest, true);
    // Optional counters are written only when set, and carrier only when true, so absent fields
    // are left out rather than written as zero or false.
    const auto count = [&](std::string_view key, const std::optional<uint64_t>& value) {
        if (value) line.Number(key, static_cast<int64_t>(*value));
    };
    count(kOffered, sample.offered);
    count(kOfferedTotal, sample.offeredTotal);
    count(kSendErrorsTotal, sample.sendErrorsTotal);
    if (sample.carrier) line.Bool(kCarrier, true);
    count(kReceived, sample.received);
    count(kSent, sample.sent);
    count(kDrops, sample.drops);
    if (sample.dutyCycle) line.Raw(kDutyCycle, Decimals(*sample.dutyCycle, 4));
    return line.str();
}

bool TestJournal::Append(const std::string& line) {
    std::error_code error;
    // Checked before the open, because opening in append mode creates the file. Only a file this
    // call created has its permissions replaced, and a failure there does not fail the append.
    const bool existed = std::filesystem::exists(path_, error);
    std::ofstream file(path_, std::ios::binary | std::ios::app);
    if (!file) return false;
    if (!existed) {
        std::filesystem::permissions(
            path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::replace, error);
    }
    // One write of the whole line: readers never see half of it.
    const std::string text = line + "\n";
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    return static_cast<bool>(file);
}

}  // namespace ktp
