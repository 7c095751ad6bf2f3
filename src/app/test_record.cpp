#include "app/test_record.h"

#include <cstdio>

#include "platform/json_object.h"

namespace ktp {

std::string CommitFields(const TestRecord& record) {
    char version[16];
    std::snprintf(version, sizeof version, "0x%08X", record.driverVersion);
    JsonObject card;
    card.Number("type", record.cardType).Text("driver_version", version);
    if (record.adapter.empty()) {
        card.Raw("adapter", "null");
    } else {
        card.Text("adapter", record.adapter);
    }
    card.Text("reg_domain", record.regDomain);
    return JsonObject()
        .Text("committed", FormatUtc(record.committed))
        .Object("card", card)
        .Text("mode", record.mode)
        .Number("channel", record.channel)
        .Text("rate", record.rate)
        .Number("rate_code", record.rateCode)
        .Number("power", record.power)
        .Text("timeout", record.timeout)
        .Number("time", record.time)
        .str();
}

std::string EndFields(const TestEnding& ending) {
    JsonObject fields;
    if (ending.ended) {
        fields.Text("ended", FormatUtc(*ending.ended));
    } else {
        fields.Raw("ended", "null");
    }
    fields.Text("end", ending.end);
    if (!ending.message.empty()) fields.Text("message", ending.message);
    if (ending.datagrams) fields.Number("datagrams", static_cast<int64_t>(*ending.datagrams));
    if (ending.sendErrors) fields.Number("send_errors", static_cast<int64_t>(*ending.sendErrors));
    return fields.str();
}

std::string JoinFields(const std::string& commitFields, const std::string& endFields) {
    const auto object = [](const std::string& text) {
        return text.size() >= 2 && text.front() == '{' && text.back() == '}';
    };
    if (!object(commitFields) || !object(endFields)) return {};
    const std::string first = commitFields.substr(1, commitFields.size() - 2);
    const std::string second = endFields.substr(1, endFields.size() - 2);
    if (first.empty() || second.empty()) return "{" + first + second + "}";
    return "{" + first + ", " + second + "}";
}

}  // namespace ktp
