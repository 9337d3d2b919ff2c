//===- kelvora/NamedFrames.cpp - The frames a document shows, by name -----===//

#include "NamedFrames.h"

#include "framework/Draft.h"
#include "framework/Frame.h"

// Answers questions about a draft's frames by walking the windows whose root frame belongs to that
// draft. WindowsOf does this filtering, and the listing, the lookup and the count all start from
// it, so they agree on the windows and their order. In a window the root frame comes first, with a
// null placement, and the frames reached through facets follow.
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
      // The root was listed above, so its own facet, if it has one, must not list it again.
      if (shown != root)
        frames.push_back({window->GetFrameName(shown), window, static_cast<Frame*>(shown), facet});
    }
  }
  return frames;
}

std::optional<NamedFrame> FindNamedFrame(WindowState& windows, Draft& draft,
                                         const std::string& name) {
  for (Window* window : WindowsOf(windows, draft)) {
    KVLFrame* root = window->GetRootFrame();
    if (window->GetFrameName(root) == name)
      return NamedFrame{name, window, static_cast<Frame*>(root), nullptr};
    if (Facet* facet = window->FindPlacedFacetNamed(name))
      return NamedFrame{name, window, static_cast<Frame*>(facet->GetFrame()), facet};
  }
  return std::nullopt;
}

std::size_t CountNamedFrames(WindowState& windows, Draft& draft) {
  std::size_t count = 0;
  // For a root with a facet of its own and two placed frames: 1 + 3 - 1 = 3.
  for (Window* window : WindowsOf(windows, draft))
    count += 1 + window->GetFacetCount() - (window->FindFacet(window->GetRootFrame()) ? 1 : 0);
  return count;
}
