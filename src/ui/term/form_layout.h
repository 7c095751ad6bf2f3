#pragma once
// A dialog template laid out in character cells. A cell is one average character of the
// dialog font, so it spans 4 horizontal and 8 vertical dialog units: the template's
// positions divide straight into columns and rows. Each control takes one row; a text
// sits on the row where its box begins, so a label and the list beside it share a row.
#include <string>
#include <vector>

#include "ui/dialog_template.h"

namespace ktp {

struct CellRect {
    int row = 0;
    int col = 0;
    int height = 0;
    int width = 0;
    bool operator==(const CellRect&) const = default;
};

struct ControlCells {
    CellRect box;      // the control itself, one row high
    int textRoom = 0;  // cells its text may use: static text runs on up to the next control
                       // of its row (the font here is wider than the handheld's for narrow
                       // letters, so "Test:" needs more cells than its box has)
    int listRows = 0;  // a drop-down list: entries shown when it is open
};

struct FormLayout {
    int rows = 0;  // the client area
    int cols = 0;
    std::vector<ControlCells> controls;  // in template order
};

FormLayout LayOutForm(const DialogTemplate& dialogTemplate);

// The name of drop-down list `index` (template order): the static text on its row to its
// left, nearest first, without its trailing colon; empty when there is none.
std::u16string ListName(const DialogTemplate& dialogTemplate, size_t index);

}  // namespace ktp
