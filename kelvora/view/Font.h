//===- kelvora/view/Font.h - The viewer's small bitmap font ---------------===//
///
/// \file
/// The one font the viewer writes with over its windows (the Save As prompt,
/// the menu, the help): 3 x 5 pixel glyphs built in, so that what it draws is
/// the same on every machine and screenshots of it stay comparable. Letters
/// are drawn as capitals; a character without a glyph is drawn as a box.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <SDL.h>

#include <string_view>

namespace font {

/// A glyph's size and the space after it, in font pixels.
inline constexpr int kGlyphWidth = 3, kGlyphHeight = 5, kSpacing = 1;
/// How far each character moves the next one along, in font pixels.
inline constexpr int kAdvance = kGlyphWidth + kSpacing;

/// How wide `text` is drawn, in font pixels (the space after the last
/// glyph included).
int TextWidth(std::string_view text);

/// Draws `text` in the renderer's draw colour with its first glyph's
/// top-left corner at `x`, `y`, each font pixel `pixel` x `pixel`.
void DrawText(SDL_Renderer* renderer, std::string_view text, int x, int y, int pixel);

} // namespace font
