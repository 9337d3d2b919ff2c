//===- kelvora/NamedFrames.cpp - The frames a document shows, by name -----===//

#include "NamedFrames.h"

#include "framework/Draft.h"
#include "framework/Frame.h"

std::vector<Window*> WindowsOf(WindowState& windows, Draft& draft) {
  std::vector<Window*> own;
  for (Window* window : windows.GetWindows())
    if (window->GetRootFrame() && window->GetRootFrame()->GetDraft() == &draft)
      own.push_back(window);
  return own;
}

std::vector<NamedFrame> NamedFramesOf(WindowState& windows, Draft& draft) {
  std::vector<NamedFrame> frames;
  for (Window* window : WindowsOf(windows, draft)) {
    KVLFrame* root = window->GetRootFrame();
    frames.push_back({window->GetFrameName(root), window, static_cast<Frame*>(root), nullptr});
    for (Facet* facet : window->GetFacets()) {
      KVLFrame* shown = facet->GetFrame();
      if (shown != root)
        frames.push_back({window->GetFrameName(shown), window, static_cast<Frame*>(shown), facet});
    }
  }
  return frames;
}
