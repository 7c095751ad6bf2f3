/*
 * Sends each journal line to the sink under one lock and counts the lines the sink refuses. The
 * loss report is told only when writing switches between lost and written, not on every line.
 */
#include "cardsim/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ktp::cardsim {
Journal Journal::ToStream(std::ostream& out, LossReport report) {
    return Journal(
        [&out](const std::string& line, std::string* error) {
            // Cleared first so that a leftover errno from an earlier call is not reported as this
            // line's cause.
            errno = 0;
            out << line << '\n' << std::flush;
            if (out) return true;
            *error = errno != 0 ? std::strerror(errno) : "the stream refused it";
            out.clear();  // the next line is tried again: the disk may have room by then
            return false;
        },
        std::move(report));
}

void Journal::Record(const JsonObject& entry) {
    const std::string line = entry.str();
    std::lock_guard lock(mutex_);
    std::string error;
    const bool written = sink_(line, &error);
    if (!written) ++lostLines_;
    // written == losing_ only on a change: the first lost line after a success, or the first
    // written line after losses.
    if (written == losing_ && report_) report_(written ? "" : error, lostLines_);
    losing_ = !written;
}

uint64_t Journal::lostLines() {
    std::lock_guard lock(mutex_);
    return lostLines_;
}

}  // namespace ktp::cardsim
