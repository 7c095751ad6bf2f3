/*
 * Keeps a row-major grid of styled cells and writes into it with clipping, so callers may draw
 * partly off the canvas. Put turns UTF-16 or byte text into code points and writes one per cell,
 * Fill and Frame write rectangles the same way, and Line and Text read rows back as UTF-8 with
 * trailing blanks cut.
 */
#include "ui/term/canvas.h"

#include <algorithm>

namespace ktp {
namespace {

std::u32string CodePoints(std::u16string_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate then a low one make one code point: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            points.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                             (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            points.push_back(U'\uFFFD');  // a lone surrogate
        } else {
            points.push_back(unit);
        }
    }
    return points;
}

// The range picks one to four bytes; é (0xE9) becomes C3 A9.
void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

Canvas::Canvas(int rows, int cols)
    : rows_(std::max(rows, 0)), cols_(std::max(cols, 0)), cells_(rows_ * cols_) {}

int Canvas::Put(int row, int col, std::u16string_view text, CellStyle style, int maxWidth) {
    return PutCodePoints(row, col, CodePoints(text), style, maxWidth);
}

int Canvas::Put(int row, int col, std::string_view ascii, CellStyle style, int maxWidth) {
    return PutCodePoints(row, col, std::u32string(ascii.begin(), ascii.end()), style, maxWidth);
}

int Canvas::PutCodePoints(int row, int col, const std::u32string& text, CellStyle style,
                          int maxWidth) {
    // The count covers cells off the canvas too: "hello" at column 78 of 80 writes two cells but
    // returns 5.
    const int width = maxWidth < 0 ? static_cast<int>(text.size())
                                   : std::min(maxWidth, static_cast<int>(text.size()));
    for (int k = 0; k < width; ++k) {
        // Control characters would move the terminal's own cursor.
        const char32_t c = text[k] < 0x20 || text[k] == 0x7F ? U' ' : text[k];
        if (Inside(row, col + k)) cells_[Index(row, col + k)] = {c, style};
    }
    return width;
}

void Canvas::Fill(int row, int col, int height, int width, char32_t ch, CellStyle style) {
    for (int r = row; r < row + height; ++r) {
        for (int c = col; c < col + width; ++c) {
            if (Inside(r, c)) cells_[Index(r, c)] = {ch, style};
        }
    }
}

void Canvas::Frame(int row, int col, int height, int width, CellStyle style) {
    // Corners need at least two rows and two columns; smaller areas draw nothing.
    if (height < 2 || width < 2) return;
    const int bottom = row + height - 1;
    const int right = col + width - 1;
    // The edges leave out the corner cells, which the last four fills set.
    Fill(row, col + 1, 1, width - 2, kLineHorizontal, style);
    Fill(bottom, col + 1, 1, width - 2, kLineHorizontal, style);
    Fill(row + 1, col, height - 2, 1, kLineVertical, style);
    Fill(row + 1, right, height - 2, 1, kLineVertical, style);
    Fill(row, col, 1, 1, kCornerTopLeft, style);
    Fill(row, right, 1, 1, kCornerTopRight, style);
    Fill(bottom, col, 1, 1, kCornerBottomLeft, style);
    Fill(bottom, right, 1, 1, kCornerBottomRight, style);
}

std::string Canvas::Line(int row) const {
    std::string line;
    if (row < 0 || row >= rows_) return line;
    int end = cols_;
    while (end > 0 && cells_[Index(row, end - 1)].ch == U' ') --end;
    for (int c = 0; c < end; ++c) AppendUtf8(&line, cells_[Index(row, c)].ch);
    return line;
}

std::string Canvas::Text() const {
    std::string text;
    for (int r = 0; r < rows_; ++r) text += Line(r) + "\n";
    return text;
}

}  // namespace ktp
