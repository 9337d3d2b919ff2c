//===- framework/PartObject.h - The part object behind a frame ------------===//
#pragma once

#include "kvl/KVLFrame.h"
#include "kvl/KVLPart.h"

/// The part object behind `frame`, or null when the part has been freed.
inline KV_Part* PartObjectOf(KVLFrame* frame) {
  KVLPart* proxy = frame->GetPart();
  return proxy ? proxy->GetRealPart() : nullptr;
}
