// The PDF through Qt: QPdfWriter pages painted with QPainter, laid out as the HTML page is.
// Built as a module that ktp-diag loads only to write a PDF, so that its other verbs neither
// load Qt's libraries nor pay for them (linux/report_pdf_module.cpp).
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "report_document.h"

namespace ktp::diag {
namespace {

// Painter units are CSS pixels: 96 to the inch, as the page's are.
constexpr int kDpi = 96;
// One plot's vertical block: kAreaTop above the area for the caption, the kAreaHeight area itself,
// and the remainder below for tick labels and "UTC".
constexpr double kPlotHeight = 128;  // one plot with its caption and clock
// Added only to the first plot of a section, once per mark, which gives each mark name its own row
// above the area.
constexpr double kMarkRow = 11;      // the first plot's room for each mark's name
constexpr double kAreaLeft = 70;
constexpr double kAreaTop = 28;
constexpr double kAreaHeight = 80;

// Passes the length explicitly, so the whole std::string is converted from UTF-8, including any
// embedded NUL bytes.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The same fixed-point formatting as the HTML writer's, so both outputs print the scale's top
// identically.
std::string Number(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Fonts need a GUI application; a tool run from a script has no display, and needs none.
std::unique_ptr<QGuiApplication> StartQt() {
    // When a QGuiApplication already exists, none is made and the writer relies on that one. In
    // that case the null app_ means this writer owns none.
    if (QGuiApplication::instance() != nullptr) return nullptr;
    // offscreen is used only when the caller has set no platform, so an explicit QT_QPA_PLATFORM
    // still wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's own notices (no XDG_RUNTIME_DIR, say) are nothing the report's reader needs.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // These are static because QGuiApplication requires argc and argv to stay valid for its whole
    // life. Locals would vanish when StartQt returns.
    static int argc = 1;
    static char name[] = "ktp-diag";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// y_ is the running vertical position on the current page, in painter units. Every drawing method
// advances it, NewPage resets it to 0, and Room starts a new page when a block would pass height_.
// app_ is declared first, so the application is created before pdf_ and painter_ and destroyed
// after them.
class PdfReportWriter : public ReportWriter {
  public:
    // The file name is converted from the local 8-bit encoding. The painter is begun at the end of
    // construction, so the first page exists before Front draws on it.
    explicit PdfReportWriter(const char* file)
        : app_(StartQt()), pdf_(QString::fromLocal8Bit(file)) {
        pdf_.setResolution(kDpi);
        pdf_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                       QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        pdf_.setTitle("KTP test report");
        pdf_.setCreator("ktp-diag");
        painter_.begin(&pdf_);
        // This is the paint area inside the 12 mm margins. For A4 landscape that is 273 × 186 mm,
        // about 1032 × 703 units at 96 per inch.
        const QRect page = pdf_.pageLayout().paintRectPixels(kDpi);
        width_ = page.width();
        height_ = page.height();
        body_ = QFont("DejaVu Sans");
        body_.setPixelSize(11);
        // No ligatures: the PDF's text must read back letter for letter ("fi", not one glyph).
        body_.setStyleStrategy(QFont::PreferNoShaping);
        // small_ and bold_ copy body_, so they keep its family and its no-shaping strategy.
        small_ = body_;
        small_.setPixelSize(9);
        bold_ = body_;
        bold_.setBold(true);
    }

    // The banner's frame is drawn after its text, from the top saved before the 4-unit inset to y_
    // after the text and a second 4 units. The frame therefore fits whatever height the wrapped
    // banner takes.
    void Front(const ReportFront& front) override {
        QFont title = bold_;
        title.setPixelSize(20);
        Text(front.title, title, 0, width_, QColor(17, 17, 17));
        y_ += 4;
        const bool radio = front.banner.rfind("Real radio", 0) == 0;
        const QColor banner = radio ? QColor(42, 106, 42) : QColor(176, 48, 48);
        const double top = y_;
        y_ += 4;
        Text(front.banner, bold_, 8, width_ - 16, banner);
        y_ += 4;
        painter_.setPen(QPen(banner, 2));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(QRectF(0, top, width_, y_ - top));
        y_ += 8;
        // Each identity pair starts at the same y. The label wraps within 150 units and the text
        // starts at 160. y_ then moves below whichever of the two ended lower.
        for (const Labeled& item : front.identity) {
            Room(16);
            const double at = y_;
            Text(item.label, bold_, 0, 150, QColor(17, 17, 17));
            const double below = y_;
            y_ = at;
            Text(item.text, body_, 160, width_ - 160, QColor(17, 17, 17));
            y_ = std::max(y_, below);
        }
        y_ += 10;
        if (front.rowCount == 0) {
            Text("No tests recorded.", body_, 0, width_, QColor(17, 17, 17));
        } else {
            Table(front);
        }
        y_ += 10;
        // Legend pairs work like identity pairs but with a narrower label column: 110 units wide,
        // with the text at 120.
        for (const Labeled& item : front.legend) {
            Room(14);
            const double at = y_;
            Text(item.label, bold_, 0, 110, QColor(17, 17, 17));
            const double below = y_;
            y_ = at;
            Text(item.text, body_, 120, width_ - 120, QColor(17, 17, 17));
            y_ = std::max(y_, below);
        }
    }

    // The section's height is estimated so that it starts on a fresh page when it would not fit.
    // For example, 2 notes, 3 plots and 4 marks need 30 + 30 + 384 + 44 = 488, so at y_ = 300 on a
    // 703-high page it moves on. Within a section, Room still breaks between plots.
    void Section(const TestSection& s) override {
        const double needed = 30 + 15.0 * static_cast<double>(s.notes.size()) +
                              kPlotHeight * static_cast<double>(s.plots.size()) +
                              kMarkRow * static_cast<double>(s.marks.size());
        if (y_ + needed > height_) NewPage();
        y_ += 12;
        QFont heading = bold_;
        heading.setPixelSize(14);
        Text(s.title, heading, 0, width_, QColor(17, 17, 17));
        for (const std::string& note : s.notes) Text(note, body_, 0, width_, QColor(17, 17, 17));
        for (size_t k = 0; k < s.plots.size(); ++k) {
            // The first plot names the marks above it, one a row, so none covers another.
            const double marks = k == 0 ? kMarkRow * static_cast<double>(s.marks.size()) : 0;
            Room(kPlotHeight + marks);
            PlotAt(s, s.plots[k], marks);
            y_ += kPlotHeight + marks;
        }
    }

    // end() finishes writing the PDF. If begin() failed in the constructor, the painter is
    // inactive and the report fails here.
    bool Finish(std::string* error) override {
        if (!painter_.isActive() || !painter_.end()) {
            *error = "cannot write the PDF";
            return false;
        }
        return true;
    }

  private:
    void NewPage() {
        pdf_.newPage();
        y_ = 0;
    }
    void Room(double height) {
        if (y_ + height > height_) NewPage();
    }

    // Wrapped text from (x, y_) within `width`; y_ moves below it.
    void Text(const std::string& text, const QFont& font, double x, double width,
              const QColor& color) {
        painter_.setFont(font);
        painter_.setPen(color);
        // The 10000-unit height leaves the wrapped text effectively unbounded. It is measured with
        // the same flags it is drawn with, so y_ advances exactly by what was drawn. Text never
        // starts a page itself; callers use Room for that.
        const QRectF room(x, y_, width, 10000);
        const QRectF used = painter_.boundingRect(room, Qt::TextWordWrap, Q(text));
        painter_.drawText(room, Qt::TextWordWrap, Q(text));
        y_ += used.height();
    }

    void Table(const ReportFront& front) {
        const size_t n = front.headings.size();
        // Each column as wide as its widest line where the page allows; else each gives up
        // room in proportion to what it has beyond its longest word.
        QFont headingFont = small_;
        headingFont.setBold(true);
        const QFontMetricsF body(small_);
        const QFontMetricsF heading(headingFont);
        std::vector<double> widths(n, 0);
        std::vector<double> least(n, 0);
        // widths[k] records the widest whole line in column k and least[k] the widest single word,
        // each plus 8 for padding.
        const auto take = [&](size_t k, const std::string& text, const QFontMetricsF& metrics) {
            const QString line = Q(text);
            widths[k] = std::max(widths[k], metrics.horizontalAdvance(line) + 8);
            for (const QString& word : line.split(' ', Qt::SkipEmptyParts)) {
                least[k] = std::max(least[k], metrics.horizontalAdvance(word) + 8);
            }
        };
        for (size_t k = 0; k < n; ++k) take(k, front.headings[k], heading);
        // The rows are made once here for measuring and again below for drawing, since front.row
        // builds each row on demand.
        for (size_t r = 0; r < front.rowCount; ++r) {
            const ReportRow row = front.row(r);
            for (size_t k = 0; k < n && k < row.cells.size(); ++k) {
                for (const std::string& line : row.cells[k]) take(k, line, body);
            }
        }
        double total = 0;
        double leastTotal = 0;
        for (size_t k = 0; k < n; ++k) {
            total += widths[k];
            leastTotal += least[k];
        }
        // For example, with widths 600 and 700 (total 1300), least 100 and 200 (300 in all) and a
        // page of 1032, share is 732 / 1000 = 0.732. The columns become 466 and 566, which sum to
        // 1032. When the longest words alone exceed the page, share is 0 and every column keeps
        // just its least.
        if (total > width_) {
            const double share =
                total > leastTotal ? std::max(0.0, width_ - leastTotal) / (total - leastTotal) : 0;
            for (size_t k = 0; k < n; ++k) widths[k] = least[k] + (widths[k] - least[k]) * share;
        }
        // Cell lines are joined with newlines and measured at the column width minus 6, which
        // matches drawRow's 3-unit inset on each side. The extra 4 covers the 2-unit top inset and
        // room below.
        const auto rowHeight = [&](const std::vector<std::vector<std::string>>& cells,
                                   const QFont& font) {
            double height = 0;
            painter_.setFont(font);
            for (size_t k = 0; k < n && k < cells.size(); ++k) {
                std::string joined;
                for (const std::string& line : cells[k])
                    joined += (joined.empty() ? "" : "\n") + line;
                const QRectF used = painter_.boundingRect(QRectF(0, 0, widths[k] - 6, 10000),
                                                          Qt::TextWordWrap, Q(joined));
                height = std::max(height, used.height());
            }
            return height + 4;
        };
        // Columns past the row's cells get an empty bordered box, so every row spans the full
        // table width. The pen is reset per cell because drawing the text changes it.
        const auto drawRow = [&](const std::vector<std::vector<std::string>>& cells,
                                 const QFont& font, const QColor& fill, double height) {
            double x = 0;
            for (size_t k = 0; k < n; ++k) {
                painter_.setPen(QPen(QColor(187, 187, 187), 0.8));
                painter_.setBrush(fill);
                painter_.drawRect(QRectF(x, y_, widths[k], height));
                std::string joined;
                if (k < cells.size()) {
                    for (const std::string& line : cells[k]) {
                        joined += (joined.empty() ? "" : "\n") + line;
                    }
                }
                painter_.setFont(font);
                painter_.setPen(QColor(17, 17, 17));
                painter_.drawText(QRectF(x + 3, y_ + 2, widths[k] - 6, height - 2),
                                  Qt::TextWordWrap, Q(joined));
                x += widths[k];
            }
            y_ += height;
        };
        // The headings become one-line cells so that they can be measured and drawn by the same
        // code as the rows.
        std::vector<std::vector<std::string>> headings;
        for (const std::string& text : front.headings) headings.push_back({text});
        const double headingHeight = rowHeight(headings, headingFont);
        drawRow(headings, headingFont, QColor(238, 238, 238), headingHeight);
        for (size_t r = 0; r < front.rowCount; ++r) {
            const ReportRow row = front.row(r);
            const double height = rowHeight(row.cells, small_);
            // Rows are never split. A row that does not fit goes to a new page, and the heading
            // row is repeated above it there.
            if (y_ + height > height_) {
                NewPage();
                drawRow(headings, headingFont, QColor(238, 238, 238), headingHeight);
            }
            drawRow(row.cells, small_, row.refused ? QColor(247, 247, 247) : QColor(Qt::white),
                    height);
        }
    }

    void PlotAt(const TestSection& s, const Plot& plot, double marks) {
        // 10 units are kept free on the right. py maps 0 to the area's bottom and plot.top to its
        // top. For example, with plot.top 100, a value of 25 sits 60 below the area's top.
        const double areaWidth = width_ - kAreaLeft - 10;
        const double top = y_ + kAreaTop + marks;
        const auto px = [&](double x) { return kAreaLeft + x / s.span * areaWidth; };
        const auto py = [&](double v) { return top + kAreaHeight - v / plot.top * kAreaHeight; };
        painter_.setFont(body_);
        painter_.setPen(QColor(51, 51, 51));
        painter_.drawText(QPointF(0, y_ + 11), Q(plot.caption));
        painter_.setPen(QPen(QColor(153, 153, 153), 0.8));
        painter_.setBrush(QColor(250, 250, 250));
        painter_.drawRect(QRectF(kAreaLeft, top, areaWidth, kAreaHeight));
        if (s.inTest) {
            painter_.setPen(Qt::NoPen);
            painter_.setBrush(QColor(227, 238, 252));
            painter_.drawRect(QRectF(px(s.inTest->first), top,
                                     px(s.inTest->second) - px(s.inTest->first), kAreaHeight));
        }
        painter_.setFont(small_);
        for (const TimeTick& tick : s.ticks) {
            painter_.setPen(QPen(QColor(221, 221, 221), 0.6));
            painter_.drawLine(QPointF(px(tick.x), top), QPointF(px(tick.x), top + kAreaHeight + 3));
            painter_.setPen(QColor(68, 68, 68));
            const double w = QFontMetricsF(small_).horizontalAdvance(Q(tick.label));
            // As on the HTML page, a tick label past 97% of the span ends at its tick, and any
            // other label is centred on it.
            const double left = tick.x > s.span * 0.97 ? px(tick.x) - w : px(tick.x) - w / 2;
            painter_.drawText(QPointF(left, top + kAreaHeight + 13), Q(tick.label));
        }
        painter_.drawText(QPointF(px(s.span) - 20, top + kAreaHeight + 24), "UTC");
        painter_.drawText(QRectF(0, top - 6, kAreaLeft - 5, 12), Qt::AlignRight,
                          Q(Number(plot.top, 0)));
        painter_.drawText(QRectF(0, top + kAreaHeight - 8, kAreaLeft - 5, 12), Qt::AlignRight, "0");
        for (size_t row = 0; row < s.marks.size(); ++row) {
            const PlotMark& mark = s.marks[row];
            const QColor color = mark.testMode ? QColor(51, 51, 51) : QColor(138, 90, 0);
            QPen pen(color, mark.testMode ? 1.2 : 1.0);
            if (!mark.testMode) pen.setStyle(Qt::DashLine);
            painter_.setPen(pen);
            painter_.drawLine(QPointF(px(mark.x), top), QPointF(px(mark.x), top + kAreaHeight));
            // marks is nonzero only for the first plot. Row k's baseline is y_ + 24 + 11k, which
            // keeps it above the area's top at y_ + 28 + marks.
            if (marks > 0) {
                painter_.setPen(color);
                const double width = QFontMetricsF(small_).horizontalAdvance(Q(mark.label));
                const bool leftwards = mark.x > s.span * 0.8;
                painter_.drawText(QPointF(leftwards ? px(mark.x) - 3 - width : px(mark.x) + 3,
                                          y_ + kAreaTop - 4 + kMarkRow * static_cast<double>(row)),
                                  Q(mark.label));
            }
        }
        // Clipping to the area, plus 2 units on each side, keeps the limit line and any data
        // beyond plot.top from drawing over the labels. It is turned off again once the data is
        // drawn.
        painter_.setClipRect(QRectF(kAreaLeft - 2, top - 2, areaWidth + 4, kAreaHeight + 4));
        if (plot.limit) {
            QPen pen(QColor(119, 119, 119), 0.8);
            pen.setStyle(Qt::DashLine);
            painter_.setPen(pen);
            painter_.drawLine(QPointF(kAreaLeft, py(*plot.limit)),
                              QPointF(kAreaLeft + areaWidth, py(*plot.limit)));
        }
        // The same colours as the HTML style: offered is blue, sent is green, and any other name
        // is red.
        const QColor color = plot.name == "offered" ? QColor(31, 95, 191)
                             : plot.name == "sent"  ? QColor(42, 138, 42)
                                                    : QColor(176, 48, 48);
        painter_.setBrush(Qt::NoBrush);
        for (const Polyline& line : plot.lines) {
            // A one-point line has no segment to stroke, so it is drawn as a point with a 3.5-wide
            // round pen, which makes a dot.
            QPen pen(color, line.size() == 1 ? 3.5 : 1.3);
            pen.setCapStyle(Qt::RoundCap);
            painter_.setPen(pen);
            if (line.size() == 1) {
                painter_.drawPoint(QPointF(px(line[0].x), py(line[0].y)));
                continue;
            }
            QPainterPath path(QPointF(px(line[0].x), py(line[0].y)));
            for (size_t k = 1; k < line.size(); ++k) path.lineTo(px(line[k].x), py(line[k].y));
            painter_.drawPath(path);
        }
        painter_.setClipping(false);
    }

    std::unique_ptr<QGuiApplication> app_;
    QPdfWriter pdf_;
    QPainter painter_;
    double width_ = 0;
    double height_ = 0;
    double y_ = 0;
    QFont body_;
    QFont small_;
    QFont bold_;
};

}  // namespace

}  // namespace ktp::diag

// The module's one entry, found by name when ktp-diag loads it.
extern "C" ktp::diag::ReportWriter* KtpDiagNewPdfWriter(const char* file) {
    return new ktp::diag::PdfReportWriter(file);
}
