//===- framework/WindowPersistence.cpp - Windows kept with a draft --------===//
//
// The windows of a draft live in one storage unit of the draft, whose ID the
// draft's metadata entry kWindowsKey holds as decimal text. The unit has one
// property, kPropWindows, with one value of type kWindowListType in the form
// of EncodeWindowList (DocumentForm.h); each ref is a strong reference of the
// unit to the frame's storage unit.
//
// Invariants:
//  [L1] After Externalize the value lists exactly the draft's open windows,
//       and the unit's strong references to frames are exactly the ones the
//       list holds: references to frames no longer listed are removed.
//  [L2] Nothing read from the list is trusted: every count and length is
//       checked against the bytes that remain, every reference against the
//       unit, every size against what a platform window can have.
//  [L3] A list that breaks a rule is refused whole, with an error naming the
//       entry: a damaged document opens with all its windows or not at all,
//       so a save never writes a window list shorter than the one it read.
//  [L4] A frame is the root frame of at most one window, and a window shows
//       only frames their part lists, which it read while it was made.
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Limits.h"
#include "framework/SessionServices.h"
#include "framework/DocumentForm.h"
#include "kvl/KVLError.h"
#include "kvl/KVLStorageUnit.h"
#include "kvl/KVLStorageUnitView.h"
#include "support/ScopeExit.h"
#include "support/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace {

using UnitHolder = KVLStorageUnitHolder;

constexpr std::string_view kDamagedDocument = "damaged document: ";

[[noreturn]] void damagedList(const std::string& what) {
  THROW(kKVLErrDocument, std::string(kDamagedDocument) + "the window list " + what);
}

[[noreturn]] void damagedWindow(std::size_t index, const StoredWindow& window,
                                const std::string& what) {
  THROW(kKVLErrDocument, std::string(kDamagedDocument) + "stored window " +
                             std::to_string(index + 1) + " " + Quoted(window.name) + " " + what);
}

/// The windows the unit lists; none when it holds no list. Raises for a
/// list that is cut short or runs on after its last window ([L3]).
std::vector<StoredWindow> readWindowList(KVLStorageUnit& unit) {
  KVLStorageUnitView view(&unit, kPropWindows, kWindowListType);
  std::vector<std::byte> bytes(view.GetSize());
  bytes.resize(view.GetValue(static_cast<KVLULong>(bytes.size()), bytes.data()));
  if (bytes.empty())
    return {};
  WindowListReading list = DecodeWindowList(bytes);
  switch (list.fault) {
  case WindowListReading::Fault::kNone: break;
  case WindowListReading::Fault::kNoCount: damagedList("is cut short");
  case WindowListReading::Fault::kCutShort:
    damagedList("is cut short in window " + std::to_string(list.windows.size() + 1) + " of " +
                std::to_string(list.count));
  case WindowListReading::Fault::kBytesAfter: damagedList("has bytes after its last window");
  }
  return std::move(list.windows);
}

/// Replaces the unit's list by `windows`; the old value goes whole, so a
/// shorter list leaves nothing of a longer one behind.
void writeWindowList(KVLStorageUnit& unit, const std::vector<StoredWindow>& windows) {
  const std::vector<std::byte> bytes = EncodeWindowList(windows);
  unit.AddProperty(kPropWindows)->Remove();
  unit.AddProperty(kPropWindows)->AddValue(kWindowListType);
  unit.SetValue(static_cast<KVLULong>(bytes.size()), bytes.data());
}

/// The references `windows` hold, ascending, each once: a sorted array, as
/// a window may show 100,000 frames and a save makes two of these.
std::vector<KVLStorageUnitRef> referencesIn(const std::vector<StoredWindow>& windows) {
  std::vector<KVLStorageUnitRef> references;
  for (const StoredWindow& window : windows) {
    references.push_back(window.rootFrame);
    for (const StoredPlacement& placement : window.placed)
      references.push_back(placement.frame);
  }
  std::sort(references.begin(), references.end());
  references.erase(std::unique(references.begin(), references.end()), references.end());
  return references;
}

/// [L1]: gives up the references the previous list held that the new
/// one does not.
void removeReferencesDropped(KVLStorageUnit& unit, const std::vector<StoredWindow>& previous,
                             const std::vector<StoredWindow>& current) {
  const std::vector<KVLStorageUnitRef> kept = referencesIn(current);
  for (KVLStorageUnitRef reference : referencesIn(previous))
    if (!std::binary_search(kept.begin(), kept.end(), reference) &&
        unit.IsValidStorageUnitRef(reference))
      unit.RemoveStorageUnitRef(reference);
}

/// The draft's windows unit, referenced; made and named in the metadata when
/// the draft has none.
UnitHolder windowsUnitOf(Draft& draft) {
  if (std::optional<KVLID> id = StoredWindowsUnitID(draft))
    return UnitHolder(draft.GetStorageUnit(*id));
  UnitHolder unit(draft.CreateStorageUnit());
  SetStoredWindowsUnitID(draft, unit->GetID());
  return unit;
}

