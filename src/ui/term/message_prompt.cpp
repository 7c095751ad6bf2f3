/*
 * Lays out and draws a centred message box. IconWord turns the type's icon bits into a heading
 * word, and WrapText breaks the text into lines. DrawMessagePrompt sizes the box to the widest of
 * those lines, the caption and the button, within the canvas, then paints the frame, the caption
 * in its top border, the lines and the OK button.
 */
#include "ui/term/message_prompt.h"

#include <algorithm>

namespace ktp {
namespace {

constexpr int kWidestText = 60;
constexpr std::u16string_view kOkButton = u"[ OK ]";

// Counts one cell per UTF-16 unit.
int Cells(std::u16string_view text) {
    return static_cast<int>(text.size());
}

}  // namespace

std::u16string_view IconWord(UINT type) {
    // Only the icon bits are compared, so a type that also carries button flags still yields its
    // word.
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return u"Error";
        case MB_ICONINFORMATION:
            return u"Information";
        default:
            return u"";
    }
}

std::vector<std::u16string> WrapText(std::u16string_view text, int width) {
    std::vector<std::u16string> lines;
    width = std::max(width, 1);
    size_t start = 0;
    // `<=` lets a text that ends in a line break, or an empty text, add a last empty line: "a\n"
    // gives "a" and "".
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.remove_suffix(1);
        if (paragraph.empty()) lines.emplace_back();
        while (!paragraph.empty()) {
            if (Cells(paragraph) <= width) {
                lines.emplace_back(paragraph);
                break;
            }
            // The last blank at or before index width. With width 5, "ab cde fg" finds the blank
            // at 2, so the line is "ab" and "cde fg" goes on.
            size_t cut = paragraph.rfind(u' ', static_cast<size_t>(width));
            // A blank at index 0 would give an empty line, so it counts as none and the word is
            // cut at width.
            const bool atSpace = cut != std::u16string_view::npos && cut > 0;
            if (!atSpace) cut = static_cast<size_t>(width);
            std::u16string_view line = paragraph.substr(0, cut);
            while (!line.empty() && line.back() == u' ') line.remove_suffix(1);
            lines.emplace_back(line);
            paragraph.remove_prefix(cut);
            while (!paragraph.empty() && paragraph.front() == u' ') paragraph.remove_prefix(1);
        }
        // Steps past the line break; when end was the text's size, this passes the end and stops
        // the loop.
        start = end + 1;
    }
    return lines;
}

void DrawMessagePrompt(Canvas& canvas, std::u16string_view caption, std::u16string_view text,
                       UINT type) {
    // At most 60 cells, and four fewer than the canvas for the two borders and their margins;
    // never below 1.
    const int textWidth = std::max(1, std::min(kWidestText, canvas.cols() - 4));
    std::vector<std::u16string> lines;
    if (const std::u16string_view icon = IconWord(type); !icon.empty()) {
        lines.emplace_back(icon);
        lines.emplace_back();
    }
    for (std::u16string& line : WrapText(text, textWidth)) lines.push_back(std::move(line));
    // The caption needs two more cells for the blanks around it in the top border.
    int inner = std::max(Cells(kOkButton), Cells(caption) + 2);
    for (const std::u16string& line : lines) inner = std::max(inner, Cells(line));
    // Capped at the text width, so a long caption is cut by Put's width limit instead of widening
    // the box.
    inner = std::min(inner, textWidth);

    const int height = static_cast<int>(lines.size()) + 4;  // frame, blank row, button row
    const int width = inner + 4;
    const int top = std::max(0, (canvas.rows() - height) / 2);
    const int left = std::max(0, (canvas.cols() - width) / 2);
    canvas.Fill(top, left, height, width, U' ');
    canvas.Frame(top, left, height, width);
    canvas.Put(top, left + 2, u" " + std::u16string(caption) + u" ", CellStyle::kNormal, width - 4);
    for (size_t k = 0; k < lines.size(); ++k) {
        const CellStyle style =
            k == 0 && !IconWord(type).empty() ? CellStyle::kBold : CellStyle::kNormal;
        canvas.Put(top + 1 + static_cast<int>(k), left + 2, lines[k], style, inner);
    }
    const int buttonRow = top + height - 2;
    // Centred on the row just above the bottom border.
    canvas.Put(buttonRow, left + (width - Cells(kOkButton)) / 2, kOkButton, CellStyle::kReverse);
}

}  // namespace ktp
