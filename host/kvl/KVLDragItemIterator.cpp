//===- kvl/KVLDragItemIterator.cpp ----------------------------------------===//

#include "kvl/KVLDragItemIterator.h"

#include "kvl/KVLFrame.h"

namespace {
/// fAt when no item is the current one: before First, and past the last.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
} // namespace

KVLDragItemIterator::KVLDragItemIterator() : fAt(kNone) {}

KVLDragItemIterator::~KVLDragItemIterator() = default;

void KVLDragItemIterator::Add(KVLFrame* frame, KVLDragOperation operation) {
  if (frame)
    fItems.push_back({frame, operation});
}

KVLFrame* KVLDragItemIterator::First() {
  fAt = fItems.empty() ? kNone : 0;
  return IsNotComplete() ? fItems[fAt].frame : nullptr;
}

KVLFrame* KVLDragItemIterator::Next() {
  if (fAt != kNone)
    fAt = fAt + 1 < fItems.size() ? fAt + 1 : kNone;
  return IsNotComplete() ? fItems[fAt].frame : nullptr;
}

KVLBoolean KVLDragItemIterator::IsNotComplete() { return fAt != kNone ? kKVLTrue : kKVLFalse; }

KVLPart* KVLDragItemIterator::GetPart() {
  return IsNotComplete() ? fItems[fAt].frame->GetPart() : nullptr;
}

KVLDragOperation KVLDragItemIterator::GetOperation() {
  return IsNotComplete() ? fItems[fAt].operation : kKVLDragMove;
}
