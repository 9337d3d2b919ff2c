//===- kelvora/view/Font.cpp - The viewer's small bitmap font -------------===//

#include "view/Font.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace font {
namespace {

// The pixel at a given row and column is rows[row * kGlyphWidth + column]. In 'L',
// "#..#..#..#..###", indexes 12 to 14 are the fully lit bottom row.
struct Glyph {
  char character;
  std::string_view rows; ///< kGlyphHeight rows of kGlyphWidth, top first, '#' lit
};

// Letters are listed as capitals only, because rowsOf looks up the upper-case form; an entry for a
// lower-case letter would not be found.
constexpr std::array kGlyphs = {
    Glyph{'A', ".#.#.#####.##.#"}, Glyph{'B', "##.#.###.#.###."}, Glyph{'C', ".###..#..#...##"},
    Glyph{'D', "##.#.##.##.###."}, Glyph{'E', "####..##.#..###"}, Glyph{'F', "####..##.#..#.."},
    Glyph{'G', ".###..#.##.#.##"}, Glyph{'H', "#.##.#####.##.#"}, Glyph{'I', "###.#..#..#.###"},
    Glyph{'J', "..#..#..##.#.#."}, Glyph{'K', "#.##.###.#.##.#"}, Glyph{'L', "#..#..#..#..###"},
    Glyph{'M', "#.########.##.#"}, Glyph{'N', "##.#.##.##.##.#"}, Glyph{'O', ".#.#.##.##.#.#."},
    Glyph{'P', "##.#.###.#..#.."}, Glyph{'Q', ".#.#.##.###..##"}, Glyph{'R', "##.#.###.#.##.#"},
    Glyph{'S', ".###...#...###."}, Glyph{'T', "###.#..#..#..#."}, Glyph{'U', "#.##.##.##.####"},
    Glyph{'V', "#.##.##.##.#.#."}, Glyph{'W', "#.##.########.#"}, Glyph{'X', "#.##.#.#.#.##.#"},
    Glyph{'Y', "#.##.#.#..#..#."}, Glyph{'Z', "###..#.#.#..###"}, Glyph{'0', "####.##.##.####"},
    Glyph{'1', ".#.##..#..#.###"}, Glyph{'2', "##...#.#.#..###"}, Glyph{'3', "##...#.#...###."},
    Glyph{'4', "#.##.####..#..#"}, Glyph{'5', "####..##...###."}, Glyph{'6', ".###..####.####"},
    Glyph{'7', "###..#.#..#..#."}, Glyph{'8', "####.#####.####"}, Glyph{'9', "####.####..###."},
    Glyph{'.', ".............#."}, Glyph{'-', "......###......"}, Glyph{'_', "............###"},
    Glyph{'/', "..#..#.#.#..#.."}, Glyph{':', "....#.....#...."}, Glyph{' ', "..............."},
    Glyph{'~', "....#.#.#......"}, Glyph{'|', ".#..#..#..#..#."}, Glyph{'+', "....#.###.#...."},
    Glyph{'=', "...###...###..."},
    Glyph{',', "..........#.#.."}, Glyph{'(', "..#.#.#..#...#."}, Glyph{')', "#...#..#..#.#.."},
};
// DrawText indexes the string up to 14 without a check of its own, so a miscounted glyph has to
// stop the build here.
static_assert(std::all_of(kGlyphs.begin(), kGlyphs.end(),
                          [](const Glyph& g) {
                            return g.rows.size() == std::size_t(kGlyphWidth * kGlyphHeight);
                          }),
              "every glyph is 3 x 5");

/// The glyph of `c`; a box for a character without one.
std::string_view rowsOf(char c) {
  // The cast to unsigned char comes first because toupper is undefined for negative values other
  // than EOF, and a plain char above 127 may be negative.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& glyph : kGlyphs)
    if (glyph.character == upper)
      return glyph.rows;
  // The static_assert covers the table, not this literal, which must also stay 15 characters long.
  return "####.##.##.####";
}

} // namespace

// Counts bytes, as DrawText's loop does, so a two-byte UTF-8 character takes two advances. "AB"
// gives 2 * 4 = 8.
int TextWidth(std::string_view text) { return int(text.size()) * kAdvance; }

void DrawText(SDL_Renderer* renderer, std::string_view text, int x, int y, int pixel) {
  for (char c : text) {
    const std::string_view rows = rowsOf(c);
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int column = 0; column < kGlyphWidth; ++column)
        if (rows[std::size_t(row * kGlyphWidth + column)] == '#') {
          // Only lit pixels are filled; whatever was drawn behind the text stays visible between
          // them.
          SDL_Rect lit{x + column * pixel, y + row * pixel, pixel, pixel};
          SDL_RenderFillRect(renderer, &lit);
        }
    x += kAdvance * pixel;
  }
}

} // namespace font
