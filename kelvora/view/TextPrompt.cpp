//===- kelvora/view/TextPrompt.cpp - A line of text typed in a window -----===//

#include "view/TextPrompt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

/// Each glyph is 3 x 5 pixels, rows top first, '#' lit.
constexpr int kGlyphWidth = 3, kGlyphHeight = 5;
/// Pixels between glyphs and around the text in the bar, in font pixels.
constexpr int kSpacing = 1, kMargin = 2;

struct Glyph {
  char character;
  std::string_view rows; ///< kGlyphHeight rows of kGlyphWidth
};

// Letters are drawn as capitals; a character without a glyph is a box.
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
    Glyph{'~', "....#.#.#......"}, Glyph{'|', ".#..#..#..#..#."},
};
static_assert(std::all_of(kGlyphs.begin(), kGlyphs.end(),
                          [](const Glyph& g) {
                            return g.rows.size() == std::size_t(kGlyphWidth * kGlyphHeight);
                          }),
              "every glyph is 3 x 5");

/// The glyph of `c`; a box for a character without one.
std::string_view rowsOf(char c) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& glyph : kGlyphs)
    if (glyph.character == upper)
      return glyph.rows;
  return "####.##.##.####";
}

/// Draws `text` with its first glyph's top-left corner at `x`, `y`.
void drawText(SDL_Renderer* renderer, std::string_view text, int x, int y, int pixel) {
  for (char c : text) {
    const std::string_view rows = rowsOf(c);
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int column = 0; column < kGlyphWidth; ++column)
        if (rows[std::size_t(row * kGlyphWidth + column)] == '#') {
          SDL_Rect lit{x + column * pixel, y + row * pixel, pixel, pixel};
          SDL_RenderFillRect(renderer, &lit);
        }
    x += (kGlyphWidth + kSpacing) * pixel;
  }
}

/// Whether `byte` begins a UTF-8 character (so Backspace takes a whole one).
bool beginsACharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

} // namespace

TextPrompt::TextPrompt(std::string label, std::string text)
    : fLabel(std::move(label)), fText(std::move(text)) {}

bool TextPrompt::Handle(const SDL_Event& event) {
  if (fState != State::kEditing)
    return false;
  if (event.type == SDL_TEXTINPUT) {
    const std::string_view typed = event.text.text;
    if (fText.size() + typed.size() <= kMaxPromptText)
      fText += typed;
    return true;
  }
  if (event.type != SDL_KEYDOWN)
    return event.type == SDL_KEYUP;
  switch (event.key.keysym.sym) {
  case SDLK_RETURN:
  case SDLK_KP_ENTER: fState = State::kAccepted; break;
  case SDLK_ESCAPE: fState = State::kCancelled; break;
  case SDLK_BACKSPACE:
    while (!fText.empty()) {
      const char last = fText.back();
      fText.pop_back();
      if (beginsACharacter(last))
        break;
    }
    break;
  default: break;
  }
  return true;
}

void TextPrompt::Draw(SDL_Renderer* renderer, int width, int height, int scale) const {
  const int pixel = 2 * scale;
  const int barHeight = (kGlyphHeight + 2 * kMargin) * pixel;
  const int advance = (kGlyphWidth + kSpacing) * pixel;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_Rect bar{0, height - barHeight, width, barHeight};
  SDL_RenderFillRect(renderer, &bar);
  // The end of the text stays in sight, followed by a bar for the cursor.
  std::string shown = fLabel + fText + "|";
  const std::size_t fits = std::size_t(std::max(1, (width - 2 * kMargin * pixel) / advance));
  if (shown.size() > fits)
    shown = shown.substr(shown.size() - fits);
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  drawText(renderer, shown, kMargin * pixel, height - barHeight + kMargin * pixel, pixel);
}
