//===- kvl/KVLDragItemIterator.h - What a drag carries --------------------===//
///
/// \file
/// The items of a drag, as a part's DragEnter, DragWithin and Drop see them:
/// each item names the dragged frame (borrowed), its part, and whether the
/// drag moves the frame or copies its part (a drag over a frame of another
/// document always copies). For a copy, Drop's item is the copy's own frame,
/// in the target's draft and embedded in none: the first frame the part
/// makes for the copy's part (its CreateEmbeddedFrame) is that frame. The
/// framework makes the iterator for one drag and deletes it when the drag
/// ends; a part keeps nothing of it beyond the call.
///
///     for (KVLFrame* frame = items->First(); items->IsNotComplete(); frame = items->Next())
///       if (items->GetOperation() == kKVLDragMove) ...
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// What dropping an item does to it.
enum KVLDragOperation : std::uint8_t {
  kKVLDragMove = 0, ///< the frame leaves where it was for the drop point
  kKVLDragCopy = 1, ///< a copy of the frame's part is shown at the drop point
};

class KVLDragItemIterator {
public:
  /// An iterator over no items.
  KVLDragItemIterator();
  virtual ~KVLDragItemIterator();

  KVLDragItemIterator(const KVLDragItemIterator&) = delete;
  KVLDragItemIterator& operator=(const KVLDragItemIterator&) = delete;

  /// Appends an item for `frame` (borrowed) dragged for `operation`. A null
  /// frame is not added.
  void Add(KVLFrame* frame, KVLDragOperation operation);

  /// Starts over: the first item's frame, or null when there is none.
  KVLFrame* First();
  /// The next item's frame, or null past the last (and before First).
  KVLFrame* Next();
  /// Whether the item answered last by First or Next is an item. False
  /// before First and past the last.
  KVLBoolean IsNotComplete();
  /// The part the current item's frame shows; null when there is no
  /// current item.
  KVLPart* GetPart();
  /// What dropping the current item does; kKVLDragMove when there is no
  /// current item.
  KVLDragOperation GetOperation();

private:
  struct Item {
    KVLFrame* frame;
    KVLDragOperation operation;
  };
  std::vector<Item> fItems;
  std::size_t fAt; // the item answered last; none before First and past the last
};