StoredWindow describeWindow(Window& window, KVLStorageUnit& unit) {
  KVLFrame* root = window.GetRootFrame();
  StoredWindow stored{
      window.GetName(),          window.GetWidth(),
      window.GetHeight(),        unit.GetStrongStorageUnitRef(root->GetStorageUnit()),
      window.GetFrameName(root), {}};
  for (Facet* facet : window.GetFacets()) {
    KVLFrame* frame = facet->GetFrame();
    if (frame == root)
      continue;
    stored.placed.push_back({unit.GetStrongStorageUnitRef(frame->GetStorageUnit()),
                             facet->GetName(), facet->GetOffset()});
  }
  return stored;
}

/// The frame `reference` names, referenced. Raises, naming the window,
/// when the reference is not the unit's, the draft cannot read the frame, or
/// its part does not list it ([L4]).
Frame& readFrame(Draft& draft, KVLStorageUnit& unit, KVLStorageUnitRef reference, std::size_t index,
                 const StoredWindow& window, const char* role) {
  if (!unit.IsValidStorageUnitRef(reference))
    damagedWindow(index, window, std::string("names no ") + role);
  Frame* frame = nullptr;
  try {
    // The framework's frames are Frames: the draft makes no other kind.
    frame = static_cast<Frame*>(draft.GetFrame(unit.GetIDFromStorageUnitRef(reference)));
  } catch (const KVLException& e) {
    std::string_view why = e.what();
    if (why.starts_with(kDamagedDocument))
      why.remove_prefix(kDamagedDocument.size()); // said once, in front
    damagedWindow(index, window, std::string("cannot show its ") + role + ": " + std::string(why));
  }
  if (!draft.IsListedByItsPart(frame)) {
    const KVLID id = frame->GetID();
    frame->Release();
    damagedWindow(index, window,
                  std::string("shows a ") + role + " " + std::to_string(id) +
                      " that its part does not display");
  }
  return *frame;
}

/// Places the stored frames in `window`, taking each placement out of
/// `stored` once placed, and shows the window.
void restoreLayout(Window& window, Draft& draft, KVLStorageUnit& unit, std::size_t index,
                   StoredWindow& stored) {
  window.SetName(stored.name);
  window.SetRootFrameName(stored.rootName);
  window.Open();
  window.ReserveFacets(stored.placed.size() + 1); // the root facet too
  for (; !stored.placed.empty(); stored.placed.pop_front()) {
    const StoredPlacement& placement = stored.placed.front();
    Frame& frame = readFrame(draft, unit, placement.frame, index, stored, "placed frame");
    ScopeExit release([&frame] { frame.Release(); }); // the window takes its own reference
    try {
      window.PlaceFrame(&frame, placement.offset, placement.name);
    } catch (const KVLException& e) {
      damagedWindow(index, stored,
                    "cannot place frame " + std::to_string(frame.GetID()) + ": " + e.what());
    }
  }
  window.Show();
}

} // namespace

void WindowState::Externalize(Draft& draft) {
  UnitHolder unit = windowsUnitOf(draft);
  std::vector<StoredWindow> previous = readWindowList(*unit);
  std::vector<StoredWindow> current;
  for (Window* window : GetWindows())
    if (window->GetRootFrame()->GetDraft() == &draft)
      current.push_back(describeWindow(*window, *unit));
  writeWindowList(*unit, current);
  removeReferencesDropped(*unit, previous, current); // [L1]
}

void WindowState::Internalize(Draft& draft) {
  std::optional<KVLID> id = StoredWindowsUnitID(draft);
  if (!id)
    return;
  UnitHolder unit(draft.GetStorageUnit(*id));
  PlatformWindows& platforms = fSession.GetPlatformWindows();
  std::vector<StoredWindow> list = readWindowList(*unit);
  std::set<Frame*> roots;
  for (std::size_t index = 0; index < list.size(); ++index) {
    StoredWindow& stored = list[index];
    if (!IsWindowSide(stored.width) || !IsWindowSide(stored.height)) // [L2]
      damagedWindow(index, stored,
                    "has the size " + std::to_string(stored.width) + "x" +
                        std::to_string(stored.height) + "; a window's sides are 1 to " +
                        std::to_string(kMaxWindowSide));
    Frame& root = readFrame(draft, *unit, stored.rootFrame, index, stored, "root frame");
    ScopeExit releaseRoot([&root] { root.Release(); });
    if (!root.IsRoot())
      damagedWindow(index, stored,
                    "has frame " + std::to_string(root.GetID()) +
                        " as its root, which is not a root frame");
    if (!roots.insert(&root).second) // [L4]
      damagedWindow(index, stored,
                    "has frame " + std::to_string(root.GetID()) +
                        " as its root, which is the root frame of an earlier window");
    const HWND platformWindow = platforms.Create(stored.width, stored.height);
    if (!platformWindow)
      damagedWindow(index, stored, "cannot be made");
    releaseRoot.Dismiss(); // the window takes over the reference
    restoreLayout(AddWindow(platformWindow, &root), draft, *unit, index, stored);
  }
}

std::optional<KVLID> StoredWindowsUnitID(Draft& draft) {
  const std::optional<std::string> entry = draft.GetUnits().GetMeta(kWindowsKey);
  const std::optional<KVLID> id = entry ? ParseDecimalID(*entry) : std::nullopt;
  return id && draft.GetUnits().HasUnit(*id) ? id : std::nullopt;
}

void SetStoredWindowsUnitID(Draft& draft, KVLID id) {
  draft.GetUnits().SetMeta(kWindowsKey, std::to_string(id));
}
