#include "report_html.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "record_view.h"
#include "shown_text.h"

namespace ktp::diag {
namespace {

using namespace std::chrono;

// The page's own limit on a laboratory's duty cycle for continuous transmission.
constexpr double kLabDutyCyclePercent = 98;

// Plot geometry, in CSS pixels.
constexpr int kPlotWidth = 720;
constexpr int kPlotHeight = 150;
constexpr int kAreaLeft = 70;
constexpr int kAreaTop = 10;
constexpr int kAreaWidth = 630;
constexpr int kAreaHeight = 110;

std::string Html(std::string_view text) {
    const std::string shown = ShownText(text);
    std::string out;
    out.reserve(shown.size());
    for (const char c : shown) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Number(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void AppendInteger(std::string* out, int64_t value) {
    char text[24];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out->append(text, end);
}

// The smallest of 1, 2, 5 times a power of ten at or above value (1 at least).
double AxisTop(double value) {
    double step = 1;
    while (step < value) {
        if (step * 2 >= value) return step * 2;
        if (step * 5 >= value) return step * 5;
        step *= 10;
    }
    return step;
}

struct Series {
    std::string name;                           // data-series
    std::string caption;                        // what is plotted
    int decimals = 0;                           // of the values as the points carry them
    std::vector<std::optional<double>> values;  // one a sample, in order
    std::optional<double> fixedTop;             // the axis's top, else from the values
    std::optional<double> limit;                // a reference line
};

void WritePlot(const Series& series, const std::vector<int64_t>& elapsed, std::ostream& out) {
    double top = 0;
    for (const auto& value : series.values) {
        if (value) top = std::max(top, *value);
    }
    top = series.fixedTop.value_or(AxisTop(top));
    const int64_t last = elapsed.empty() ? 1 : std::max<int64_t>(1, elapsed.back());
    out << "<figure class=\"plot\"><figcaption>" << Html(series.caption) << "</figcaption>\n"
        << "<svg class=\"chart\" width=\"" << kPlotWidth << "\" height=\"" << kPlotHeight
        << "\" viewBox=\"0 0 " << kPlotWidth << " " << kPlotHeight << "\">"
        << "<rect class=\"area\" x=\"" << kAreaLeft << "\" y=\"" << kAreaTop << "\" width=\""
        << kAreaWidth << "\" height=\"" << kAreaHeight << "\"/>"
        << "<text class=\"tick\" x=\"" << kAreaLeft - 6 << "\" y=\"" << kAreaTop + 4
        << "\" text-anchor=\"end\">" << Number(top, 0) << "</text>"
        << "<text class=\"tick\" x=\"" << kAreaLeft - 6 << "\" y=\"" << kAreaTop + kAreaHeight
        << "\" text-anchor=\"end\">0</text>"
        << "<text class=\"tick\" x=\"" << kAreaLeft << "\" y=\"" << kAreaTop + kAreaHeight + 16
        << "\">0 s</text>"
        << "<text class=\"tick\" x=\"" << kAreaLeft + kAreaWidth << "\" y=\""
        << kAreaTop + kAreaHeight + 16 << "\" text-anchor=\"end\">" << last << " s</text>";
    // The data, in its own units: x in seconds from the first sample, y the value, negated
    // because SVG's y grows downwards.
    out << "<svg class=\"data\" x=\"" << kAreaLeft << "\" y=\"" << kAreaTop << "\" width=\""
        << kAreaWidth << "\" height=\"" << kAreaHeight << "\" viewBox=\"0 " << Number(-top, 0)
        << " " << last << " " << Number(top, 0) << "\" preserveAspectRatio=\"none\" data-series=\""
        << series.name << "\" data-top=\"" << Number(top, 0) << "\">";
    if (series.limit) {
        out << "<line class=\"limit\" x1=\"0\" x2=\"" << last << "\" y1=\""
            << Number(-*series.limit, 2) << "\" y2=\"" << Number(-*series.limit, 2)
            << "\" vector-effect=\"non-scaling-stroke\"/>";
    }
    // One polyline per run of seconds with a value: a second without one is a gap, not a
    // line drawn across it.
    // A run of one second is the point twice, drawn as a dot by its round caps.
    std::string points;
    std::string first;
    const auto flush = [&] {
        if (points.empty()) return;
        const bool dot = points == first;
        if (dot) points += ' ' + first;
        out << "<polyline class=\"series " << series.name << (dot ? " dot" : "") << "\" points=\""
            << points << "\" vector-effect=\"non-scaling-stroke\"/>";
        points.clear();
    };
    for (size_t k = 0; k < series.values.size() && k < elapsed.size(); ++k) {
        if (!series.values[k]) {
            flush();
            continue;
        }
        std::string point;
        AppendInteger(&point, elapsed[k]);
        point += ",-";
        point += Number(*series.values[k], series.decimals);
        if (points.empty()) {
            first = point;
        } else {
            points += ' ';
        }
        points += point;
    }
    flush();
    out << "</svg></svg></figure>\n";
}

void WriteTable(const std::vector<RecordedTest>& tests, std::ostream& out) {
    out << "<table class=\"tests\">\n<thead><tr>";
    for (const std::string& heading : TableHeadings()) out << "<th>" << Html(heading) << "</th>";
    out << "</tr></thead>\n<tbody>\n";
    for (const RecordedTest& test : tests) {
        out << "<tr>";
        for (const std::string& cell : TableRow(test.fields))
            out << "<td>" << Html(cell) << "</td>";
        out << "</tr>\n";
    }
    out << "</tbody></table>\n";
}

void WriteTxTest(const RecordedTest& test, const std::vector<SecondSample>* samples,
                 std::ostream& out) {
    const JsonFields& f = test.fields;
    const std::string committed = FieldText(f, "committed");
    std::string mhz = FieldText(f, "frequency_mhz");
    out << "<section class=\"tx\" data-committed=\"" << Html(committed) << "\">\n<h2>Tx on channel "
        << Html(FieldText(f, "channel")) << (mhz.empty() ? "" : " (" + Html(mhz) + " MHz)")
        << " at " << Html(FieldText(f, "rate")) << ", committed " << Html(committed) << "</h2>\n";
    if (samples == nullptr || samples->empty()) {
        out << "<p class=\"none\">No per-second samples of this test in the test journal.</p>\n"
            << "</section>\n";
        return;
    }
    std::vector<int64_t> elapsed;  // seconds from the first sample
    elapsed.reserve(samples->size());
    Series offered{"offered", "Datagrams offered per second", 0, {}, {}, {}};
    Series air{"on_air", "Air frames per second (what the channel carried)", 0, {}, {}, {}};
    Series duty{"duty_cycle",        "Duty cycle, % (the dashed line: 98%)", 2, {}, 100.0,
                kLabDutyCyclePercent};
    size_t below = 0;
    size_t known = 0;
    double dutySum = 0;
    for (const SecondSample& sample : *samples) {
        elapsed.push_back(
            duration_cast<seconds>(sample.at - samples->front().at + milliseconds(500)).count());
        offered.values.push_back(sample.offered ? std::optional<double>(*sample.offered)
                                                : std::nullopt);
        air.values.push_back(sample.onAir ? std::optional<double>(*sample.onAir) : std::nullopt);
        duty.values.push_back(sample.dutyCycle ? std::optional<double>(*sample.dutyCycle * 100)
                                               : std::nullopt);
        if (sample.dutyCycle) {
            ++known;
            dutySum += *sample.dutyCycle;
            below += *sample.dutyCycle * 100 < kLabDutyCyclePercent;
        }
    }
    out << "<p class=\"summary\">" << samples->size() << " seconds sampled";
    if (known > 0) {
        out << "; mean duty cycle " << Number(dutySum / static_cast<double>(known) * 100, 2)
            << "%, " << below << " of " << known << " seconds with air known below "
            << Number(kLabDutyCyclePercent, 0) << "%";
    } else {
        out << "; the air was not known";
    }
    out << ".</p>\n";
    WritePlot(offered, elapsed, out);
    WritePlot(air, elapsed, out);
    WritePlot(duty, elapsed, out);
    out << "</section>\n";
}

constexpr const char* kStyle = R"(
body { font: 13px/1.4 sans-serif; color: #111; margin: 24px; }
h1 { font-size: 20px; margin: 0 0 4px; }
h2 { font-size: 15px; margin: 24px 0 4px; }
p.made { color: #444; margin: 0 0 16px; }
table.tests { border-collapse: collapse; font-size: 11px; }
table.tests th, table.tests td { border: 1px solid #bbb; padding: 2px 5px; text-align: left;
  white-space: nowrap; }
table.tests th { background: #eee; }
figure.plot { margin: 4px 0 8px; }
figure.plot figcaption { font-size: 12px; color: #333; }
svg.chart rect.area { fill: #fafafa; stroke: #999; stroke-width: 1; }
svg.chart text.tick { font-size: 10px; fill: #444; }
svg.data polyline { fill: none; stroke-width: 1.5; stroke-linecap: round; }
svg.data polyline.offered { stroke: #1f5fbf; }
svg.data polyline.on_air { stroke: #2a8a2a; }
svg.data polyline.duty_cycle { stroke: #b03030; }
svg.data polyline.dot { stroke-width: 4; }
svg.data line.limit { stroke: #777; stroke-width: 1; stroke-dasharray: 4 3; }
@media print { body { margin: 0; } section.tx { break-inside: avoid; } }
)";

}  // namespace

void WriteReport(const ReportContents& report, std::ostream& out) {
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<title>KTP test report</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n"
        << "<h1>KTP test report</h1>\n<p class=\"made\">Device root " << Html(report.root.string())
        << "; made " << FormatUtc(report.made) << " by " << Html(report.version);
    if (report.since) out << "; tests committed since " << FormatUtc(*report.since);
    out << "; " << report.tests->size() << (report.tests->size() == 1 ? " test" : " tests")
        << ".</p>\n";
    if (report.tests->empty()) {
        out << "<p class=\"none\">No tests recorded.</p>\n";
    } else {
        WriteTable(*report.tests, out);
    }
    for (const RecordedTest& test : *report.tests) {
        if (FieldText(test.fields, "mode") != "Tx") continue;
        const auto found = report.samples->find(FieldText(test.fields, "committed"));
        WriteTxTest(test, found == report.samples->end() ? nullptr : &found->second, out);
    }
    out << "</body>\n</html>\n";
}

}  // namespace ktp::diag
