//===- kelvora/view/TextPrompt.h - A line of text typed in a window -------===//
///
/// \file
/// A prompt is a label and a line of text a person types into a desktop
/// window: SDL's text input feeds it, Backspace takes the last character
/// away, Return accepts the text and Escape gives up. It draws itself as a
/// bar along the bottom of the window, over whatever the window shows, in a
/// small built-in font, with the renderer the window already draws with.
/// The viewer asks for a file name with it; any later question that wants a
/// typed answer can use it alike.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

/// The most bytes a prompt's text holds: a path is at most this long.
inline constexpr std::size_t kMaxPromptText = 4096;

class TextPrompt {
public:
  enum class State { kEditing, kAccepted, kCancelled };

  /// A prompt showing `label`, its text `text` to begin with.
  TextPrompt(std::string label, std::string text);

  /// Takes `event` when it is the prompt's (typed text, or a key while
  /// editing); answers whether it was. Text beyond kMaxPromptText bytes is
  /// passed over.
  bool Handle(const SDL_Event& event);

  State GetState() const { return fState; }
  const std::string& Text() const { return fText; }

  /// Draws the bar over the `width` x `height` pixels `renderer` draws,
  /// each pixel of the font as `scale` x `scale`. The end of a text too
  /// long for the bar is shown.
  void Draw(SDL_Renderer* renderer, int width, int height, int scale) const;

private:
  std::string fLabel;
  std::string fText;
  State fState = State::kEditing;
};
