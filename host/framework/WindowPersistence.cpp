//===- framework/WindowPersistence.cpp - Windows kept with a draft --------===//
//
// The windows of a draft live in one storage unit of the draft, whose ID the
// draft's metadata entry kWindowsKey holds as decimal text. The unit has one
// property, kPropWindows, with one value of type kWindowListType in the form
// of EncodeWindowList (StoredForm.h); each ref is a strong reference of the
// unit to the frame's storage unit.
//
// Invariants:
//  (1) After Externalize the value lists exactly the draft's open windows,
//      and the unit's strong references to frames are exactly the ones the
//      list holds: references to frames no longer listed are removed.
//  (2) Nothing read from the list is trusted: every count and length is
//      checked against the bytes that remain, every reference against the
//      unit, every size against what a platform window can have.
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/KVLError.h"
#include "framework/Session.h"
#include "framework/StoredForm.h"
#include "framework/storage/KVLStorageUnit.h"
#include "framework/storage/KVLStorageUnitView.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace {

using UnitHolder = KVLStorageUnitHolder;

/// The windows the unit lists, up to the first one that is damaged.
std::vector<StoredWindow> readWindowList(KVLStorageUnit& unit) {
  KVLStorageUnitView view(&unit, kPropWindows, kWindowListType);
  std::vector<std::byte> bytes(view.GetSize());
  bytes.resize(view.GetValue(static_cast<KVLULong>(bytes.size()), bytes.data()));
  return DecodeWindowList(bytes);
}

/// Replaces the unit's list by `windows`; the old value goes whole, so a
/// shorter list leaves nothing of a longer one behind.
void writeWindowList(KVLStorageUnit& unit, const std::vector<StoredWindow>& windows) {
  const std::vector<std::byte> bytes = EncodeWindowList(windows);
  unit.AddProperty(kPropWindows)->Remove();
  unit.AddProperty(kPropWindows)->AddValue(kWindowListType);
  unit.SetValue(static_cast<KVLULong>(bytes.size()), bytes.data());
}

std::set<KVLStorageUnitRef> referencesIn(const std::vector<StoredWindow>& windows) {
  std::set<KVLStorageUnitRef> references;
  for (const StoredWindow& window : windows) {
    references.insert(window.rootFrame);
    for (const StoredPlacement& placement : window.placed)
      references.insert(placement.frame);
  }
  return references;
}

/// Invariant 1: gives up the references the previous list held that the new
/// one does not.
void removeReferencesDropped(KVLStorageUnit& unit, const std::vector<StoredWindow>& previous,
                             const std::vector<StoredWindow>& current) {
  const std::set<KVLStorageUnitRef> kept = referencesIn(current);
  for (KVLStorageUnitRef reference : referencesIn(previous))
    if (!kept.contains(reference) && unit.IsValidStorageUnitRef(reference))
      unit.RemoveStorageUnitRef(reference);
}

/// The ID the draft's "windows" entry names, if it names a unit of the draft.
std::optional<KVLID> storedWindowsUnitID(Draft& draft) {
  std::optional<std::string> entry = draft.GetUnits().GetMeta(kWindowsKey);
  if (!entry)
    return std::nullopt;
  KVLID id = kKVLNULLID;
  const char* end = entry->data() + entry->size();
  auto [stop, error] = std::from_chars(entry->data(), end, id);
  if (error != std::errc() || stop != end || !draft.GetUnits().HasUnit(id))
    return std::nullopt;
  return id;
}

/// The draft's windows unit, referenced; made and named in the metadata when
/// the draft has none.
UnitHolder windowsUnitOf(Draft& draft) {
  if (std::optional<KVLID> id = storedWindowsUnitID(draft))
    return UnitHolder(draft.GetStorageUnit(*id));
  UnitHolder unit(draft.CreateStorageUnit());
  draft.GetUnits().SetMeta(kWindowsKey, std::to_string(unit->GetID()));
  return unit;
}

StoredWindow describeWindow(Window& window, KVLStorageUnit& unit) {
  KVLFrame* root = window.GetRootFrame();
  StoredWindow stored{window.GetName(), window.GetWidth(), window.GetHeight(),
                      unit.GetStrongStorageUnitRef(root->GetStorageUnit()),
                      window.GetFrameName(root), {}};
  for (Facet* facet : window.GetFacets()) {
    KVLFrame* frame = facet->GetFrame();
    if (frame == root)
      continue;
    stored.placed.push_back({unit.GetStrongStorageUnitRef(frame->GetStorageUnit()),
                             window.GetFrameName(frame), facet->GetOffset()});
  }
  return stored;
}

/// The frame `reference` names, referenced, or null when the reference is
/// not the unit's or the draft cannot read the frame.
Frame* readFrame(Draft& draft, KVLStorageUnit& unit, KVLStorageUnitRef reference) {
  if (!unit.IsValidStorageUnitRef(reference))
    return nullptr;
  try {
    // The framework's frames are Frames: the draft makes no other kind.
    return static_cast<Frame*>(draft.GetFrame(unit.GetIDFromStorageUnitRef(reference)));
  } catch (const KVLException&) {
    return nullptr;
  }
}

/// Names, opens, fills and shows a window restored from `stored`.
void restoreLayout(Window& window, Draft& draft, KVLStorageUnit& unit,
                   const StoredWindow& stored) {
  window.SetName(stored.name);
  window.SetRootFrameName(stored.rootName);
  window.Open();
  for (const StoredPlacement& placement : stored.placed) {
    Frame* frame = readFrame(draft, unit, placement.frame);
    if (!frame)
      continue;
    try {
      window.PlaceFrame(frame, placement.offset, placement.name);
    } catch (const KVLException&) {
      // A root frame or one listed twice is not placed.
    }
    frame->Release(); // the window took its own reference when it placed the frame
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
  removeReferencesDropped(*unit, previous, current); // invariant 1
}

void WindowState::Internalize(Draft& draft) {
  std::optional<KVLID> id = storedWindowsUnitID(draft);
  if (!id)
    return;
  UnitHolder unit(draft.GetStorageUnit(*id));
  PlatformWindows& platforms = fSession.GetPlatformWindows();
  for (const StoredWindow& stored : readWindowList(*unit)) {
    HWND platformWindow = platforms.Create(stored.width, stored.height); // invariant 2
    if (!platformWindow)
      continue;
    Frame* root = readFrame(draft, *unit, stored.rootFrame);
    if (!root || !root->IsRoot()) {
      if (root)
        root->Release();
      platforms.Destroy(platformWindow);
      continue;
    }
    restoreLayout(AddWindow(platformWindow, root), draft, *unit, stored);
  }
}
