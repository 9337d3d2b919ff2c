//===- kelvora/NamedFrames.cpp - The frames a document shows, by name -----===//

#include "NamedFrames.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/storage/WholeValue.h"
#include "kvl/KVLStdProps.h"

#include <functional>

namespace {

// Reads the unit afresh on each call. The property and value type must stay the same as those
// NameEmbeddedFrame writes.
std::string embeddedNameOf(Frame* frame) {
  return ReadWholeValue(frame->GetStorageUnit(), kPropHostFrameName, kKVLISOString);
}

/// Calls `visit` with each frame embedded in `frame`, at any depth, in the
/// order NamedFramesOf lists them; stops when `visit` answers true, and
/// answers whether it did.
bool anyEmbeddedIn(Frame* frame, const std::function<bool(Frame* embedded, Frame* in)>& visit) {
  // A frame is visited before the frames embedded in it: if A holds A1 and B follows A, the order
  // is A, A1, B.
  for (Frame* embedded : frame->GetEmbeddedFrames())
    if (visit(embedded, frame) || anyEmbeddedIn(embedded, visit))
      return true;
  return false;
}

/// The root frame and the placed frames of `window`, bottom to top.
std::vector<NamedFrame> topFramesOf(Window* window) {
  KVLFrame* root = window->GetRootFrame();
  // `root` must not be null here; WindowsOf leaves out windows that have no root frame.
  std::vector<NamedFrame> frames = {
      {window->GetFrameName(root), window, static_cast<Frame*>(root), nullptr}};
  // A facet that shows the root is passed over, or the root would be listed twice.
  for (Facet* facet : window->GetFacets()) {
    KVLFrame* shown = facet->GetFrame();
    if (shown != root)
      frames.push_back({window->GetFrameName(shown), window, static_cast<Frame*>(shown), facet});
  }
  return frames;
}

} // namespace

std::vector<Window*> WindowsOf(WindowState& windows, Draft& draft) {
  std::vector<Window*> own;
  for (Window* window : windows.GetWindows())
    if (window->GetRootFrame() && window->GetRootFrame()->GetDraft() == &draft)
      own.push_back(window);
  return own;
}

// Searches only what WindowsOf returns, so a window without a root frame is not found even if its
// name matches.
Window* FindWindowNamed(WindowState& windows, Draft& draft, const std::string& name) {
  for (Window* window : WindowsOf(windows, draft))
    if (window->GetName() == name)
      return window;
  return nullptr;
}

std::vector<NamedFrame> NamedFramesOf(WindowState& windows, Draft& draft) {
  std::vector<NamedFrame> frames;
  for (Window* window : WindowsOf(windows, draft))
    for (const NamedFrame& top : topFramesOf(window)) {
      frames.push_back(top);
      // The visitor answers false each time so that the walk reaches every embedded frame.
      anyEmbeddedIn(top.frame, [&](Frame* embedded, Frame* in) {
        frames.push_back({embeddedNameOf(embedded), window, embedded, nullptr, in});
        return false;
      });
    }
  return frames;
}

std::optional<NamedFrame> FindNamedFrame(WindowState& windows, Draft& draft,
                                         const std::string& name) {
  // Root and placed frames are tried in all windows before any embedded frame, so the walk below,
  // which reads a storage unit per frame, runs only when these lookups find nothing.
  for (Window* window : WindowsOf(windows, draft)) {
    KVLFrame* root = window->GetRootFrame();
    if (window->GetFrameName(root) == name)
      return NamedFrame{name, window, static_cast<Frame*>(root), nullptr};
    if (Facet* facet = window->FindPlacedFacetNamed(name))
      return NamedFrame{name, window, static_cast<Frame*>(facet->GetFrame()), facet};
  }
  for (Window* window : WindowsOf(windows, draft))
    for (const NamedFrame& top : topFramesOf(window)) {
      std::optional<NamedFrame> found;
      anyEmbeddedIn(top.frame, [&](Frame* embedded, Frame* in) {
        if (embeddedNameOf(embedded) == name)
          found = NamedFrame{name, window, embedded, nullptr, in};
        // Ends the walk at the first match; going on could let a later frame of the same name
        // overwrite `found`.
        return found.has_value();
      });
      if (found)
        return found;
    }
  return std::nullopt;
}

std::size_t CountNamedFrames(WindowState& windows, Draft& draft) {
  std::size_t count = 0;
  for (Window* window : WindowsOf(windows, draft)) {
    // The 1 is the root, and a facet showing the root is taken off again. With three placed frames
    // and a facet for the root this is 1 + 4 - 1 = 4; with no facet for the root, 1 + 3 - 0 = 4.
    count += 1 + window->GetFacetCount() - (window->FindFacet(window->GetRootFrame()) ? 1 : 0);
    // Frames embedded in a window's frames have facets below theirs.
    for (Facet* top : window->GetFacets())
      if (top->HasChildren())
        anyEmbeddedIn(static_cast<Frame*>(top->GetFrame()),
                      [&count](Frame*, Frame*) { return ++count, false; });
  }
  return count;
}

void NameEmbeddedFrame(KVLFrame* frame, const std::string& name) {
  ReplaceValue(frame->GetStorageUnit(), kPropHostFrameName, kKVLISOString,
               static_cast<KVLULong>(name.size()), name.data());
}

// Searches the list as it was taken: a frame renamed since then is still reported under its old
// name.
std::optional<std::string> NameAmong(const std::vector<NamedFrame>& frames, KVLFrame* frame) {
  for (const NamedFrame& shown : frames)
    if (shown.frame == frame)
      return shown.name;
  return std::nullopt;
}
