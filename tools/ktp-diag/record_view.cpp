#include "record_view.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "base/utc_time.h"
#include "shown_text.h"
#include "test_record_reader.h"

namespace ktp::diag {
namespace {

using namespace std::chrono;

// "2024-06-01 10:00:02" from the stored "2024-06-01T10:00:02.123Z".
std::string ShortTime(const std::string& stored) {
    if (stored.size() < 19) return stored;
    std::string shown = stored.substr(0, 19);
    shown[10] = ' ';
    return shown;
}

std::string Clock(long long totalSeconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", totalSeconds / 3600,
                  totalSeconds / 60 % 60, totalSeconds % 60);
    return text;
}

// "0:00:10.3" from the record's seconds with one decimal; "-" when it has none.
std::string TimeInTestMode(const std::string& seconds) {
    double value = 0;
    const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (seconds.empty() || ec != std::errc() || end != seconds.data() + seconds.size() ||
        !(value >= 0 && value < 1e12)) {
        return seconds.empty() ? "-" : seconds;
    }
    const auto tenths = static_cast<long long>(value * 10 + 0.5);
    return Clock(tenths / 10) + "." + std::to_string(tenths % 10);
}

// "99.91%" from the record's fraction; "-" when the air was not known.
std::string DutyCycle(const std::string& fraction) {
    double value = 0;
    const auto [end, ec] =
        std::from_chars(fraction.data(), fraction.data() + fraction.size(), value);
    if (fraction.empty() || ec != std::errc() || end != fraction.data() + fraction.size()) {
        return fraction.empty() ? "-" : fraction;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", value * 100);
    return text;
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

}  // namespace

std::vector<std::string> TableHeadings() {
    return {"committed (UTC)", "test",    "channel",   "MHz",        "rate",   "power",
            "time-out",        "card",    "driver",    "adapter",    "domain", "end",
            "duration",        "in test", "datagrams", "air frames", "duty",   "message"};
}

std::vector<std::string> TableRow(const JsonFields& f) {
    std::string timeout = FieldText(f, "timeout");
    if (FieldText(f, "timeout_fired") == "true") timeout += " (fired)";
    std::vector<std::string> row = {ShortTime(FieldText(f, "committed")),
                                    FieldText(f, "mode"),
                                    FieldText(f, "channel"),
                                    OrDash(FieldText(f, "frequency_mhz")),
                                    FieldText(f, "rate"),
                                    FieldText(f, "power"),
                                    timeout,
                                    FieldText(f, "card.type"),
                                    FieldText(f, "card.driver_version"),
                                    OrDash(FieldText(f, "card.adapter")),
                                    FieldText(f, "card.reg_domain"),
                                    FieldText(f, "end"),
                                    CommitToEnd(f),
                                    TimeInTestMode(FieldText(f, "in_test_mode_s")),
                                    OrDash(FieldText(f, "datagrams")),
                                    OrDash(FieldText(f, "air_frames")),
                                    DutyCycle(FieldText(f, "duty_cycle")),
                                    FieldText(f, "message")};
    for (std::string& cell : row) cell = ShownText(cell);
    return row;
}

const std::vector<std::string_view>& CsvColumns() {
    static const std::vector<std::string_view> columns = {
        "committed", "ended", "card.type", "card.driver_version", "card.adapter", "card.reg_domain",
        "mode", "channel", "rate", "rate_code", "power", "timeout", "time", "end", "message",
        "datagrams", "send_errors",
        // Since the record tells the time in test mode and the air.
        "frequency_mhz", "test_mode_entered", "test_mode_left", "in_test_mode_s", "timeout_fired",
        "air_frames", "duty_cycle", "ktp_version", "ktp_build", "device_root"};
    return columns;
}

size_t ShownWidth(std::string_view text) {
    size_t width = 0;
    for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}

std::string CommitToEnd(const JsonFields& fields) {
    const auto committed = ParseUtcMilliseconds(FieldText(fields, "committed"));
    const auto ended = ParseUtcMilliseconds(FieldText(fields, "ended"));
    if (!committed || !ended || *ended < *committed) return "-";
    return Clock(duration_cast<seconds>(*ended - *committed).count());
}

}  // namespace ktp::diag
