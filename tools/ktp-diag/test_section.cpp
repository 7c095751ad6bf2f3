/*
 * Lays out one test's section of a report: a time axis in whole seconds spanning its samples and
 * the card's recorded instants, clock ticks along it, an in-test band, marks, notes and three
 * plots. BuildTestSection reads the record's fields first. It then pulls the samples through the
 * `read` callback, adding each to the plot columns while counting duty-cycle and out-of-test
 * figures. Every instant becomes an x position in seconds from the axis start.
 */
#include "test_section.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "record/schema.h"
#include "record_view.h"
#include "shown_text.h"

namespace ktp::diag {
namespace {

using namespace std::chrono;

constexpr double kContinuousDuty = 98;  // %

// The smallest of 1, 2, 5 times a power of ten at or above value (1 at least).
double AxisTop(double value) {
    double step = 1;
    while (step < value) {
        // Example: for 37, step 1 gives 2 and 5, both below, then step 10 gives 20 and 50, and 50
        // is returned. For 100, 100 itself is returned, and anything up to 1 returns 1.
        if (step * 2 >= value) return step * 2;
        if (step * 5 >= value) return step * 5;
        step *= 10;
    }
    return step;
}

std::optional<UtcMilliseconds> Instant(const JsonFields& f, std::string_view name) {
    return ParseUtcMilliseconds(FieldText(f, name));
}

std::string Clock(UtcMilliseconds at, bool withSeconds) {
    const std::string text = FormatUtc(at);  // 2024-06-04T13:24:57.000Z
    // From character 11 the formatted text is the clock: 8 characters give "13:24:57", 5 give
    // "13:24".
    return text.substr(11, withSeconds ? 8 : 5);
}

}  // namespace

std::vector<TimeTick> ClockTicks(UtcMilliseconds start, double span) {
    static const int64_t kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                     600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // Beyond a week (a record whose instants are far apart), whole days, still some six ticks.
    auto step = static_cast<int64_t>(std::ceil(span / 7 / 86400)) * 86400;
    for (const int64_t candidate : kSteps) {
        // The smallest step with span / step ≤ 7 wins, so an axis gets at most eight ticks; a 600
        // s span passes over 60 (ten intervals) and takes 120.
        if (span / static_cast<double>(candidate) <= 7) {
            step = candidate;
            break;
        }
    }
    const int64_t startMs = start.time_since_epoch().count();
    const int64_t stepMs = step * 1000;
    // The first whole multiple of the step at or after the start (floor for negative times).
    int64_t tick = (startMs / stepMs) * stepMs;
    // Example: a start of 61,500 ms with a 60 s step gives 60,000, which is before the start, so
    // the first tick is 120,000.
    if (tick < startMs) tick += stepMs;
    std::vector<TimeTick> ticks;
    for (; static_cast<double>(tick - startMs) <= span * 1000; tick += stepMs) {
        const UtcMilliseconds at{milliseconds(tick)};
        // Ticks of whole days are labelled with the date, ticks under a minute with seconds, and
        // the rest with hours and minutes.
        ticks.push_back({static_cast<double>(tick - startMs) / 1000,
                         step >= 86400 ? FormatUtc(at).substr(0, 10) : Clock(at, step < 60)});
    }
    return ticks;
}

bool BuildTestSection(const JsonFields& f, const SampleSpan& span, const SampleSource& read,
                      TestSection* section, std::string* error) {
    const auto entered = Instant(f, record_field::kTestModeEntered);
    const auto left = Instant(f, record_field::kTestModeLeft);
    const auto floodStarted = Instant(f, record_field::kFloodStarted);
    const auto floodStopped = Instant(f, record_field::kFloodStopped);

    // The axis holds every sample (each covers the second before it) and every mark.
    UtcMilliseconds start = span.first - seconds(1);
    UtcMilliseconds end = span.last;
    for (const auto& at : {entered, left, floodStarted, floodStopped}) {
        if (!at) continue;
        start = std::min(start, *at);
        end = std::max(end, *at);
    }
    // A little room after the last mark, and whole seconds from a whole second.
    start = floor<seconds>(start);
    // Example: a last instant at :05.200 becomes :05.700 and rounds up to :06; one at :05.600
    // becomes :06.100 and rounds up to :07.
    end = ceil<seconds>(end + milliseconds(500));
    // At least one second, so an axis of a single instant still has width for its columns and
    // ticks.
    const double length = std::max(1.0, duration<double>(end - start).count());
    const auto x = [&](UtcMilliseconds at) { return duration<double>(at - start).count(); };

    TestSection& s = *section;
    s.committed = FieldText(f, record_field::kCommitted);
    const std::string mhz = FieldText(f, record_field::kFrequencyMhz);
    // The record's text goes through ShownText so that it cannot act on a terminal; a missing
    // channel or rate leaves an empty place.
    s.title = ShownText("Tx on channel " + FieldText(f, record_field::kChannel) +
                        (mhz.empty() ? "" : " (" + mhz + " MHz)") + " at " +
                        FieldText(f, record_field::kRate) + ", committed " +
                        InstantText(s.committed) + " UTC");
    s.start = start;
    s.span = length;
    s.ticks = ClockTicks(start, length);
    // The card's own instants where it told them; else the seconds sampled in its test.
    std::optional<UtcMilliseconds> bandFrom = entered;
    std::optional<UtcMilliseconds> bandTo = left;
    // The first second sampled in the test covers the second before it, hence one second less.
    if (!bandFrom && span.firstInTest) bandFrom = span.firstInTest.value() - seconds(1);
    // A band with a start but no end runs to the last in-test sample, or else to the axis end.
    // With no start there is no band even when `left` is known, and reversed instants give none
    // either.
    if (!bandTo && bandFrom) bandTo = span.lastInTest ? *span.lastInTest : end;
    if (bandFrom && bandTo && *bandTo >= *bandFrom) s.inTest = {{x(*bandFrom), x(*bandTo)}};
    // The test-mode marks are pushed with true, the flood marks with false.
    if (entered) s.marks.push_back({x(*entered), "test mode " + Clock(*entered, true), true});
    if (left) s.marks.push_back({x(*left), "left " + Clock(*left, true), true});
    if (floodStarted) {
        s.marks.push_back({x(*floodStarted), "flood " + Clock(*floodStarted, true), false});
    }
    if (floodStopped) {
        s.marks.push_back({x(*floodStopped), "stopped " + Clock(*floodStopped, true), false});
    }

    // All three plots share the axis length and column count; a missing value is added as nothing,
    // not as zero.
    PlotColumns offered(length, kPlotColumns);
    PlotColumns sent(length, kPlotColumns);
    PlotColumns duty(length, kPlotColumns);
    size_t samples = 0;
    size_t sendingSeconds = 0;
    double dutyLow = 1;
    double dutyHigh = 0;
    size_t belowContinuous = 0;
    size_t outsideSeconds = 0;
    uint64_t outsideFrames = 0;
    uint64_t outsideOffered = 0;
    const bool ok = read([&](const SecondSample& sample) {
        const double at = x(sample.at);
        ++samples;
        offered.Add(at, sample.offered ? std::optional<double>(*sample.offered) : std::nullopt);
        sent.Add(at, sample.sent ? std::optional<double>(*sample.sent) : std::nullopt);
        // Two decimals of a percentage: the journal's four of the fraction.
        duty.Add(at, sample.dutyCycle
                         ? std::optional<double>(std::round(*sample.dutyCycle * 10000.0) / 100.0)
                         : std::nullopt);
        // Only seconds with a known duty and at least one frame sent enter the range; the first of
        // them sets both the low and the high.
        if (sample.dutyCycle && sample.sent.value_or(0) > 0) {
            ++sendingSeconds;
            dutyLow = std::min<double>(dutyLow, *sample.dutyCycle);
            dutyHigh = std::max<double>(dutyHigh, *sample.dutyCycle);
            // 0.975 gives 97.5, below 98, so it counts.
            belowContinuous += *sample.dutyCycle * 100 < kContinuousDuty;
        }
        // Only seconds marked outside the test that carried traffic count; their frames and
        // datagrams are summed in 64 bits.
        if (sample.inTest == false &&
            (sample.sent.value_or(0) > 0 || sample.offered.value_or(0) > 0)) {
            ++outsideSeconds;
            outsideFrames += sample.sent.value_or(0);
            outsideOffered += sample.offered.value_or(0);
        }
    });
    // On failure the fields already set stay in *section, but the caller gets false.
    if (!ok) {
        *error = "cannot read the samples of the test committed " + s.committed;
        return false;
    }

    const auto count = [](size_t n) { return Grouped(std::to_string(n)); };
    s.notes.push_back(count(samples) + " seconds sampled, " + Clock(span.first, true) + " to " +
                      Clock(span.last, true) + " UTC.");
    // The test's own figure is the card's, over all the time it sent (the table's); the
    // seconds' figures are shown as their range, not averaged into a figure of another kind.
    if (sendingSeconds > 0) {
        char range[64];
        std::snprintf(range, sizeof range, "%.2f %% to %.2f %%", dutyLow * 100, dutyHigh * 100);
        s.notes.push_back("Duty cycle per second in the " + count(sendingSeconds) +
                          " seconds the card sent: " + range + ", " + count(belowContinuous) +
                          " of them below 98 %; the test's own, over all of its sending: " +
                          Percent(FieldText(f, record_field::kDutyCycle)) + ".");
    } else {
        s.notes.emplace_back("No second of the journal has the card sending.");
    }
    if (outsideSeconds > 0) {
        s.notes.push_back("Outside the card's test mode: " + count(outsideSeconds) +
                          " seconds with " + Grouped(std::to_string(outsideOffered)) +
                          " datagrams offered and " + Grouped(std::to_string(outsideFrames)) +
                          " frames sent (plotted outside the shaded band).");
    }
    if (FieldText(f, record_field::kNoFramesInTest) == "true") {
        s.notes.emplace_back("No frame went out while the card was in its test mode.");
    }

    s.plots.push_back({"offered", "Datagrams offered per second", 0, AxisTop(offered.Top()),
                       std::nullopt, offered.Lines()});
    s.plots.push_back({"sent", "Air frames sent per second (the card's transmitter)", 0,
                       AxisTop(sent.Top()), std::nullopt, sent.Lines()});
    // The duty plot has a fixed axis up to 100 with a line at kContinuousDuty; the two count plots
    // end their axes at AxisTop of what Top() gives.
    s.plots.push_back({"duty_cycle", "Duty cycle per second, % (KDB 558074; dashed: 98 %)", 2, 100,
                       kContinuousDuty, duty.Lines()});
    return true;
}

}  // namespace ktp::diag
