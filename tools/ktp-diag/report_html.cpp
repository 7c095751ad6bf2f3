/*
 * Writes the report as one HTML page. Front writes the head, with the inline style, then the
 * title, the banner, the identity table, the tests table (or a line saying there are none) and the
 * legend. Section writes one test's heading, notes and plots, and WritePlot draws each plot.
 * Finish closes the page and reports any stream failure. The calls must come in that order,
 * because the html and body elements that Front opens are closed only by Finish. Every piece of
 * shown text passes through Html, so record text can never open markup.
 */
#include "report_html.h"

#include <cstdio>

#include "shown_text.h"
#include "test_section.h"

namespace ktp::diag {
namespace {

// Plot geometry, in the outer SVG's units (CSS pixels at full width); the height is the
// area's and the room above it for the marks' names.
constexpr int kPlotWidth = 1180;
// The area's left edge leaves room for the value labels. 80 + 1080 ends the area at 1160, which
// leaves 20 units of the 1180 on the right.
constexpr int kAreaLeft = 80;
constexpr int kAreaWidth = 1080;
constexpr int kAreaHeight = 100;

// Applies ShownText first, then escapes the five characters that matter in element content and in
// quoted attributes of either kind. For example, a<"b" becomes a&lt;&quot;b&quot;. The reserve
// covers only the unescaped size, so each escape grows the string past it.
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

// Fixed-point text with exactly `decimals` places after the point. For example, Number(3.14159, 3)
// gives "3.142" and Number(100, 0) gives "100". It is used for every coordinate, so the page's
// numbers carry no exponent.
std::string Number(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

constexpr const char* kStyle = R"(
body { font: 13px/1.35 sans-serif; color: #111; margin: 20px; max-width: 1220px; }
h1 { font-size: 20px; margin: 0 0 6px; }
h2 { font-size: 15px; margin: 20px 0 4px; }
p.banner { font-weight: bold; padding: 6px 10px; margin: 0 0 10px; border: 2px solid #b03030;
  color: #b03030; }
p.banner.radio { border-color: #2a6a2a; color: #2a6a2a; }
table.identity { border-collapse: collapse; margin: 0 0 12px; }
table.identity th { text-align: left; padding: 1px 12px 1px 0; vertical-align: top;
  white-space: nowrap; }
table.identity td { padding: 1px 0; }
table.tests { border-collapse: collapse; font-size: 12px; width: 100%; }
table.tests th, table.tests td { border: 1px solid #bbb; padding: 2px 5px; text-align: left;
  vertical-align: top; }
table.tests th { background: #eee; }
table.tests tr.refused td { color: #666; background: #f7f7f7; }
dl.legend { font-size: 12px; display: grid; grid-template-columns: max-content auto;
  gap: 1px 12px; margin: 10px 0; }
dl.legend dt { font-weight: bold; } dl.legend dd { margin: 0; }
p.note { margin: 0; font-size: 12px; }
figure.plot { margin: 2px 0 4px; }
figure.plot figcaption { font-size: 12px; color: #333; }
svg.chart { width: 100%; height: auto; max-width: 1180px; }
svg.chart rect.area { fill: #fafafa; stroke: #999; stroke-width: 1; }
svg.chart rect.in-test { fill: #e3eefc; }
svg.chart text { font-size: 11px; fill: #444; }
svg.chart line.tick { stroke: #ddd; stroke-width: 1; }
svg.chart line.mark { stroke: #333; stroke-width: 1.2; }
svg.chart line.mark.flood { stroke: #8a5a00; stroke-dasharray: 5 3; }
svg.chart text.mark.flood { fill: #8a5a00; }
svg.data polyline { fill: none; stroke-width: 1.5; stroke-linecap: round; }
svg.data polyline.offered { stroke: #1f5fbf; }
svg.data polyline.sent { stroke: #2a8a2a; }
svg.data polyline.duty_cycle { stroke: #b03030; }
svg.data polyline.dot { stroke-width: 4; }
svg.data line.limit { stroke: #777; stroke-width: 1; stroke-dasharray: 4 3; }
@page { size: A4 landscape; margin: 12mm; }
@media print { body { margin: 0; max-width: none; } section.tx { break-inside: avoid; }
  table.tests tr { break-inside: avoid; } }
)";

// px maps seconds from 0 to span onto the area's 80 to 1160. For example, with a span of 60, x =
// 30 gives 80 + 0.5 × 1080 = 620. px divides by s.span. For a first plot with 3 marks, top = 8 +
// 33 = 41 and the SVG is 41 + 100 + 28 = 169 high. Later plots use top = 8, so their height is
// 136.
void WritePlot(const TestSection& s, const Plot& plot, bool first, std::ostream& out) {
    const auto px = [&](double x) { return kAreaLeft + x / s.span * kAreaWidth; };
    // The first plot of a section names the marks above it, one a row, so none covers another.
    const int top = first ? 8 + 11 * static_cast<int>(s.marks.size()) : 8;
    const int height = top + kAreaHeight + 28;
    out << "<figure class=\"plot\"><figcaption>" << Html(plot.caption) << "</figcaption>\n"
        << "<svg class=\"chart\" viewBox=\"0 0 " << kPlotWidth << " " << height << "\">"
        << "<rect class=\"area\" x=\"" << kAreaLeft << "\" y=\"" << top << "\" width=\""
        << kAreaWidth << "\" height=\"" << kAreaHeight << "\"/>";
    // The in-test band is drawn before the ticks and the marks, so those lie over it rather than
    // under it.
    if (s.inTest) {
        out << "<rect class=\"in-test\" x=\"" << Number(px(s.inTest->first), 1) << "\" y=\"" << top
            << "\" width=\"" << Number(px(s.inTest->second) - px(s.inTest->first), 1)
            << "\" height=\"" << kAreaHeight << "\"/>";
    }
    // Each tick line runs 4 units below the area, with its label 16 units below. A tick past 97%
    // of the span is end-anchored, so its label ends at the tick instead of running past the
    // area's right edge.
    for (const TimeTick& tick : s.ticks) {
        out << "<line class=\"tick\" x1=\"" << Number(px(tick.x), 1) << "\" x2=\""
            << Number(px(tick.x), 1) << "\" y1=\"" << top << "\" y2=\"" << top + kAreaHeight + 4
            << "\"/><text class=\"time\" x=\"" << Number(px(tick.x), 1) << "\" y=\""
            << top + kAreaHeight + 16 << "\" text-anchor=\""
            << (tick.x > s.span * 0.97 ? "end" : "middle") << "\">" << Html(tick.label)
            << "</text>";
    }
    // The value scale has plot.top at the area's top and 0 at its bottom, both right-aligned just
    // left of the area. "UTC" sits at the bottom right, under the time labels.
    out << "<text x=\"" << kAreaLeft - 6 << "\" y=\"" << top + 4 << "\" text-anchor=\"end\">"
        << Number(plot.top, 0) << "</text><text x=\"" << kAreaLeft - 6 << "\" y=\""
        << top + kAreaHeight << "\" text-anchor=\"end\">0</text>"
        << "<text x=\"" << kAreaLeft + kAreaWidth << "\" y=\"" << height - 2
        << "\" text-anchor=\"end\">UTC</text>";
    // Every plot draws every mark's line. Only the first plot names them. Row k's name sits at y =
    // 7 + 11(k+1), so with n marks the last name is at top - 1, inside the band reserved above the
    // area.
    for (size_t row = 0; row < s.marks.size(); ++row) {
        const PlotMark& mark = s.marks[row];
        const char* kind = mark.testMode ? "mark" : "mark flood";
        out << "<line class=\"" << kind << "\" x1=\"" << Number(px(mark.x), 1) << "\" x2=\""
            << Number(px(mark.x), 1) << "\" y1=\"" << top << "\" y2=\"" << top + kAreaHeight
            << "\"/>";
        if (first) {
            // Near the right end a label reads leftwards from its mark, inside the plot.
            const bool leftwards = mark.x > s.span * 0.8;
            out << "<text class=\"" << kind << "\" x=\""
                << Number(px(mark.x) + (leftwards ? -3 : 3), 1) << "\" y=\""
                << 7 + 11 * static_cast<int>(row + 1) << "\""
                << (leftwards ? " text-anchor=\"end\"" : "") << ">" << Html(mark.label)
                << "</text>";
        }
    }
    // The data, in its own units.
    out << "<svg class=\"data\" x=\"" << kAreaLeft << "\" y=\"" << top << "\" width=\""
        << kAreaWidth << "\" height=\"" << kAreaHeight << "\" viewBox=\"0 " << Number(-plot.top, 0)
        << " " << Number(s.span, 3) << " " << Number(plot.top, 0)
        << "\" preserveAspectRatio=\"none\" data-series=\"" << plot.name << "\" data-top=\""
        << Number(plot.top, 0) << "\">";
    if (plot.limit) {
        out << "<line class=\"limit\" x1=\"0\" x2=\"" << Number(s.span, 3) << "\" y1=\""
            << Number(-*plot.limit, 2) << "\" y2=\"" << Number(-*plot.limit, 2)
            << "\" vector-effect=\"non-scaling-stroke\"/>";
    }
    // Instants to the millisecond while each second is its own point; a tenth of a second
    // is finer than a pixel once columns hold several.
    const int xDecimals = s.span <= static_cast<double>(kPlotColumns) ? 3 : 1;
    // A single buffer is reused across the polylines, and it is cleared before each one.
    std::string points;
    for (const Polyline& line : plot.lines) {
        points.clear();
        for (const PlotPoint& p : line) {
            if (!points.empty()) points += ' ';
            // Points are written as "x,-y". For example, (12.5, 40) with xDecimals 3 and
            // plot.decimals 0 gives "12.500,-40".
            points += Number(p.x, xDecimals) + ",-" + Number(p.y, plot.decimals);
        }
        // A single point is drawn twice, as a dot by its round caps.
        const bool dot = line.size() == 1;
        // For example, "1.000,-5" becomes "1.000,-5 1.000,-5". That makes a zero-length segment
        // whose round caps show as a dot.
        if (dot) points += ' ' + points;
        out << "<polyline class=\"series " << plot.name << (dot ? " dot" : "") << "\" points=\""
            << points << "\" vector-effect=\"non-scaling-stroke\"/>";
    }
    // Closes the inner data SVG, then the outer chart SVG, then the figure.
    out << "</svg></svg></figure>\n";
}

}  // namespace

// rfind from position 0 tests for the prefix "Real radio" only. Such a banner gets the green
// "radio" class, and any other banner keeps the red default.
void HtmlReportWriter::Front(const ReportFront& front) {
    const bool radio = front.banner.rfind("Real radio", 0) == 0;
    out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" << Html(front.title)
         << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n<h1>" << Html(front.title)
         << "</h1>\n<p class=\"banner" << (radio ? " radio" : "") << "\">" << Html(front.banner)
         << "</p>\n<table class=\"identity\">\n";
    for (const Labeled& item : front.identity) {
        out_ << "<tr><th>" << Html(item.label) << "</th><td>" << Html(item.text) << "</td></tr>\n";
    }
    out_ << "</table>\n";
    // A record with no rows gets a sentence instead of a table with headings only.
    if (front.rowCount == 0) {
        out_ << "<p class=\"none\">No tests recorded.</p>\n";
    } else {
        out_ << "<table class=\"tests\">\n<thead><tr>";
        for (const std::string& heading : front.headings)
            out_ << "<th>" << Html(heading) << "</th>";
        out_ << "</tr></thead>\n<tbody>\n";
        // Rows are fetched by index and made one at a time. Refused rows get the grey class, and
        // each row carries its committed stamp for reading back.
        for (size_t k = 0; k < front.rowCount; ++k) {
            const ReportRow row = front.row(k);
            out_ << "<tr" << (row.refused ? " class=\"refused\"" : "") << " data-committed=\""
                 << Html(row.committed) << "\">";
            for (const auto& cell : row.cells) {
                out_ << "<td>";
                // A cell holds several lines, which are joined by <br> and each escaped on its
                // own.
                for (size_t n = 0; n < cell.size(); ++n) out_ << (n ? "<br>" : "") << Html(cell[n]);
                out_ << "</td>";
            }
            out_ << "</tr>\n";
        }
        out_ << "</tbody></table>\n";
    }
    out_ << "<dl class=\"legend\">\n";
    for (const Labeled& item : front.legend) {
        out_ << "<dt>" << Html(item.label) << "</dt><dd>" << Html(item.text) << "</dd>\n";
    }
    out_ << "</dl>\n";
}

// data-start is written from FormatUtc without Html escaping, unlike the committed stamp and the
// title.
void HtmlReportWriter::Section(const TestSection& s) {
    out_ << "<section class=\"tx\" data-committed=\"" << Html(s.committed) << "\" data-start=\""
         << FormatUtc(s.start) << "\">\n<h2>" << Html(s.title) << "</h2>\n";
    for (const std::string& note : s.notes) out_ << "<p class=\"note\">" << Html(note) << "</p>\n";
    // Only the first plot, k == 0, reserves room for and draws the mark names.
    for (size_t k = 0; k < s.plots.size(); ++k) WritePlot(s, s.plots[k], k == 0, out_);
    out_ << "</section>\n";
}

// A failed write anywhere earlier leaves the stream's failure state set, so this single check
// after the flush covers the whole page. *error is set only on failure.
bool HtmlReportWriter::Finish(std::string* error) {
    out_ << "</body>\n</html>\n";
    out_.flush();
    if (!out_) {
        *error = "cannot write the report";
        return false;
    }
    return true;
}

}  // namespace ktp::diag
