//===- kvl/KVLEmbeddedFramesIterator.cpp ----------------------------------===//

#include "kvl/KVLEmbeddedFramesIterator.h"

namespace {
/// fAt when no frame is the current one: before First, and past the top.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
} // namespace

KVLEmbeddedFramesIterator::KVLEmbeddedFramesIterator() : fAt(kNone) {}

KVLEmbeddedFramesIterator::~KVLEmbeddedFramesIterator() = default;

void KVLEmbeddedFramesIterator::Add(KVLFrame* frame) {
  if (frame)
    fFrames.push_back(frame);
}

KVLFrame* KVLEmbeddedFramesIterator::First() {
  fAt = fFrames.empty() ? kNone : 0;
  return IsNotComplete() ? fFrames[fAt] : nullptr;
}

KVLFrame* KVLEmbeddedFramesIterator::Next() {
  if (fAt != kNone)
    fAt = fAt + 1 < fFrames.size() ? fAt + 1 : kNone;
  return IsNotComplete() ? fFrames[fAt] : nullptr;
}

KVLBoolean KVLEmbeddedFramesIterator::IsNotComplete() {
  return fAt != kNone ? kKVLTrue : kKVLFalse;
}
