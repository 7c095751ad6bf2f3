#pragma once
// A grid of character cells with a few display styles: what the text window system draws
// before the terminal shows it, and what tests read back.
#include <string>
#include <string_view>
#include <vector>

namespace ktp {

enum class CellStyle : unsigned char { kNormal, kBold, kReverse, kDim };

struct Cell {
    char32_t ch = U' ';
    CellStyle style = CellStyle::kNormal;
    bool operator==(const Cell&) const = default;
};

class Canvas {
  public:
    Canvas(int rows, int cols);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }

    // Writes text from (row, col) on, at most maxWidth cells (negative: to the right edge);
    // whatever falls outside the canvas is dropped. Returns the cells written.
    int Put(int row, int col, std::u16string_view text, CellStyle style = CellStyle::kNormal,
            int maxWidth = -1);
    int Put(int row, int col, std::string_view ascii, CellStyle style = CellStyle::kNormal,
            int maxWidth = -1);
    void Fill(int row, int col, int height, int width, char32_t ch,
              CellStyle style = CellStyle::kNormal);
    // A box of line-drawing characters around the given area, border included.
    void Frame(int row, int col, int height, int width, CellStyle style = CellStyle::kNormal);

    // One row as UTF-8, trailing blanks removed.
    std::string Line(int row) const;
    // Every row, each ended by a newline.
    std::string Text() const;

  private:
    bool Inside(int row, int col) const {
        return row >= 0 && row < rows_ && col >= 0 && col < cols_;
    }
    int Index(int row, int col) const { return row * cols_ + col; }
    int PutCodePoints(int row, int col, const std::u32string& text, CellStyle style, int maxWidth);

    int rows_;
    int cols_;
    std::vector<Cell> cells_;
};

// The frame's line-drawing characters.
inline constexpr char32_t kLineHorizontal = U'\u2500';
inline constexpr char32_t kLineVertical = U'\u2502';
inline constexpr char32_t kCornerTopLeft = U'\u250C';
inline constexpr char32_t kCornerTopRight = U'\u2510';
inline constexpr char32_t kCornerBottomLeft = U'\u2514';
inline constexpr char32_t kCornerBottomRight = U'\u2518';

}  // namespace ktp
