//===- kvl/KVLEmbeddedFramesIterator.h - A container's embedded frames ----===//
///
/// \file
/// The frames a container part embeds, as its CreateEmbeddedFramesIterator
/// answers them: bottom to top, borrowed. Whoever asked for the iterator
/// deletes it; the frames must outlive it (the container keeps them).
///
///     std::unique_ptr<KVLEmbeddedFramesIterator> it(part->CreateEmbeddedFramesIterator(ev));
///     if (it)
///       for (KVLFrame* frame = it->First(); it->IsNotComplete(); frame = it->Next())
///         ...
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <cstddef>
#include <vector>

class KVLEmbeddedFramesIterator {
public:
  /// An iterator over no frames.
  KVLEmbeddedFramesIterator();
  virtual ~KVLEmbeddedFramesIterator();

  KVLEmbeddedFramesIterator(const KVLEmbeddedFramesIterator&) = delete;
  KVLEmbeddedFramesIterator& operator=(const KVLEmbeddedFramesIterator&) = delete;

  /// Appends `frame` above the frames added before (borrowed). A null frame
  /// is not added. A frame added during an iteration that has not run past
  /// the top is reached by it.
  void Add(KVLFrame* frame);

  /// Starts over: the bottom frame, or null when there is none.
  KVLFrame* First();
  /// The frame above the one answered last, or null past the top (and
  /// before First was called).
  KVLFrame* Next();
  /// Whether the frame answered last by First or Next is a frame, i.e. the
  /// iteration has not run past the top. False before First.
  KVLBoolean IsNotComplete();

private:
  std::vector<KVLFrame*> fFrames;
  std::size_t fAt; // the frame answered last; none before First and past the top
};
