#pragma once
// The time after --since: from when on the reading verbs (log, report) take the record's tests.
#include <optional>
#include <string>
#include <string_view>

#include "base/utc_time.h"

namespace ktp::diag {

// "2024-06-01", "2024-06-01T10:00[:SS]" (UTC), or a time ago from now: "90s", "30m", "12h",
// "7d". Nothing, with *error saying why, for anything else or a time before year 1.
std::optional<UtcMilliseconds> ParseSince(std::string_view text, UtcMilliseconds now,
                                          std::string* error);

}  // namespace ktp::diag
