//===- kelvora/NamedFrames.h - The frames a document shows, by name -------===//
///
/// \file
/// Scripts name windows and frames. The window state keeps the names of
/// windows, root frames and placed frames; an embedded frame keeps its own
/// name in its storage unit (kPropHostFrameName), so it goes wherever the
/// frame goes and comes back on open, and documents without embedded frames
/// store nothing new. Every lookup by name and every listing of frames goes
/// through here. A lookup of a placed frame by name costs as much for a
/// document of 100,000 frames as for one of ten: each window finds its
/// frames by name through its own index, and a document has few windows. A
/// lookup of an embedded frame walks the frames embedded in the windows'
/// frames.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/Windows.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class Draft;
class Frame;

/// The property of an embedded frame's unit that holds the name the host
/// gave it (ISO string).
inline constexpr const char* kPropHostFrameName = "Kelvora:Property:HostFrameName";

struct NamedFrame {
  std::string name;
  /// The window showing the frame (for an embedded frame, the window
  /// showing the frame it is embedded in, at any depth).
  Window* window;
  Frame* frame;
  /// The facet of a placed frame; null for a root frame and an embedded one.
  Facet* placement;
  /// The frame it is embedded in; null for a root frame and a placed one.
  Frame* containing = nullptr;
};

/// The windows of `draft`, in the order they were made.
std::vector<Window*> WindowsOf(WindowState& windows, Draft& draft);

/// The window of `draft` named `name`; null when it has none. Names are
/// unique within a document: two open documents may each have a `main`.
Window* FindWindowNamed(WindowState& windows, Draft& draft, const std::string& name);

/// The frames shown in the windows of `draft`: for each window its root
/// frame, then its placed frames bottom to top, each frame followed by the
/// frames embedded in it (bottom to top, each followed by its own).
std::vector<NamedFrame> NamedFramesOf(WindowState& windows, Draft& draft);

/// The first frame of NamedFramesOf(windows, draft) named `name`, a root
/// or placed frame found without listing them; nothing when no window of
/// the draft shows one.
std::optional<NamedFrame> FindNamedFrame(WindowState& windows, Draft& draft,
                                         const std::string& name);

/// The number of frames NamedFramesOf(windows, draft) lists: root and
/// placed frames counted without listing them, the frames embedded in
/// them walked.
std::size_t CountNamedFrames(WindowState& windows, Draft& draft);

/// Gives the embedded frame `frame` the name `name`, kept in its unit.
void NameEmbeddedFrame(KVLFrame* frame, const std::string& name);

/// The name of `frame` among `frames`; nothing when it is not one of them.
std::optional<std::string> NameAmong(const std::vector<NamedFrame>& frames, KVLFrame* frame);
