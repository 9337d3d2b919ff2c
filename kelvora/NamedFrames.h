//===- kelvora/NamedFrames.h - The frames a document shows, by name -------===//
///
/// \file
/// Scripts name windows and frames; the window state keeps the names. Every
/// lookup by name and every listing of frames goes through this one walk over
/// the document's windows.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/Windows.h"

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
