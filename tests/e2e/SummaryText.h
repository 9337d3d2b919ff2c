//===- tests/e2e/SummaryText.h - Summaries read back from the log ---------===//
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

/// A box in window coordinates, exclusive at right and top.
struct WindowRect {
  int left = 0, bottom = 0, right = 0, top = 0;
  bool operator==(const WindowRect&) const = default;
};

/// A frame line of a summary. Frames of a colour box show their colour and
/// flags; frames of other parts show their kind and leave those empty.
struct FrameRow {
  std::string name;
  std::string window;
  bool root = false;
  /// The frame an embedded frame is embedded in; "" for any other.
  std::string container;
  /// Where a placed frame's origin is in its window, an embedded frame's in
  /// its container; 0,0 for a root frame.
  int x = 0, y = 0;
  int width = 0, height = 0;
  /// The part's kind when the line names it (frames of other parts than a
  /// colour box, embedded frames); "" otherwise.
  std::string kind;
  /// The frame's box in its window, and the part of it its containing
  /// frames leave visible (cut to the window).
  WindowRect box;
  WindowRect visible;
  std::string colour; ///< "#RRGGBB"; "" for a frame of another part
  std::string view;
  std::string presentation;
  bool active = false;
  bool needsActivating = false;

  bool Painted() const;
  bool operator==(const FrameRow&) const = default;
};

/// Prints the row as the summary's fields, for failure messages.
void PrintTo(const FrameRow& row, std::ostream* out);

struct Summary {
  std::string document;
  std::string partColour;
  std::vector<FrameRow> frames; ///< per window, bottom to top
  std::string selectionFocus;

  const FrameRow* Find(const std::string& frame) const;
  /// The frames of `window`, bottom to top.
  std::vector<FrameRow> FramesOf(const std::string& window) const;
};

/// Every summary in `log`, in order.
std::vector<Summary> SummariesIn(const std::string& log);

/// Checks that `reopened` shows the frames of `saved` where they were, as
/// stored part info brings them back: inactive, needing activation when they
/// were active or needed it.
void ExpectReopened(const Summary& saved, const Summary& reopened);

/// The summary printed last before the log line `marker`.
std::optional<Summary> SummaryBefore(const std::string& log, const std::string& marker);

} // namespace e2e
