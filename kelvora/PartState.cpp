//===- kelvora/PartState.cpp - What the host reads of a colour-box part ---===//

#include "PartState.h"

#include <cstring>

namespace {

bool isTovel(KVLPart* part) {
  return part && part->GetRealPart() && std::strcmp(part->GetKind(), kTovelKind) == 0;
}

} // namespace

const STovelPartData* TovelDataOf(KVLPart* part) {
  if (!isTovel(part))
    return nullptr;
  KV_Part* object = part->GetRealPart();
  SOMClass* tovelClass = somFindClass("STovelPart");
  // somDataResolve asserts the class; the kind alone does not prove it.
  if (!tovelClass || !somIsDescendedFrom(object->somGetClass(), tovelClass))
    return nullptr;
  return static_cast<const STovelPartData*>(
      somDataResolve(object, somGetInstanceDataToken(tovelClass)));
}

const PartInfoRec* TovelInfoOf(KVLFrame* frame) {
  if (!frame || !isTovel(frame->GetPart()))
    return nullptr;
  return static_cast<const PartInfoRec*>(frame->GetPartInfo());
}
