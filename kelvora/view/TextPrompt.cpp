//===- kelvora/view/TextPrompt.cpp - A line of text typed in a window -----===//

#include "view/TextPrompt.h"

#include "view/Font.h"

#include <algorithm>
#include <string_view>

namespace {

/// Pixels around the text in the bar, in font pixels.
constexpr int kMargin = 2;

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
  const int barHeight = (font::kGlyphHeight + 2 * kMargin) * pixel;
  const int advance = font::kAdvance * pixel;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_Rect bar{0, height - barHeight, width, barHeight};
  SDL_RenderFillRect(renderer, &bar);
  // The end of the text stays in sight, followed by a bar for the cursor.
  std::string shown = fLabel + fText + "|";
  const std::size_t fits = std::size_t(std::max(1, (width - 2 * kMargin * pixel) / advance));
  if (shown.size() > fits)
    shown = shown.substr(shown.size() - fits);
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  font::DrawText(renderer, shown, kMargin * pixel, height - barHeight + kMargin * pixel, pixel);
}
