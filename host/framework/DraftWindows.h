//===- framework/DraftWindows.h - What drafts ask of the windows ----------===//
///
/// \file
/// What a draft and its frames ask of the windows that show them; the window
/// registry (WindowState, framework/Windows.h) implements it, and the session
/// hands it out (SessionServices::GetDraftWindows), so that neither drafts
/// nor frames depend on the windows. The unit of a draft that keeps its
/// windows is named in the draft's metadata (StoredWindowsUnitID).
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <optional>

class Draft;

class DraftWindows {
public:
  /// Writes the windows of `draft` (sizes, names, root frames and placed
  /// frames with their places) into a storage unit of the draft named by its
  /// "windows" metadata entry, made when the draft has none. The unit is
  /// rewritten completely: it lists exactly the windows open now and holds
  /// strong references to exactly their frames.
  virtual void Externalize(Draft& draft) = 0;
  /// Opens the windows stored with `draft` again, under their stored names,
  /// shown, none of them active; each window holds the reference that
  /// Draft::GetFrame hands out. Called once, when the draft has been read.
  /// Raises kKVLErrDocument, naming the window, for a damaged list: cut
  /// short or running on, a size no platform window can have, a root frame
  /// that cannot be read, is not a root frame or is the root of an earlier
  /// window, a frame that cannot be read or placed or that its part does
  /// not list. The windows opened before stay open (closing the draft
  /// closes them).
  virtual void Internalize(Draft& draft) = 0;
  /// Closes every window whose root frame belongs to `draft`.
  virtual void CloseWindowsOf(Draft& draft) = 0;
  /// Tells the windows showing `frame` that its shape has changed, so that
  /// hit testing finds it where it now is. Frame::ChangeShape calls it:
  /// before the frame's part hears FrameShapeChanged for a frame with no
  /// containing frame, after it for an embedded one (whose windows then tell
  /// the embedded facets whose clip changed), and before the containing
  /// part's UsedShapeChanged.
  virtual void FrameShapeChanged(KVLFrame* frame) = 0;
  /// Tells the windows that `frame` was embedded (its part has listed it):
  /// each window showing its containing frame makes its facet, and those of
  /// the frames embedded in it, each part told FacetAdded.
  /// Draft::CreateFrame calls it.
  virtual void FrameEmbedded(KVLFrame* frame) = 0;
  /// Tells the windows that `frame` is about to be taken out of its
  /// containing frame: its facets and those below them go, each part told
  /// FacetRemoved, before its part hears RemoveDisplayFrame.
  /// Draft::RemoveFrame calls it.
  virtual void FrameUnembedding(KVLFrame* frame) = 0;
  /// Tells the windows that the external transform of the embedded `frame`
  /// changed: its facets move and the parts concerned are told.
  /// Frame::ChangeExternalTransform calls it.
  virtual void FrameMoved(KVLFrame* frame) = 0;
  /// Tells the windows that the embedded `frame` has a new place among its
  /// containing frame's embedded frames: its facets take the same place
  /// among their siblings and the parts whose clips changed are told.
  /// Frame::MoveBelow calls it.
  virtual void FrameRestacked(KVLFrame* frame) = 0;

protected:
  ~DraftWindows() = default;
};

/// The ID of the unit that keeps the windows of `draft`, if its metadata
/// names one of its units (as whole decimal text).
std::optional<KVLID> StoredWindowsUnitID(Draft& draft);
/// Makes unit `id` of `draft` the one that keeps its windows.
void SetStoredWindowsUnitID(Draft& draft, KVLID id);
