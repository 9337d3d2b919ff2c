//===- kelvora/NamedFrames.h - The frames a document shows, by name -------===//
///
/// \file
/// Scripts name windows and frames; the window state keeps the names. Every
/// lookup by name and every listing of frames goes through here. A lookup
/// by name costs as much for a document of 100,000 frames as for one of ten:
/// each window finds its frames by name through its own index, and a
/// document has few windows.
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

struct NamedFrame {
  std::string name;
  Window* window;
  Frame* frame;
  /// Null for a root frame.
  Facet* placement;
};

/// The windows of `draft`, in the order they were made.
std::vector<Window*> WindowsOf(WindowState& windows, Draft& draft);

/// The frames shown in the windows of `draft`: for each window its root
/// frame, then its placed frames bottom to top.
std::vector<NamedFrame> NamedFramesOf(WindowState& windows, Draft& draft);

/// The first frame of NamedFramesOf(windows, draft) named `name`, found
/// without listing them; nothing when no window of the draft shows one.
std::optional<NamedFrame> FindNamedFrame(WindowState& windows, Draft& draft,
                                         const std::string& name);

/// The number of frames NamedFramesOf(windows, draft) lists, counted
/// without listing them.
std::size_t CountNamedFrames(WindowState& windows, Draft& draft);
