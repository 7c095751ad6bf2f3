/*
 * Converts a dialog template's unit coordinates into character cells. Each control becomes a box
 * one row high. A drop-down list also gets a number of rows to show when open, taken from the
 * template's height. A static label gets text room that runs on to the next control of its row.
 * ListName uses the same box conversion to find the label to the left of a list on its row.
 */
#include "ui/term/form_layout.h"

#include <algorithm>

namespace ktp {
namespace {

constexpr int kUnitsPerCol = 4;
constexpr int kUnitsPerRow = 8;

// Rounds toward minus infinity, unlike `/` on negatives: FloorDiv(-5, 4) is -((5 + 3) / 4) = -2,
// where -5 / 4 gives -1.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Rounds up through FloorDiv of the negation: CeilDiv(9, 8) = -FloorDiv(-9, 8) = 2, so a dialog 9
// units high takes two rows.
int CeilDiv(int a, int b) {
    return -FloorDiv(-a, b);
}

CellRect BoxOf(const DialogItemTemplate& item) {
    const int col = FloorDiv(item.x, kUnitsPerCol);
    const int right = FloorDiv(item.x + item.cx, kUnitsPerCol);
    // The width never drops below one cell: x 0 with cx 2 gives right 0 and col 0, yet a box one
    // cell wide.
    return {FloorDiv(item.y, kUnitsPerRow), col, 1, std::max(1, right - col)};
}

}  // namespace

FormLayout LayOutForm(const DialogTemplate& dialogTemplate) {
    FormLayout layout;
    layout.rows = std::max(1, CeilDiv(dialogTemplate.cy, kUnitsPerRow));
    layout.cols = std::max(1, CeilDiv(dialogTemplate.cx, kUnitsPerCol));
    for (const DialogItemTemplate& item : dialogTemplate.items) {
        ControlCells cells;
        cells.box = BoxOf(item);
        cells.textRoom = cells.box.width;
        if (item.kind == DialogControlKind::kDropDownList) {
            // The template's height includes the dropped-down list below the box.
            const int bottom = FloorDiv(item.y + item.cy, kUnitsPerRow);
            // Example: y 16, cy 80 gives box row 2 and bottom 12, so 12 - 2 - 1 = 9 rows; never
            // fewer than 3.
            cells.listRows = std::max(3, bottom - cells.box.row - 1);
        }
        layout.controls.push_back(cells);
    }
    for (size_t k = 0; k < layout.controls.size(); ++k) {
        // Relies on controls being in the same order as the template's items, as the first loop
        // pushed them.
        if (dialogTemplate.items[k].kind != DialogControlKind::kStaticText) continue;
        ControlCells& label = layout.controls[k];
        int limit = layout.cols;
        for (size_t other = 0; other < layout.controls.size(); ++other) {
            const CellRect& box = layout.controls[other].box;
            if (other != k && box.row == label.box.row && box.col > label.box.col) {
                limit = std::min(limit, box.col - 1);  // one blank cell before the next
            }
        }
        // Example: a label at col 2, width 3, with the next control of its row at col 10: limit 9,
        // room 7. It never shrinks below its own width, and with nothing to its right it runs to
        // the client area's edge.
        label.textRoom = std::max(label.box.width, limit - label.box.col);
    }
    return layout;
}

std::u16string ListName(const DialogTemplate& dialogTemplate, size_t index) {
    const auto& items = dialogTemplate.items;
    if (index >= items.size()) return {};
    const CellRect list = BoxOf(items[index]);
    const DialogItemTemplate* nearest = nullptr;
    int nearestCol = -1;
    for (const DialogItemTemplate& item : items) {
        if (item.kind != DialogControlKind::kStaticText) continue;
        const CellRect box = BoxOf(item);
        // Keeps the rightmost label left of the list; on equal columns the strict `>` keeps the
        // first in template order.
        if (box.row == list.row && box.col < list.col && box.col > nearestCol) {
            nearest = &item;
            nearestCol = box.col;
        }
    }
    if (nearest == nullptr) return {};
    std::u16string name(nearest->text);
    while (!name.empty() && (name.back() == u':' || name.back() == u' ')) name.pop_back();
    return name;
}

}  // namespace ktp
